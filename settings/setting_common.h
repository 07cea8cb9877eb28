#ifndef SETTING_COMMON_H
#define SETTING_COMMON_H

// Texts of the switch settings window: the item texts of the switch and port
// tables and the result and confirmation messages. Every text passes through
// the translation mechanism; a key without a text gives an empty text and a
// debug line.

#include <QObject>
#include <QString>

class CGRV8675SettingCommon : public QObject
{
    Q_OBJECT
public:
    explicit CGRV8675SettingCommon(QObject *parent = nullptr) : QObject(parent) {}

    // The switch item's text; indented: four blanks once (oneStep) or per
    // indentation level of the layout table.
    QString getItemNameTableSwitch(int item, bool indented = false, bool oneStep = false) const;
    // The port item's text on the GRV8675 models and on the others (whose
    // item 7 is "Kaldoフィルター").
    QString getItemNameTablePort(int item, bool indented = false, bool oneStep = false) const;
    QString getItemNameTablePort_GRV6958(int item, bool indented = false, bool oneStep = false) const;
    // Result and confirmation texts by code (1 done, 2 failed, 4 neighbour
    // port cannot be trunk, 6 restarted, 9 and 10 factory reset, 12 abnormal ...).
    QString getMessageTable(int code) const;
};

#endif // SETTING_COMMON_H

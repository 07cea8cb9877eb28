#ifndef GRV8675_SETTING_DISPLAY_H
#define GRV8675_SETTING_DISPLAY_H

// The settings window of one switch of the GRV8675 series (device-model table
// entries 14, 15, 16) and of the GRV6958 models, which share it. Two tabs,
// each a four-column table of fixed item rows: column 1 the item name,
// column 2 the current value as text, column 3 the button that changes it;
// header rows collapse or expand a section. The values come from the two
// records, which the window owns and guards with its one data mutex.
// The main window builds one, without parent, and keeps it for the program's
// life.

#include "setting_records.h"
#include "setting_edit_host.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QMutex>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>

class QPushButton;
class QTableWidget;
namespace Ui {
class GRV8675SettingDisplayUi;
}

// The device information rows of the switch tab (rows 0 to 4), as the store
// and the snapshot manager hold them for the shown switch.
struct StSwitchDeviceTexts
{
    QString systemName;
    QString label;
    QString comment;
    bool snapshotEnabled = false;
    int energySaving = -1;
};

// The value text of a switch row (with its four leading blanks); false for a
// row without a value text. constructing: rows 0 to 4 and 68 to 74 are not
// drawn yet.
bool SwitchRowValueText(int row, const nowData_Switch &sw, const StSwitchDeviceTexts &device, bool constructing,
                        QString *text);
// The value text of a port row for port (from 1); false leaves the row as it
// is. rowName gets the new name of row 15 (empty otherwise); trunkCursor is
// the GRV6958 trunk rows' cursor that runs over rows 16 to 48.
struct StPortTextContext
{
    int port = 1;
    bool grv6958 = true;
    bool macKnown = false;      // false while no switch has been shown
    int frameCounterCount = 5;
    int *trunkCursor = nullptr;
};
bool PortRowValueText(int row, const nowData_Switch &sw, const nowData_Port &pd, const StPortTextContext &ctx,
                      QString *text, QString *rowName);

// Wrapping of value texts to a pixel width; a break continues with four
// blanks and prefix.
QString WrapTextOnce(const QFontMetrics &fm, int width, const QString &text, const QString &prefix);
QString WrapSwitchValueText(const QFontMetrics &fm, int width, const QString &text, const QString &prefix);
QString WrapPortValueText(const QFontMetrics &fm, int width, const QString &text, int item, const QString &prefix);

class CGRV8675SettingDisplay : public QWidget
{
    Q_OBJECT
public:
    explicit CGRV8675SettingDisplay(QWidget *parent = nullptr);
    ~CGRV8675SettingDisplay() override;

    // Refreshes the VLAN lists from the main window's registered VLAN list.
    void ReadVlanSettingFile();
    // The collapsed layout of a freshly opened switch.
    void ResetRowVisibility();
    void ClearSeriesMacList();
    void AddSeriesMac(const QByteArray &mac);
    QList<QByteArray> SeriesMacList() const { return m_seriesMacList; }
    int LockData();
    int UnlockData();

    static bool ContainsValue(int value, const int *values, int count) { return ::ContainsValue(value, values, count); }
    static void DscpValueToTypeClass(int value, int *type, int *dscpClass) { ::DscpValueToTypeClass(value, type, dscpClass); }
    static int RateCodeGroup(int code) { return ::RateCodeGroup(code); }

    // The item edit dialog (grv8675_setting_display_edit.cpp). Runs it for
    // item of the current tab, application-modal; true when the user
    // confirmed, with the packed value in *value.
    bool ExecSettingDialog(int item, QVariant *value);
    // Turns a packed port value into the settings thread's request for the
    // current port and emits execCommand_Port, or shows why it cannot.
    void SendPortEdit(int item, const QVariant &packed);
    // The window as the edit dialog and the settings thread see it.
    CSettingEditHost *EditHost();

signals:
    void FirmwareUpdate(QVariant, QByteArray);
    void MessageUpdate(QString);
    void execCommand_Switch(int, QVariant);
    void execCommand_Port(int, QVariant, bool, int);

private slots:
    void listItemSelected();

private:
    friend class TestSettingDisplay;
    friend class TestItemEditPort;
    friend class CDisplayEditHost;

    void BuildSwitchTable();
    void BuildPortTable();
    void SetSwitchRowSpan(int row);
    void SetPortRowSpan(int row);
    void CreateSwitchRowButtons(int row);
    void CreatePortRowButtons(int row);
    void UpdateSwitchRowValue(int row);
    void UpdatePortRowValue(int row);
    void SetRowText(QTableWidget *table, int row, const QString &text, bool switchTable);
    QPushButton *AddRowButton(QTableWidget *table, int row, int column, const QString &caption, bool header);
    StSwitchDeviceTexts DeviceTexts() const;
    bool IsGRV6958Model(const QByteArray &mac) const;

    struct StSection
    {
        QPushButton *button = nullptr;
        bool open = false;
    };

    Ui::GRV8675SettingDisplayUi *m_ui;
    int m_portCount = 0;
    int m_currentPort = 1;
    int m_frameCounterCount = 5;
    bool m_opened = false;
    nowData_Switch m_switchData;
    nowData_Port m_portData;
    QByteArray m_mac = QByteArrayLiteral("0");
    int m_modelNo = 0;
    QMutex m_dataMutex;
    QTimer m_timer;
    QWidget *m_tagVlanScreen = nullptr;
    QWidget *m_mirroringScreen = nullptr;
    QWidget *m_editDialog = nullptr;
    QObject *m_updateThread = nullptr;
    QObject *m_settingThread = nullptr;
    StSection m_sectionMirroring;
    StSection m_sectionVlan;
    StSection m_sectionTagVlan;
    StSection m_sectionMultipleVlan;
    QMessageBox m_messageBox;
    QString m_baseTitle;
    int m_rateUnit = 3;
    QList<QByteArray> m_seriesMacList;
    bool m_constructing = true;
    QMap<int, QPushButton *> m_switchButtons;
    QMap<int, QPushButton *> m_portButtons;
    QList<vlanData> m_vlanWork;
    StMirroringAll m_mirroringWork;

    // Value texts: the last text per row, base row heights, GRV6958 trunk cursor.
    QMap<int, QString> m_switchTextCache;
    QMap<int, QString> m_portTextCache;
    int m_switchBaseHeight = -1;
    int m_portBaseHeight = -1;
    int m_trunkCursor = 0;

    std::unique_ptr<CSettingEditHost> m_editHost;
};

#endif // GRV8675_SETTING_DISPLAY_H

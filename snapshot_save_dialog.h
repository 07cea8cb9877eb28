#ifndef SNAPSHOT_SAVE_DIALOG_H
#define SNAPSHOT_SAVE_DIALOG_H

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QVBoxLayout;

// Asks how a snapshot is taken: as the network is now, or after a refresh of
// the connection state.
class SnapshotSaveDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SnapshotSaveDialog(QWidget *parent = nullptr);
    ~SnapshotSaveDialog() override;
    // True when the user chose to refresh the connection state before saving.
    bool IsUpdateConnectState() const;

public slots:
    void accept() override;
    // Bound by name to a check box "checkBoxUpdateConnectState"; the dialog
    // offers none, so a save from it never refreshes first.
    void on_checkBoxUpdateConnectState_clicked(bool checked);

private:
    QVBoxLayout *m_verticalLayout = nullptr;
    QLabel *m_label = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    bool m_isUpdateConnectState = false;
};

#endif // SNAPSHOT_SAVE_DIALOG_H

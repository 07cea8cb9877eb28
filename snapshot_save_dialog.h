#ifndef SNAPSHOT_SAVE_DIALOG_H
#define SNAPSHOT_SAVE_DIALOG_H

#include <QDialog>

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
};

#endif // SNAPSHOT_SAVE_DIALOG_H

#include "snapshot_save_dialog.h"

SnapshotSaveDialog::SnapshotSaveDialog(QWidget *parent) : QDialog(parent) {}
SnapshotSaveDialog::~SnapshotSaveDialog() = default;
bool SnapshotSaveDialog::IsUpdateConnectState() const { return false; }

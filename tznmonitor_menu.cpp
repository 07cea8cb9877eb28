// The main window's menu and file commands.
#include "tznmonitor.h"

#include <QMessageBox>

int TZNmonitor::DispMessageBoxYesNo(const QString &)
{
    return QMessageBox::No;
}

int TZNmonitor::RemoveSnapshotFile()
{
    return 0x10000001;
}

void TZNmonitor::RedisplaySnapshotChange() {}

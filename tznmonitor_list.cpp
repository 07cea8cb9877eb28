// The device list of the main window.
#include "tznmonitor.h"

void TZNmonitor::InitDispList() {}

int TZNmonitor::ClearDispList()
{
    return 0;
}

int TZNmonitor::DispList(const QByteArray &)
{
    return 0;
}

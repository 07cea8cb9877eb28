// The device tree and the reference-node choice of the main window.
#include "tznmonitor.h"

QByteArray TZNmonitor::GetMacAddressSelectTree() const
{
    return GetSelectedMacAddress();
}

int TZNmonitor::ProcTreeDisp(const QByteArray &, const QList<StCompareMatchInfo> &, const QByteArray &)
{
    return 0;
}

QByteArray TZNmonitor::GetMACAddressReferenceNode(int) const
{
    return QByteArray();
}

int TZNmonitor::InitReferenceNode()
{
    return 0;
}

int TZNmonitor::DispNoSelectTree()
{
    return 0;
}

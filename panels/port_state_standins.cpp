// Stand-ins of the front-panel drawing (port states, stack selector) until
// it is built: they draw nothing.
#include "tznmonitor.h"

int TZNmonitor::DispPortState(const QByteArray &)
{
    return 0;
}

int TZNmonitor::DispFrontPanelImage(const QByteArray &, int)
{
    return 0;
}

QString TZNmonitor::GetDevicePanelImagePath(const QByteArray &)
{
    return QString();
}

int TZNmonitor::stackIDDisplay(const QByteArray &)
{
    return 0;
}

int TZNmonitor::stackNumberDisplay(const QByteArray &)
{
    return 0;
}

int TZNmonitor::HidePortStateIcons()
{
    return 0;
}

int TZNmonitor::HidePortStateStackButtons()
{
    return 0;
}

// The device list's web-access cell: the URL setting of a device.

#include "tznmonitor.h"

#include "model_info.h"
#include "tzn_access_browse_setting.h"
#include "tzn_device_records.h"
#include "tzn_standard_c_lib.h"

#include <QAction>

QString TZNmonitor::WebAccessIpAddr(const QByteArray &mac) const
{
    // The alive check may follow a newer address than the device last
    // reported.
    QString ip = AliveCheckIpAddr(mac);
    if (ip.isEmpty()) {
        StModelDetailInfo detail;
        m_modelInfo->GetModelDetailInfo(mac, detail);
        ip = detail.GetIpAddr();
    }
    return ip;
}

void TZNmonitor::on_clickedOpenBrowseGUI()
{
    auto *action = qobject_cast<QAction *>(sender());
    const QByteArray mac = action ? ConvertStringToMacAddress(action->data().toString()) : QByteArray();
    if (mac.isEmpty()) {
        OutputDebugLog(QStringLiteral("TZNmonitor::on_clickedOpenBrowseGUI no device"));
        return;
    }
    // Shown without waiting; the dialog deletes itself when it closes.
    auto *dialog = new CTZNAccessBrowseSetting(this, m_modelInfo, mac, WebAccessIpAddr(mac));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->show();
}

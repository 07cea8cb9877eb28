// The Dante panel of the main window: a selected Dante device's name, flows
// with their bars, clock, format, latency, pull-up, interface statistics,
// mute, link and node pictures; the clear button's pictures; the PTP leader
// mark of the device tree. GUI thread only.
#include "tznmonitor.h"

#include "model_info.h"
#include "qpaintlabel.h"
#include "tzn_standard_c_lib.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>

namespace {

QString DanteImage(const char *name)
{
    return QStringLiteral(":/TZNmonitor/Resources/") + QLatin1String(name);
}

// Counts come as signed fields; the panel writes them unsigned, as the
// device reports them.
QString Unsigned(qint32 value)
{
    return QString::number(static_cast<quint32>(value));
}

// Free flows never show below 0: a device whose counts are not yet
// consistent (used counts read before the maximum) shows no free flow
// rather than a wrapped number.
QString FreeFlows(qint32 maximum, qint32 multicast, qint32 unicast)
{
    const qint64 free = qint64(maximum) - multicast - unicast;
    return QString::number(free < 0 ? 0 : free);
}

// 48000 gives "48kHz"; rates that are no whole kHz keep one decimal
// (44100 gives "44.1kHz"). A record that was never read holds 0, which no
// device runs at: unknown, as -1.
QString SampleRateText(qint32 rate)
{
    if (rate == -1 || rate == 0)
        return QStringLiteral("----  ");
    const quint32 hz = static_cast<quint32>(rate);
    const QString khz = hz % 1000 == 0 ? QString::number(hz / 1000) : QString::number(hz / 1000.0, 'f', 1);
    return QStringLiteral("%1kHz  ").arg(khz);
}

// Bytes per second as bits per second with binary prefixes (131072 B/s is
// 1Mbps, 125000 B/s 976Kbps). The bits are counted in 64 bits: a link
// above about 536 MB/s would wrap in 32.
QString UtilizationText(qint32 bytesPerSecond)
{
    if (bytesPerSecond == -1)
        return QStringLiteral("---");
    const quint64 bits = quint64(static_cast<quint32>(bytesPerSecond)) * 8;
    if (bits >= (quint64(1) << 20))
        return QStringLiteral("%1Mbps").arg(bits >> 20);
    return QStringLiteral("%1Kbps").arg(bits >> 10);
}

QString PullUpDownText(qint32 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("NONE");
    case 1:
        return QStringLiteral("+4.1667%");
    case 2:
        return QStringLiteral("+0.1%");
    case 3:
        return QStringLiteral("-0.1%");
    case 4:
        return QStringLiteral("-4.0%");
    default:
        // -1 (not known) and any code the device may add later.
        return QStringLiteral("----");
    }
}

// The interface's link picture: hidden without link or a known speed, an
// empty picture for a speed other than 100 Mbps and 1 Gbps.
void ShowInterface(QLabel *label, qint32 speed, qint32 link)
{
    if (speed == -1 || link == 0) {
        label->hide();
        return;
    }
    if (speed == 100)
        TZNmonitor::ShowPixmap(label, QPixmap(DanteImage("DANTE_port_state_100.png")));
    else if (speed == 1000)
        TZNmonitor::ShowPixmap(label, QPixmap(DanteImage("DANTE_port_state_1G.png")));
    else
        TZNmonitor::ShowPixmap(label, QPixmap());
    label->show();
}

void SetFlows(QLabel *maxLabel, QLabel *unicastLabel, QLabel *multicastLabel, QLabel *freeLabel, QPaintLabel *bar,
              qint32 maximum, qint32 unicast, qint32 multicast)
{
    maxLabel->setText(Unsigned(maximum));
    unicastLabel->setText(Unsigned(unicast));
    multicastLabel->setText(Unsigned(multicast));
    freeLabel->setText(FreeFlows(maximum, multicast, unicast));
    bar->SetUnicastValue(unicast);
    bar->SetMulticastValue(multicast);
    bar->SetMaxValue(maximum);
}

} // namespace

int TZNmonitor::DispDANTEInfo(const QByteArray &, const StDanteInfo &info)
{
    ui.tabWidgetSlaveImage->hide();
    ui.widgetDANTEImage->show();

    ui.labelDeviceName->setText(QFontMetrics(ui.labelDeviceName->font())
                                    .elidedText(info.GetDeviceName(), Qt::ElideRight, ui.labelDeviceName->rect().width()));

    // The record keeps the receive flows as (multicast, unicast) and the
    // transmit flows as (unicast, multicast), the order in which the
    // routing client reads each table.
    SetFlows(ui.labelTransmitFlowsMax, ui.labelTransmitFlowsUnicast, ui.labelTransmitFlowsMulticast,
             ui.labelTransmitFlowsFree, ui.labelTransmitFlows, info.GetTxFlowMax(), info.GetTxFlowUsed1(),
             info.GetTxFlowUsed2());
    SetFlows(ui.labelReceiveFlowsMax, ui.labelReceiveFlowsUnicast, ui.labelReceiveFlowsMulticast,
             ui.labelReceiveFlowsFree, ui.labelReceiveFlows, info.GetRxFlowMax(), info.GetRxFlowUsed2(),
             info.GetRxFlowUsed1());

    ShowPixmap(ui.labelDanteLockState, QPixmap(DanteImage(info.GetClockLocked() ? "panel_dante_icon_locked.png"
                                                                                : "panel_dante_icon_unlocked.png")));

    // Bit depth 0 is a record never read, as for the rate.
    const QString bitDepth = info.GetBitDepth() == -1 || info.GetBitDepth() == 0
                                 ? QStringLiteral("----  ")
                                 : QStringLiteral("%1bit  ").arg(info.GetBitDepth());
    const QString latency =
        info.GetLatency() == 0 ? QStringLiteral("----  ") : QStringLiteral("%1us").arg(info.GetLatency());
    ui.labelDanteData->setText(SampleRateText(info.GetSampleRate()) + bitDepth + latency);

    ui.labelPullUpDown->setText(PullUpDownText(info.GetPullUpDown()));

    ui.labelUtilizationTx->setText(UtilizationText(info.GetTxUtilization()));
    ui.labelErrosTx->setText(Unsigned(info.GetTxErrors()));
    ui.labelUtilizationRx->setText(UtilizationText(info.GetRxUtilization()));
    ui.labelErrosRx->setText(Unsigned(info.GetRxErrors()));

    ShowPixmap(ui.labelMute,
        QPixmap(DanteImage(info.GetMute() ? "panel_dante_ind_mute_on.png" : "panel_dante_ind_mute_off.png")));

    if (info.GetPrimaryLink() == 0 && info.GetSecondaryLink() == 0) {
        ui.labelDANTEPrimary->hide();
        ui.labelDANTESecondary->hide();
        ui.labelDANTENodeMode->hide();
        return 0;
    }
    ShowInterface(ui.labelDANTEPrimary, info.GetPrimarySpeed(), info.GetPrimaryLink());
    ShowInterface(ui.labelDANTESecondary, info.GetSecondarySpeed(), info.GetSecondaryLink());
    const bool secondaryLink = info.GetSecondaryLink() != 0;
    switch (info.GetNodeMode()) {
    case 0:
        ShowPixmap(ui.labelDANTENodeMode,
            QPixmap(DanteImage(secondaryLink ? "Dante_node_DaisyChain.png" : "Dante_node_SinglePort.png")));
        ui.labelDANTENodeMode->show();
        break;
    case 1:
        ShowPixmap(ui.labelDANTENodeMode,
            QPixmap(DanteImage(secondaryLink ? "Dante_node_Redundant.png" : "Dante_node_SinglePort.png")));
        ui.labelDANTENodeMode->show();
        break;
    default:
        ShowPixmap(ui.labelDANTENodeMode, QPixmap());
        ui.labelDANTENodeMode->hide();
        break;
    }
    return 0;
}

int TZNmonitor::ClearDANTEInfo()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::ClearDANTEInfo"));
    for (QLabel *label : {ui.labelDeviceName, ui.labelTransmitFlowsMax, ui.labelTransmitFlowsUnicast,
                          ui.labelTransmitFlowsMulticast, ui.labelTransmitFlowsFree, ui.labelReceiveFlowsMax,
                          ui.labelReceiveFlowsUnicast, ui.labelReceiveFlowsMulticast, ui.labelReceiveFlowsFree,
                          ui.labelErrosTx, ui.labelErrosRx})
        label->setText(QString());
    for (QPaintLabel *bar : {ui.labelTransmitFlows, ui.labelReceiveFlows}) {
        bar->SetUnicastValue(0);
        bar->SetMulticastValue(0);
        bar->SetMaxValue(0);
    }
    ui.labelDanteData->setText(QStringLiteral("%1kHz  %1bit  %1us").arg(0));
    ui.labelUtilizationTx->setText(QStringLiteral("%1Kbps").arg(0));
    ui.labelUtilizationRx->setText(QStringLiteral("%1Kbps").arg(0));
    for (QLabel *label :
         {ui.labelDanteLockState, ui.labelDANTEPrimary, ui.labelDANTESecondary, ui.labelDANTENodeMode, ui.labelMute})
        label->setPixmap(QPixmap());
    // labelPullUpDown keeps the last device's value.
    return 0;
}

int TZNmonitor::DispDeviceWidgetDANTE()
{
    ui.tabWidgetSlaveImage->hide();
    ClearDANTEInfo();
    ui.widgetDANTEImage->show();
    return 0;
}

void TZNmonitor::on_pushButtonDANTE_clicked()
{
    if (m_isDanteEnable.load())
        startDANTEController();
}

void TZNmonitor::on_pushButtonClear_pressed()
{
    ui.pushButtonClear->setIcon(QIcon(DanteImage("panel_dante_btn_clear_down.png")));
}

void TZNmonitor::on_pushButtonClear_released()
{
    ui.pushButtonClear->setIcon(QIcon(DanteImage("panel_dante_btn_clear_hover.png")));
}

bool TZNmonitor::eventFilterPushButtonClear(QObject *watched, QEvent *event)
{
    if (watched != ui.pushButtonClear)
        return false;
    if (event->type() == QEvent::Enter) {
        ui.pushButtonClear->setIcon(QIcon(DanteImage("panel_dante_btn_clear_hover.png")));
        return true;
    }
    if (event->type() == QEvent::Leave) {
        ui.pushButtonClear->setIcon(QIcon(DanteImage("panel_dante_btn_clear.png")));
        return true;
    }
    return false;
}

int TZNmonitor::GetDanteActiveInterface(const QByteArray &mac, int *active)
{
    StDanteInfo info;
    const int ret = m_modelInfo->GetDanteInfo(mac, info);
    if (active)
        *active = info.GetActiveInterface();
    return ret;
}

QString TZNmonitor::GetDantePtpLeaderIcon(const QByteArray &mac)
{
    static const QString primary = DanteImage("ptp_leader_primary.png");
    static const QString secondary = DanteImage("ptp_leader_secondary.png");
    if (!IsDanteDevice(mac))
        return QString();
    int active = 0;
    if (GetDanteActiveInterface(mac, &active) != 0)
        return QString();
    StDanteInfo info;
    m_modelInfo->GetDanteInfo(mac, info);
    const QStringList states = info.GetClockStatusList();
    // Texts 0 and 1 belong to the primary interface, 2 and 3 to the
    // secondary one; only the interface the device reports on counts.
    for (int i = 0; i < states.size() && i <= 3; ++i) {
        if (states.at(i) != QLatin1String("Leader"))
            continue;
        if (i <= 1 && active == 0)
            return primary;
        if (i >= 2 && active == 1)
            return secondary;
    }
    return QString();
}

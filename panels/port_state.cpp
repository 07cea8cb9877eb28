// The port-state tab of the detail panel: the selected device's front-panel
// picture with one icon per LAN port (link speed, error and warning, ports
// drawn upside down, the SFP side of shared ports), the access point's LAN
// ports and radios, and the hiding of all of it before a redraw.

#include "tznmonitor.h"

#include "add_device_info.h"
#include "model_info.h"

#include <QTransform>

#include <utility>

namespace {

constexpr int kFailure = 0x10000001;
constexpr int kPortLabelCount = 53;       // labelPort1 .. labelPort53
constexpr int kPlacedPortCount = 52;      // port 53 has a label but no place
constexpr int kStackPortStep = 200;       // member m reports port p as m * 200 + p
constexpr int kIconWidth = 26;
constexpr int kWideIconWidth = 38;        // ports 29 and 30 of the 30-port stack models
constexpr int kIconHeight = 21;
constexpr int kIconRaise = 5;             // the label's top sits 5 pixels above the pair's y
constexpr int kRadioWidth = 38;
constexpr int kRadioHeight = 27;

CAddDeviceInfoManager *Table()
{
    return CAddDeviceInfoManager::GetInstance();
}

// Pair `pair` (counted from 1) of the model's position table; false when the
// model has no table or the table has no such pair.
bool PositionPair(int modelNo, int pair, StPortPosition *out)
{
    const StPortPosition *table = Table()->GetPortPositionTable(modelNo);
    if (!table || pair < 1 || pair > Table()->GetPortPositionCount(modelNo))
        return false;
    *out = table[pair - 1];
    return true;
}

// The pair whose position the SFP side of a shared port takes (mode 1).
int SharedPortPair(int modelNo, int port)
{
    switch (modelNo) {
    case 23:
    case 24:
    case 34:
    case 44:
        return (port == 9 || port == 10) ? port + 2 : port;
    case 35:
        return (port == 17 || port == 18) ? port + 2 : port;
    case 7:
        return (port >= 21 && port <= 24) ? port + 4 : port;
    default:
        return port;
    }
}

bool IsWidePort(int modelNo, int port)
{
    return modelNo >= 53 && modelNo <= 56 && (port == 29 || port == 30);
}

} // namespace

QLabel *TZNmonitor::PortStateLabel(int port)
{
    if (port < 1 || port > kPortLabelCount)
        return nullptr;
    if (!m_portStateLabels[1]) {
        for (int n = 1; n <= kPortLabelCount; ++n)
            m_portStateLabels[static_cast<size_t>(n)] =
                ui.scrollAreaWidgetContents->findChild<QLabel *>(QStringLiteral("labelPort%1").arg(n));
    }
    return m_portStateLabels[static_cast<size_t>(port)];
}

int TZNmonitor::DispPortState(const QByteArray &mac)
{
    QList<StModelPortInfo> ports;
    m_modelInfo->GetModelPortInfo(mac, ports);
    const int modelNo = m_modelInfo->GetModelNo(mac);
    switch (Table()->GetCategory(modelNo)) {
    case 0:
        if (modelNo == CAddDeviceInfoManager::kUnknownIndex)
            return kFailure;
        SetPortStateImage(ports, modelNo);
        return 0;
    case 2: {
        StWirelessApInfo apInfo;
        m_modelInfo->GetWlessApInfo(mac, apInfo);
        SetPortStateImageAP(ports, apInfo);
        return 0;
    }
    default:
        return 0;
    }
}

int TZNmonitor::SetPortStateImage(QList<StModelPortInfo> ports, int modelNo)
{
    int stackId = 0;
    const bool isStack = IsStackSelected(&stackId);
    for (const StModelPortInfo &record : qAsConst(ports)) {
        int port = record.m_port;
        if (isStack) {
            if (!IsStackUnitPort(port, stackId))
                continue;
            port %= kStackPortStep;
        }
        if (port >= kStackPortStep || port < 1 || port > kPortLabelCount)
            continue;
        QLabel *label = PortStateLabel(port);
        if (!label)
            continue;
        const int loop = record.m_loopStatus ? 1 : 0;
        ShowPixmap(label, GetIconPixmapPortState(port, record.m_portStatus, loop, record.m_sfpRxStatus,
                                                 record.m_sfpTxStatus, modelNo, record.m_comboMedium));
        label->setGeometry(GetIconGeometry(modelNo, port, record.m_comboMedium));
        ShowHeld(label, IsDispPortIcon(record.m_portStatus, loop));
    }
    return 0;
}

QPixmap TZNmonitor::GetIconPixmapPortState(int port, int linkState, int loop, int sfpRecvState, int qosSendState,
                                           int modelNo, int comboMode)
{
    // QPixmap's file constructor goes through the process-wide pixmap cache,
    // so a redraw decodes each picture once, not once per port.
    if (loop == 1 || sfpRecvState == 1 || sfpRecvState == 2 || qosSendState == 2)
        return QPixmap(Table()->GetErrorPortImagePath(modelNo, port, comboMode));
    if (qosSendState == 1)
        return QPixmap(Table()->GetWarningPortImagePath(modelNo, port, comboMode));
    return RotatePortPixmap(modelNo, port,
                            QPixmap(Table()->GetLinkSpeedImagePath(modelNo, port, comboMode, linkState)));
}

QPixmap TZNmonitor::RotatePortPixmap(int modelNo, int port, const QPixmap &pixmap)
{
    if (!Table()->IsPortImageReversed(modelNo, port))
        return pixmap;
    if (pixmap.isNull())
        return pixmap;
    auto turned = m_turnedPortPixmaps.constFind(pixmap.cacheKey());
    if (turned == m_turnedPortPixmaps.constEnd()) {
        // A source that left the pixmap cache comes back with a new key; the
        // old entries then only take room.
        if (m_turnedPortPixmaps.size() >= 256)
            m_turnedPortPixmaps.clear();
        turned = m_turnedPortPixmaps.insert(pixmap.cacheKey(),
                                            pixmap.transformed(QTransform().rotate(180), Qt::FastTransformation));
    }
    return *turned;
}

void TZNmonitor::ShowPixmap(QLabel *label, const QPixmap &pixmap)
{
    if (!label)
        return;
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    // Equal keys are the same picture data (a null pixmap's key is 0); a
    // null pixmap on a label that shows nothing is no change either.
    if (shown.cacheKey() == pixmap.cacheKey() && (!pixmap.isNull() || label->text().isEmpty()))
        return;
    label->setPixmap(pixmap);
}

QRect TZNmonitor::GetIconGeometry(int modelNo, int port, int comboMode)
{
    if (port < 1 || port > kPlacedPortCount)
        return QRect();
    const int pair = comboMode == 1 ? SharedPortPair(modelNo, port) : port;
    StPortPosition position{0, 0};
    if (!PositionPair(modelNo, pair, &position))
        return QRect();
    const int width = IsWidePort(modelNo, port) ? kWideIconWidth : kIconWidth;
    return QRect(position.x, position.y - kIconRaise, width, kIconHeight);
}

bool TZNmonitor::IsDispPortIcon(int linkState, int loop)
{
    if (linkState == 0)
        return loop != 0;
    return (linkState >= 2 && linkState <= 10) || (linkState >= 13 && linkState <= 16);
}

bool TZNmonitor::IsStackSelected(int *stackId)
{
    const QByteArray mac = GetMacAddressSelectTree();
    StModelDataInfo data;
    m_modelInfo->GetModelDataInfo(mac, data);
    if (data.GetStackInfo().GetValue2() != 2)
        return false;
    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(mac, detail);
    *stackId = detail.GetSelectStackID();
    return true;
}

bool TZNmonitor::IsStackUnitPort(int port, int stackId)
{
    switch (stackId) {
    case 0:
        return port <= kStackPortStep;
    case 1:
        return port > kStackPortStep && port <= 2 * kStackPortStep;
    case 2:
        return port > 2 * kStackPortStep && port <= 3 * kStackPortStep;
    case 3:
        return port > 3 * kStackPortStep;
    default:
        return false;
    }
}

int TZNmonitor::SetPortStateImageAP(QList<StModelPortInfo> ports, StWirelessApInfo apInfo)
{
    const int modelNo = m_modelInfo->GetModelNo(GetMacAddressSelectTree());
    for (const StModelPortInfo &record : qAsConst(ports)) {
        const int port = record.m_port;
        if (port != 1 && port != 2)
            continue;
        QLabel *label = PortStateLabel(port);
        // An access point's LAN port always shows its link: it reports no
        // loop, receive level or queue state.
        ShowPixmap(label, GetIconPixmapPortState(port, record.m_portStatus, 0, 0, 0, modelNo, 0));
        label->setGeometry(GetIconGeometry(modelNo, port, 0));
        ShowHeld(label, IsDispPortIcon(record.m_portStatus, 0));
    }
    if (!Table()->GetPortPositionTable(modelNo))
        return 0;

    int firstPair = 0;
    bool thirdRadio = false;
    bool thirdOn = false;
    switch (modelNo) {
    case 57:
    case 58:
    case 59:
    case 60:
    case 64:
        firstPair = 2;
        break;
    case 61:
        firstPair = 3;   // pair 2 belongs to LAN port 2
        break;
    case 62:
    case 63:
        firstPair = 2;
        thirdRadio = true;
        thirdOn = apInfo.GetRadio18Enable() != 0;
        break;
    case 65:
        firstPair = 2;
        thirdRadio = true;
        thirdOn = apInfo.GetRadio18Enable() != 0 || apInfo.GetRadio3Enable() != 0;
        break;
    default:
        return 0;
    }
    // A radio that is on is placed and shown; one that is off is hidden and
    // keeps its last place.
    auto placeRadio = [this, modelNo](QLabel *label, int pair, bool on) {
        StPortPosition position{0, 0};
        if (!on) {
            ShowHeld(label, false);
            return;
        }
        if (PositionPair(modelNo, pair, &position))
            label->setGeometry(position.x, position.y, kRadioWidth, kRadioHeight);
        ShowHeld(label, true);
    };
    placeRadio(ui.labelPort24GHz, firstPair, apInfo.GetRadio1Enable() != 0);
    placeRadio(ui.labelPort5GHz, firstPair + 1, apInfo.GetRadio2Enable() != 0);
    if (thirdRadio)
        placeRadio(ui.labelPort5GHz_2, firstPair + 2, thirdOn);
    return 0;
}

// ---- Front-panel picture and hiding ------------------------------------------

QString TZNmonitor::GetDevicePanelImagePath(const QByteArray &mac)
{
    StModelDataInfo data;
    m_modelInfo->GetModelDataInfo(mac, data);
    StWirelessApInfo apInfo;
    m_modelInfo->GetWlessApInfo(mac, apInfo);
    return Table()->GetIconImageName(m_modelInfo->GetModelNo(mac), data.GetColorModelName(),
                                     apInfo.GetRadioFlag());
}

int TZNmonitor::DispFrontPanelImage(const QByteArray &mac, int tabIndex)
{
    ui.widgetDANTEImage->hide();
    ui.tabWidgetSlaveImage->show();
    const QPixmap picture(GetDevicePanelImagePath(mac));
    const int width = picture.width() + 15;
    QLabel *pictureLabel = nullptr;
    QWidget *contents = nullptr;
    switch (tabIndex) {
    case 0:
        pictureLabel = ui.labelPortState;
        contents = ui.scrollAreaWidgetContents;
        break;
    case 1:
    case 2:
        // The usage tabs' pages exist only while the model has them.
        pictureLabel = UsageTab(tabIndex)->picture;
        contents = UsageTab(tabIndex)->contents;
        break;
    default:
        return 0;
    }
    if (pictureLabel && contents) {
        m_heldPictureClear &= ~(1 << tabIndex);
        contents->setMinimumWidth(width);
        pictureLabel->setMinimumWidth(width);
        ShowPixmap(pictureLabel, picture);
    }
    stackNumberDisplay(mac);
    stackIDDisplay(mac);
    return 0;
}

int TZNmonitor::HidePortStateIcons()
{
    for (int port = 1; port <= kPortLabelCount; ++port) {
        if (QLabel *label = PortStateLabel(port))
            HoldHide(label);
    }
    HoldHide(ui.labelPort24GHz);
    HoldHide(ui.labelPort5GHz);
    HoldHide(ui.labelPort5GHz_2);
    return 0;
}

int TZNmonitor::HidePortStateStackButtons()
{
    HoldHide(ui.labelStackID);
    for (QPushButton *button : {ui.pushButtonStack1, ui.pushButtonStack2, ui.pushButtonStack3, ui.pushButtonStack4})
        HoldHide(button);
    return 0;
}

void TZNmonitor::HoldHide(QWidget *widget)
{
    if (m_redrawHold > 0 && widget->isVisible()) {
        if (!m_heldHides.contains(widget))
            m_heldHides.append(widget);
        return;
    }
    widget->hide();
}

void TZNmonitor::ShowHeld(QWidget *widget, bool show)
{
    m_heldHides.removeAll(widget);
    widget->setVisible(show);
}

void TZNmonitor::EndRedrawHold()
{
    if (--m_redrawHold > 0)
        return;
    const QList<QPointer<QWidget>> held = std::exchange(m_heldHides, {});
    for (const QPointer<QWidget> &widget : held) {
        if (widget)
            widget->hide();
    }
    const int clears = std::exchange(m_heldPictureClear, 0);
    for (int tab : {eTabPortState, eTabBandwidthUsage, eTabPoEFeeding}) {
        if (clears & (1 << tab))
            EmptyTabPicture(tab);
    }
}

void TZNmonitor::EmptyTabPicture(int tab)
{
    QLabel *picture = ui.labelPortState;
    QWidget *contents = ui.scrollAreaWidgetContents;
    if (tab != eTabPortState) {
        const StUsageTabWidgets *usage = UsageTab(tab);
        if (!usage || !usage->page)
            return;
        picture = usage->picture;
        contents = usage->contents;
    }
    picture->setPixmap(QPixmap());
    picture->setMinimumWidth(0);
    contents->setMinimumWidth(0);
}

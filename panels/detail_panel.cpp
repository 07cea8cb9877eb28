// The detail panel of the main window: the slots that follow the store's
// notifications, the choice of what to draw for which device, the image
// tabs, the setting buttons and the folding of the detail text. GUI thread
// only.
#include "tznmonitor.h"

#include "add_device_info.h"
#include "model_info.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTransform>

namespace {

constexpr int kFailure = 0x10000001;

const QString kTabStyleSheet = QStringLiteral(
    "QTabWidget::pane{border:0px}QTabBar::tab{background:rgb(56, 56, 56);color:white;margin-right:5px;"
    "min-height:30px;min-width:80px;padding: 5px;}QTabBar::tab:selected, QTabBar::tab:hover{background:rgb(96, "
    "96, 96);color:white;}QTabBar::tab:selected{background:rgb(76, 76, 76);color:white;}");

// The debug lines around a slot's work under m_mutex.
class CPanelLock
{
public:
    CPanelLock(QMutex *mutex, const char *where, const QString &extra = QString())
        : m_mutex(mutex), m_where(QLatin1String(where))
    {
        OutputDebugLog(m_where + QStringLiteral(" m_mutex.lock()") + extra);
        m_mutex->lock();
    }
    ~CPanelLock()
    {
        OutputDebugLog(m_where + QStringLiteral(" m_mutex.unlock()"));
        m_mutex->unlock();
    }
    CPanelLock(const CPanelLock &) = delete;
    CPanelLock &operator=(const CPanelLock &) = delete;
    void Selected(const QByteArray &mac) const
    {
        OutputDebugLog(QStringLiteral("%1 %2").arg(m_where, ConvertMacAddressToString(mac)));
    }

private:
    QMutex *m_mutex;
    QString m_where;
};

} // namespace

// ---- Slots -------------------------------------------------------------------

void TZNmonitor::updateDetailDevInfo()
{
    CPanelLock lock(&m_mutex, "TZNmonitor::updateDetailDevInfo");
    const QByteArray mac = GetMacAddressSelectTree();
    lock.Selected(mac);
    DispDeviceInfo(mac, false);
}

void TZNmonitor::updateConnectPortInfo()
{
    CPanelLock lock(&m_mutex, "TZNmonitor::updateConnectPortInfo");
    const QByteArray mac = GetMacAddressSelectTree();
    lock.Selected(mac);
    if (IsKaldoDevice(mac))
        DispDeviceImage(mac);
}

void TZNmonitor::updateDANTEInfo()
{
    CPanelLock lock(&m_mutex, "TZNmonitor::updateDANTEInfo");
    const QByteArray mac = GetMacAddressSelectTree();
    lock.Selected(mac);
    StDanteInfo dante;
    m_modelInfo->GetDanteInfo(mac, dante);
    DispDANTEInfo(mac, dante);
}

void TZNmonitor::UpdateDanteClockStatus()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::UpdateDanteClockStatus"));
    QList<StCompareMatchInfo> tree;
    GetCompareTree(tree);
    ProcTreeDisp(GetMACAddressReferenceNode(ui.comboBoxReferenceNode->currentIndex()), tree,
                 GetMacAddressSelectTree());
}

void TZNmonitor::updateWirelessAPInfo()
{
    CPanelLock lock(&m_mutex, "TZNmonitor::updateWirelessAPInfo");
    lock.Selected(GetMacAddressSelectTree());
    // The picture and the icons always belong to the same tab: another tab
    // being shown, the port view is drawn afresh when the user comes back
    // to it (the tab change redraws it whole).
    if (ui.tabWidgetSlaveImage->currentIndex() == eTabPortState)
        ProcImageDisp(eTabPortState);
}

void TZNmonitor::updateImageDevice()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::updateImageDevice"));
    ProcImageDisp(m_imageTabIndex);
}

void TZNmonitor::on_tabWidgetSlaveImage_currentChanged(int index)
{
    CPanelLock lock(&m_mutex, "TZNmonitor::on_tabWidgetSlaveImage_currentChanged",
                    QStringLiteral(" index = %1").arg(index));
    lock.Selected(GetMacAddressSelectTree());
    ProcImageDisp(index);
}

void TZNmonitor::UpdateSelectedSlaveInfo()
{
    UpdateInformationDeviceSelectTree();
}

// ---- Images ------------------------------------------------------------------

int TZNmonitor::ProcImageDisp(int index)
{
    const CRedrawHold hold(this);
    m_imageTabIndex = index;
    HideDeviceImageAll();
    const QByteArray mac = GetMacAddressSelectTree();
    if (!mac.isEmpty()) {
        DispFrontPanelImage(mac, m_imageTabIndex);
        DispDeviceImage(mac);
    } else {
        ClearDeviceImage(index);
    }
    return 0;
}

int TZNmonitor::DispDeviceImage(const QByteArray &mac)
{
    if (mac.isEmpty())
        return kFailure;
    // The icons a tab hides before it draws stay up when drawn again.
    const CRedrawHold hold(this);
    switch (ui.tabWidgetSlaveImage->currentIndex()) {
    case eTabPortState:
        DispPortState(mac);
        break;
    case eTabBandwidthUsage:
        DispBandwidthUsage(mac);
        break;
    case eTabPoEFeeding:
        DispPoEFeedingCondition(mac);
        DispPoEFeedingConditionSFP(mac);
        DispPoEFeedingConditionQSFP(mac);
        DispPoEFeedingConditionCombo(mac);
        break;
    default:
        break;
    }
    return 0;
}

int TZNmonitor::ClearDeviceImage(int tab)
{
    switch (tab) {
    case eTabPortState:
        if (m_redrawHold > 0)
            m_heldPictureClear |= 1 << eTabPortState;
        else
            EmptyTabPicture(eTabPortState);
        HoldHide(ui.labelStackNo);
        HidePortStateIcons();
        HidePortStateStackButtons();
        break;
    // The usage tabs' widgets exist only while those tabs do.
    case eTabBandwidthUsage:
    case eTabPoEFeeding: {
        const StUsageTabWidgets *usage = UsageTab(tab);
        if (usage->page) {
            if (m_redrawHold > 0)
                m_heldPictureClear |= 1 << tab;
            else
                EmptyTabPicture(tab);
            HoldHide(usage->stackNumber);
        }
        if (tab == eTabBandwidthUsage) {
            HideBandwidthPortIcons();
            HideBandwidthStackButtons();
        } else {
            HidePoEPortIcons();
            HidePoEStackButtons();
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

int TZNmonitor::HideDeviceImageAll()
{
    HidePortStateIcons();
    HideBandwidthPortIcons();
    HidePoEPortIcons();
    HidePortStateStackButtons();
    HideBandwidthStackButtons();
    HidePoEStackButtons();
    return 0;
}

void TZNmonitor::ShowImageTab(int tab, bool show)
{
    QTabWidget *tabs = ui.tabWidgetSlaveImage;
    // The tab change here is part of the selection, which holds m_mutex: the
    // tab-change slot must not run inside it.
    const QSignalBlocker blocker(tabs);
    if (show) {
        if (tab == eTabBandwidthUsage)
            AddTabBandwidthUsage();
        else
            AddTabPoEFeedingCondition();
        return;
    }
    if (tabs->currentIndex() >= tab)
        tabs->setCurrentIndex(eTabPortState);
    // The tab of this page, wherever it sits now: after the bandwidth page
    // went, the PoE page is the second tab until it goes too.
    if (QWidget *page = UsageTabPage(tab))
        tabs->removeTab(tabs->indexOf(page));
    if (tab == eTabBandwidthUsage)
        ClearTabBandwidthUsage();
    else
        ClearTabPoEFeedingCondition();
}

int TZNmonitor::InitTabWidgetSlaveImage()
{
    AddTabBandwidthUsage();
    AddTabPoEFeedingCondition();
    ui.tabWidgetSlaveImage->setStyleSheet(kTabStyleSheet);
    ui.labelPortState->setPixmap(QPixmap());
    ui.labelPortState->setMinimumWidth(0);
    ui.scrollAreaWidgetContents->setMinimumWidth(0);
    ui.labelStackNo->hide();
    HideDeviceImageAll();
    AddDetailHideButton(ui.pushButtonDeviceDetailHide);
    return 0;
}

// ---- Detail text ---------------------------------------------------------------

int TZNmonitor::DispDeviceInfo(const QByteArray &mac, bool newSelection)
{
    const int kind = m_modelInfo->GetModelType(mac);
    QScrollBar *vertical = ui.plainTextEditDetailInfo->verticalScrollBar();
    QScrollBar *horizontal = ui.plainTextEditDetailInfo->horizontalScrollBar();
    // Where the user is in this device's text: the text shown, or the one a
    // tree rebuild emptied just before this redraw.
    QPoint place;
    if (mac == m_detailShownMac)
        place = QPoint(horizontal ? horizontal->value() : 0, vertical ? vertical->value() : 0);
    else if (mac == m_detailClearedMac)
        place = m_detailClearedScroll;

    QString text;
    switch (kind) {
    case CModelInfo::Switch:
    case CModelInfo::WirelessAp:
        text = CreateOutputDetailDeviceInfo4Slave(mac);
        break;
    case CModelInfo::Dante:
        text = CreateOutputDetailDeviceInfo4Dante(mac);
        break;
    case CModelInfo::Other:
        text = CreateOutputDetailDeviceInfo4Term(mac);
        break;
    default:
        break;
    }
    m_detailClearPending = false;
    // The device's text as it is shown: drawing it again would only repaint
    // it. A new selection is drawn afresh, from the top.
    if (!newSelection && mac == m_detailShownMac && text == m_detailShownText) {
        m_detailClearedMac.clear();
        return 0;
    }
    ui.plainTextEditDetailInfo->setPlainText(text);
    m_detailShownMac = mac;
    m_detailShownText = text;
    m_detailClearedMac.clear();
    // A periodic refresh keeps the user's place; a new selection starts at
    // the top.
    if (!newSelection) {
        if (vertical && place.y() > 0)
            vertical->setValue(place.y());
        if (horizontal && place.x() > 0)
            horizontal->setValue(place.x());
    }
    return 0;
}

int TZNmonitor::ClearDetailInfoDevice()
{
    if (m_deferListClear && !m_detailShownMac.isEmpty()) {
        m_detailClearPending = true;
        return 0;
    }
    m_detailClearPending = false;
    if (!m_detailShownMac.isEmpty()) {
        const QScrollBar *vertical = ui.plainTextEditDetailInfo->verticalScrollBar();
        const QScrollBar *horizontal = ui.plainTextEditDetailInfo->horizontalScrollBar();
        m_detailClearedMac = m_detailShownMac;
        m_detailClearedScroll = QPoint(horizontal ? horizontal->value() : 0, vertical ? vertical->value() : 0);
    }
    m_detailShownMac.clear();
    m_detailShownText.clear();
    // Every rebuilt tree clears the area; an empty one has nothing to lose.
    if (!ui.plainTextEditDetailInfo->document()->isEmpty())
        ui.plainTextEditDetailInfo->clear();
    return 0;
}

// ---- Buttons -------------------------------------------------------------------

void TZNmonitor::ChangeButtonVisible(const QByteArray &mac)
{
    const bool dante = IsDanteEnable();
    QPushButton *const base = ui.pushButtonBaseSetting;
    QPushButton *const web = ui.pushButtonWebSetting;
    QPushButton *const controller = ui.pushButtonDANTEController;
    switch (m_modelInfo->GetModelType(mac)) {
    case CModelInfo::Dante:
        ShowHeld(base, false);
        ShowHeld(web, false);
        if (dante)
            ShowHeld(controller, true);
        break;
    case CModelInfo::Switch:
    case CModelInfo::WirelessAp:
        if (IsDeviceLack(mac)) {
            ShowHeld(base, false);
            ShowHeld(web, false);
        } else if (!m_detailHidden) {
            const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
            const int modelNo = m_modelInfo->GetModelNo(mac);
            ShowHeld(base, table->IsBaseSettingVisible(modelNo));
            ShowHeld(web, table->IsWebSettingVisible(modelNo));
        }
        if (dante)
            ShowHeld(controller, false);
        break;
    case CModelInfo::Other:
    case CModelInfo::Unknown:
        ShowHeld(base, false);
        ShowHeld(web, false);
        if (dante)
            ShowHeld(controller, false);
        break;
    default:
        break;
    }
}

bool TZNmonitor::IsDeviceLack(const QByteArray &mac)
{
    // A switch is judged by its own entries: missing only when every one of
    // them says LACK. The root of the tree has none and is present.
    QList<StCompareMatchInfo> tree;
    GetCompareTree(tree);
    bool listed = false;
    for (const StCompareMatchInfo &entry : qAsConst(tree)) {
        if (entry.GetMacAddr() != mac)
            continue;
        if (entry.GetStatus() != LACK)
            return false;
        listed = true;
    }
    return listed;
}

int TZNmonitor::ControlShowConnectDeviceArea(bool show)
{
    ui.labelConnectDevice->setText(show ? tr("接続機器") : tr(""));
    for (QWidget *widget : {static_cast<QWidget *>(ui.labelGetDateTimeTitle), static_cast<QWidget *>(ui.labelGetDateTime),
                            static_cast<QWidget *>(ui.pushButtonRefresh), static_cast<QWidget *>(ui.tableWidget)})
        widget->setVisible(show);
    return 0;
}

int TZNmonitor::ClearConnectDeviceArea()
{
    ui.labelGetDateTime->setText(QString());
    ClearDispList();
    return 0;
}

void TZNmonitor::AddDetailHideButton(QPushButton *button)
{
    if (!button)
        return;
    // The buttons of removed usage tabs are gone.
    m_detailHideButtons.removeAll(QPointer<QPushButton>());
    m_detailHideButtons.append(button);
    connect(button, &QPushButton::clicked, this, &TZNmonitor::DeviceDetailHideButtonClicked, Qt::UniqueConnection);
    if (m_detailHidden) {
        const QPixmap arrow(QStringLiteral(":/TZNmonitor/Resources/arrow.png"));
        button->setIcon(QIcon(arrow.transformed(QTransform().rotate(180), Qt::FastTransformation)));
    }
}

void TZNmonitor::DeviceDetailHideButtonClicked()
{
    const QPixmap arrow(QStringLiteral(":/TZNmonitor/Resources/arrow.png"));
    QIcon icon;
    if (!m_detailHidden) {
        m_detailHidden = true;
        ui.plainTextEditDetailInfo->hide();
        ui.pushButtonBaseSetting->hide();
        ui.pushButtonWebSetting->hide();
        ui.pushButtonDANTEController->hide();
        m_baseSettingGeometry = ui.horizontalLayoutBaseSetting->geometry();
        ui.horizontalLayoutBaseSetting->setGeometry(QRect());
        ui.labelDeviceDetail->hide();
        icon = QIcon(arrow.transformed(QTransform().rotate(180), Qt::FastTransformation));
    } else {
        m_detailHidden = false;
        ui.plainTextEditDetailInfo->show();
        ChangeButtonVisible(GetMacAddressSelectTree());
        ui.horizontalLayoutBaseSetting->setGeometry(m_baseSettingGeometry);
        ui.labelDeviceDetail->show();
        icon = QIcon(arrow);
    }
    for (const QPointer<QPushButton> &button : qAsConst(m_detailHideButtons)) {
        if (button)
            button->setIcon(icon);
    }
}

// ---- Manual refresh ------------------------------------------------------------

int TZNmonitor::UpdateInformationDeviceSelectTree()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::UpdateInformationDeviceSelectTree"));
    if (m_modelInfo)
        m_modelInfo->NotifyModelInfoForceUpdateRequest();
    return 0;
}

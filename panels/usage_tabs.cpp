// The two usage tabs of the detail panel, built in code while the selected
// model has them: the bandwidth-usage tab (eleven usage steps per port, the
// last two ports of each stack member stopped) and the PoE supply tab (the
// class, stopped or irregular state of each PoE port, fixed pictures for
// SFP, QSFP28 and shared ports). Both pages copy the structure of the
// port-state tab. GUI thread only.

#include "tznmonitor.h"

#include "add_device_info.h"
#include "model_info.h"
#include "tzn_standard_c_lib.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTransform>
#include <QVBoxLayout>

namespace {

constexpr int kFailure = 0x10000001;
// The port number is the index into the label array. Slot 0 is not filled, and the hide loops skip
// null entries.
constexpr int kUsagePortCount = 52;      // labels ...Port1 .. ...Port52
// Member 2 reports its port 7 as 407, and 407 % 200 gives back 7.
constexpr int kStackPortStep = 200;      // member m reports port p as m * 200 + p
constexpr int kLastPoEPort = 24;         // PoE states are drawn for ports 1..24
constexpr int kScrollLeft = 32;
constexpr int kScrollHeight = 126;
// An inner widget 600 pixels wide gets a scroll area of 565.
constexpr int kScrollWidthLoss = 35;     // the scroll area keeps its frame's width minus this

CAddDeviceInfoManager *Table()
{
    return CAddDeviceInfoManager::GetInstance();
}

// The same picture as the normal hide button, turned by 180 degrees; the fills set it while the
// detail panel is folded.
QIcon TurnedArrow()
{
    const QPixmap arrow(QStringLiteral(":/TZNmonitor/Resources/arrow.png"));
    return QIcon(arrow.transformed(QTransform().rotate(180), Qt::FastTransformation));
}

// The models whose shared ports the combo fill draws: the two ports and the
// pairs where their SFP slots sit.
bool ComboPorts(int modelNo, int *first)
{
    // Only the first shared port is returned, the second being first + 1 and the SFP places first
    // + 2 and first + 3. For model 34 these are copper ports 9 and 10 and slots 11 and 12. Other
    // models leave *first untouched.
    switch (modelNo) {
    case 34:
    case 44:
        *first = 9;
        return true;
    case 35:
        *first = 17;
        return true;
    default:
        return false;
    }
}

} // namespace

// The names and connections that tell the two pages apart.
struct TZNmonitor::StUsageTabNames
{
    // The number of tabs that must exist before this one is added; it fixes the order of the tabs.
    int tabsBefore;
    QString page;
    QString inner;
    QString picture;
    QString portPrefix;
    QString stackNumber;
    QString caption;
    // Entry k is the slot for the button of stack member k + 1.
    std::array<void (TZNmonitor::*)(), 4> stackSlots;
};

// ---- Building and removing ------------------------------------------------------

int TZNmonitor::AddUsageTab(StUsageTabWidgets &tab, const StUsageTabNames &names)
{
    QTabWidget *tabs = ui.tabWidgetSlaveImage;
    // The check on tab.page keeps a second build from overwriting the pointers of a page that
    // still exists. Both checks come before anything is created, so a refusal leaves nothing to
    // undo.
    if (tabs->count() != names.tabsBefore || tab.page)
        return kFailure;

    // The page has no parent until addTab takes it over at the end; there is no early return in
    // between that could leave it unowned.
    auto *page = new QWidget;
    page->setObjectName(names.page);
    page->setStyleSheet(QStringLiteral("background-color: rgb(76, 76, 76);"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setSpacing(ui.verticalLayout_6->spacing());
    pageLayout->setContentsMargins(ui.verticalLayout_6->contentsMargins());
    pageLayout->addItem(new QSpacerItem(ui.spacer_7->sizeHint().width(), ui.spacer_7->sizeHint().height(),
                                        QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Stack row: a copy of the port-state tab's.
    auto *stackRow = new QHBoxLayout;
    stackRow->setSpacing(ui.horizontalLayoutStackID->spacing());
    stackRow->setContentsMargins(ui.horizontalLayoutStackID->contentsMargins());
    auto *stackLabel = new QLabel(page);
    stackLabel->setSizePolicy(ui.labelStackID->sizePolicy());
    stackLabel->setPalette(ui.labelStackID->palette());
    stackLabel->setFont(ui.labelStackID->font());
    stackLabel->setText(ui.labelStackID->text());
    stackRow->addWidget(stackLabel);
    const std::array<QPushButton *, 4> models{ui.pushButtonStack1, ui.pushButtonStack2, ui.pushButtonStack3,
                                              ui.pushButtonStack4};
    // The properties are read from the port-state tab's buttons at this moment. Later changes to
    // those buttons do not reach the copies.
    for (size_t k = 0; k < models.size(); ++k) {
        const QPushButton *model = models[k];
        auto *button = new QPushButton(page);
        button->setEnabled(model->isEnabled());
        button->setSizePolicy(model->sizePolicy());
        button->setMinimumSize(model->minimumSize());
        button->setMaximumSize(model->maximumSize());
        button->setCheckable(model->isCheckable());
        button->setFlat(model->isFlat());
        button->setText(model->text());
        // The pages use different slots, so a click here runs the handler that belongs to this
        // tab.
        connect(button, &QPushButton::clicked, this, names.stackSlots[k]);
        stackRow->addWidget(button);
        tab.stackButtons[k] = button;
    }
    stackRow->addItem(new QSpacerItem(100, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    stackRow->addItem(new QSpacerItem(100, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    pageLayout->addLayout(stackRow);

    auto *inner = new QWidget(page);
    inner->setObjectName(names.inner);
    inner->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    inner->setMinimumSize(ui.widgetPortState->minimumSize());
    inner->setMaximumSize(ui.widgetPortState->maximumSize());
    // The scroll area is in no layout, so its width has to follow this widget by way of
    // eventFilterUsageTab. Until tab.inner is stored further down, that method does not recognise
    // the widget and ignores its events.
    inner->installEventFilter(this);

    auto *hideButton = new QPushButton(inner);
    hideButton->setStyleSheet(ui.pushButtonDeviceDetailHide->styleSheet());
    hideButton->setGeometry(ui.pushButtonDeviceDetailHide->geometry());
    hideButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    hideButton->setMinimumSize(26, 100);
    hideButton->setMaximumSize(26, 1000);
    hideButton->setFlat(true);
    hideButton->setFocusPolicy(Qt::StrongFocus);
    const QPixmap arrow(QStringLiteral(":/TZNmonitor/Resources/arrow.png"));
    hideButton->setIcon(QIcon(arrow));
    hideButton->setIconSize(arrow.size());
    AddDetailHideButton(hideButton);   // connected; the turned arrow while folded

    auto *scrollArea = new QScrollArea(inner);
    // Only the position and height are final here; the width is a placeholder until the first
    // resize of the inner widget sets it.
    scrollArea->setGeometry(kScrollLeft, 0, scrollArea->width(), kScrollHeight);
    scrollArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFrameShadow(QFrame::Sunken);
    // The contents widget grows with the view but not below its minimum size, which keeps the
    // height at 126 pixels.
    scrollArea->setWidgetResizable(true);

    // Created without a parent: setWidget below hands it to the scroll area, which then owns it
    // with all its labels.
    auto *contents = new QWidget;
    contents->setMinimumHeight(kScrollHeight);
    contents->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The picture first: the port labels made after it lie above it.
    auto *picture = new QLabel(contents);
    picture->setObjectName(names.picture);
    picture->setMinimumHeight(kScrollHeight);
    picture->setGeometry(10, -3, 0, kScrollHeight);
    for (int port = 1; port <= kUsagePortCount; ++port) {
        auto *label = new QLabel(contents);
        label->setObjectName(names.portPrefix + QString::number(port));
        // The page's grey background has no selector and so applies to its children as well.
        // Without this line each label would paint grey over the device picture.
        label->setStyleSheet(QStringLiteral("background-color: none;"));
        // Labels start hidden, and a fill shows the ones it has a port for. All 52 exist from the
        // start, whatever the model's port count.
        label->hide();
        tab.ports[static_cast<size_t>(port)] = label;
    }
    auto *stackNumber = new QLabel(contents);
    stackNumber->setObjectName(names.stackNumber);
    stackNumber->setStyleSheet(QStringLiteral("background-color: none;"));
    stackNumber->hide();
    scrollArea->setWidget(contents);

    pageLayout->addWidget(inner);
    pageLayout->addItem(new QSpacerItem(ui.spacer_10->sizeHint().width(), ui.spacer_10->sizeHint().height(),
                                        QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The page pointer is what the fills test before drawing. By now every port label from 1 to 52
    // is stored, so a fill that sees a page may use those labels without a null check.
    tab.page = page;
    tab.inner = inner;
    tab.hideButton = hideButton;
    tab.scrollArea = scrollArea;
    tab.contents = contents;
    tab.picture = picture;
    tab.stackNumber = stackNumber;
    tab.stackLabel = stackLabel;
    // This works through the pointers stored in tab, so it has to follow the assignments above.
    // The row stays hidden until stack handling shows it.
    HideUsageTabStackRow(tab);
    tabs->addTab(page, names.caption);
    return 0;
}

// Also works for a tab that was not built: the pointers are null already and deleting null does
// nothing. Deleting the page deletes every child widget with it, and QTabWidget drops the tab by
// itself.
void TZNmonitor::ClearUsageTab(StUsageTabWidgets &tab)
{
    // Forget the pointers before the page goes: nothing that runs while it
    // is deleted (the tab widget noticing the removal) finds them.
    QWidget *page = tab.page;
    tab = StUsageTabWidgets();
    delete page;
}

int TZNmonitor::AddTabBandwidthUsage()
{
    // This tab has to become the second one. AddUsageTab tests the count again; the test here
    // keeps a refused call out of the log.
    if (ui.tabWidgetSlaveImage->count() != 1)
        return kFailure;
    OutputDebugLog(QStringLiteral("TZNmonitor::AddTabBandwidthUsage"));
    static const StUsageTabNames names{1,
                                       QStringLiteral("tabBandwidthUsage"),
                                       QStringLiteral("widgetBandwidt"),
                                       QStringLiteral("labelBandwidthUsage"),
                                       QStringLiteral("labelUsagePort"),
                                       QStringLiteral("labelUsageStackNo"),
                                       QString(),
                                       {&TZNmonitor::on_PushUsageStack1Button, &TZNmonitor::on_PushUsageStack2Button,
                                        &TZNmonitor::on_PushUsageStack3Button, &TZNmonitor::on_PushUsageStack4Button}};
    // The static names carry an empty caption, which is filled into a copy at each call, so tr()
    // uses the translation installed at that time and not the one of the first call.
    StUsageTabNames withCaption = names;
    withCaption.caption = tr("帯域使用量(％)");
    return AddUsageTab(m_bandwidthTab, withCaption);
}

int TZNmonitor::AddTabPoEFeedingCondition()
{
    // Two tabs must be there already. With one tab this fails, so AddTabBandwidthUsage has to run
    // first; it is what brings the count from one to two.
    if (ui.tabWidgetSlaveImage->count() != 2)
        return kFailure;
    OutputDebugLog(QStringLiteral("TZNmonitor::AddTabPoEFeedingCondition"));
    static const StUsageTabNames names{2,
                                       QStringLiteral("tabPoEFeeding"),
                                       QStringLiteral("widgetPoEFeeding"),
                                       QStringLiteral("labelPoEFeeding"),
                                       QStringLiteral("labelPoEFeedingPort"),
                                       QStringLiteral("labelPoEFeedingStackNo"),
                                       QString(),
                                       {&TZNmonitor::on_PushPoEStack1Button, &TZNmonitor::on_PushPoEStack2Button,
                                        &TZNmonitor::on_PushPoEStack3Button, &TZNmonitor::on_PushPoEStack4Button}};
    // The caption is translated at each build, as for the bandwidth tab.
    StUsageTabNames withCaption = names;
    withCaption.caption = tr("PoE給電状態(クラス)");
    return AddUsageTab(m_poeTab, withCaption);
}

// Succeeds even when the tab is not there, so callers need not ask first.
int TZNmonitor::ClearTabBandwidthUsage()
{
    ClearUsageTab(m_bandwidthTab);
    return 0;
}

int TZNmonitor::ClearTabPoEFeedingCondition()
{
    ClearUsageTab(m_poeTab);
    return 0;
}

// Null means the index is neither of the two usage tabs. A non-null result says nothing about
// whether the tab is built; its page pointer tells that.
const TZNmonitor::StUsageTabWidgets *TZNmonitor::UsageTab(int tab) const
{
    if (tab == eTabBandwidthUsage)
        return &m_bandwidthTab;
    if (tab == eTabPoEFeeding)
        return &m_poeTab;
    return nullptr;
}

// Null both for another tab's index and for a usage tab that is not built at the moment.
QWidget *TZNmonitor::UsageTabPage(int tab) const
{
    const StUsageTabWidgets *widgets = UsageTab(tab);
    return widgets ? widgets->page : nullptr;
}

// Stretches the scroll area of whichever usage page had its inner widget resized. The result says
// whether the event was dealt with here: true for such a resize, false for other events and other
// objects.
bool TZNmonitor::eventFilterUsageTab(QObject *watched, QEvent *event)
{
    for (const StUsageTabWidgets *tab : {&m_bandwidthTab, &m_poeTab}) {
        // A tab that is not built has a null inner widget and is passed over before its other
        // pointers are used.
        if (!tab->inner || watched != tab->inner)
            continue;
        if (event->type() != QEvent::Resize)
            return false;
        const QRect geometry = tab->scrollArea->geometry();
        // Only the width changes; position and height stay as AddUsageTab set them.
        tab->scrollArea->setGeometry(geometry.x(), geometry.y(), tab->inner->width() - kScrollWidthLoss,
                                     geometry.height());
        return true;
    }
    return false;
}

// ---- Hiding --------------------------------------------------------------------

void TZNmonitor::HideUsageTabStackRow(const StUsageTabWidgets &tab)
{
    // The null checks let this run on a tab that is not built or has just been cleared.
    if (tab.stackLabel)
        HoldHide(tab.stackLabel);
    for (QPushButton *button : tab.stackButtons) {
        if (button)
            HoldHide(button);
    }
}

// Run before each fill, so that a port without a record this time does not keep its picture from
// the last device or stack member.
int TZNmonitor::HideBandwidthPortIcons()
{
    for (QLabel *label : m_bandwidthTab.ports) {
        if (label)
            HoldHide(label);
    }
    return 0;
}

int TZNmonitor::HideBandwidthStackButtons()
{
    HideUsageTabStackRow(m_bandwidthTab);
    return 0;
}

// Hides every label of the page, including those set by the SFP, QSFP28 and combo fills.
int TZNmonitor::HidePoEPortIcons()
{
    for (QLabel *label : m_poeTab.ports) {
        if (label)
            HoldHide(label);
    }
    return 0;
}

int TZNmonitor::HidePoEStackButtons()
{
    HideUsageTabStackRow(m_poeTab);
    return 0;
}

// ---- Bandwidth usage -----------------------------------------------------------

QPixmap TZNmonitor::GetIconPixmapBandwidth(int port, int linkState, int loop, int sfpRecvState, int qosSendState,
                                           int usageStep, int modelNo, int comboMode, bool stopped)
{
    // The same error and warning rule as the port-state icons; the usage
    // pictures come in downward forms of their own, so nothing is turned.
    if (loop == 1 || sfpRecvState == 1 || sfpRecvState == 2 || qosSendState == 2)
        return QPixmap(Table()->GetErrorPortImagePath(modelNo, port, comboMode));
    // Reached only without an error, so a port with loop 1 and qosSendState 1 gets the error
    // picture. The usage step and the stopped state count only when neither test applies.
    if (qosSendState == 1)
        return QPixmap(Table()->GetWarningPortImagePath(modelNo, port, comboMode));
    return QPixmap(Table()->GetBandwidthImagePath(modelNo, port, comboMode, usageStep, linkState, stopped));
}

// An unknown model is a failure, but a missing page is not. The labels are hidden before the new
// records are drawn.
int TZNmonitor::DispBandwidthUsage(const QByteArray &mac)
{
    const int modelNo = m_modelInfo->GetModelNo(mac);
    if (modelNo == CAddDeviceInfoManager::kUnknownIndex)
        return kFailure;
    // A redraw queued before the tab was removed finds no page: nothing to do.
    if (!m_bandwidthTab.page)
        return 0;
    QList<StModelPortInfo> ports;
    m_modelInfo->GetModelPortInfo(mac, ports);
    HideBandwidthPortIcons();
    // The icon is only ever set to the turned form here; a fill does not turn it back.
    if (m_detailHidden)
        m_bandwidthTab.hideButton->setIcon(TurnedArrow());
    return SetBandwidthUsageImage(ports, modelNo);
}

int TZNmonitor::SetBandwidthUsageImage(const QList<StModelPortInfo> &ports, int modelNo)
{
    // Used only for finding the stack links, so it has no effect on a device shown without a
    // stack.
    const int portCount = Table()->GetPortCount(modelNo);
    int stackId = 0;
    const bool isStack = IsStackSelected(&stackId);
    for (const StModelPortInfo &record : ports) {
        int port = record.m_port;
        // The busier direction decides the picture: receive level 3 and send level 7 are drawn as
        // step 7.
        const int step = qMax(record.m_rxUsageLevel, record.m_txUsageLevel);
        bool stopped = false;
        if (isStack) {
            // Tested on the full number, before the modulo below removes the member part.
            if (!IsStackUnitPort(port, stackId))
                continue;
            // With 28 ports, 227 of member 1 becomes 27, and 27 >= 28 - 1 marks it stopped. Port
            // 28 is stopped as well, port 26 is not.
            port %= kStackPortStep;
            // The last two ports of a member are its stack links.
            stopped = port >= portCount - 1;
        }
        // Without a stack selected, numbers from 200 up are still in their member form and are
        // dropped. With one, a number such as 400 becomes 0 and is dropped by the lower limit.
        // What remains is a valid index into the labels.
        if (port >= kStackPortStep || port < 1 || port > kUsagePortCount)
            continue;
        QLabel *label = m_bandwidthTab.ports[static_cast<size_t>(port)];
        if (!label)
            continue;
        const int loop = record.m_loopStatus ? 1 : 0;
        // The record's m_sfpTxStatus arrives as qosSendState, so a value of 2 gives the error
        // picture and 1 the warning picture.
        ShowPixmap(label, GetIconPixmapBandwidth(port, record.m_portStatus, loop, record.m_sfpRxStatus,
                                                 record.m_sfpTxStatus, step, modelNo, record.m_comboMedium, stopped));
        label->setGeometry(GetIconGeometry(modelNo, port, record.m_comboMedium));
        // Picture and place are set even when the port is not to be shown; this call alone decides
        // whether the label appears.
        ShowHeld(label, IsDispPortIcon(record.m_portStatus, loop));
    }
    return 0;
}

// ---- PoE supply ----------------------------------------------------------------

QPixmap TZNmonitor::GetIconPixmapPoE(int port, int poeState, int modelNo, int comboMode)
{
    return QPixmap(Table()->GetPoeImagePath(modelNo, port, poeState, comboMode));
}

// Draws the supply state of ports 1 to 24 from the records. SFP, QSFP28 and shared ports have
// fills of their own, which read the model table and not the records.
int TZNmonitor::DispPoEFeedingCondition(const QByteArray &mac)
{
    const int modelNo = m_modelInfo->GetModelNo(mac);
    if (modelNo == CAddDeviceInfoManager::kUnknownIndex)
        return kFailure;
    if (!m_poeTab.page)
        return 0;
    QList<StModelPortInfo> ports;
    m_modelInfo->GetModelPortInfo(mac, ports);
    // This hides the labels of the other PoE fills too, and those fills hide nothing themselves.
    // They therefore have to run after this one, or their pictures vanish.
    HidePoEPortIcons();
    if (m_detailHidden)
        m_poeTab.hideButton->setIcon(TurnedArrow());
    int stackId = 0;
    const bool isStack = IsStackSelected(&stackId);
    int comboFirst = 0;
    // comboFirst is meaningful only when this is true; for other models it stays 0.
    const bool hasCombo = ComboPorts(modelNo, &comboFirst);
    bool drawnAny = false;
    for (const StModelPortInfo &record : qAsConst(ports)) {
        int port = record.m_port;
        if (isStack) {
            if (!IsStackUnitPort(port, stackId))
                continue;
            port %= kStackPortStep;
        }
        if (port >= kStackPortStep)
            continue;
        // Set before the range check: a stack member whose records all lie above port 24 still
        // gets its stack row and number picture updated.
        drawnAny = true;
        if (port < 1 || port > kLastPoEPort)
            continue;
        // The combo fill draws the shared ports of these models.
        if (hasCombo && (port == comboFirst || port == comboFirst + 1))
            continue;
        QLabel *label = m_poeTab.ports[static_cast<size_t>(port)];
        const int combo = record.m_comboMedium;
        // Only these four numbers can be shared ports, so only they pass the medium on to the
        // geometry. Port 9 with medium 1 asks for place (9, 1), while port 5 asks for (5, 0)
        // whatever its medium.
        const bool sharedPlace = port == 9 || port == 10 || port == 17 || port == 18;
        ShowPixmap(label, GetIconPixmapPoE(port, record.m_poeStatus, modelNo, combo));
        label->setGeometry(GetIconGeometry(modelNo, port, sharedPlace ? combo : 0));
        ShowHeld(label, true);
    }
    // Once for the whole fill, not once per port: the row and the number
    // picture depend on the device alone.
    if (drawnAny) {
        stackNumberDisplay(mac);
        stackIDDisplay(mac);
    }
    return 0;
}

// Draws the ports the model table lists as SFP or QSFP28 as stopped. An unknown model, one with
// shared ports and one without such a list are failures; a missing page is not. The where text
// only marks the log line.
int TZNmonitor::DispPoEListedPorts(const QByteArray &mac, bool qsfp, const char *where)
{
    const int modelNo = m_modelInfo->GetModelNo(mac);
    // Models with shared ports have them drawn by the combo fill.
    if (modelNo == CAddDeviceInfoManager::kUnknownIndex
        || Table()->GetFirstSharedPort(modelNo) != CAddDeviceInfoManager::kNoSharedPort)
        return kFailure;
    QList<int> list;
    if (!(qsfp ? Table()->GetQsfpPortList(modelNo, list) : Table()->GetSfpPortList(modelNo, list)))
        return kFailure;
    if (!m_poeTab.page)
        return 0;
    // The listed numbers are the model's own: no stack member is filtered.
    for (int port : qAsConst(list)) {
        // A number without a label is logged and skipped, and the rest of the list is still drawn.
        if (port < 1 || port > kUsagePortCount) {
            OutputDebugLog(QStringLiteral("[%1]Unknown PortNum : %2").arg(QLatin1String(where)).arg(port));
            continue;
        }
        QLabel *label = m_poeTab.ports[static_cast<size_t>(port)];
        // Code 0 in mode 1: the table answers with the SFP or QSFP28 stopped picture.
        ShowPixmap(label, GetIconPixmapPoE(port, 0, modelNo, 1));
        // The same mode 1 as for the picture, so picture and place belong to the same side of the
        // port.
        label->setGeometry(GetIconGeometry(modelNo, port, 1));
        ShowHeld(label, true);
    }
    return 0;
}

int TZNmonitor::DispPoEFeedingConditionSFP(const QByteArray &mac)
{
    return DispPoEListedPorts(mac, false, "TZNmonitor::DispPoEFeedingConditionSFP");
}

int TZNmonitor::DispPoEFeedingConditionQSFP(const QByteArray &mac)
{
    return DispPoEListedPorts(mac, true, "TZNmonitor::DispPoEFeedingConditionQSFP");
}

int TZNmonitor::DispPoEFeedingConditionCombo(const QByteArray &mac)
{
    const int modelNo = m_modelInfo->GetModelNo(mac);
    if (modelNo == CAddDeviceInfoManager::kUnknownIndex)
        return kFailure;
    int first = 0;
    // Models without shared ports end here with success, unlike in DispPoEListedPorts, where an
    // unsuitable model is a failure. The call can thus be made for any known model.
    if (!m_poeTab.page || !ComboPorts(modelNo, &first))
        return 0;
    // Both sides of a shared port show stopped: the copper side (mode 2) at
    // the port's own place, the SFP side (mode 1) where its slot sits.
    for (int port : {first, first + 1}) {
        // For model 35 first is 17: port 17 fills labels 17 and 19, port 18 fills labels 18 and
        // 20.
        const std::pair<int, int> sides[] = {{port, 2}, {port + 2, 1}};
        for (const auto &side : sides) {
            QLabel *label = m_poeTab.ports[static_cast<size_t>(side.first)];
            ShowPixmap(label, GetIconPixmapPoE(port, 0, modelNo, side.second));
            // The mode is 0 for both sides because the label number already tells them apart; only
            // the picture depends on the side.
            label->setGeometry(GetIconGeometry(modelNo, side.first, 0));
            ShowHeld(label, true);
        }
    }
    return 0;
}

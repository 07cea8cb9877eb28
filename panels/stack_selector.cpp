// The stack selector of the image tabs: one button per member of a stacked
// switch, the member the user chose (kept in the store's record of the
// device), and the small number picture on the front panel that says which
// member is shown.

#include "tznmonitor.h"

#include "add_device_info.h"
#include "model_info.h"

namespace {

constexpr int kStackNumberWidth = 15;
constexpr int kStackNumberHeight = 19;

const QString &ChosenStyle()
{
    static const QString style = QStringLiteral("QPushButton{background-color: rgb(76, 76, 76);color: rgb(240, 240, 240);}");
    return style;
}

const QString &OtherStyle()
{
    static const QString style = QStringLiteral(
        "QPushButton{background-color: rgb(76, 76, 76);color: rgb(240, 240, 240);}"
        "QPushButton:hover{background-color: rgba(255, 255, 255, 20);border-top: 1.5px solid rgba(255, 255, 255, 20);"
        "border-bottom: 2px solid rgb(0,0,0);border-right: 2px solid rgb(0,0,0);"
        "border-left: 1.5px solid rgba(255, 255, 255, 20);}");
    return style;
}

// The pair of the model's position table that places the number picture
// (the pair after the member's LAN ports).
int StackNumberPair(int modelNo)
{
    switch (modelNo) {
    case 32:
    case 36:
    case 39:
    case 43:
        return 29;
    case 33:
    case 40:
        return 53;
    case 45:
    case 46:
    case 47:
    case 48:
        return 17;
    case 53:
    case 54:
    case 55:
    case 56:
        return 31;
    default:
        return 1;
    }
}

} // namespace

void TZNmonitor::ConnectPortStateStackButtons()
{
    connect(ui.pushButtonStack1, &QPushButton::clicked, this, &TZNmonitor::on_PushStack1Button);
    connect(ui.pushButtonStack2, &QPushButton::clicked, this, &TZNmonitor::on_PushStack2Button);
    connect(ui.pushButtonStack3, &QPushButton::clicked, this, &TZNmonitor::on_PushStack3Button);
    connect(ui.pushButtonStack4, &QPushButton::clicked, this, &TZNmonitor::on_PushStack4Button);
}

QLabel *TZNmonitor::StackLabelOfTab(int tab) const
{
    if (tab == 0)
        return ui.labelStackID;
    const StUsageTabWidgets *usage = UsageTab(tab);
    return usage ? usage->stackLabel : nullptr;
}

QList<QPushButton *> TZNmonitor::StackButtonsOfTab(int tab) const
{
    // The bandwidth and PoE pages keep their own copies of the row, which
    // exist only while those pages do.
    if (tab == 0)
        return {ui.pushButtonStack1, ui.pushButtonStack2, ui.pushButtonStack3, ui.pushButtonStack4};
    const StUsageTabWidgets *usage = UsageTab(tab);
    if (!usage || !usage->page)
        return {};
    return {usage->stackButtons[0], usage->stackButtons[1], usage->stackButtons[2], usage->stackButtons[3]};
}

QLabel *TZNmonitor::StackNumberLabelOfTab(int tab) const
{
    if (tab == 0)
        return ui.labelStackNo;
    const StUsageTabWidgets *usage = UsageTab(tab);
    return usage ? usage->stackNumber : nullptr;
}

void TZNmonitor::SetStackButtonsChecked(int tab, int stackId)
{
    const QList<QPushButton *> buttons = StackButtonsOfTab(tab);
    for (int i = 0; i < buttons.size(); ++i) {
        buttons.at(i)->setChecked(i == stackId);
        // Setting a style sheet polishes the button again even when it is
        // the one it has.
        const QString &sheet = i == stackId ? ChosenStyle() : OtherStyle();
        if (buttons.at(i)->styleSheet() != sheet)
            buttons.at(i)->setStyleSheet(sheet);
    }
}

void TZNmonitor::PushStackButton(int tab, int k)
{
    SetStackButtonsChecked(tab, k - 1);
    const QByteArray mac = GetMacAddressSelectTree();
    // The member alone, under the store's lock: a refresh of the record that
    // runs meanwhile keeps it.
    m_modelInfo->SetModelSelectStackID(mac, k - 1);
    HidePortStateIcons();
    DispDeviceImage(mac);
    stackNumberDisplay(mac);
}

void TZNmonitor::UpdateStackIDChecked(int tab)
{
    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(GetMacAddressSelectTree(), detail);
    const int stackId = detail.GetSelectStackID();
    if (stackId >= 0 && stackId <= 3)
        SetStackButtonsChecked(tab, stackId);
}

int TZNmonitor::stackIDDisplay(const QByteArray &mac)
{
    HidePortStateStackButtons();
    StModelDataInfo data;
    m_modelInfo->GetModelDataInfo(mac, data);
    const StStackInfo stack = data.GetStackInfo();
    const int tab = ui.tabWidgetSlaveImage->currentIndex();
    if (tab < 0 || tab > 2 || stack.GetValue2() != 2)
        return 0;
    if (QLabel *label = StackLabelOfTab(tab))
        ShowHeld(label, true);
    const QList<QPushButton *> buttons = StackButtonsOfTab(tab);
    const QList<StStackUnitInfo> members = stack.GetUnitList();
    const int count = qBound(0, stack.GetValue3(), members.size());
    for (int i = 0; i < count; ++i) {
        const int unit = members.at(i).m_unitNo;
        if (unit >= 1 && unit <= buttons.size())
            ShowHeld(buttons.at(unit - 1), true);
    }
    UpdateStackIDChecked(tab);
    return 0;
}

int TZNmonitor::stackNumberDisplay(const QByteArray &mac)
{
    const int modelNo = m_modelInfo->GetModelNo(mac);
    for (int tab = 0; tab <= 2; ++tab) {
        if (QLabel *label = StackNumberLabelOfTab(tab))
            HoldHide(label);
    }
    CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    if (!table->IsStackSupported(modelNo))
        return 0;
    const StPortPosition *positions = table->GetPortPositionTable(modelNo);
    const int pair = StackNumberPair(modelNo);
    if (!positions || pair > table->GetPortPositionCount(modelNo))
        return 0;
    const StPortPosition place = positions[pair - 1];

    QString picture;
    if (m_modelInfo->GetModelStackStatus(mac) != 0) {
        StModelDetailInfo detail;
        m_modelInfo->GetModelDetailInfo(mac, detail);
        const int stackId = detail.GetSelectStackID();
        if (stackId >= 0 && stackId <= 3)
            picture = QStringLiteral(":/TZNmonitor/Resources/%1.png").arg(stackId + 1);
    } else {
        picture = QStringLiteral(":/TZNmonitor/Resources/1.png");
    }
    QLabel *label = StackNumberLabelOfTab(ui.tabWidgetSlaveImage->currentIndex());
    if (!label)
        return 0;
    label->setGeometry(place.x, place.y, kStackNumberWidth, kStackNumberHeight);
    ShowHeld(label, true);
    ShowPixmap(label, picture.isEmpty() ? QPixmap() : QPixmap(picture));
    return 0;
}

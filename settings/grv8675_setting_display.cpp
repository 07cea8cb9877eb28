#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "add_device_info.h"
#include "device_info_store.h"
#include "main_window_services.h"
#include "setting_common.h"
#include "setting_item_tables.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QFontMetrics>
#include <QMutexLocker>
#include <QPushButton>
#include <QResizeEvent>
#include <QTransform>

#include <algorithm>

namespace {

// Sized by its caption (the table's rows and columns grow to it), so that
// a button fits a single-height row.
const char kButtonStyle[] = "color: white; background-color: rgb(0, 0, 127);\tborder-style: outset; border-width: 2px; "
                            "border-radius: 5px; border-color: beige; padding: 1px 9px;";
const char kHeaderIcon[] = ":/TZNmonitor/Resources/acd_menu_open_close_blue.png";
constexpr int kSwitchRows = 81;
constexpr int kPortRows = 87;

bool IsGrv8675Model(int modelNo)
{
    return modelNo == 14 || modelNo == 15 || modelNo == 16;
}

// The display table row of an item. Every item has one; a missing one is
// logged and laid out as a plain row (span 1, indent 0) instead of ending
// the program.
StItemLayout LayoutOf(const QMap<int, StItemLayout> &table, int item, const char *method)
{
    const auto found = table.constFind(item);
    if (found != table.constEnd())
        return *found;
    qDebug("[%s]No display table row : %d", method, item);
    StItemLayout plain;
    plain.background = {Qt::white, Qt::white, QColor(240, 240, 240), Qt::white};
    return plain;
}

} // namespace

CGRV8675SettingDisplay::CGRV8675SettingDisplay(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::GRV8675SettingDisplayUi)
{
    m_ui->setupUi(this);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_ui->tab_Switch->installEventFilter(this);
    m_ui->tab_Port->installEventFilter(this);
    RegisterSettingMetaTypes();
    BuildSwitchTable();
    for (int row = 0; row < kSwitchRows; ++row) {
        SetSwitchRowSpan(row);
        CreateSwitchRowButtons(row);
    }
    BuildPortTable();
    for (int row = 0; row < kPortRows; ++row) {
        SetPortRowSpan(row);
        CreatePortRowButtons(row);
    }
    for (int row = 0; row < kSwitchRows; ++row)
        UpdateSwitchRowValue(row);
    for (int row = 0; row < kPortRows; ++row)
        UpdatePortRowValue(row);
    ConnectSectionButtons();
    ConnectItemButtons();
    m_constructing = false;
}

CGRV8675SettingDisplay::~CGRV8675SettingDisplay()
{
    m_timer.stop();
    // The threads write into the records: they end before the records go.
    StopThreads(true);
    delete m_ui;
}

namespace {

// The gap the form leaves right of and below a tab page's table.
constexpr int kPageMargin = 6;

// A hand-placed view stretched to the page's right and bottom edges (or
// only down), never below its own minimum.
void FillPage(QWidget *view, const QWidget *page, bool wide)
{
    const QRect at = view->geometry();
    const int width = wide ? std::max(view->minimumWidth(), page->width() - at.x() - kPageMargin) : at.width();
    const int height = std::max(view->minimumHeight(), page->height() - at.y() - kPageMargin);
    view->setGeometry(at.x(), at.y(), width, height);
}

void PrepareTable(QTableWidget *table, int rows, const QList<int> &widths)
{
    const CGRV8675SettingCommon texts;
    table->setRowCount(rows);
    table->setHorizontalHeaderLabels({texts.getHeaderNameTable(0), texts.getHeaderNameTable(1),
                                      texts.getHeaderNameTable(2), texts.getHeaderNameTable(3)});
    // The first column is one pixel wide: below the style's minimum section.
    table->horizontalHeader()->setMinimumSectionSize(1);
    for (int c = 0; c < widths.size(); ++c)
        table->setColumnWidth(c, widths.at(c));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionsClickable(false);
}

void FillRow(QTableWidget *table, int row, const QString &name, const StItemLayout &layout)
{
    for (int c = 0; c < 4; ++c) {
        auto *item = new QTableWidgetItem(c == 1 ? name : QString());
        item->setForeground(Qt::black);
        item->setBackground(layout.background[static_cast<size_t>(c)]);
        item->setFlags(Qt::NoItemFlags);
        table->setItem(row, c, item);
    }
}

void ApplySpans(QTableWidget *table, int row, const StItemLayout &e, bool heightFactor)
{
    if (e.rowSpanCol1 > 0)
        table->setSpan(row, 1, e.rowSpanCol1, 1);
    if (e.rowSpanCol2 > 0)
        table->setSpan(row, 2, e.rowSpanCol2, 1);
    if (e.rowSpanCol3 > 0)
        table->setSpan(row, 3, e.rowSpanCol3, 1);
    if (e.colSpan > 0)
        table->setSpan(row, 1, 1, e.colSpan);
    if (heightFactor && e.heightFactor > 0)
        table->setRowHeight(row, table->rowHeight(row) * e.heightFactor);
}

// The value column's width in the form.
constexpr int kPortValueWidth = 200;

// The width the port table's value column needs so that each short fixed
// choice of a port item (speed, remarking, rate, PoE class) shows on one
// line, indented as the values are, in the font metrics fm. The counted
// frames' long names wrap, as they did in the form's own font.
int PortChoiceWidth(const QFontMetrics &fm)
{
    const CGRV8675SettingCommon texts;
    QStringList choices;
    for (int k = 0; k <= 5; ++k)
        choices << texts.getSpeedTable(k);
    for (int k = 0; k <= 4; ++k)
        choices << texts.getRemarkingTable(k);
    for (int k = 0; k <= 9; ++k)
        choices << texts.getShapingTable(k);
    for (int k = 0; k <= 2; ++k)
        choices << texts.getPoeClassSettingTable(k);
    int widest = 0;
    for (const QString &choice : qAsConst(choices))
        widest = std::max(widest, fm.horizontalAdvance(QStringLiteral("    ") + choice));
    // A line breaks once it reaches the wrap width: one pixel more.
    return widest + 1 + kSettingValueWrapMargin;
}

} // namespace

void CGRV8675SettingDisplay::BuildSwitchTable()
{
    QTableWidget *table = m_ui->tableWidget_switch;
    PrepareTable(table, g_switchItemLayoutTable.size(), {1, 320, 270, 61});
    const CGRV8675SettingCommon texts;
    for (int row = 0; row < table->rowCount(); ++row)
        FillRow(table, row, texts.getItemNameTableSwitch(row, true, false),
                LayoutOf(g_switchItemLayoutTable, row, "CGRV8675SettingDisplay::BuildSwitchTable"));
}

void CGRV8675SettingDisplay::BuildPortTable()
{
    QTableWidget *table = m_ui->tableWidget_port;
    PrepareTable(table, g_portItemLayoutTable.size(), {1, 320, kPortValueWidth, 61});
    // The form's width holds a port's choices on one line in the font it was
    // drawn for; a wider font widens the column (and the table with it)
    // rather than break a speed such as "1000BASE-T全二重(1000-fdx)" inside
    // its number.
    const int wider = PortChoiceWidth(table->fontMetrics()) - kPortValueWidth;
    if (wider > 0) {
        table->setColumnWidth(2, kPortValueWidth + wider);
        table->resize(table->width() + wider, table->height());
        table->setMinimumWidth(table->width());
    }
    const CGRV8675SettingCommon texts;
    const bool grv6958 = IsGRV6958Model(m_mac);
    for (int row = 0; row < table->rowCount(); ++row)
        FillRow(table, row,
                grv6958 ? texts.getItemNameTablePort_GRV6958(row, true, false)
                        : texts.getItemNameTablePort(row, true, false),
                LayoutOf(g_portItemLayoutTable, row, "CGRV8675SettingDisplay::BuildPortTable"));
    connect(m_ui->listwidget_port, &QListWidget::itemSelectionChanged, this,
            &CGRV8675SettingDisplay::listItemSelected);
}

void CGRV8675SettingDisplay::SetSwitchRowSpan(int row)
{
    ApplySpans(m_ui->tableWidget_switch, row,
               LayoutOf(g_switchItemLayoutTable, row, "CGRV8675SettingDisplay::SetSwitchRowSpan"), true);
}

void CGRV8675SettingDisplay::SetPortRowSpan(int row)
{
    ApplySpans(m_ui->tableWidget_port, row,
               LayoutOf(g_portItemLayoutTable, row, "CGRV8675SettingDisplay::SetPortRowSpan"), false);
}

QPushButton *CGRV8675SettingDisplay::AddRowButton(QTableWidget *table, int row, int column, const QString &caption,
                                                  bool header)
{
    auto *cell = new QWidget(this);
    cell->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new QPushButton(caption, cell);
    if (header) {
        button->setFlat(true);
        button->setFont(QFont(QStringLiteral("Meiryo UI")));
        button->setStyleSheet(QStringLiteral("text-align: left;"));
        const QPixmap image = QPixmap(QString::fromLatin1(kHeaderIcon)).transformed(QTransform().rotate(270));
        QIcon icon;
        icon.addPixmap(image, QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        button->setStyleSheet(QString::fromLatin1(kButtonStyle));
        layout->addWidget(button, 0, Qt::AlignCenter);
    }
    table->setCellWidget(row, column, cell);
    return button;
}

void CGRV8675SettingDisplay::CreateSwitchRowButtons(int row)
{
    const CGRV8675SettingCommon texts;
    QTableWidget *table = m_ui->tableWidget_switch;
    if (row == SW_ITEM_MIRRORING_TITLE) {
        // In column 1, where the heading's span starts: a widget in a cell
        // that the span covers is never shown, and the section could not be
        // opened.
        m_sectionMirroring.button = AddRowButton(table, row, 1, texts.getItemNameTableSwitch(row), true);
        m_switchButtons.insert(row, m_sectionMirroring.button);
        return;
    }
    if (row == SW_ITEM_VLAN_ID) {
        // The header in column 1, and the "新規" button in column 3; neither
        // is kept among the row buttons.
        m_sectionVlan.button = AddRowButton(table, row, 1, texts.getItemNameTableSwitch(row), true);
        m_vlanNewButton = AddRowButton(table, row, 3, texts.getButtonNameTableSwitch(row), false);
        return;
    }
    const QString caption = texts.getButtonNameTableSwitch(row);
    if (!caption.isEmpty())
        m_switchButtons.insert(row, AddRowButton(table, row, 3, caption, false));
}

void CGRV8675SettingDisplay::CreatePortRowButtons(int row)
{
    const CGRV8675SettingCommon texts;
    QTableWidget *table = m_ui->tableWidget_port;
    if (row == PORT_ITEM_TAG_VLAN_TITLE || row == PORT_ITEM_MULTIPLE_VLAN_TITLE) {
        QPushButton *button = AddRowButton(table, row, 1, texts.getItemNameTablePort(row), true);
        (row == PORT_ITEM_TAG_VLAN_TITLE ? m_sectionTagVlan : m_sectionMultipleVlan).button = button;
        m_portButtons.insert(row, button);
        return;
    }
    const QString caption = texts.getButtonNameTablePort(row);
    if (!caption.isEmpty())
        m_portButtons.insert(row, AddRowButton(table, row, 3, caption, false));
}

void CGRV8675SettingDisplay::ReadVlanSettingFile()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    QList<vlanData> registered;
    if (services)
        services->GetVlanIdList(&registered);
    {
        QMutexLocker lock(&m_dataMutex);
        m_switchData.vlanList = registered;
    }
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    if (!services || !store || !IsGrv8675Model(store->GetModelNo(m_mac)))
        return;
    qDebug("CGRV8675SettingDisplay::ReadVlanSettingFile Start");
    {
        QMutexLocker lock(&m_dataMutex);
        for (StPortVlanEntry &entry : m_portData.vlan) {
            entry.vlanList.clear();
            entry.access = vlanData{-1, -1, QString(), 0};
        }
        for (StPortVlanEntry &entry : m_portData.vlan) {
            entry.vlanList = m_switchData.vlanList;
            for (vlanData &v : entry.vlanList)
                v.flag = 0;
            if (!entry.vlanList.isEmpty())
                entry.vlanList.removeFirst();
        }
        SortVlanList(&m_switchData.vlanList);
        for (StPortVlanEntry &entry : m_portData.vlan)
            SortVlanList(&entry.vlanList);
    }
    qDebug("CGRV8675SettingDisplay::ReadVlanSettingFile End");
}

void CGRV8675SettingDisplay::ResetRowVisibility()
{
    QTableWidget *sw = m_ui->tableWidget_switch;
    QTableWidget *port = m_ui->tableWidget_port;
    auto hide = [](QTableWidget *table, int first, int last) {
        for (int row = first; row <= last; ++row) {
            table->setRowHidden(row, true);
            if (QTableWidgetItem *name = table->item(row, 1))
                name->setForeground(Qt::white);
        }
    };
    hide(sw, 9, 33);
    hide(sw, 35, 67);
    hide(port, 14, 48);
    hide(port, 50, 73);
    m_sectionMirroring.open = m_sectionVlan.open = m_sectionTagVlan.open = m_sectionMultipleVlan.open = false;
    if (m_modelNo == 14 || m_modelNo == 16 || m_modelNo == 15) {
        port->setRowHidden(PORT_ITEM_TX_SHAPING, m_modelNo != 15);
        port->setRowHidden(PORT_ITEM_RX_POLICING, m_modelNo != 15);
    }
    // The frame-counter and PoE row rules belong to the opening of a switch.
    for (int i = 0; i < m_ui->listwidget_port->count(); ++i)
        m_ui->listwidget_port->item(i)->setHidden(i >= m_portCount);
}

void CGRV8675SettingDisplay::ClearSeriesMacList()
{
    m_seriesMacList.clear();
    QMutexLocker lock(&m_shownMutex);
    m_shown.seriesMacs.clear();
}

void CGRV8675SettingDisplay::AddSeriesMac(const QByteArray &mac)
{
    if (mac == m_mac)
        return;
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    if (!store)
        return;
    StModelDataInfo info;
    if (store->GetModelDataInfo(mac, info) != 0)
        return;
    const CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    if (!models || !models->IsSwitchSettingSupported(models->GetIndex(info.GetModelName())))
        return;
    if (!m_seriesMacList.contains(mac))
        m_seriesMacList.append(mac);
    QMutexLocker lock(&m_shownMutex);
    m_shown.seriesMacs = m_seriesMacList;
}

void CGRV8675SettingDisplay::LockData()
{
    m_dataMutex.lock();
}

void CGRV8675SettingDisplay::UnlockData()
{
    m_dataMutex.unlock();
}

bool CGRV8675SettingDisplay::IsGRV6958Model(const QByteArray &mac) const
{
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    if (!store || !CMainWindowServices::GetServices())
        return true;
    return !IsGrv8675Model(store->GetModelNo(mac));
}

void CGRV8675SettingDisplay::resizeEvent(QResizeEvent *event)
{
    const QRect tabs = m_ui->tabWidget->geometry();
    // The form's margins: 10 pixels left, right and above, 9 below.
    m_ui->tabWidget->setGeometry(tabs.x(), tabs.y(), std::max(m_ui->tabWidget->minimumWidth(), width() - 2 * tabs.x()),
                                 std::max(m_ui->tabWidget->minimumHeight(), height() - tabs.y() - 9));
    QWidget::resizeEvent(event);
}

void CGRV8675SettingDisplay::FitTabPage(QWidget *page)
{
    if (page == m_ui->tab_Switch) {
        FillPage(m_ui->tableWidget_switch, page, true);
    } else if (page == m_ui->tab_Port) {
        FillPage(m_ui->listwidget_port, page, false);
        // The port list may have grown to its names in the font in use: the
        // table keeps the form's one-pixel gap beside it.
        const QRect list = m_ui->listwidget_port->geometry();
        const QRect table = m_ui->tableWidget_port->geometry();
        if (table.x() < list.right() + 2)
            m_ui->tableWidget_port->move(list.right() + 2, table.y());
        // The window grows by what the move took from the table's room
        // (once the page has its size: an empty page has none to compare).
        const int short_ = m_ui->tableWidget_port->x() + m_ui->tableWidget_port->minimumWidth() + kPageMargin
                           - page->width();
        if (short_ > 0 && page->width() > 0) {
            setMinimumWidth(minimumWidth() + short_);
            if (width() < minimumWidth())
                resize(minimumWidth(), height());
        }
        FillPage(m_ui->tableWidget_port, page, true);
    }
}

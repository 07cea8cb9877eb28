// The device list of the main window: the devices connected below the device
// selected in the tree.
#include "tznmonitor.h"

#include "add_device_info.h"
#include "model_info.h"
#include "network_manager.h"
#include "snapshot.h"
#include "sort_table_items.h"
#include "tzn_standard_c_lib.h"

#include <QAction>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QCheckBox>
#include <QDataStream>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVector>

#include <utility>
#include <typeinfo>

namespace {

constexpr int kColumnCount = 13;
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kEditRole = Qt::UserRole + 12;
constexpr int kRowKeyRole = Qt::UserRole + 13;   // on the port cell: "MAC|port" of the row
constexpr int kRowHeight = 35;
const QString kDefaultIcon = QStringLiteral("icon/A00_default.png");
const QString kDashLabelStyle = QStringLiteral("QLabel { color : white; }");

QLabel *DashLabel(QWidget *parent = nullptr)
{
    auto *label = new QLabel(QStringLiteral("----"), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(kDashLabelStyle);
    return label;
}

void Centre(QTableWidgetItem *item)
{
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

// Cell widgets are kept from one rebuild of the list to the next: placing a
// new styled widget in the table costs the window a whole styling and layout
// pass, and a list that refreshes every few seconds mostly shows the same
// rows again. A widget records the look it was made for (kind, colour and
// the like); a rebuild reuses the widget of a cell when it asks for the same
// look and only puts the row's device and values into it.
const char *const kCellLook = "cellLook";

QWidget *ReusableCell(QTableWidget *table, int row, int column, const QString &look)
{
    QWidget *widget = table->cellWidget(row, column);
    return widget && widget->property(kCellLook).toString() == look ? widget : nullptr;
}

void PlaceCell(QTableWidget *table, int row, int column, QWidget *widget, const QString &look)
{
    widget->setProperty(kCellLook, look);
    table->setCellWidget(row, column, widget);
}

// The list's delegate keeps the cell widgets of the rows a shorter list
// removes, instead of deleting them (the view hands each of them to
// destroyEditor), so that the next longer list takes them for the rows it
// adds rather than making and styling new ones. They stay hidden in the
// viewport, by column and look, a bounded number of each.
class CCellWidgetPark : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        const QString look = editor ? editor->property(kCellLook).toString() : QString();
        if (!look.isEmpty()) {
            QList<QPointer<QWidget>> &parked = m_parked[Key(index.column(), look)];
            if (parked.size() < kMaxPerLook) {
                parked.append(editor);
                return;
            }
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // A kept widget of this look for the column, or null.
    QWidget *Take(int column, const QString &look)
    {
        const auto found = m_parked.find(Key(column, look));
        while (found != m_parked.end() && !found->isEmpty()) {
            if (QWidget *widget = found->takeLast())
                return widget;
        }
        return nullptr;
    }

private:
    static QString Key(int column, const QString &look) { return QString::number(column) + QLatin1Char('|') + look; }

    static constexpr int kMaxPerLook = 64;
    mutable QHash<QString, QList<QPointer<QWidget>>> m_parked;
};

// The cell's widget when it has the look; else a kept widget of that look,
// put into the cell; else null (the caller makes one).
QWidget *CellOfLook(QTableWidget *table, int row, int column, const QString &look)
{
    if (QWidget *shown = ReusableCell(table, row, column, look))
        return shown;
    auto *park = dynamic_cast<CCellWidgetPark *>(table->itemDelegate());
    QWidget *kept = park ? park->Take(column, look) : nullptr;
    if (kept)
        table->setCellWidget(row, column, kept);
    return kept;
}

// The columns that hold cell widgets, in the order of a row's looks.
constexpr int kWidgetColumns[] = {2, 3, 9, 11, 12};
constexpr int kWidgetColumnCount = sizeof kWidgetColumns / sizeof kWidgetColumns[0];

QString ShownLook(const QTableWidget *table, int row, int column)
{
    const QWidget *widget = table->cellWidget(row, column);
    return widget ? widget->property(kCellLook).toString() : QString();
}

// Stands in for a row's port item while the rows are put into the list's
// order: it sorts by that order.
class CListOrderItem : public QTableWidgetItem
{
public:
    explicit CListOrderItem(int order) : m_order(order) {}
    bool operator<(const QTableWidgetItem &other) const override
    {
        const auto *item = dynamic_cast<const CListOrderItem *>(&other);
        return item && m_order < item->m_order;
    }

private:
    int m_order;
};

// The icon cell keeps its label when only the picture changes.
const char *const kIconPathProperty = "iconPath";

QString SnapshotLook(const QString &colourLook)
{
    return QStringLiteral("snapshot|") + colourLook;
}

QString IconLook(const QString &colourLook)
{
    return QStringLiteral("icon|") + colourLook;
}

QString BrowseLook(const QString &colourLook, bool hasIp)
{
    return QStringLiteral("browse|") + colourLook + (hasIp ? QStringLiteral("|ip") : QStringLiteral("|-"));
}

QString AliveLook(bool supported, const QString &colourLook, const StPortSurvivalInfo &survival)
{
    return supported ? QStringLiteral("alive|%1|%2|%3")
                           .arg(colourLook)
                           .arg(survival.GetConfirmExist())
                           .arg(survival.GetConfirmState())
                     : QStringLiteral("dash");
}

QString PoeLook(bool supported, const StPortSurvivalInfo &survival)
{
    return supported ? QStringLiteral("poe|%1|%2").arg(survival.GetPoePauseState()).arg(survival.GetPoePauseValue())
                     : QStringLiteral("dash");
}

// True when the two items show and sort alike: the same kind, flags and
// data in every role. A cell given an item equal to its own is repainted
// for nothing, and the sort that follows repaints the whole table.
bool SameItem(const QTableWidgetItem *shown, const QTableWidgetItem *item)
{
    if (!shown || !item || shown->type() != item->type() || typeid(*shown) != typeid(*item)
        || shown->flags() != item->flags())
        return false;
    // Most items of another device differ in their text already, which
    // saves writing both out.
    if (shown->text() != item->text())
        return false;
    QByteArray a;
    QByteArray b;
    {
        QDataStream out(&a, QIODevice::WriteOnly);
        shown->write(out);
    }
    {
        QDataStream out(&b, QIODevice::WriteOnly);
        item->write(out);
    }
    return a == b;
}

void SetAccessibleNameOf(QWidget *widget, const QString &name)
{
    if (widget && widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

} // namespace

void TZNmonitor::InitDispList()
{
    static const char *const headers[kColumnCount] = {
        QT_TR_NOOP("ポート"),     QT_TR_NOOP("VLAN ID"),    QT_TR_NOOP("Snapshot"),       QT_TR_NOOP("種類"),
        QT_TR_NOOP("機器ラベル"), QT_TR_NOOP("機種名"),     QT_TR_NOOP("コメント"),       QT_TR_NOOP("メーカー"),
        QT_TR_NOOP("消費電力(Ｗ)"), QT_TR_NOOP("IPアドレス"), QT_TR_NOOP("MACアドレス"), QT_TR_NOOP("生存確認"),
        QT_TR_NOOP("PoE給電一時停止")};
    static const int widths[kColumnCount] = {45, 100, 80, 100, 150, 180, 150, 130, 160, 160, 130, 150, 180};
    ui.tableWidget->clear();
    if (!dynamic_cast<CCellWidgetPark *>(ui.tableWidget->itemDelegate()))
        ui.tableWidget->setItemDelegate(new CCellWidgetPark(ui.tableWidget));
    ui.tableWidget->setColumnCount(kColumnCount);
    QStringList labels;
    for (const char *header : headers)
        labels << tr(header);
    ui.tableWidget->setHorizontalHeaderLabels(labels);
    for (int column = 0; column < kColumnCount; ++column)
        ui.tableWidget->setColumnWidth(column, widths[column]);
}

int TZNmonitor::ClearDispList()
{
    m_listClearPending = false;
    for (int row = 0; row < ui.tableWidget->rowCount(); ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            if (column == 2 || column == 3 || column == 11 || column == 12) {
                if (ui.tableWidget->cellWidget(row, column))
                    ui.tableWidget->removeCellWidget(row, column);   // deletes it
            }
        }
    }
    ui.tableWidget->clearContents();
    ui.tableWidget->setRowCount(0);
    return 0;
}

int TZNmonitor::GetListConnectInfo(const QByteArray &mac, QList<StCompareMatchInfo> &out)
{
    return m_networkManager ? m_networkManager->GetConnectInfo(mac, out) : 0;
}

QString TZNmonitor::CreateVlanText(const QList<StVlanIdInfo> &list)
{
    if (list.isEmpty())
        return tr("...");
    int untagged = 0;
    int tagged = 0;
    for (const StVlanIdInfo &vlan : list) {
        if (vlan.GetTagMode() == 0)
            ++untagged;
        else if (vlan.GetTagMode() == 1)
            ++tagged;
    }
    const bool bareUntagged = untagged > 0 && tagged == 0;
    QString text;
    for (int i = 0; i < list.size(); ++i) {
        const StVlanIdInfo &vlan = list.at(i);
        if (vlan.GetVlanId() == -1)
            return tr("不明");
        if (vlan.GetVlanId() == -2)
            return tr("取得失敗");
        if (vlan.GetTagMode() == 1)
            text += QStringLiteral("%1(T)").arg(vlan.GetVlanId());
        else if (vlan.GetTagMode() == 0)
            text += bareUntagged ? QString::number(vlan.GetVlanId()) : QStringLiteral("%1(A)").arg(vlan.GetVlanId());
        else
            continue;
        if (i != list.size() - 1)
            text += tr(",");
    }
    return text;
}

bool TZNmonitor::GetCompareResultColor(const QByteArray &mac, bool snapShotEnable, int status, QColor &color)
{
    if (!IsKaldoDevice(mac) && !(m_isCompTargetDevice && snapShotEnable))
        return false;
    switch (status) {
    case PORT_UNMATCH:
    case MODEL_UNMATCH:
    case LACK:
        color = QColor(244, 20, 0);
        return true;
    case UNKNOW:
        color = QColor(0, 126, 230);
        return true;
    default:
        return false;
    }
}

int TZNmonitor::SetStyleSheetCellWidget(QWidget *widget, bool hasColor, const QColor &color)
{
    QString style = QStringLiteral("QWidget {") + QStringLiteral("color: white;")
                    + QStringLiteral("font-family: Meiryo UI; font-size : 9pt;");
    if (hasColor)
        style += QStringLiteral("background:rgb(%1,%2,%3);").arg(color.red()).arg(color.green()).arg(color.blue());
    style += QStringLiteral("}");
    widget->setStyleSheet(style);
    return 0;
}

QWidget *TZNmonitor::AddSnapshotCheckbox(const QByteArray &mac, bool checked, bool hasColor, const QColor &color,
                                         bool enabled, QWidget *parent)
{
    auto *container = new QWidget(parent);
    auto *box = new QCheckBox(container);
    box->setObjectName(QStringLiteral("SnapshotCheckbox"));
    box->setPalette(ui.tableWidget->palette());
    auto *layout = new QHBoxLayout(container);
    layout->addWidget(box);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    box->setAccessibleName(ConvertMacAddressToHexString(mac));
    box->setChecked(checked);
    box->setEnabled(enabled);
    SetStyleSheetCellWidget(container, hasColor, color);
    connect(box, &QCheckBox::clicked, this, &TZNmonitor::on_checkboxSnapshotUse_btnClicked);
    return container;
}

QWidget *TZNmonitor::AddBrowseToolButton(const QByteArray &mac, const QString &ipAddr, bool hasColor,
                                         const QColor &color, QWidget *parent)
{
    auto *container = new QWidget(parent);
    auto *layout = new QHBoxLayout(container);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (ipAddr.isEmpty() || ipAddr == QLatin1String("0.0.0.0")) {
        layout->addWidget(DashLabel());
    } else {
        const QString hex = ConvertMacAddressToHexString(mac);
        auto *label = new QLabel(ipAddr, container);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(kDashLabelStyle);
        auto *menu = new QMenu(QStringLiteral("Menu"), container);
        auto *open = new QAction(tr("Webブラウザでアクセス"), menu);
        open->setData(hex);
        auto *setting = new QAction(tr("アクセス先URLの設定"), menu);
        setting->setData(hex);
        menu->addAction(open);
        menu->addAction(setting);
        menu->setAccessibleName(hex);
        menu->setStyleSheet(
            QStringLiteral("QMenu {background-color:white;color: black}QMenu::item:selected {background-color: rgb(170, 255, 255);}"));
        auto *button = new QToolButton(container);
        button->setMenu(menu);
        // One decoded image for every row's button.
        if (m_browseIcon.isNull())
            m_browseIcon = QIcon(QStringLiteral(":/TZNmonitor/Resources/open_in_browser_14px.png"));
        button->setIcon(m_browseIcon);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setAccessibleName(hex);
        button->setStyleSheet(QStringLiteral(
            "QToolButton {background-color: white;color: black;}QToolButton:hover{background-color: #E0DEDE;color: rgb(0, 0, 0);}"
            "QToolButton::menu-button {background-color:white;border-right: 2px solid gray;border-bottom: 2px solid gray;}"
            "QToolButton::menu-button:hover {background-color: #E0DEDE;color: rgb(0, 0, 0);}"
            "QToolButton::menu-indicator {image: url(:/TZNmonitor/Resources/arrow.png);width: 10;}"));
        layout->addWidget(label);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, &TZNmonitor::on_clickedOpenBrowse_ToolButton);
        connect(open, &QAction::triggered, this, &TZNmonitor::on_clickedOpenBrowse_Action);
        connect(setting, &QAction::triggered, this, &TZNmonitor::on_clickedOpenBrowseGUI);
    }
    SetStyleSheetCellWidget(container, hasColor, color);
    return container;
}

int TZNmonitor::DispList(const QByteArray &selectedMac)
{
    // Every cell of the rows kept from the last rebuild is written again
    // below, so the list shows what a list built from nothing shows.
    m_listClearPending = false;
    QList<StCompareMatchInfo> entries;
    GetListConnectInfo(selectedMac, entries);
    // The table's signals stay blocked while rows come and go: the current
    // cell is set once at the end, as after an emptied list.
    QSignalBlocker blocker(ui.tableWidget);
    // A refresh that finds the list as it is shown changes nothing: sorting
    // is turned off (which repaints the header) only before the first cell
    // that changes, and the rows are sorted again only after a change.
    bool unsorted = false;
    const auto unsort = [&] {
        if (!unsorted)
            ui.tableWidget->setSortingEnabled(false);
        unsorted = true;
    };
    const auto setItem = [&](int r, int column, QTableWidgetItem *item) {
        if (SameItem(ui.tableWidget->item(r, column), item)) {
            delete item;
            return;
        }
        unsort();
        ui.tableWidget->setItem(r, column, item);
    };

    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const int selectedModelNo = m_modelInfo->GetModelNo(selectedMac);
    const bool showAlive = table->IsAliveCheckColumnVisible(selectedModelNo);
    const bool showPower = table->IsPowerColumnVisible(selectedModelNo);
    const bool showPoe = table->IsPoePauseColumnVisible(selectedModelNo);
    const int selectedKind = m_modelInfo->GetModelType(selectedMac);
    const QByteArray pcMac = GetPcMacAddress();
    const QByteArray treeSelected = GetMacAddressSelectTree();
    // New cell widgets are made where the table puts them (see
    // AddSnapshotCheckbox).
    QWidget *const cellParent = ui.tableWidget->viewport();

    QStringList iconFolders;
    bool iconFoldersFound = false;
    QHash<QString, QString> listedIcons;   // by the label's picture name
    // The rows share a few kind icons: each is found and read once.
    QHash<QString, QPixmap> pixmaps;

    struct StListedRow {
        QByteArray mac;
        int port;
        int status;
        int kind;
        bool isKaldo;
        StModelLabelInfo label;
        QString key;
        StModelDataInfo record;
        QColor colour;
        bool hasColour;
        QString colourLook;
        QString ip;
        bool hasIp;
        QString iconPath;
        QString iconKey;
        bool listedPicture;
        bool aliveSupported;
        bool poeSupported;
        // The looks its cell widgets ask for (kWidgetColumns), as far as
        // they are known before the row is written: a device that comes
        // into the list is given a row whose widgets already look so.
        QStringList looks;
    };
    QList<StListedRow> listed;
    listed.reserve(entries.size());
    for (const StCompareMatchInfo &entry : qAsConst(entries)) {
        StListedRow one;
        one.mac = entry.GetMacAddr();
        one.port = entry.GetPort();
        one.status = entry.GetStatus();
        one.kind = m_modelInfo->GetModelType(one.mac);
        one.isKaldo = one.kind == CModelInfo::Switch || one.kind == CModelInfo::WirelessAp || one.kind == CModelInfo::Other;
        m_modelInfo->GetModelLabelInfo(one.mac, one.label);
        // A missing device that is not a Kaldo device is listed only while
        // it takes part in the comparison.
        if (!one.isKaldo && one.status == LACK && !(m_isCompTargetDevice && one.label.GetSnapShotEnable()))
            continue;
        // The selected access point's own radios and controller.
        if (CheckVirtualController(selectedMac, one.mac) != 0 || CheckWirelessModule(selectedMac, one.mac) != 0)
            continue;
        one.key = QString::fromLatin1(one.mac.toHex()) + QLatin1Char('|') + QString::number(one.port);
        m_modelInfo->GetModelDataInfo(one.mac, one.record);
        one.hasColour = GetCompareResultColor(one.mac, one.label.GetSnapShotEnable(), one.status, one.colour);
        one.colourLook = one.hasColour ? one.colour.name() : QString();
        one.ip = WebAccessIpAddr(one.mac);
        one.hasIp = !one.ip.isEmpty() && one.ip != QLatin1String("0.0.0.0");

        one.iconPath = GetDeviceIconPath(one.mac);
        one.listedPicture = false;
        if (one.iconPath == kDefaultIcon) {
            // The picture the label names, as the icon chooser lists it:
            // the folders are found once for the whole rebuild and each
            // name looked up once (not every picture read to list them).
            if (!iconFoldersFound) {
                iconFolders = GetIconFolderList();
                iconFoldersFound = true;
            }
            const QString &picture = one.label.GetModelIcon();
            auto found = listedIcons.constFind(picture);
            if (found == listedIcons.constEnd())
                found = listedIcons.insert(picture, ListedIconPath(picture, iconFolders));
            if (!found->isEmpty()) {
                one.iconPath = *found;
                one.listedPicture = true;
            }
            one.iconKey = QFileInfo(picture).fileName();
        } else {
            one.iconKey = QFileInfo(one.iconPath).fileName();
        }

        one.aliveSupported = one.mac != selectedMac && one.hasIp
                             && table->IsAliveCheckTarget(m_modelInfo->GetModelNo(one.mac, one.record));
        one.poeSupported = one.aliveSupported && table->IsPoeSupplyPort(selectedModelNo, one.port)
                           && one.kind != CModelInfo::Switch;
        StPortSurvivalInfo survival(0, false, 0, 1, 0);
        int position = 0;
        if (one.record.FindPortSurvivalInfo(one.port, position))
            survival = one.record.GetPortSurvivalInfoList().at(position);
        const bool snapshotCell = one.isKaldo || !(selectedKind == CModelInfo::WirelessAp || one.mac == pcMac);
        one.looks = QStringList{snapshotCell ? SnapshotLook(one.colourLook) : QString(), IconLook(one.colourLook),
                                BrowseLook(one.colourLook, one.hasIp),
                                AliveLook(one.aliveSupported, one.colourLook, survival),
                                PoeLook(one.poeSupported, survival)};
        listed.append(one);
    }
    // When devices came or went (another switch selected, most often), each
    // listed device is given a row whose cell widgets look as its own will,
    // so that they are refilled rather than made anew; the rows are sorted
    // again afterwards. Rows whose widgets match in all cells go first,
    // then those that match in the most.
    const auto RowsByLook = [&](const QList<StListedRow> &rows) {
        const int shown = ui.tableWidget->rowCount();
        const int total = qMax(shown, rows.size());
        QVector<QStringList> shownLooks(total);
        QHash<QString, QList<int>> freeByLooks;
        for (int r = 0; r < total; ++r) {
            for (int c = 0; c < kWidgetColumnCount; ++c)
                shownLooks[r] << (r < shown ? ShownLook(ui.tableWidget, r, kWidgetColumns[c]) : QString());
            freeByLooks[shownLooks[r].join(QLatin1Char('\n'))].append(r);
        }
        QVector<bool> taken(total, false);
        QVector<int> out(rows.size(), -1);
        QList<int> unmatched;
        for (int k = 0; k < rows.size(); ++k) {
            auto same = freeByLooks.find(rows.at(k).looks.join(QLatin1Char('\n')));
            if (same != freeByLooks.end() && !same->isEmpty()) {
                out[k] = same->takeFirst();
                taken[out[k]] = true;
            } else {
                unmatched << k;
            }
        }
        // Scoring every pair is kept to lists of a common size; beyond it
        // the rest take the free rows in order.
        constexpr int kScoredRows = 128;
        const bool scored = unmatched.size() <= kScoredRows;
        for (int k : qAsConst(unmatched)) {
            int best = -1;
            int bestScore = -1;
            for (int r = 0; r < total && (scored || best < 0); ++r) {
                if (taken[r])
                    continue;
                int score = 0;
                for (int c = 0; scored && c < kWidgetColumnCount; ++c)
                    score += shownLooks[r].at(c) == rows.at(k).looks.at(c) ? 1 : 0;
                if (score > bestScore) {
                    best = r;
                    bestScore = score;
                }
            }
            out[k] = best;
            taken[best] = true;
        }
        return out;
    };

    // Each listed device is written into the row that shows it now, so that
    // a list the user sorted by another column than the port finds its rows
    // as shown.
    QVector<int> rowOf;
    bool byKey = false;
    if (ui.tableWidget->isSortingEnabled() && ui.tableWidget->rowCount() == listed.size()) {
        QHash<QString, int> shownRow;
        bool matched = true;
        for (int r = 0; matched && r < ui.tableWidget->rowCount(); ++r) {
            const QTableWidgetItem *item = ui.tableWidget->item(r, 0);
            const QString key = item ? item->data(kRowKeyRole).toString() : QString();
            matched = !key.isEmpty() && !shownRow.contains(key);
            shownRow.insert(key, r);
        }
        QVector<int> found(listed.size());
        for (int k = 0; matched && k < listed.size(); ++k) {
            // A key listed twice is found once: the rows are then filled anew.
            const auto shown = shownRow.find(listed.at(k).key);
            matched = shown != shownRow.end();
            if (matched) {
                found[k] = *shown;
                shownRow.erase(shown);
            }
        }
        if (matched) {
            rowOf = found;
            byKey = true;
        }
    }
    if (!byKey)
        rowOf = RowsByLook(listed);
    const int rowsBefore = ui.tableWidget->rowCount();
    const int rowsNeeded = qMax(rowsBefore, listed.size());
    if (rowsNeeded > rowsBefore) {
        // More rows than shown: all that may come are added at once, as
        // rows added one by one cost the view a pass each.
        unsort();
        ui.tableWidget->setRowCount(rowsNeeded);
    }

    int count = 0;
    {
        for (const StListedRow &one : qAsConst(listed)) {
            const QByteArray &mac = one.mac;
            const int port = one.port;
            const bool isKaldo = one.isKaldo;
            const StModelLabelInfo &label = one.label;
            const int row = rowOf.at(count);

            StModelDataInfo record = one.record;
            const QColor &colour = one.colour;
            const bool hasColour = one.hasColour;
            const QString &colourLook = one.colourLook;
            const QString hex = ConvertMacAddressToHexString(mac);

            StPortSurvivalInfo survival(0, false, 0, 1, 0);
            int position = 0;
            if (record.FindPortSurvivalInfo(port, position)) {
                survival = record.GetPortSurvivalInfoList().at(position);
            } else if (mac != selectedMac) {
                m_modelInfo->SetModelPortInfoConfirmationSurveivalState(mac, port, false, 0);
                m_modelInfo->GetModelDataInfo(mac, record);
                if (record.FindPortSurvivalInfo(port, position))
                    survival = record.GetPortSurvivalInfoList().at(position);
            }
            auto paint = [&](QTableWidgetItem *item) {
                if (hasColour)
                    item->setBackground(colour);
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            };

            // 0 port
            auto *portItem = new QPortNumberSortTableWidgetItem(
                port == -1 ? tr("-") : ConvertPortNumberToString(treeSelected, port));
            Centre(portItem);
            paint(portItem);
            portItem->setData(kRowKeyRole, one.key);
            setItem(row, 0, portItem);

            // 1 VLANs of the selected switch's port
            StPortVlanInfo vlan;
            m_modelInfo->GetModelVlanInfo(selectedMac, port, vlan);
            auto *vlanItem = new QTableWidgetItem(CreateVlanText(vlan.GetVlanIdList()));
            Centre(vlanItem);
            paint(vlanItem);
            setItem(row, 1, vlanItem);

            // 2 snapshot comparison
            auto *snapItem = new QDataSortTableWidgetItem();
            snapItem->setFlags(snapItem->flags() & ~Qt::ItemIsEditable);
            auto placeSnapshot = [&](bool checked, bool enabled) {
                const QString look = SnapshotLook(colourLook);
                QWidget *cell = CellOfLook(ui.tableWidget, row, 2, look);
                auto *box = cell ? cell->findChild<QCheckBox *>(QStringLiteral("SnapshotCheckbox")) : nullptr;
                if (!box) {
                    PlaceCell(ui.tableWidget, row, 2, AddSnapshotCheckbox(mac, checked, hasColour, colour, enabled, cellParent), look);
                    return;
                }
                SetAccessibleNameOf(box, hex);
                box->setChecked(checked);
                box->setEnabled(enabled);
            };
            if (isKaldo) {
                placeSnapshot(true, false);
                snapItem->setData(kSortRole, QStringLiteral("ON"));
            } else if (selectedKind == CModelInfo::WirelessAp || mac == pcMac) {
                if (ui.tableWidget->cellWidget(row, 2))
                    ui.tableWidget->removeCellWidget(row, 2);
                snapItem->setText(QStringLiteral("----"));
                snapItem->setData(kSortRole, QStringLiteral("----"));
                Centre(snapItem);
                paint(snapItem);
            } else {
                placeSnapshot(label.GetSnapShotEnable(), true);
                snapItem->setData(kSortRole, label.GetSnapShotEnable() ? QStringLiteral("ON") : QStringLiteral("OFF"));
            }
            setItem(row, 2, snapItem);

            // 3 kind icon
            const QString &iconPath = one.iconPath;
            const QString &iconKey = one.iconKey;
            const QString iconLook = IconLook(colourLook);
            auto *iconLabel = qobject_cast<QLabel *>(CellOfLook(ui.tableWidget, row, 3, iconLook));
            if (!iconLabel || iconLabel->property(kIconPathProperty).toString() != iconPath) {
                auto pixmap = pixmaps.constFind(iconPath);
                if (pixmap == pixmaps.constEnd())
                    // A label's picture is a file of the icon folders already
                    // (or a resource); the table's paths are resolved there.
                    pixmap = pixmaps.insert(iconPath,
                                            QPixmap(one.listedPicture ? iconPath : ResolveIconPath(iconPath)));
                if (!iconLabel) {
                    iconLabel = new QLabel(cellParent);
                    iconLabel->setAlignment(Qt::AlignCenter);
                    if (hasColour) {
                        QPalette palette = iconLabel->palette();
                        palette.setBrush(QPalette::Active, QPalette::Base, colour);
                        palette.setBrush(QPalette::Inactive, QPalette::Base, colour);
                        iconLabel->setPalette(palette);
                        iconLabel->setBackgroundRole(QPalette::Base);
                        iconLabel->setAutoFillBackground(true);
                    }
                    PlaceCell(ui.tableWidget, row, 3, iconLabel, iconLook);
                }
                iconLabel->setPixmap(*pixmap);
                iconLabel->setProperty(kIconPathProperty, iconPath);
            }
            auto *iconItem = new QDataSortTableWidgetItem();
            iconItem->setFlags(iconItem->flags() & ~Qt::ItemIsEditable);
            iconItem->setData(Qt::UserRole, mac);
            iconItem->setData(kSortRole, iconKey);
            iconItem->setData(kEditRole, static_cast<int>(EDIT_TYPE_ICON));
            setItem(row, 3, iconItem);

            // 4 to 7: label, model name, comment, maker
            StModelCommentInfo comment;
            if (m_snapshot)
                m_snapshot->GetModelCommentInfo(mac, comment);
            const QString texts[4] = {label.GetModelLabel(), label.GetModelName(), comment.GetComment(),
                                      label.GetModelMaker()};
            for (int i = 0; i < 4; ++i) {
                auto *item = new QTableWidgetItem(ConvertToDisplayText(texts[i]));
                paint(item);
                item->setData(Qt::UserRole, mac);
                if (i != 0)
                    item->setData(kEditRole, static_cast<int>(EDIT_TYPE_TEXT));
                setItem(row, 4 + i, item);
            }

            // 8 power consumption
            if (showPower) {
                auto *power = new QDataSortTableWidgetItem(
                    label.GetPowerConsumptionSet() ? QString::number(label.GetPowerConsumption(), 'f', 1) : QString());
                Centre(power);
                paint(power);
                power->setData(Qt::UserRole, mac);
                power->setData(kEditRole, static_cast<int>(EDIT_TYPE_TEXT));
                power->setData(kSortRole, label.GetPowerConsumptionSet() ? QVariant(label.GetPowerConsumption())
                                                                         : QVariant(-1));
                setItem(row, 8, power);
            } else if (ui.tableWidget->item(row, 8)) {
                unsort();
                delete ui.tableWidget->takeItem(row, 8);   // a hidden power column has no items
            }

            // 9 IP address and web access
            const QString &ip = one.ip;
            const bool hasIp = one.hasIp;
            const QString browseLook = BrowseLook(colourLook, hasIp);
            QWidget *browse = CellOfLook(ui.tableWidget, row, 9, browseLook);
            auto *ipLabel = browse ? browse->findChild<QLabel *>() : nullptr;
            auto *menu = browse ? browse->findChild<QMenu *>() : nullptr;
            auto *button = browse ? browse->findChild<QToolButton *>() : nullptr;
            if (!browse || (hasIp && !(ipLabel && menu && button && menu->actions().size() == 2))) {
                PlaceCell(ui.tableWidget, row, 9, AddBrowseToolButton(mac, ip, hasColour, colour, cellParent), browseLook);
            } else if (hasIp) {
                if (ipLabel->text() != ip)
                    ipLabel->setText(ip);
                for (QAction *action : menu->actions())
                    action->setData(hex);
                SetAccessibleNameOf(menu, hex);
                SetAccessibleNameOf(button, hex);
            }
            auto *ipItem = new QIPAddressSortTableWidgetItem();
            ipItem->setFlags(ipItem->flags() & ~Qt::ItemIsEditable);
            ipItem->setData(kSortRole, ip);
            setItem(row, 9, ipItem);

            // 10 MAC
            auto *macItem = new QTableWidgetItem(ConvertMacAddressToString(mac));
            Centre(macItem);
            paint(macItem);
            setItem(row, 10, macItem);

            // 11 alive check, 12 PoE auto pause. The stored settings come
            // back first, so that the cells show what they started.
            const bool aliveSupported = one.aliveSupported;
            const bool poeSupported = one.poeSupported;
            if (aliveSupported && selectedMac == treeSelected) {
                // A running check of the device on this switch counts on any
                // port: a device that moved keeps its check, which learns the
                // new port from the comparison a moment later.
                const bool checking = std::any_of(m_aliveCheckList.cbegin(), m_aliveCheckList.cend(),
                                                  [&](const StAliveCheckEntry &e) {
                                                      return !e.stop && e.deviceMac == mac && e.switchMac == selectedMac;
                                                  });
                if ((label.GetConfirmExist() && survival.GetConfirmState() == 0 && !checking)
                    || (!label.GetConfirmExist() && survival.GetConfirmState() != 0)) {
                    ApplyConfirmExistSetting(mac, port);
                    survival = SurvivalOf(mac, port);
                }
                if (poeSupported && label.GetPoePause() && survival.GetPoePauseState() == 2) {
                    ApplyPoeAutoPauseSetting(mac, nullptr, port);
                    survival = SurvivalOf(mac, port);
                }
            }
            auto *aliveItem = new QDataSortTableWidgetItem();
            paint(aliveItem);
            aliveItem->setData(Qt::UserRole, mac);
            aliveItem->setData(kSortRole, aliveSupported ? (survival.GetConfirmExist() ? 2 : 1) : 0);
            const QString aliveLook = AliveLook(aliveSupported, colourLook, survival);
            if (!CellOfLook(ui.tableWidget, row, 11, aliveLook)) {
                PlaceCell(ui.tableWidget, row, 11,
                          aliveSupported ? CreateConfirmExistCell(mac, hasColour, colour, &survival, cellParent)
                                         : DashLabel(cellParent),
                          aliveLook);
            } else if (aliveSupported) {
                if (auto *box = ui.tableWidget->cellWidget(row, 11)->findChild<QCheckBox *>())
                    SetAccessibleNameOf(box, hex);
            }
            setItem(row, 11, aliveItem);

            auto *poeItem = new QDataSortTableWidgetItem();
            paint(poeItem);
            poeItem->setData(Qt::UserRole, mac);
            poeItem->setData(kSortRole, poeSupported ? survival.GetPoePauseState() : 0);
            const QString poeLook = PoeLook(poeSupported, survival);
            if (!CellOfLook(ui.tableWidget, row, 12, poeLook)) {
                PlaceCell(ui.tableWidget, row, 12, poeSupported ? CreatePoeAutoPauseCell(mac, &survival, cellParent) : DashLabel(cellParent),
                          poeLook);
            } else if (poeSupported) {
                for (QWidget *child : ui.tableWidget->cellWidget(row, 12)->findChildren<QWidget *>())
                    SetAccessibleNameOf(child, hex);
            }
            setItem(row, 12, poeItem);

            ui.tableWidget->setRowHeight(row, kRowHeight);
            ++count;
        }
    }
    if (!byKey) {
        // The rows were written where their widgets fitted. Put into the
        // list's order before the user's sort, which is stable, rows equal
        // in the sorted column come in the list's order, as in a list built
        // into an empty table; rows that no device took go last and are
        // dropped.
        unsort();
        QVector<int> orderOfRow(rowsNeeded, -1);
        for (int k = 0; k < rowOf.size(); ++k)
            orderOfRow[rowOf.at(k)] = k;
        int spare = rowOf.size();
        QVector<QTableWidgetItem *> portItems(rowsNeeded, nullptr);
        for (int r = 0; r < rowsNeeded; ++r) {
            portItems[r] = ui.tableWidget->takeItem(r, 0);
            ui.tableWidget->setItem(r, 0, new CListOrderItem(orderOfRow.at(r) >= 0 ? orderOfRow.at(r) : spare++));
        }
        ui.tableWidget->model()->sort(0, Qt::AscendingOrder);
        for (int k = 0; k < rowOf.size(); ++k) {
            delete ui.tableWidget->takeItem(k, 0);
            ui.tableWidget->setItem(k, 0, std::exchange(portItems[rowOf.at(k)], nullptr));
            ui.tableWidget->setRowHeight(k, kRowHeight);
        }
        qDeleteAll(portItems);   // those of the dropped rows
        ui.tableWidget->setRowCount(rowOf.size());
    }
    const int row = ui.tableWidget->rowCount();
    blocker.unblock();
    ui.tableWidget->setColumnHidden(8, !showPower);
    ui.tableWidget->setColumnHidden(11, !showAlive);
    ui.tableWidget->setColumnHidden(12, !showPoe);
    if (unsorted || !ui.tableWidget->isSortingEnabled())
        ui.tableWidget->setSortingEnabled(true);

    const int columns = ui.tableWidget->columnCount();
    if (m_listCurrentColumn >= columns)
        m_listCurrentColumn = columns - 1;
    if (row > 0 && m_listCurrentRow >= row)
        m_listCurrentRow = row - 1;
    if (row == 0)
        m_listCurrentRow = 0;
    ui.tableWidget->setCurrentCell(m_listCurrentRow, m_listCurrentColumn);
    return 0;
}

QString TZNmonitor::AliveCheckIpAddr(const QByteArray &mac) const
{
    for (const StAliveCheckEntry &entry : m_aliveCheckList) {
        if (entry.deviceMac == mac && !entry.ipAddr.isEmpty())
            return QString::fromLatin1(entry.ipAddr);
    }
    return QString();
}

int TZNmonitor::DispConnectDeviceInfo(const QByteArray &mac)
{
    StModelDataInfo record;
    m_modelInfo->GetModelDataInfo(mac, record);
    ui.labelGetDateTime->setText(QLocale::system().toString(record.GetUpdateTime(), QLocale::LongFormat));
    DispList(mac);
    if (m_modelInfo->GetModelType(mac) != CModelInfo::Dante)
        ProcImageDisp(m_imageTabIndex);
    return 0;
}

void TZNmonitor::requestListUpdate()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::requestListUpdate m_mutex.lock()"));
    QMutexLocker locker(&m_mutex);
    const QByteArray mac = GetMacAddressSelectTree();
    OutputDebugLog(QStringLiteral("TZNmonitor::requestListUpdate %1").arg(ConvertMacAddressToString(mac)));
    DispConnectDeviceInfo(mac);
    OutputDebugLog(QStringLiteral("TZNmonitor::requestListUpdate m_mutex.unlock()"));
}

void TZNmonitor::completeConnectDeviceDetailInfoGet()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::completeConnectDeviceDetailInfoGet m_mutex.lock()"));
    QMutexLocker locker(&m_mutex);
    const QByteArray mac = GetMacAddressSelectTree();
    OutputDebugLog(QStringLiteral("TZNmonitor::completeConnectDeviceDetailInfoGet %1").arg(ConvertMacAddressToString(mac)));
    DispList(mac);
    OutputDebugLog(QStringLiteral("TZNmonitor::completeConnectDeviceDetailInfoGet m_mutex.unlock()"));
}

void TZNmonitor::on_tableWidget_currentCellChanged(int row, int column, int, int)
{
    if (row != -1)
        m_listCurrentRow = row;
    if (column != -1)
        m_listCurrentColumn = column;
}

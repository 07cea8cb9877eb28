// The device tree, the reference-node choice and the device classification of
// the main window.
#include "tznmonitor.h"

#include "add_device_info.h"
#include "icon_folders.h"
#include "model_info.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

// A positive number in an int, so callers have to compare with 0; a test for a negative result
// would miss it.
constexpr int kFailure = 0x10000001;
constexpr int kStatusLack = LACK;
// What an item's icon was made from (TZNmonitor::SetTreeItemIcon).
constexpr int kTreeIconSourceRole = Qt::UserRole + 1;
const QColor kCountColour(44, 180, 120, 255);

QString MacText(const QByteArray &mac)
{
    return ConvertMacAddressToString(mac);
}

// Devices of a kind outside 0 to 3 get no tree item and do not count as children, though they
// still count in the number of connections.
bool IsShownKind(int kind)
{
    return kind >= 0 && kind <= 3;
}

// Leaves out 1, the Dante kind. The three others may be the root of the tree, are shown even when
// missing, and carry a connection count.
bool IsKaldoKind(int kind)
{
    return kind == 0 || kind == 2 || kind == 3;
}

QString ResourceImage(const char *name)
{
    return QLatin1String(CAddDeviceInfoManager::kResourceRoot) + QLatin1String(name);
}

// Paints as the plain delegate does, but remembers the size of each look of
// a cell. The tree sizes its columns to their contents and every rebuild
// brings hundreds of items whose texts, fonts and icons repeat those of the
// last build; laying out each text again costs the window far more than
// the build itself. The size is a function of what the style is given, so
// the key holds all of that.
struct StItemLook
{
    QString text;
    QFont font;
    int features, decorationWidth, decorationHeight, decorationPosition, alignment, direction, state, checkState,
        position, column;
    // Style and widget are compared by address only and never followed through this struct.
    const void *style;
    const void *widget;

    // A field missing from this comparison would let two different looks share one size. The font
    // stands last, so it is compared only when the rest agrees.
    bool operator==(const StItemLook &o) const
    {
        return text == o.text && features == o.features && decorationWidth == o.decorationWidth
               && decorationHeight == o.decorationHeight && decorationPosition == o.decorationPosition
               && alignment == o.alignment && direction == o.direction && state == o.state
               && checkState == o.checkState && position == o.position && column == o.column && style == o.style
               && widget == o.widget && font == o.font;
    }
};

// Uses only some of the fields, which is allowed: equal looks still give equal hashes, and looks
// that differ elsewhere merely collide and are told apart by operator==. A decoration width of 16
// with state 3 in column 1 adds 496 + 21 + 1 = 518.
uint qHash(const StItemLook &look, uint seed = 0)
{
    return qHash(look.text, seed) ^ qHash(look.font) ^ uint(look.decorationWidth * 31 + look.state * 7 + look.column);
}

class CTreeSizeCacheDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A size set on the index itself wins. Otherwise the option is filled from the index, turned
    // into a key, and the style is asked only when the key is new.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant fixed = index.data(Qt::SizeHintRole);
        if (fixed.isValid())
            return qvariant_cast<QSize>(fixed);
        QStyleOptionViewItem opt = option;
        // Fills in text, font and decoration from the index, so the key has to be built after this
        // call.
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // The size of wrapped text also depends on the space offered, which the key does not hold,
        // so it is worked out afresh.
        if (opt.features & QStyleOptionViewItem::WrapText)
            return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
        const StItemLook key{opt.text,
                             opt.font,
                             int(opt.features),
                             opt.decorationSize.width(),
                             opt.decorationSize.height(),
                             int(opt.decorationPosition),
                             int(opt.displayAlignment),
                             int(opt.direction),
                             int(opt.state),
                             int(opt.checkState),
                             int(opt.viewItemPosition),
                             index.column(),
                             style,
                             widget};
        auto found = m_sizes.constFind(key);
        if (found != m_sizes.constEnd())
            return *found;
        // A simple bound: once the cache has grown past 4096 entries it is emptied as a whole and
        // fills up again.
        if (m_sizes.size() > 4096)
            m_sizes.clear();
        const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
        m_sizes.insert(key, size);
        return size;
    }

private:
    // Mutable because sizeHint() is const and fills the cache.
    mutable QHash<StItemLook, QSize> m_sizes;
};

} // namespace

// ---- One copy of what the rebuild reads ------------------------------------

int TZNmonitor::GetCompareTree(QList<StCompareMatchInfo> &out)
{
    // Without a network manager the result is 0 and the list stays as the caller passed it;
    // callers pass an empty one, which then means an empty tree.
    return m_networkManager ? m_networkManager->GetNetworkTreeInfo(out) : 0;
}

// Gathers what one build needs: the entries grouped by parent and the kind of each device in the
// store. The Tree... functions read this copy, so it has to be loaded before they are used.
void TZNmonitor::LoadTreeBuildData(const QList<StCompareMatchInfo> &tree)
{
    // The fresh struct also drops the icons, icon paths and label answers kept from the last
    // build, so changes to them are picked up now.
    m_treeData = StTreeBuildData();
    m_treeData.tree = tree;
    // Entries keep the order of the list within their parent's group, and that order becomes the
    // order of the rows.
    for (const StCompareMatchInfo &entry : tree)
        m_treeData.children[entry.GetParentMacAddr()].append(entry);

    // The records in one copy, under one lock, instead of a search of the
    // store for every entry of a network that may hold thousands.
    QList<StModelDataInfo> records;
    if (m_modelInfo)
        m_modelInfo->GetModelDataInfoList(records);
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    m_treeData.devices.reserve(records.size());
    // Without a store the list of records is empty, so the loop may use m_modelInfo unchecked.
    for (const StModelDataInfo &record : qAsConst(records)) {
        const QByteArray mac = record.GetMacAddr();
        StTreeDevice device;
        device.record = record;
        device.hasRecord = true;
        device.modelNo = m_modelInfo->GetModelNo(mac, record);
        // The Dante number is tested first, and the table's category is asked only for other
        // models. A model in neither category 0 nor 2 is Other if its record has a model name and
        // Unknown if not.
        if (device.modelNo == CAddDeviceInfoManager::kDanteIndex)
            device.kind = CModelInfo::Dante;
        else if (table->GetCategory(device.modelNo) == 0)
            device.kind = CModelInfo::Switch;
        else if (table->GetCategory(device.modelNo) == 2)
            device.kind = CModelInfo::WirelessAp;
        else
            device.kind = record.GetModelName().isEmpty() ? CModelInfo::Unknown : CModelInfo::Other;
        m_treeData.devices.insert(mac, device);
    }
}

// The reference points into m_treeData or to a shared empty entry, so it must not be kept beyond
// the next LoadTreeBuildData.
const TZNmonitor::StTreeDevice &TZNmonitor::TreeDevice(const QByteArray &mac)
{
    auto found = m_treeData.devices.find(mac);
    if (found != m_treeData.devices.end())
        return *found;
    // Not in the copy: a device nothing has named yet, most often one of the
    // network's many terminals. Only a Dante device can be one of those and
    // still be shown; the Dante device list answers that without a search
    // of the store for every terminal. The others share one empty entry
    // (nothing reads their record): a network holds thousands of them.
    static const StTreeDevice unnamed;
    if (m_treeData.unnamed.contains(mac))
        return unnamed;
    // IsDanteTarget returns 0 for a hit, so any other value means the device is not on the Dante
    // list.
    if (!m_modelInfo || !IsDanteEnable() || m_modelInfo->IsDanteTarget(mac) != 0) {
        m_treeData.unnamed.insert(mac);
        return unnamed;
    }
    StTreeDevice device;
    device.record.SetMacAddr(mac);
    m_modelInfo->GetModelDataInfo(mac, device.record);
    device.modelNo = CAddDeviceInfoManager::kDanteIndex;
    device.kind = CModelInfo::Dante;
    // Kept with the other devices, so the next question about this MAC is answered from the copy.
    return *m_treeData.devices.insert(mac, device);
}

// Asks the store once per MAC and build and remembers the answer, since the same device is tested
// for its visibility, its own icon and its parent's icon.
bool TZNmonitor::TreeLabelSnapshot(const QByteArray &mac)
{
    auto found = m_treeData.labelSnapshot.find(mac);
    if (found != m_treeData.labelSnapshot.end())
        return *found != 0;
    StModelLabelInfo label;
    if (m_modelInfo)
        m_modelInfo->GetModelLabelInfo(mac, label);
    m_treeData.labelSnapshot.insert(mac, label.GetSnapShotEnable() ? 1 : 0);
    return label.GetSnapShotEnable();
}

QList<StCompareMatchInfo> TZNmonitor::TreeConnectInfo(const QByteArray &mac) const
{
    return m_treeData.children.value(mac);
}

QString TZNmonitor::TreeDispName(const QByteArray &mac)
{
    // The store's display name, made from the copied record: the label, else
    // the serial number, else the MAC, after the model name.
    const StTreeDevice &device = TreeDevice(mac);
    // With model name "M1" and label "Hall" the result is "M1 (Hall)". A Dante device shows its
    // product type first and uses its model name in the brackets when it has no label.
    const QString label = m_modelInfo ? m_modelInfo->GetModelLabel(mac) : QString();
    const StModelDataInfo &record = device.record;
    if (device.modelNo == CAddDeviceInfoManager::kDanteIndex) {
        return record.GetDanteInfo().GetProductType() + QStringLiteral(" (")
               + (label.isEmpty() ? record.GetModelName() : label) + QStringLiteral(")");
    }
    QString identity = label;
    if (identity.isEmpty()) {
        const QString serial = record.GetDetailInfo().GetSerialNo();
        // A serial number of "@" is passed over like an empty one, and the MAC in upper case hex
        // takes its place.
        identity = (!serial.isEmpty() && serial != QLatin1String("@")) ? serial : ConvertMacAddressToHexString(mac).toUpper();
    }
    return record.GetModelName() + QStringLiteral(" (") + identity + QStringLiteral(")");
}

QString TZNmonitor::TreeDeviceIconPath(const QByteArray &mac)
{
    const StTreeDevice &device = TreeDevice(mac);
    const QString path =
        CAddDeviceInfoManager::GetInstance()->GetDeviceIconPath(device.modelNo, device.record.GetColorModelName());
    // Looked up by the unresolved path, which devices of the same model and colour share, so the
    // search for the file is made once per picture in a build.
    auto found = m_treeData.iconPaths.constFind(path);
    if (found == m_treeData.iconPaths.constEnd())
        found = m_treeData.iconPaths.insert(path, ResolveIconPath(path));
    return *found;
}

QIcon TZNmonitor::TreeCombinedIcon(const QByteArray &mac, int type)
{
    // type 0: the device's own icon; 1 and 2: with the "!" or the
    // information mark before it.
    static const QHash<int, QString> marks{{1, ResourceImage("icon_tree_!.png")},
                                           {2, ResourceImage("icon_tree_info.png")}};
    // An unlisted type gives an empty icon. For type 0 the iterator may be at the end, so it is
    // followed only where the type is not 0.
    const auto mark = marks.constFind(type);
    if (type != 0 && mark == marks.constEnd())
        return QIcon();
    const QString ptp = TreeKind(mac) == CModelInfo::Dante ? GetDantePtpLeaderIcon(mac) : QString();
    const QString device = TreeDeviceIconPath(mac);
    // The line breaks keep the three parts apart, so an icon without a PTP picture cannot share
    // its key with one that has it.
    const QString key = QString::number(type) + QLatin1Char('\n') + ptp + QLatin1Char('\n') + device;
    auto found = m_treeData.icons.constFind(key);
    if (found != m_treeData.icons.constEnd())
        return *found;
    QList<QImage> images;
    if (type != 0)
        images << QImage(*mark);
    if (!ptp.isEmpty())
        images << QImage(ptp);
    images << QImage(device);
    // Points at the device picture, which gives the icon its height. With a mark and a PTP picture
    // before it the index is 2, with one of them 1, alone 0.
    const int deviceIndex = (type != 0 ? 1 : 0) + (ptp.isEmpty() ? 0 : 1);
    const QIcon icon = CombineIcon(images, deviceIndex);
    // Two icons made from the same files have different cache keys. Keeping the text key for each
    // lets IsSameTree compare what icons were made from instead of the icon objects.
    m_treeData.iconSources.insert(icon.cacheKey(), key);
    return *m_treeData.icons.insert(key, icon);
}

QIcon TZNmonitor::TreeFileIcon(const QString &path)
{
    // Keys of combined icons start with a number, so this prefix keeps a plain file icon from
    // being taken for one of them.
    const QString key = QStringLiteral("file\n") + path;
    auto found = m_treeData.icons.constFind(key);
    if (found != m_treeData.icons.constEnd())
        return *found;
    const QIcon icon(path);
    m_treeData.iconSources.insert(icon.cacheKey(), key);
    return *m_treeData.icons.insert(key, icon);
}

// The icon must come from TreeCombinedIcon or TreeFileIcon. Any other has no entry in iconSources
// and would be stored with an empty source, and IsSameTree could then not tell it from another
// such icon.
void TZNmonitor::SetTreeItemIcon(QTreeWidgetItem *item, const QIcon &icon)
{
    item->setIcon(0, icon);
    item->setData(0, kTreeIconSourceRole, icon.isNull() ? QString() : m_treeData.iconSources.value(icon.cacheKey()));
}

// ---- Refresh -------------------------------------------------------------------

void TZNmonitor::scheduleNetworkStateUpdate()
{
    // One refresh is already pending: it reads the state when it runs, so it
    // covers this notification too.
    if (!m_networkStateTimer || m_networkStateTimer->isActive())
        return;
    // At once after a quiet spell (the timer fires once the notifications
    // already queued have been taken); otherwise once the gap since the end
    // of the last refresh has passed, so the window stays usable in between.
    qint64 delay = 0;
    // If 300 ms have passed since the last refresh, the delay is the gap less 300; once the gap is
    // over, qMax gives 0. Before the first refresh the clock is not valid and the delay stays 0.
    if (m_networkStateRefreshed.isValid())
        delay = qMax<qint64>(0, kNetworkStateRefreshGapMs - m_networkStateRefreshed.elapsed());
    m_networkStateTimer->start(static_cast<int>(delay));
}

void TZNmonitor::updateNetworkState()
{
    // A refresh made directly also serves the notifications pending so far.
    if (m_networkStateTimer)
        m_networkStateTimer->stop();
    RefreshNetworkState();
    m_networkStateRefreshed.start();
}

// Rebuilds in a fixed order: selection and tree data are read first, then the reference-node box
// is filled, then the tree is drawn from the node chosen there, and last come the lists. m_mutex
// is held throughout, which is why the functions called below change the tree's and the box's
// selection with signals blocked: the handlers lock m_mutex too.
void TZNmonitor::RefreshNetworkState()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::updateNetworkState m_mutex.lock()"));
    QMutexLocker locker(&m_mutex);
    // The selected device's pictures are drawn again below: what stays the
    // same is not hidden in between.
    const CRedrawHold hold(this);
    // Read before the rebuild, since ClearTreeItemAll empties the selected MAC.
    const QByteArray selected = GetMacAddressSelectTree();
    OutputDebugLog(QStringLiteral("TZNmonitor::updateNetworkState 現在の選択状態を保存(%1)").arg(MacText(selected)));
    QList<StCompareMatchInfo> tree;
    GetCompareTree(tree);
    SetMACAddressNearestNode(NearestNodeInTree(tree, GetPcMacAddress()));
    HideDeviceImageAll();

    LoadTreeBuildData(tree);
    // While this is set, UpdateReferenceNodeList and ProcTreeDisp use the data just loaded instead
    // of loading it again. It must be reset afterwards, or a later ProcTreeDisp would draw from
    // old data.
    m_treeDataHeld = true;
    // Has to come before ProcTreeDisp, whose root is the node selected in the box.
    SetReferenceNodeComboBox(UpdateReferenceNodeList(tree));
    ProcTreeDisp(GetMACAddressReferenceNode(ui.comboBoxReferenceNode->currentIndex()), tree, selected);
    m_treeDataHeld = false;

    UpdateSlavesInfo(&tree);
    ui.labelGetDateTime_Slaves->setText(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::LongFormat));
    DispList_Slaves();
    DispList_Slaves_Config();
    DispList_Slaves_FwUp();
    OutputDebugLog(QStringLiteral("TZNmonitor::updateNetworkState m_mutex.unlock()"));
}

// Draws the tree and then brings the selection back by hand. DispTree reports through two members:
// m_restoreSelectItem is the row of selectMac, or null if it is no longer shown, and m_treeKept
// says that the old rows were left in place.
int TZNmonitor::ProcTreeDisp(const QByteArray &topMac, const QList<StCompareMatchInfo> &tree,
                             const QByteArray &selectMac)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::ProcTreeDisp ツリーのtop=%1 選択状態にするmac=%2")
                       .arg(MacText(topMac), MacText(selectMac)));
    if (!m_treeDataHeld)
        LoadTreeBuildData(tree);
    // The view stays where the user scrolled it: the rebuild replaces every
    // item, which would otherwise send it back to the top.
    const int vertical = ui.treeWidget->verticalScrollBar()->value();
    const int horizontal = ui.treeWidget->horizontalScrollBar()->value();

    // While set, ClearSelectedDeviceArea only notes that the list of connected devices should be
    // cleared. The note is carried out further down if it is still pending after the selected
    // device was drawn.
    m_deferListClear = true;
    DispTree(topMac, tree, selectMac);
    m_deferListClear = false;

    if (!selectMac.isEmpty()) {
        OutputDebugLog(QStringLiteral("TZNmonitor::ProcTreeDisp 以前ツリーは選択されていた"));
        if (m_restoreSelectItem) {
            OutputDebugLog(QStringLiteral("TZNmonitor::ProcTreeDisp ツリーの選択状態を復元"));
            QTreeWidgetItem *item = m_restoreSelectItem;
            {
                // With signals on, the selection handler would run here and lock m_mutex, which
                // RefreshNetworkState already holds. The handler's work is therefore done by the
                // calls that follow.
                const QSignalBlocker blocker(ui.treeWidget);
                ui.treeWidget->setCurrentItem(item);
                item->setSelected(true);
            }
            SyncSelectedMacAddress();
            // Passing false gets past the test for a repeated MAC in SelectTree, so the device is
            // drawn again although it is still the selected one.
            SelectTree(selectMac, false);
            // A kept tree has the selected row in bold already.
            if (!m_treeKept || item != m_currentTreeItem || !item->font(0).underline())
                treeItemFontChange(item, m_currentTreeItem);
            // After a rebuild this member still held the address of a row deleted with the old
            // tree; from here on it names a live row again.
            m_currentTreeItem = item;
        } else {
            OutputDebugLog(QStringLiteral("TZNmonitor::ProcTreeDisp ツリーの選択状態は解除されたので通知"));
            NotifyTreeNotSelect();
        }
    }
    // What the selected device's redraw did not draw again goes now.
    if (m_listClearPending)
        ClearConnectDeviceArea();
    if (m_detailClearPending)
        ClearDetailInfoDevice();
    if (!m_treeKept) {
        ui.treeWidget->doItemsLayout();   // the scroll range of the new items
        ui.treeWidget->verticalScrollBar()->setValue(vertical);
        ui.treeWidget->horizontalScrollBar()->setValue(horizontal);
    }
    // The switch settings window follows the tree's switches.
    grv8675SeriesListUpdate();
    return 0;
}

// ---- Build ---------------------------------------------------------------------

int TZNmonitor::DispTree(const QByteArray &topMac, const QList<StCompareMatchInfo> &tree, const QByteArray &selectMac)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::DispTree ツリーのトップに表示するMACアドレス=%1 ツリーの個数=%2")
                       .arg(MacText(topMac))
                       .arg(tree.size()));
    m_treeKept = false;
    // The new tree is built beside the one shown; when both are the same
    // (most refreshes: a terminal table read again, a device's state read
    // again), the shown one stays, with its selection, its layout and its
    // scroll position, and the view draws nothing anew.
    QList<QByteArray> shownMacList;
    QHash<QByteArray, QTreeWidgetItem *> shownItemOf;
    // The build fills these two members and also uses the map to see what has been placed, so it
    // must start with both empty. The old contents are set aside in case the shown tree stays.
    shownMacList.swap(m_treeMacList);
    shownItemOf.swap(m_treeItemOf);
    m_restoreSelectItem = nullptr;

    // Stays null when the reference node is of a kind that is not shown, has no entry naming it as
    // parent, or is a Dante device, which CreateTreeItemTop refuses. The tree is then left empty
    // and the result is kFailure.
    QTreeWidgetItem *top = nullptr;
    if (topMac.isEmpty() || !IsShownKind(TreeKind(topMac)) || !m_treeData.children.contains(topMac))
        OutputDebugLog(QStringLiteral("TZNmonitor::DispTree ツリーに表示するアイテム無し"));
    else
        top = CreateTreeItemTop(nullptr, topMac, selectMac);
    if (top)
        AddChildTreeItem(top, topMac, selectMac);

    QTreeWidgetItem *shown = ui.treeWidget->topLevelItemCount() == 1 ? ui.treeWidget->topLevelItem(0) : nullptr;
    const QList<QTreeWidgetItem *> selected = ui.treeWidget->selectedItems();
    // The shown tree can stay only if its selection is already the one to restore, so this is
    // compared along with the rows.
    const QByteArray shownSelection =
        selected.isEmpty() ? QByteArray() : selected.first()->data(0, Qt::UserRole).toByteArray();
    if (top && shown && shownSelection == selectMac && IsSameTree(shown, top)) {
        delete top;
        ClearSelectedDeviceArea();
        // After the delete the new map points at freed rows, so the old one is put back before the
        // selected row is looked up in it.
        m_treeMacList.swap(shownMacList);
        m_treeItemOf.swap(shownItemOf);
        m_restoreSelectItem = m_treeItemOf.value(selectMac);
        m_treeKept = true;
        // A branch the user folded opens again, as on every rebuild.
        bool folded = false;
        for (QTreeWidgetItemIterator it(ui.treeWidget); *it && !folded; ++it)
            folded = (*it)->childCount() > 0 && !(*it)->isExpanded();
        if (folded)
            ui.treeWidget->expandAll();
        return 0;
    }
    // ClearTreeItemAll deletes the shown rows and empties m_treeItemOf. The new rows are not in
    // the widget yet and survive, but their map has to be copied here and restored below.
    const QList<QByteArray> builtMacList = m_treeMacList;
    const QHash<QByteArray, QTreeWidgetItem *> builtItemOf = m_treeItemOf;
    ClearTreeItemAll();
    ClearSelectedDeviceArea();
    m_treeMacList = builtMacList;
    m_treeItemOf = builtItemOf;
    if (!top)
        return kFailure;
    // Installed once, so the sizes it remembers serve the next rebuilds as well. The tree widget
    // is its parent and deletes it, since setItemDelegate does not take ownership.
    if (!dynamic_cast<CTreeSizeCacheDelegate *>(ui.treeWidget->itemDelegate()))
        ui.treeWidget->setItemDelegate(new CTreeSizeCacheDelegate(ui.treeWidget));
    ui.treeWidget->insertTopLevelItem(0, top);
    ui.treeWidget->expandAll();
    ui.treeWidget->resizeColumnToContents(0);
    ui.treeWidget->resizeColumnToContents(1);
    return 0;
}

// Compares row by row down both trees and stops at the first difference. Order counts: the same
// children in another order make a different tree.
bool TZNmonitor::IsSameTree(const QTreeWidgetItem *shown, const QTreeWidgetItem *built) const
{
    // Fonts are left out: the selected row's bold face is put on by the
    // selection, not by the build.
    static const int kRoles[] = {Qt::DisplayRole, Qt::UserRole, Qt::ForegroundRole, kTreeIconSourceRole};
    if (shown->childCount() != built->childCount() || shown->columnCount() != built->columnCount())
        return false;
    for (int column = 0; column < built->columnCount(); ++column) {
        for (int role : kRoles) {
            if (shown->data(column, role) != built->data(column, role))
                return false;
        }
    }
    for (int i = 0; i < built->childCount(); ++i) {
        if (!IsSameTree(shown->child(i), built->child(i)))
            return false;
    }
    return true;
}

// Builds depth first. A device with two shown children is no leaf: the first pass skips it, the
// second creates its row and goes down into it before the next entry is taken.
int TZNmonitor::AddChildTreeItem(QTreeWidgetItem *item, const QByteArray &parent, const QByteArray &selectMac)
{
    if (!item)
        return kFailure;
    const QList<StCompareMatchInfo> entries = m_treeData.children.value(parent);
    // Leaves first, then the devices with children, each in list order; a
    // MAC is placed once, where the depth-first build first reaches it,
    // which is also what ends the build on loops.
    for (int pass = 0; pass < 2; ++pass) {
        for (const StCompareMatchInfo &entry : entries) {
            const QByteArray mac = entry.GetMacAddr();
            // Asked anew for each entry, because the descent of an earlier one may have placed
            // this device deeper in the tree.
            if (!IsShownKind(TreeKind(mac)) || m_treeItemOf.contains(mac))
                continue;
            // The parent is left out of the count, so a device linked back to nothing but its
            // parent is still a leaf.
            const bool isLeaf = GetChildCount(parent, mac) == 0;
            if (isLeaf != (pass == 0) || !IsTreeDispTarget(mac, entry.GetStatus()))
                continue;
            QTreeWidgetItem *child = CreateTreeItem(item, mac, entry.GetStatus(), selectMac);
            if (pass == 1)
                AddChildTreeItem(child, mac, selectMac);
        }
    }
    return 0;
}

// Looks at kinds only, not at the status: a device whose children are all missing still counts as
// having children.
int TZNmonitor::GetChildCount(const QByteArray &parent, const QByteArray &mac)
{
    int count = 0;
    const auto found = m_treeData.children.constFind(mac);
    if (found == m_treeData.children.constEnd())
        return 0;
    for (const StCompareMatchInfo &entry : *found) {
        if (entry.GetMacAddr() != parent && IsShownKind(TreeKind(entry.GetMacAddr())))
            ++count;
    }
    return count;
}

bool TZNmonitor::IsTreeDispTarget(const QByteArray &mac, int status)
{
    // Kaldo devices stay in view when they are missing; CreateTreeIcon then turns their text grey.
    if (IsKaldoKind(TreeKind(mac)))
        return true;
    if (status != kStatusLack)
        return true;
    // A missing device that is not a Kaldo device stays in view only while
    // it takes part in the comparison.
    return m_isCompTargetDevice && TreeLabelSnapshot(mac);
}

// Like CreateTreeItem but for the root, which has no status of its own: its icon is plain unless a
// child calls for a mark. Returns null, and registers nothing, for a device that is not a Kaldo
// device.
QTreeWidgetItem *TZNmonitor::CreateTreeItemTop(QTreeWidgetItem *parent, const QByteArray &mac,
                                               const QByteArray &selectMac)
{
    if (!IsKaldoKind(TreeKind(mac)))
        return nullptr;
    OutputDebugLog(QStringLiteral("TZNmonitor::CreateTreeItemTop %1のトップツリーアイテム作成").arg(MacText(mac)));
    auto *item = new QTreeWidgetItem(parent);
    const QString name = TreeDispName(mac);
    item->setText(0, ConvertToDisplayText(name.isEmpty() ? TreeDevice(mac).record.GetModelName() : name));
    // This MAC is the row's identity: the selection functions and the comparison of trees read it
    // back from column 0.
    item->setData(0, Qt::UserRole, mac);
    if (mac == selectMac) {
        OutputDebugLog(QStringLiteral("TZNmonitor::CreateTreeItemTop 元選択状態"));
        m_restoreSelectItem = item;
    }
    const int type = GetAbnormalIconTypeIsAbnormalChildren(mac);
    if (type != 0) {
        OutputDebugLog(QStringLiteral("TZNmonitor::CreateTreeItemTop 作成するツリーアイテムの子が異常状態"));
        SetTreeItemIcon(item, CreateIconAbonormalDevice(mac, type));
    } else {
        SetTreeItemIcon(item, TreeFileIcon(TreeDeviceIconPath(mac)));
    }
    SetConnectCountTreeItem(item, TreeConnectInfo(mac));
    m_treeMacList.append(mac);
    // Also marks the MAC as placed, which AddChildTreeItem tests before it creates a row.
    m_treeItemOf.insert(mac, item);
    return item;
}

QTreeWidgetItem *TZNmonitor::CreateTreeItem(QTreeWidgetItem *parent, const QByteArray &mac, int status,
                                            const QByteArray &selectMac)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::CreateTreeItem %1のツリーアイテム作成 flag=0x%2")
                       .arg(MacText(mac))
                       .arg(status, 0, 16));
    // The parent belongs to a tree that is not yet in the widget, so filling the row causes no
    // signals and no repainting.
    auto *item = new QTreeWidgetItem(parent);
    const QString name = TreeDispName(mac);
    item->setText(0, ConvertToDisplayText(name.isEmpty() ? TreeDevice(mac).record.GetModelName() : name));
    item->setData(0, Qt::UserRole, mac);
    if (mac == selectMac) {
        OutputDebugLog(QStringLiteral("TZNmonitor::CreateTreeItem 元選択状態"));
        m_restoreSelectItem = item;
    }
    CreateTreeIcon(mac, status, item);
    if (IsKaldoKind(TreeKind(mac))) {
        SetConnectCountTreeItem(item, TreeConnectInfo(mac));
        // Comes after SetConnectCountTreeItem, which has just set the normal colour of the count.
        if (status == kStatusLack)
            item->setForeground(1, Qt::gray);
    }
    m_treeMacList.append(mac);
    m_treeItemOf.insert(mac, item);
    return item;
}

// Missing entries are left out: five entries with one of them missing give "[4]". Devices that get
// no row are counted too, so the number can be larger than the rows below the item.
void TZNmonitor::SetConnectCountTreeItem(QTreeWidgetItem *item, const QList<StCompareMatchInfo> &entries)
{
    const int count = static_cast<int>(std::count_if(entries.cbegin(), entries.cend(), [](const StCompareMatchInfo &e) {
        return e.GetStatus() != kStatusLack;
    }));
    item->setText(1, QStringLiteral("[%1]").arg(count));
    item->setForeground(1, kCountColour);
}

// The device's own status comes first, and its children are looked at only if that has not settled
// the icon.
void TZNmonitor::CreateTreeIcon(const QByteArray &mac, int status, QTreeWidgetItem *item)
{
    const int kind = TreeKind(mac);
    if (status == UNKNOW) {
        // A Dante device outside the comparison has nothing to be unknown against and keeps its
        // plain icon; others get the information mark.
        if (kind == CModelInfo::Dante && !(m_isCompTargetDevice && TreeLabelSnapshot(mac))) {
            SetTreeItemIcon(item, CreateNormalIcon(mac));
        } else {
            OutputDebugLog(QStringLiteral("TZNmonitor::CreateTreeIcon %1 異常アイコン2").arg(MacText(mac)));
            SetTreeItemIcon(item, CreateIconAbonormalDevice(mac, 2));
        }
        return;
    }
    if (status == kStatusLack) {
        OutputDebugLog(QStringLiteral("TZNmonitor::CreateTreeIcon %1 グレーアウト対象").arg(MacText(mac)));
        item->setForeground(0, Qt::gray);
        if (kind == CModelInfo::Dante) {
            SetTreeItemIcon(item, CreateIconAbonormalDevice(mac, 1));
            return;
        }
    }
    // A missing Kaldo device also arrives here: its text is already grey, and its mark depends on
    // its children.
    const int type = GetAbnormalIconTypeIsAbnormalChildren(mac);
    if (type == 0) {
        SetTreeItemIcon(item, CreateNormalIcon(mac));
    } else {
        OutputDebugLog(QStringLiteral("TZNmonitor::CreateTreeIcon %1 作成するツリーアイテムの子が異常状態").arg(MacText(mac)));
        SetTreeItemIcon(item, CreateIconAbonormalDevice(mac, type));
    }
}

QIcon TZNmonitor::CreateNormalIcon(const QByteArray &mac)
{
    return TreeCombinedIcon(mac, 0);
}

QIcon TZNmonitor::CreateIconAbonormalDevice(const QByteArray &mac, int type)
{
    if (type == 0)
        return QIcon();
    return TreeCombinedIcon(mac, type);
}

// Returns 1 for the "!" mark, 2 for the information mark and 0 for none, judged from the direct
// children only. The first child that is missing or does not match settles it with 1, whereas an
// unknown one is only remembered as 2 while the search goes on. Unknown followed by a mismatch
// therefore gives 1.
int TZNmonitor::GetAbnormalIconTypeIsAbnormalChildren(const QByteArray &mac)
{
    int result = 0;
    const auto found = m_treeData.children.constFind(mac);
    if (found == m_treeData.children.constEnd())
        return 0;
    for (const StCompareMatchInfo &entry : *found) {
        const int status = entry.GetStatus();
        if (status == OK)
            continue;   // nothing to mark, whatever the device
        const QByteArray child = entry.GetMacAddr();
        // Children that are not shown, and Dante devices outside the comparison, must not mark
        // their parent: the user would find no row that explains the mark.
        if (!IsTreeDispTarget(child, status))
            continue;
        if (!IsKaldoKind(TreeKind(child)) && !(m_isCompTargetDevice && TreeLabelSnapshot(child)))
            continue;
        if (status == PORT_UNMATCH || status == MODEL_UNMATCH || status == kStatusLack)
            return 1;
        if (status == UNKNOW)
            result = 2;
    }
    return result;
}

// Places the pictures side by side with 2 pixels between them and centres each in height. Widths
// of 16, 16 and 24 give 56 + 4 = 60; a device picture 24 high gives a height of 26, so a mark 16
// high starts at 5.
QIcon TZNmonitor::CombineIcon(const QList<QImage> &images, int deviceIndex)
{
    int width = 0;
    for (const QImage &image : images)
        width += image.width();
    if (!images.isEmpty())
        width += 2 * (images.size() - 1);
    const int height = (deviceIndex >= 0 && deviceIndex < images.size() ? images.at(deviceIndex).height() : 0) + 2;
    // At least one pixel wide, because a painter cannot work on an image without size.
    QImage canvas(qMax(width, 1), height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the canvas is replaced
        // or converted.
        QPainter painter(&canvas);
        int x = 0;
        for (const QImage &image : images) {
            painter.drawImage(x, (height - image.height()) / 2, image);
            x += image.width() + 2;
        }
    }
    // No pictures, or a single one that could not be loaded, end in an empty icon instead of a
    // blank strip.
    if (width <= 0)
        canvas = QImage(0, height, QImage::Format_ARGB32_Premultiplied);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(canvas), QIcon::Normal, QIcon::Off);
    return icon;
}

// ---- Selection -----------------------------------------------------------------

void TZNmonitor::SyncSelectedMacAddress()
{
    // Needed after each selection change made with signals blocked, since other threads read the
    // stored MAC and not the tree.
    const QList<QTreeWidgetItem *> selected = ui.treeWidget->selectedItems();
    SetSelectedMacAddress(selected.isEmpty() ? QByteArray() : selected.first()->data(0, Qt::UserRole).toByteArray());
}

QByteArray TZNmonitor::GetMacAddressSelectTree() const
{
    // Worker threads ask too: they get the copy that the GUI thread keeps in
    // step with the tree, never the widget itself.
    return GetSelectedMacAddress();
}

void TZNmonitor::on_treeWidget_itemSelectionChanged()
{
    if (QTreeWidgetItem *item = ui.treeWidget->currentItem())
        on_treeWidget_itemChanged(item, ui.treeWidget->currentColumn());
    else
        SyncSelectedMacAddress();
}

// Draws the device of the given item, then moves the bold face and the current position to the row
// that is really selected; these can differ while the selection is changing.
int TZNmonitor::on_treeWidget_itemChanged(QTreeWidgetItem *item, int column)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::on_treeWidget_itemChanged m_mutex.lock()"));
    bool isSelected = false;
    {
        QMutexLocker locker(&m_mutex);
        SyncSelectedMacAddress();
        const QByteArray mac = item->data(0, Qt::UserRole).toByteArray();
        OutputDebugLog(QStringLiteral("TZNmonitor::on_treeWidget_itemChanged mac=%1 col=%2").arg(MacText(mac)).arg(column));
        SelectTree(mac, true);
        isSelected = !ui.treeWidget->selectedItems().isEmpty();
        if (isSelected) {
            QTreeWidgetItem *selected = ui.treeWidget->selectedItems().first();
            treeItemFontChange(selected, m_currentTreeItem);
            {
                // The item is already current: no signal, so the handler is
                // not entered again while m_mutex is held.
                const QSignalBlocker blocker(ui.treeWidget);
                ui.treeWidget->setCurrentItem(selected, 0, QItemSelectionModel::NoUpdate);
            }
            m_currentTreeItem = selected;
        }
        OutputDebugLog(QStringLiteral("TZNmonitor::on_treeWidget_itemChanged m_mutex.unlock()"));
    }
    // Sent after the block has released the lock, so receivers that need m_mutex can take it.
    if (isSelected)
        emit UpdateFuncStatus();
    return 0;
}

// Draws the parts of the window that depend on the selected device, according to its kind. An
// empty MAC and a user's click on the device already drawn return kFailure with nothing changed.
int TZNmonitor::SelectTree(const QByteArray &mac, bool isUserSelect)
{
    if (mac.isEmpty()) {
        OutputDebugLog(QStringLiteral("TZNmonitor::SelectTree MACアドレスが空なので抜ける"));
        return kFailure;
    }
    // m_selectTreeMac is set at the end of this function and cleared with the tree, so after a
    // rebuild from scratch a click on the same device is drawn again.
    if (isUserSelect && mac == m_selectTreeMac) {
        OutputDebugLog(QStringLiteral("TZNmonitor::SelectTree 同じMACアドレスが選択されたので抜ける"));
        return kFailure;
    }
    const int kind = m_modelInfo->GetModelType(mac);
    DispDeviceInfo(mac, isUserSelect);
    ChangeButtonVisible(mac);
    HideDeviceImageAll();
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const int modelNo = m_modelInfo->GetModelNo(mac);
    switch (kind) {
    case CModelInfo::Switch:
    case CModelInfo::WirelessAp:
        // The tab is shown or hidden before the current index is read, because hiding a tab can
        // move that index.
        ShowImageTab(eTabBandwidthUsage, table->IsBandwidthTabVisible(modelNo));
        ProcImageDisp(ui.tabWidgetSlaveImage->currentIndex());
        ControlShowConnectDeviceArea(true);
        DispConnectDeviceInfo(mac);
        break;
    case CModelInfo::Dante: {
        DispDeviceWidgetDANTE();
        ControlShowConnectDeviceArea(false);
        StDanteInfo dante;
        m_modelInfo->GetDanteInfo(mac, dante);
        DispDANTEInfo(mac, dante);
        if (m_detailHidden)
            DeviceDetailHideButtonClicked();
        break;
    }
    case CModelInfo::Other:
        DispFrontPanelImage(mac, m_imageTabIndex);
        break;
    case CModelInfo::Unknown:
        // The device selected before may have been a Dante one, so the tab widget has to be
        // brought back, and the old port picture and its minimum widths are removed.
        ui.widgetDANTEImage->hide();
        ui.tabWidgetSlaveImage->show();
        ui.labelPortState->setPixmap(QPixmap());
        ui.labelPortState->setMinimumWidth(0);
        ui.scrollAreaWidgetContents->setMinimumWidth(0);
        break;
    default:
        break;
    }
    HideDeviceImageAll();
    // Dante devices are left out, as their own picture takes the place of these tabs.
    if (kind == CModelInfo::Switch || kind == CModelInfo::WirelessAp || kind == CModelInfo::Other
        || kind == CModelInfo::Unknown) {
        ShowImageTab(eTabPoEFeeding, table->IsPoeControlSupported(modelNo));
        ProcImageDisp(ui.tabWidgetSlaveImage->currentIndex());
    }
    if (isUserSelect)
        m_modelInfo->UpdateSelectedModelInfoRequest();
    m_selectTreeMac = mac;
    return 0;
}

// Resets the previous row before it marks the new one, so the call also works when both are the
// same row.
void TZNmonitor::treeItemFontChange(QTreeWidgetItem *item, QTreeWidgetItem *previous)
{
    if (QTreeWidgetItem *top = ui.treeWidget->topLevelItem(0))
        InitTreeItemFont(top, previous);
    if (!item)
        return;
    QFont font0 = item->font(0);
    // On the weight scale of Qt 5, 75 is bold and the 50 in InitTreeItemFont is normal. The
    // underline on column 0 also tells ProcTreeDisp that the row is already marked.
    font0.setWeight(75);
    font0.setUnderline(true);
    item->setFont(0, font0);
    QFont font1 = item->font(1);
    font1.setWeight(75);
    item->setFont(1, font1);
}

// Finds the previous row by walking the tree and comparing addresses. The pointer itself is never
// followed, so it may name a row that was deleted with an earlier tree.
void TZNmonitor::InitTreeItemFont(QTreeWidgetItem *node, QTreeWidgetItem *previous)
{
    if (node == previous) {
        QFont font0 = node->font(0);
        font0.setWeight(50);
        font0.setUnderline(false);
        node->setFont(0, font0);
        QFont font1 = node->font(1);
        font1.setWeight(50);
        node->setFont(1, font1);
    }
    for (int i = 0; i < node->childCount(); ++i)
        InitTreeItemFont(node->child(i), previous);
}

// ---- Nothing selected ------------------------------------------------------------

int TZNmonitor::DispNoSelectTree()
{
    ClearTreeItemAll();
    ClearSelectedDeviceArea();
    return 0;
}

// Empties what is shown for the selected device. ProcTreeDisp redraws the device afterwards, while
// DispNoSelectTree leaves the area empty.
void TZNmonitor::ClearSelectedDeviceArea()
{
    ClearDetailInfoDevice();
    HoldHide(ui.pushButtonBaseSetting);
    HoldHide(ui.pushButtonWebSetting);
    if (IsDanteEnable())
        HoldHide(ui.pushButtonDANTEController);
    ui.widgetDANTEImage->hide();
    ui.tabWidgetSlaveImage->show();
    ClearDeviceImage(ui.tabWidgetSlaveImage->currentIndex());
    HideDeviceImageAll();
    if (m_deferListClear)
        m_listClearPending = true;
    else
        ClearConnectDeviceArea();
}

// Removes the rows together with the map that points to them and the stored selection, all with
// signals blocked so that no handler runs on a half-cleared state.
int TZNmonitor::ClearTreeItemAll()
{
    {
        QMutexLocker locker(&m_mutexSelect);
        const QSignalBlocker blocker(ui.treeWidget);
        ui.treeWidget->clear();
        m_treeItemOf.clear();
        ui.treeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        m_selectedMacAddress.clear();
    }
    // Forgotten too, or SelectTree would take the next click on the same device for a repeated
    // one.
    m_selectTreeMac.clear();
    return 0;
}

// Stops the two update threads for the selected device, and only if the tree really has no
// selection left.
int TZNmonitor::NotifyTreeNotSelect()
{
    if (ui.treeWidget->selectedItems().isEmpty()) {
        OutputDebugLog(QStringLiteral("TZNmonitor::NotifyTreeNotSelect 選択状態が解除されたので通知"));
        m_modelInfo->StopRequestModelDetailInfoUpdateThread();
        m_modelInfo->StopRequestModelConnectModelUpdateThread();
    }
    return 0;
}

// ---- Reference node ----------------------------------------------------------------

QList<QPair<QByteArray, QString>> TZNmonitor::UpdateReferenceNodeList(const QList<StCompareMatchInfo> &tree)
{
    const int row = ui.comboBoxReferenceNode->currentIndex();
    OutputDebugLog(QStringLiteral("TZNmonitor::UpdateReferenceNodeList index=%1 count=%2").arg(row).arg(tree.size()));
    // Remembered before the box is refilled, because RestoreSelectStateReferenceNodeComboBox looks
    // for this node in the new list.
    m_referenceNodeMac = row < 0 ? QByteArray() : GetMACAddressReferenceNode(row);
    if (!m_treeDataHeld)
        LoadTreeBuildData(tree);

    QList<QPair<QByteArray, QString>> candidates;
    QSet<QByteArray> seen;
    for (const StCompareMatchInfo &entry : tree) {
        const QByteArray parent = entry.GetParentMacAddr();
        // A candidate is a Kaldo device that is the parent of at least one entry that is not
        // missing. Each is taken once, in the order of its first such entry.
        if (entry.GetStatus() == kStatusLack || seen.contains(parent) || !IsKaldoKind(TreeKind(parent)))
            continue;
        seen.insert(parent);
        candidates.append(qMakePair(parent, TreeDispName(parent)));
    }
    return candidates;
}

int TZNmonitor::SetReferenceNodeComboBox(const QList<QPair<QByteArray, QString>> &candidates)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::SetReferenceNodeComboBox %1").arg(candidates.size()));
    bool same = ui.comboBoxReferenceNode->count() == candidates.size();
    for (int i = 0; same && i < candidates.size(); ++i) {
        // Both sides are compared as display text, the form in which addItem stored them; the raw
        // name could differ from it on each refresh.
        same = ui.comboBoxReferenceNode->itemData(i, Qt::UserRole).toByteArray() == candidates.at(i).first
               && ui.comboBoxReferenceNode->itemText(i) == ConvertToDisplayText(candidates.at(i).second);
    }
    // The same choices are left in place (a refresh mostly finds them so).
    if (!same) {
        // Clearing and filling the box changes its index several times, and the handler would
        // clear the tree and rebuild it for each.
        const QSignalBlocker blocker(ui.comboBoxReferenceNode);
        ui.comboBoxReferenceNode->clear();
        for (const auto &candidate : candidates)
            ui.comboBoxReferenceNode->addItem(QIcon(), ConvertToDisplayText(candidate.second), candidate.first);
    }
    return RestoreSelectStateReferenceNodeComboBox(candidates);
}

// Tries the node chosen before, then the one nearest to this PC, and otherwise leaves the box
// without a selection.
int TZNmonitor::RestoreSelectStateReferenceNodeComboBox(const QList<QPair<QByteArray, QString>> &candidates)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::RestoreSelectStateReferenceNodeComboBox %1").arg(candidates.size()));
    const QSignalBlocker blocker(ui.comboBoxReferenceNode);
    int row = m_referenceNodeMac.isEmpty() ? -1 : ui.comboBoxReferenceNode->findData(m_referenceNodeMac);
    if (row >= 0) {
        OutputDebugLog(QStringLiteral("TZNmonitor 今のリストにも以前選択していた基準ノードがあればそれを選択状態にする"));
    } else {
        QList<StCompareMatchInfo> tree;
        GetCompareTree(tree);
        const QByteArray nearest = NearestNodeInTree(tree, GetPcMacAddress());
        row = nearest.isEmpty() ? -1 : ui.comboBoxReferenceNode->findData(nearest);
        if (row >= 0)
            OutputDebugLog(QStringLiteral("TZNmonitor なければ、近い基準ノードを選択状態にする"));
        else
            OutputDebugLog(QStringLiteral("TZNmonitor 基準ノード選択プルダウンメニューに表示する機器がない"));
    }
    // Set with signals blocked, so the tree does not follow by itself; the caller has to draw it,
    // as RefreshNetworkState does next.
    ui.comboBoxReferenceNode->setCurrentIndex(row);
    return 0;
}

QByteArray TZNmonitor::GetMACAddressReferenceNode(int row) const
{
    if (row < 0) {
        OutputDebugLog(QStringLiteral("TZNmonitor::GetMACAddressReferenceNode 基準ノード選択プルダウンメニューが選択されていない"));
        return QByteArray();
    }
    return ui.comboBoxReferenceNode->itemData(row, Qt::UserRole).toByteArray();
}

// The nearest node is the parent in the first entry that carries the PC's own MAC. The result is
// empty when the PC's MAC is unknown or not in the tree.
QByteArray TZNmonitor::NearestNodeInTree(const QList<StCompareMatchInfo> &tree, const QByteArray &pcMac)
{
    if (pcMac.isEmpty())
        return QByteArray();
    for (const StCompareMatchInfo &entry : tree) {
        if (entry.GetMacAddr() == pcMac)
            return entry.GetParentMacAddr();
    }
    return QByteArray();
}

void TZNmonitor::on_comboBoxReferenceNode_currentIndexChanged(int row)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxReferenceNode_currentIndexChanged index=%1").arg(row));
    const QByteArray mac = GetMACAddressReferenceNode(row);
    // The MAC is compared and not the index, since a device can move to another row of the box
    // without being a new choice.
    if (mac == m_referenceNodeMac) {
        OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxReferenceNode_currentIndexChanged 前回と同じであれば何もしない"));
        return;
    }
    DispNoSelectTree();
    if (row >= 0) {
        QMutexLocker locker(&m_mutex);
        QList<StCompareMatchInfo> tree;
        GetCompareTree(tree);
        // The empty last argument starts the new tree without a selection, as the device selected
        // before may not be in it.
        ProcTreeDisp(mac, tree, QByteArray());
    } else {
        OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxReferenceNode_currentIndexChanged 基準ノードがなくなった"));
    }
    m_referenceNodeMac = GetMACAddressReferenceNode(ui.comboBoxReferenceNode->currentIndex());
}

int TZNmonitor::InitReferenceNode()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::InitReferenceNode"));
    // Cleared before the stored MAC: if the handler runs on this change, it still sees a
    // difference and empties the tree. With the MAC cleared first it would take the change for
    // none.
    ui.comboBoxReferenceNode->clear();
    m_referenceNodeMac.clear();
    return 0;
}

// ---- Icons ---------------------------------------------------------------------------

QStringList TZNmonitor::GetIconFolderList()
{
    return IconFolderList();
}

QString TZNmonitor::ResolveIconPath(const QString &path)
{
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::ResolveIconPath(path);
}

// An entry is marked as current by its file name without the folder, so a name found in several
// folders appears once, from the first of them.
QList<CIconItem> TZNmonitor::GetIconList(const QString &current)
{
    QList<CIconItem> list;
    QSet<QString> names;
    for (const QString &folder : GetIconFolderList()) {
        QDir dir(folder);
        if (!dir.exists())
            continue;
        // Sorted by name: the order the folder lists them in differs
        // between file systems.
        const QStringList files = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            if (names.contains(name))
                continue;   // a folder earlier in the list has this picture
            names.insert(name);
            const QString path = folder + QLatin1Char('/') + name;
            list.append(CIconItem(QIcon(path), path, name == current));
        }
    }
    const QString others = ResourceImage("others.png");
    // The built-in picture closes the list in every case, so there is a choice even when no icon
    // folder exists.
    list.append(CIconItem(QIcon(others), others, current == QLatin1String("others.png")));
    return list;
}

// Finds the file for a name by the rules of GetIconList without building the icons. A picture in a
// folder wins over the built-in one of the same name, and an empty result means the name is not in
// the list.
QString TZNmonitor::ListedIconPath(const QString &name, const QStringList &folders)
{
    // The list holds the visible *.png files of the folders (the name filter
    // ignores case), then the built-in picture.
    if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) && !name.startsWith(QLatin1Char('.'))) {
        const QString found = FindIconFile(name, folders);
        if (!found.isEmpty())
            return found;
    }
    return name == QLatin1String("others.png") ? ResourceImage("others.png") : QString();
}

// ---- Classification --------------------------------------------------------------------

bool TZNmonitor::IsKaldoDevice(const QByteArray &mac)
{
    return IsKaldoKind(m_modelInfo->GetModelType(mac));
}

bool TZNmonitor::IsDanteDevice(const QByteArray &mac)
{
    return m_modelInfo->GetModelType(mac) == CModelInfo::Dante;
}

// Asks the store directly, so it needs no loaded tree data. Unlike TreeDeviceIconPath it returns
// the path as the table gives it, without resolving it.
QString TZNmonitor::GetDeviceIconPath(const QByteArray &mac)
{
    StModelDataInfo record;
    m_modelInfo->GetModelDataInfo(mac, record);
    return CAddDeviceInfoManager::GetInstance()->GetDeviceIconPath(m_modelInfo->GetModelNo(mac, record),
                                                                   record.GetColorModelName());
}

// A colour name in the record wins. Otherwise the variant is derived from the serial number, and
// models without colour variants give an empty text.
QString TZNmonitor::GetModelColorName(const StModelDataInfo &record)
{
    if (!record.GetColorModelName().isEmpty())
        return record.GetColorModelName();
    const QByteArray mac = record.GetMacAddr();
    const int modelNo = m_modelInfo->GetModelNo(mac, record);
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    if (!table->HasColorVariants(modelNo))
        return QString();
    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(mac, detail);
    return table->GetVariantName(modelNo, detail.GetSerialNo());
}

// Returns -1 when the MAC matches and 0 when it does not or when there is no store, so callers
// test for a value other than 0. CheckWirelessModule answers in the same way.
int TZNmonitor::CheckVirtualController(const QByteArray &ap, const QByteArray &mac) const
{
    if (!m_modelInfo)
        return 0;
    return CAddDeviceInfoManager::GetInstance()->IsVirtualControllerMac(m_modelInfo->GetModelNo(ap), ap, mac) ? -1 : 0;
}

int TZNmonitor::CheckWirelessModule(const QByteArray &ap, const QByteArray &mac) const
{
    if (!m_modelInfo)
        return 0;
    return CAddDeviceInfoManager::GetInstance()->IsWirelessModuleMac(m_modelInfo->GetModelNo(ap), ap, mac) ? -1 : 0;
}

// -1 if the MAC is one of the access point's own further addresses of either sort; the second test
// is made only when the first finds nothing.
int TZNmonitor::CheckApSubMacAddress(const QByteArray &ap, const QByteArray &mac) const
{
    return (CheckVirtualController(ap, mac) != 0 || CheckWirelessModule(ap, mac) != 0) ? -1 : 0;
}

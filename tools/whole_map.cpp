/*
 * Shows a network as an indented tree of painted rows under a button bar and a legend. A build has
 * two passes: the tree walk turns one copy of the network's entries into plain rows, and the
 * drawing pass turns those rows into items that CWholeMapRows widgets paint. The rows hold what is
 * drawn, so comparing two models tells whether an existing drawing can be kept, and a closed map
 * leaves its drawing in a process-wide cache for the next one. Entry i of m_nodeInfoList and row i
 * of the model describe the same node, parents before their children, and the link lines rely on
 * that order. Open() sets the root and must come before a refresh.
 */
#include "whole_map.h"

#include "icon_folders.h"
#include "main_window_services.h"
#include "model_info.h"
#include "network_manager.h"
#include "snapshot.h"
#include "tzn_standard_c_lib.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Outside any namespace, as Qt's resource initialiser requires.
static void InitWholeMapImages()
{
    // Resources in a static library do not register themselves. Running this again for each
    // further map window does no harm.
    Q_INIT_RESOURCE(whole_map_images);
}

namespace {

// The fallback of LabelIconPath: an empty name, the default name and a name found in no icon
// folder all end here, so a path comes back in each case.
const QString kUndefinedIcon = QStringLiteral(":/TZNmonitor/Resources/icon_undefined.png");
const QString kOthersIcon = QStringLiteral(":/TZNmonitor/Resources/others.png");

QToolButton *MapToolButton(QWidget *parent, const QString &name, const QString &text, const QString &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(48, 21));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumSize(70, 43);
    button->setMaximumWidth(120);
    return button;
}

QLabel *NamedLabel(QWidget *parent, const QString &name, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The drawing surface of the last map closed or refreshed, with what it
// draws, until a map that draws the same takes it (or it is replaced). Its
// widgets go before the application's end.
struct StSurfaceCache {
    // Has no parent while it is cached, so the cache alone owns it. Null means the cache is empty.
    QWidget *surface = nullptr;
    // What surface was drawn from. It is only compared while surface is set, so the two are
    // replaced and cleared together.
    StWholeMapModel model;
};

// Built on first use, not at program load, because the model holds pixmaps and those need a
// running application.
StSurfaceCache &SurfaceCache()
{
    static StSurfaceCache cache;
    return cache;
}

// Runs before a new surface is stored and once more as the application ends. The model is cleared
// too, since its pixmaps may not outlive the application either. With an empty cache the delete of
// null does nothing.
void DropSurfaceCache()
{
    StSurfaceCache &cache = SurfaceCache();
    delete cache.surface;
    cache.surface = nullptr;
    cache.model = StWholeMapModel();
}

} // namespace

// Decides whether a finished surface can stand for this model. The size tests come first: they are
// cheap, they keep at(i) in range for both lists, and equal picture counts mean that finding each
// key of one map in the other proves the key sets equal. The font counts because node widths were
// measured with it.
bool StWholeMapModel::SameDrawing(const StWholeMapModel &other) const
{
    if (m_font != other.m_font || m_rows.size() != other.m_rows.size()
        || m_pictures.size() != other.m_pictures.size())
        return false;
    // Rows are compared by position, so the same nodes in another order are a different drawing. A
    // row's top needs no test of its own, as it follows from the heights of the rows before it.
    for (int i = 0; i < m_rows.size(); ++i) {
        const StWholeMapRow &a = m_rows.at(i);
        const StWholeMapRow &b = other.m_rows.at(i);
        const StWholeMapNodeInfo &n = a.m_node;
        const StWholeMapNodeInfo &o = b.m_node;
        if (n.m_depth != o.m_depth || n.m_parentMacAddr != o.m_parentMacAddr || n.m_macAddr != o.m_macAddr
            || n.m_parentPort != o.m_parentPort || n.m_ownPort != o.m_ownPort || n.m_vlanText != o.m_vlanText
            || n.m_linkSpeed != o.m_linkSpeed || n.m_width != o.m_width || n.m_height != o.m_height
            || a.m_kind != b.m_kind || a.m_text != b.m_text || a.m_pictureKey != b.m_pictureKey
            || a.m_parentPortText != b.m_parentPortText || a.m_ownPortText != b.m_ownPortText)
            return false;
    }
    // A few distinct pictures: the same file loaded again is the same
    // pixmap, an icon's pixmap is made anew and compared by its pixels.
    for (auto it = m_pictures.constBegin(); it != m_pictures.constEnd(); ++it) {
        const auto found = other.m_pictures.constFind(it.key());
        if (found == other.m_pictures.constEnd())
            return false;
        // The key test comes first, so the slow conversion to images runs only for pixmaps that do
        // not share their data.
        if (found->cacheKey() != it->cacheKey() && found->toImage() != it->toImage())
            return false;
    }
    return true;
}

CWholeMapRows::CWholeMapRows(QWidget *surface) : QWidget(surface)
{
    setObjectName(QStringLiteral("mapRows"));
}

// Call this once the items are all added. The widget is made just large enough for their clip
// rectangles, in the surface's coordinates. Neighbouring groups may overlap, because a link area
// can start above its own row and run down past the group's last one.
void CWholeMapRows::Place()
{
    QRect bounds;
    for (const StWholeMapItem &item : qAsConst(m_items))
        bounds |= item.m_clip;
    setGeometry(bounds);
}

QFont CWholeMapRows::TextFont(bool nodeText) const
{
    QFont textFont = font();
    // Four lines of a node's text fit the 80-pixel box.
    if (nodeText)
        textFont.setPixelSize(CWholeMap::kNodeTextPixelSize);
    return textFont;
}

// Read from the palette at each paint and inherited from the scroll area's contents, so
// SetTextColour recolours the rows without a rebuild.
QColor CWholeMapRows::TextColour() const
{
    return palette().color(QPalette::WindowText);
}

// Both area and the items are in the surface's coordinates; the caller moves the painter to match.
// Items are painted in list order, later ones over earlier ones.
void CWholeMapRows::PaintItems(QPainter &painter, const QRect &area, bool forPrint) const
{
    QFont fonts[2] = {TextFont(true), TextFont(false)};
    if (forPrint) {
        for (QFont &itemFont : fonts) {
            // A font set in points would grow with a printer's resolution while the item
            // rectangles stay as they are. Fixing the pixel size found on screen keeps the text in
            // proportion to its box.
            itemFont.setPixelSize(QFontInfo(itemFont).pixelSize());
            itemFont.setStyleStrategy(QFont::PreferNoShaping);
        }
    }
    const QColor textColour = TextColour();
    for (const StWholeMapItem &item : m_items) {
        if (item.m_kind == StWholeMapItem::eNodeBox || item.m_kind == StWholeMapItem::eLinkArea)
            continue;
        // What shows of it, as of a label in its box or link area.
        const QRect shown = item.m_rect & item.m_clip;
        // An item that lies wholly outside its clip gives a null rectangle here, which intersects
        // nothing, so it is skipped as well.
        if (!shown.intersects(area))
            continue;
        // Each item narrows the clip further, so the state has to be restored before the next one
        // or later items would vanish.
        painter.save();
        // Intersecting keeps whatever clip the caller's painter already had.
        painter.setClipRect(shown, Qt::IntersectClip);
        if (item.m_kind == StWholeMapItem::eFill) {
            painter.fillRect(item.m_rect, item.m_colour);
        } else if (item.m_kind == StWholeMapItem::ePicture) {
            // The size in layout pixels: a picture of 130 by 100 pixels with a ratio of 2 takes up
            // 65 by 50.
            const QSize size = item.m_picture.size() / item.m_picture.devicePixelRatio();
            painter.drawPixmap(QStyle::alignedRect(Qt::LeftToRight, item.m_alignment, size, item.m_rect),
                               item.m_picture);
        } else {
            painter.setFont(fonts[item.m_nodeText ? 0 : 1]);
            painter.setPen(textColour);
            painter.drawText(item.m_rect, static_cast<int>(item.m_alignment) | Qt::TextForceLeftToRight,
                             item.m_text);
        }
        painter.restore();
    }
}

void CWholeMapRows::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Items are placed on the surface, but the painter starts at this widget's corner. For a group
    // at y 800 the painter moves up by 800, so an item at 810 is painted at 10. The event's
    // rectangle is moved the opposite way so that both are in surface coordinates.
    painter.translate(-pos());
    PaintItems(painter, event->rect().translated(pos()), false);
}

// Stacks the button bar, the legend bar and the scroll area in one vertical layout. The window's
// palette is set before the children are made, and they inherit from it whatever they do not set
// themselves.
void CWholeMapUi::setupUi(QWidget *window)
{
    window->setObjectName(QStringLiteral("CWholeMapUi"));
    window->resize(1052, 808);
    window->setMinimumSize(870, 640);
    QPalette palette = window->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Window, QColor(70, 70, 70));
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(70, 70, 70));
    palette.setColor(QPalette::Disabled, QPalette::Window, QColor(70, 70, 70));
    window->setPalette(palette);

    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);

    // Buttons on a white bar.
    buttonAreaWidget = new QWidget(window);
    buttonAreaWidget->setObjectName(QStringLiteral("buttonAreaWidget"));
    // A plain child widget paints its palette's Window colour only with this switched on.
    buttonAreaWidget->setAutoFillBackground(true);
    QPalette white = buttonAreaWidget->palette();
    white.setColor(QPalette::Window, Qt::white);
    buttonAreaWidget->setPalette(white);
    auto *buttons = new QHBoxLayout(buttonAreaWidget);
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    updateButton = MapToolButton(buttonAreaWidget, QStringLiteral("updateButton"), QObject::tr("表示の更新"),
                                 QStringLiteral(":/TZNmonitor/Resources/icon_refresh_black.png"));
    buttons->addWidget(updateButton);
    buttons->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    printButton = MapToolButton(buttonAreaWidget, QStringLiteral("printButton"), QObject::tr("印刷画面"),
                                QStringLiteral(":/TZNmonitor/Resources/whole_map_print.png"));
    buttons->addWidget(printButton);
    buttons->addItem(new QSpacerItem(15, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    outer->addWidget(buttonAreaWidget);

    // The legend bar: white texts on the window's dark grey.
    legendLabelWidget = new QWidget(window);
    legendLabelWidget->setObjectName(QStringLiteral("legendLabelWidget"));
    legendLabelWidget->setMinimumSize(870, 101);
    legendLabelWidget->setAutoFillBackground(true);
    QPalette legend = legendLabelWidget->palette();
    legend.setColor(QPalette::Window, Qt::transparent);
    legend.setColor(QPalette::WindowText, Qt::white);
    legend.setColor(QPalette::Text, Qt::white);
    legend.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    legend.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    legendLabelWidget->setPalette(legend);
    auto *legendLayout = new QHBoxLayout(legendLabelWidget);
    legendLayout->setSpacing(6);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    legendLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    updateWidget = new QWidget(legendLabelWidget);
    updateWidget->setObjectName(QStringLiteral("updateWidget"));
    updateWidget->setMinimumSize(260, 60);
    updateWidget->setMaximumSize(260, 80);
    auto *dateBox = new QWidget(updateWidget);
    // The box reaches past its 260-pixel parent, to 9 + 268 = 277, but the layout's right margin
    // of 20 ends the labels at 257, so nothing of them is cut off.
    dateBox->setGeometry(9, 3, 268, 67);
    auto *dateLayout = new QHBoxLayout(dateBox);
    dateLayout->setContentsMargins(0, 0, 20, 0);
    updateString = NamedLabel(dateBox, QStringLiteral("updateString"), QObject::tr("表示日時 : "));
    updateString->setMinimumSize(80, 61);
    updateString->setMaximumWidth(100);
    updateString->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dateLayout->addWidget(updateString);
    date = NamedLabel(dateBox, QStringLiteral("date"));
    date->setMinimumSize(160, 61);
    date->setMaximumWidth(160);
    dateLayout->addWidget(date);
    legendLayout->addWidget(updateWidget);
    legendLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    portNumVlanIdWidget = new QWidget(legendLabelWidget);
    portNumVlanIdWidget->setObjectName(QStringLiteral("portNumVlanIdWidget"));
    portNumVlanIdWidget->setMinimumWidth(180);
    portNumVlanIdWidget->setMaximumSize(180, 61);
    lineLabel = NamedLabel(portNumVlanIdWidget, QStringLiteral("lineLabel"));
    lineLabel->setGeometry(85, 10, 81, 41);
    lineLabel->setPixmap(QPixmap(QStringLiteral(":/TZNmonitor/Resources/legend_line.png")));
    auto *gridBox = new QWidget(portNumVlanIdWidget);
    gridBox->setGeometry(0, 10, 208, 45);
    auto *grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 20, 0);
    parentPortNum = NamedLabel(gridBox, QStringLiteral("parentPortNum"), QObject::tr("   ポート番号"));
    parentPortNum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    myPortNum = NamedLabel(gridBox, QStringLiteral("myPortNum"), QObject::tr(" ポート番号"));
    vlanid = NamedLabel(gridBox, QStringLiteral("vlanid"), QObject::tr(" VLANID"));
    for (QLabel *label : {parentPortNum, myPortNum, vlanid})
        label->setMinimumSize(90, 18);
    grid->addWidget(parentPortNum, 0, 0);
    grid->addWidget(myPortNum, 0, 1);
    grid->addWidget(vlanid, 1, 1);
    // In a wider font the first column outgrows the form's 90 pixels: the
    // line's tick moves with its end, so that it never crosses the text.
    const int firstColumn = std::max(90, parentPortNum->sizeHint().width());
    // The size hint includes the 20-pixel right margin, so a wide font widens the whole box and
    // not just its first column.
    const int gridWidth = std::max(208, grid->sizeHint().width());
    gridBox->resize(gridWidth, 45);
    // With a first column of 110 pixels the line moves to 111; at 90 or less it keeps its place at
    // 85.
    lineLabel->move(firstColumn > 90 ? firstColumn + 1 : 85, lineLabel->y());
    // The widget is 28 pixels narrower than the grid inside it, 208 - 28 = 180 in the usual font.
    // Of those 28 pixels, 20 are the grid's empty right margin.
    portNumVlanIdWidget->setMinimumWidth(gridWidth - 28);
    portNumVlanIdWidget->setMaximumSize(gridWidth - 28, 61);
    legendLayout->addWidget(portNumVlanIdWidget);
    legendLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    linkSpeedLegendWidget = new QWidget(legendLabelWidget);
    linkSpeedLegendWidget->setObjectName(QStringLiteral("linkSpeedLegendWidget"));
    linkSpeedLegendWidget->setFixedSize(130, 130);
    auto *speedLayout = new QHBoxLayout(linkSpeedLegendWidget);
    speedLayout->setContentsMargins(0, 0, 0, 0);
    Hanrei_Pic = NamedLabel(linkSpeedLegendWidget, QStringLiteral("Hanrei_Pic"));
    Hanrei_Pic->setFixedSize(20, 100);
    Hanrei_Pic->setScaledContents(true);
    Hanrei_Pic->setPixmap(QPixmap(QStringLiteral(":/TZNmonitor/Resources/Link_speed.png")));
    speedLayout->addWidget(Hanrei_Pic);
    Hanrei_Text = NamedLabel(linkSpeedLegendWidget, QStringLiteral("Hanrei_Text"),
                             QStringLiteral("100Gbps\n25Gbps\n10Gbps\n5Gbps\n2.5Gbps\n1Gbps\n100Mbps\n10Mbps"));
    Hanrei_Text->setMinimumSize(90, 56);
    Hanrei_Text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Hanrei_Text->setMargin(0);
    speedLayout->addWidget(Hanrei_Text);
    legendLayout->addWidget(linkSpeedLegendWidget);
    legendLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    outer->addWidget(legendLabelWidget);

    scrollArea = new QScrollArea(window);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The contents are not stretched to the viewport: BuildMap sets their size from the rows, and
    // the scroll bars follow that size.
    scrollArea->setWidgetResizable(false);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 853, 511);
    QPalette contents = scrollAreaWidgetContents->palette();
    contents.setColor(QPalette::WindowText, Qt::white);
    contents.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    contents.setColor(QPalette::Base, Qt::transparent);
    // QScrollArea::setWidget switches on background filling for its widget, so the Window colour
    // has to be transparent for the grey behind it to show.
    contents.setColor(QPalette::Window, Qt::transparent);
    scrollAreaWidgetContents->setPalette(contents);
    // The scroll area takes ownership here, which is why the contents were made without a parent.
    scrollArea->setWidget(scrollAreaWidgetContents);
    // The scroll area's own viewport shows the window's grey through.
    scrollArea->viewport()->setAutoFillBackground(false);
    outer->addWidget(scrollArea);

    window->setWindowTitle(QObject::tr("一覧マップ"));
}

CWholeMap::CWholeMap(QWidget *parent) : QWidget(parent)
{
    InitWholeMapImages();
    // May be null. Each use tests for it, and the map then falls back to empty texts and default
    // pictures.
    m_services = CMainWindowServices::GetServices();
    m_ui.setupUi(this);
    // Eight lines beside the eight squares of the strip: the strip is made
    // as high as the lines, so that each speed stands by its colour. (A
    // font of its own, not a style sheet: a palette change would polish the
    // label again.)
    QFont legendFont = m_ui.Hanrei_Text->font();
    legendFont.setPixelSize(kLegendTextPixelSize);
    m_ui.Hanrei_Text->setFont(legendFont);
    // Follows the font's real line height: a line spacing of 13 gives a strip of 104 pixels.
    m_ui.Hanrei_Pic->setFixedSize(20, 8 * QFontMetrics(legendFont).lineSpacing());
    QPalette palette = m_ui.scrollAreaWidgetContents->palette();
    // QPalette::All also replaces the grey that setupUi gave the disabled group, so the map's text
    // is white in that state too.
    palette.setColor(QPalette::All, QPalette::WindowText, Qt::white);
    m_ui.scrollAreaWidgetContents->setPalette(palette);
    m_drawnMacList.clear();
    m_nodeInfoList.clear();
    // Closing the window deletes it, so it has to be created with new, and a pointer to it is dead
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
}

CWholeMap::~CWholeMap()
{
    // Must run here, while the children still exist: the base class destructor would delete the
    // surface along with them before the cache could take it.
    ReleaseSurface();
}

// Stores the root and the print size before building, since the walk starts from
// m_referenceMacAddr. May be called again on the same window to show another root.
void CWholeMap::Open(const QByteArray &referenceMac, const QByteArray &interfaceMac, int printSize)
{
    m_referenceMacAddr = referenceMac;
    m_interfaceMacAddr = interfaceMac;
    m_printSize = printSize;
    // Without this test a second Open would connect the buttons twice, and one click would then
    // rebuild or print twice.
    if (!m_connected) {
        connect(m_ui.updateButton, &QToolButton::clicked, this, &CWholeMap::updateTree);
        connect(m_ui.printButton, &QToolButton::clicked, this, &CWholeMap::printTree);
        m_connected = true;
    }
    BuildMap();
    show();
}

void CWholeMap::updateTree()
{
    QMutexLocker lock(&m_mutex);
    // A refresh follows a change of the main window's selection.
    if (m_services)
        m_services->GetTreeRootMacAddress(&m_referenceMacAddr, &m_interfaceMacAddr);
    BuildMap();
}

// Without services or a manager this returns 0 and leaves out untouched.
int CWholeMap::GetCompareMatchList(QList<StCompareMatchInfo> &out)
{
    CNetworkManager *manager = m_services ? m_services->GetCNetworkManager() : nullptr;
    return manager ? manager->GetCompareMatchInfoList(out) : 0;
}

// ---- Build -------------------------------------------------------------------------------

void CWholeMap::ClearMap()
{
    // Empties the results of the last build and scrolls back to the start. The surface widget is
    // not touched, so the caller has to deal with it and has to copy m_model first if it still
    // needs the old one.
    m_drawnMacList.clear();
    m_drawnMacSet.clear();
    m_nodeInfoList.clear();
    m_rowsHeight = 0;
    m_model = StWholeMapModel();
    // The port records belong to one build. Kept longer, they would show old link speeds after a
    // refresh.
    m_buildPorts.clear();
    m_ui.scrollArea->horizontalScrollBar()->setValue(0);
    m_ui.scrollArea->verticalScrollBar()->setValue(0);
    m_ui.scrollAreaWidgetContents->setGeometry(QRect(0, 0, 0, 0));
    m_mapHeight = 0;
}

// Hands the surface to the cache instead of letting it die with the window. A surface without rows
// is deleted, as there is nothing in it worth reusing.
void CWholeMap::ReleaseSurface()
{
    if (!m_mapWidget)
        return;
    // Hidden first: its row groups then leave without each one repainting
    // what lay below it.
    m_mapWidget->hide();
    if (m_model.m_rows.isEmpty()) {
        delete m_mapWidget;
    } else {
        // A local static runs its initialiser once per process, so the routine is registered once
        // however many maps are closed. Widgets must be gone before the application object is, and
        // a post routine runs in time for that.
        static const bool registered = [] {
            qAddPostRoutine(DropSurfaceCache);
            return true;
        }();
        Q_UNUSED(registered)
        DropSurfaceCache();
        // Takes the surface out of the window's child list, or the window's destructor would
        // delete what the cache now points to.
        m_mapWidget->setParent(nullptr);
        SurfaceCache().surface = m_mapWidget;
        SurfaceCache().model = m_model;
    }
    m_mapWidget = nullptr;
}

void CWholeMap::BuildMap()
{
    // The drawing on screen stays when nothing it shows has changed.
    QWidget *previous = m_mapWidget;
    // From here one of three branches sets the pointer again: the surface on screen, the cached
    // one or a new one. Until then previous is the only handle to the old surface.
    m_mapWidget = nullptr;
    // Copied before ClearMap empties m_model; the comparison below needs the old rows.
    const StWholeMapModel previousModel = m_model;
    ClearMap();
    // Set on each build, even when the drawing itself is kept.
    m_ui.date->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));

    // The rows first, from the data alone. The node texts are measured in
    // the font their labels get: a label's, at the box's pixel size.
    QFont font = QLabel(m_ui.scrollAreaWidgetContents).font();
    font.setPixelSize(kNodeTextPixelSize);
    const QFontMetrics metrics(font);
    m_model.m_font = font.toString();
    // Points to a local variable, so it is valid only during the walk and is reset right after it.
    // AddNodeRow reads it without a test and must not be called outside a build.
    m_buildMetrics = &metrics;
    m_rowsHeight = 0;
    // False when the root's address is in no entry, neither as a device nor as a parent. The model
    // then has no rows, and an empty surface is shown.
    const bool found = AddRootNode();
    if (found)
        AddChildNodes(m_referenceMacAddr);
    m_buildMetrics = nullptr;
    m_buildPorts.clear();
    m_buildList.clear();
    m_buildChildren.clear();

    // Then the painted rows, unless the last drawing closed or refreshed
    // shows the same.
    StSurfaceCache &cache = SurfaceCache();
    if (previous && found && previousModel.SameDrawing(m_model)) {
        m_mapWidget = previous;
        // Cleared so that the cleanup below does not delete the surface just kept.
        previous = nullptr;
    } else if (found && cache.surface && cache.model.SameDrawing(m_model)) {
        m_mapWidget = cache.surface;
        // The window owns the surface from now on. The cache has to forget it, or the next
        // DropSurfaceCache would delete a widget in use.
        cache.surface = nullptr;
        cache.model = StWholeMapModel();
        m_mapWidget->setParent(m_ui.scrollAreaWidgetContents);
    } else {
        m_mapWidget = new QWidget(m_ui.scrollAreaWidgetContents);
        m_mapWidget->setObjectName(QStringLiteral("wholeMapSurface"));
        // The window fitting at show (CWindowFit::kKeepsPlaces) leaves the
        // drawing alone: its pieces are placed and sized from their texts here.
        m_mapWidget->setProperty("tznKeepsPlaces", true);
        // Needs m_mapWidget to be set, as it becomes the parent of the row groups.
        DrawRows();
    }
    if (previous) {
        // Hidden first: its row groups then leave without each one
        // repainting what lay below it.
        previous->hide();
        delete previous;
    }
    // Changing a widget's parent hides it, and a child added to a visible window starts hidden, so
    // both the cached and the new surface need this.
    m_mapWidget->show();
    if (!found)
        return;

    int width = 0;
    int height = 0;
    for (const StWholeMapNodeInfo &node : qAsConst(m_nodeInfoList)) {
        // The right end of the node: its depth in columns plus its own width. A short text deep in
        // the tree can therefore reach further than a long one near the root.
        width = qMax(width, kColumnWidth * node.m_depth + node.m_width);
        height += node.m_height;
    }
    width = qMax(width + 30, kMinSurfaceWidth);
    // The bottom margin is added only when the map scrolls anyway. With an area 600 high, rows of
    // 590 stay at 590, where a margin would bring up a needless scroll bar, while rows of 610
    // become 640.
    if (height > m_ui.scrollArea->height())
        height += 30;
    m_mapWidget->setGeometry(0, 0, width, height);
    m_ui.scrollAreaWidgetContents->setGeometry(0, 0, width, height);
    m_mapHeight = height;
}

bool CWholeMap::AddRootNode()
{
    // One copy of the network for the whole build (a copy per switch made
    // the walk quadratic), with each parent's entries in list order.
    GetCompareMatchList(m_buildList);
    // Stores positions in m_buildList, not copies, so the list must stay as it is until the build
    // ends. Going through it in order keeps each parent's children in list order.
    for (int i = 0; i < m_buildList.size(); ++i)
        m_buildChildren[m_buildList.at(i).GetParentMacAddr()].append(i);
    for (const StCompareMatchInfo &entry : qAsConst(m_buildList)) {
        if (entry.GetMacAddr() == m_referenceMacAddr || entry.GetParentMacAddr() == m_referenceMacAddr) {
            // The root has no parent: the empty address skips the link speed lookup, and port -1
            // gives no port text.
            AddSwitchNode(m_referenceMacAddr, QByteArray(), -1);
            return true;
        }
    }
    return false;
}

// Walks depth first, so a switch is followed at once by its whole subtree. AddLinkItems depends on
// this order to find siblings and descendants. A parent without entries gives an empty list, which
// ends the recursion.
void CWholeMap::AddChildNodes(const QByteArray &parentMac)
{
    // Matched by the decrement at the end. The loop skips entries with continue and does not
    // return early, so the depth is right again for the caller.
    ++m_depth;
    CModelInfo *store = m_services ? m_services->GetCModelInfo() : nullptr;
    const QList<int> children = m_buildChildren.value(parentMac);
    for (const int index : children) {
        const StCompareMatchInfo &entry = m_buildList.at(index);
        const QByteArray mac = entry.GetMacAddr();
        // Stops the walk from turning back. If A lists B and B lists A, the visit to B meets A
        // again, which is either the root or already drawn. The root needs its own test, as it is
        // not put in the drawn set.
        if (mac == m_referenceMacAddr || m_drawnMacSet.contains(mac) || entry.GetStatus() == LACK
            || entry.GetStatus() == MODEL_UNMATCH)
            continue;
        // Without a store each device counts as unknown, so the walk goes no deeper than the
        // root's own children.
        const int kind = store ? store->GetModelType(mac) : CModelInfo::Unknown;
        // Marked before the recursion below, so that a loop leading back to this device finds it
        // drawn.
        m_drawnMacList.append(mac);
        m_drawnMacSet.insert(mac);
        if (kind == CModelInfo::Dante) {
            AddDanteNode(mac, parentMac, entry.GetPort());
        } else if (kind == CModelInfo::Unknown) {
            AddUnknownNode(mac, parentMac, entry.GetPort());
        } else {
            // Any type other than Dante and unknown is treated as a switch, and only here does the
            // walk go on to the next level.
            AddSwitchNode(mac, parentMac, entry.GetPort());
            AddChildNodes(mac);
        }
    }
    --m_depth;
}

void CWholeMap::AddSwitchNode(const QByteArray &mac, const QByteArray &parentMac, int parentPort)
{
    AddNodeRow(eSwitchNode, mac, GetSwitchNodeText(mac), parentMac, parentPort);
}

// Differs from an unknown node only in its picture: AddNodeRow takes the device's icon here and
// the label's icon there.
void CWholeMap::AddDanteNode(const QByteArray &mac, const QByteArray &parentMac, int parentPort)
{
    AddNodeRow(eDanteNode, mac, GetTerminalNodeText(mac), parentMac, parentPort);
}

void CWholeMap::AddUnknownNode(const QByteArray &mac, const QByteArray &parentMac, int parentPort)
{
    AddNodeRow(eUnknownNode, mac, GetTerminalNodeText(mac), parentMac, parentPort);
}

void CWholeMap::AddNodeRow(int kind, const QByteArray &mac, const QString &text, const QByteArray &parentMac,
                           int parentPort)
{
    StWholeMapRow row;
    row.m_kind = kind;
    row.m_text = text;
    // One picture of each file for the whole build.
    const QString path = kind == eUnknownNode ? GetLabelIcon(mac)
                         : m_services         ? ResolveIconPath(m_services->GetDeviceIconPath(mac))
                                              : QString();
    // The leading 1 or 0 keeps two versions of one file apart: unknown nodes get it as an icon
    // pixmap within 65 by 50, the others at its own size.
    row.m_pictureKey = QString::number(kind == eUnknownNode) + path;
    if (!m_model.m_pictures.contains(row.m_pictureKey))
        m_model.m_pictures.insert(row.m_pictureKey,
                                  kind == eUnknownNode ? QIcon(path).pixmap(65, 50) : QPixmap(path));

    // Terminals have no port of their own to show; 0 stands for none.
    const int ownPort = kind == eSwitchNode ? GetOwnPort(mac, parentMac) : 0;
    AddNodeInfo(mac, parentMac, ownPort, parentPort, text, *m_buildMetrics);
    // AddNodeInfo has just appended this entry. Each call adds one entry to both lists, which
    // keeps their indexes equal.
    row.m_node = m_nodeInfoList.constLast();
    if (parentPort > 0)
        row.m_parentPortText = ConvertPortNumberToString(parentMac, parentPort);
    if (ownPort != 0)
        row.m_ownPortText = ConvertPortNumberToString(mac, ownPort);
    m_model.m_rows.append(row);
}

// One item is reworked and added three times, so what Owner set and the later lines leave alone
// carries over from the box to the picture and the text.
void CWholeMap::AddNodeItems(CWholeMapRows *rows, int i, int y)
{
    const StWholeMapRow &row = m_model.m_rows.at(i);
    const StWholeMapNodeInfo &node = row.m_node;
    const QString name = QStringLiteral("node_") + QString::fromLatin1(node.m_macAddr.toHex());
    const int width = node.m_width;
    // The box keeps its fixed height even when a long VLAN list makes the row higher; the rest of
    // the row stays empty below it.
    const QRect box(kColumnWidth * node.m_depth + kLeftMargin, y, width, kBoxHeight);
    StWholeMapItem item = StWholeMapItem::Owner(StWholeMapItem::eNodeBox, name, box);
    rows->AddItem(item);

    // Picture and text side by side from the left, as a left-aligned row.
    const QPixmap picture = m_model.m_pictures.value(row.m_pictureKey);
    const QSize size = picture.isNull() ? QSize(0, 0) : picture.size() / picture.devicePixelRatio();
    item.m_kind = StWholeMapItem::ePicture;
    item.m_name = QStringLiteral("picture");
    // Centred by height: a picture 50 high in the 80-pixel box starts 15 below the top.
    item.m_rect = QRect(box.x(), y + (kBoxHeight - size.height()) / 2, size.width(), size.height());
    item.m_picture = picture;
    rows->AddItem(item);

    const int textLeft = size.width() + kNodeSpacing;
    item.m_kind = StWholeMapItem::eText;
    item.m_name = QStringLiteral("text");
    // A picture wider than the node leaves an empty rectangle, not one of negative width.
    item.m_rect = QRect(box.x() + textLeft, y, qMax(0, width - textLeft), kBoxHeight);
    item.m_picture = QPixmap();
    item.m_text = row.m_text;
    item.m_nodeText = true;
    rows->AddItem(item);
}

int CWholeMap::AddNodeInfo(const QByteArray &mac, const QByteArray &parentMac, int ownPort, int parentPort,
                           const QString &text, const QFontMetrics &metrics)
{
    StWholeMapNodeInfo node;
    node.m_depth = m_depth;
    node.m_parentMacAddr = parentMac;
    node.m_macAddr = mac;
    node.m_parentPort = parentPort;
    node.m_ownPort = ownPort;
    // These are the VLANs of the parent's port, the one this device hangs on, not of a port of its
    // own.
    node.m_vlanText = GetVlanText(parentMac, parentPort);

    // Stays 0 for the root, without a store and when the parent has no record of the port.
    // LinkSpeedColor gives that its default grey.
    node.m_linkSpeed = 0;
    CModelInfo *store = m_services ? m_services->GetCModelInfo() : nullptr;
    if (store && !parentMac.isEmpty()) {
        // A parent's port records, read once for all its children.
        auto ports = m_buildPorts.find(parentMac);
        // The empty list goes in first and is filled in place, so a parent without records is
        // remembered too and not asked again for its next child.
        if (ports == m_buildPorts.end()) {
            ports = m_buildPorts.insert(parentMac, QList<StModelPortInfo>());
            store->GetModelPortInfo(parentMac, *ports);
        }
        for (const StModelPortInfo &port : qAsConst(*ports)) {
            if (port.GetPort() == parentPort) {
                node.m_linkSpeed = port.GetPortStatus();
                break;
            }
        }
    }

    QString longest;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.size() > longest.size())
            longest = line;
    }
    node.m_width = metrics.horizontalAdvance(longest) + 95;

    // An empty text counts as one line. One line gives 28, which is not above 40, so the row is as
    // high as the box. Two lines give 56 + 40 = 96, three give 124.
    const int lines = node.m_vlanText.count(QLatin1Char('\n')) + 1;
    node.m_height = 28 * lines > 40 ? 28 * lines + 40 : kBoxHeight;
    m_nodeInfoList.append(node);
    m_rowsHeight += node.m_height;
    return node.m_width;
}

// Adds the lines and texts that join node i to its parent. Needs i of at least 1, as it reads the
// row before; row 0 is the root and has no link.
void CWholeMap::AddLinkItems(CWholeMapRows *rows, int i, int y)
{
    const StWholeMapNodeInfo &node = m_nodeInfoList.at(i);
    const int d = node.m_depth;
    const int h = node.m_height;
    const int previous = m_nodeInfoList.at(i - 1).m_height;
    // The empty part of the previous row below its box. With a row of 124 and a box of 80 it is
    // 44, and the link area starts that much higher so that the trunk reaches up to the box.
    const int e = previous > kBoxHeight ? previous - kBoxHeight : 0;

    // The rows of node i's descendants, when a later sibling follows them.
    bool hasSibling = false;
    // Deeper rows are descendants to pass by, an equal depth is the next sibling, and a smaller
    // one ends the parent's subtree. For depths 1, 2, 2, 1 the first node adds up both rows of
    // depth 2 and finds a sibling. Without a sibling the sum is not used.
    int between = 0;
    for (int j = i + 1; j < m_nodeInfoList.size(); ++j) {
        const int depth = m_nodeInfoList.at(j).m_depth;
        if (depth < d)
            break;
        if (depth == d) {
            hasSibling = true;
            break;
        }
        between += m_nodeInfoList.at(j).m_height;
    }
    // The area ends exactly where the next sibling's row begins: it starts at y - e, so its bottom
    // is y + h + between.
    const int areaHeight = h + e + (hasSibling ? between : 0);

    const QString name = QStringLiteral("link_") + QString::fromLatin1(node.m_macAddr.toHex());
    const QRect area(kColumnWidth * d - 90, y - e, kColumnWidth, areaHeight);
    StWholeMapItem item = StWholeMapItem::Owner(StWholeMapItem::eLinkArea, name, area);
    rows->AddItem(item);
    // In the area's coordinates.
    auto add = [&](StWholeMapItem::EKind kind, const QString &itemName, const QRect &rect) {
        item.m_kind = kind;
        item.m_name = itemName;
        item.m_rect = rect.translated(area.topLeft());
        rows->AddItem(item);
    };

    const QString &parentPortText = m_model.m_rows.at(i).m_parentPortText;
    const QString &ownPortText = m_model.m_rows.at(i).m_ownPortText;
    // Only texts that say something are items: a large map has thousands
    // of links.
    item.m_alignment = Qt::AlignRight | Qt::AlignBottom;
    if (!parentPortText.isEmpty()) {
        item.m_text = parentPortText;
        // Right-aligned between -5 and 55, so it ends just left of the trunk at 60, with its
        // bottom level with the branch.
        add(StWholeMapItem::eText, QStringLiteral("parentPort"), QRect(-5, e, 60, 40));
    }
    if (!ownPortText.isEmpty()) {
        item.m_text = ownPortText;
        add(StWholeMapItem::eText, QStringLiteral("ownPort"), QRect(61, e, 60, 40));
    }
    if (!node.m_vlanText.isEmpty()) {
        item.m_text = node.m_vlanText;
        item.m_alignment = Qt::AlignRight | Qt::AlignTop;
        // Starts 5 pixels below the branch and takes the height that is left; the painting cuts it
        // off at the item's clip.
        add(StWholeMapItem::eText, QStringLiteral("vlan"), QRect(60, e + 45, 60, areaHeight - 40));
    }
    item.m_text.clear();
    item.m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    item.m_colour = LinkSpeedColor(node.m_linkSpeed);
    // At 40 pixels into the row the branch meets the middle of the 80-pixel box.
    add(StWholeMapItem::eFill, QStringLiteral("branch"), QRect(60, e + 40, 60, 2));
    item.m_colour = TrunkColor();
    // With a sibling to come the trunk runs the whole height, down to the sibling's row, where the
    // next link's trunk takes over without a gap. The last child's trunk stops at its branch and
    // forms a corner.
    add(StWholeMapItem::eFill, QStringLiteral("trunk"), QRect(60, 0, 2, hasSibling ? areaHeight : e + 40));
}

void CWholeMap::DrawRows()
{
    // A group paints its rows' boxes first, then their link areas.
    QVector<int> tops;
    tops.reserve(m_nodeInfoList.size());
    // Each top is the sum of the heights before it: rows of 80, 96 and 80 start at 0, 80 and 176.
    // They are worked out first, since a group needs the places of its own rows only.
    int y = 0;
    for (const StWholeMapNodeInfo &node : qAsConst(m_nodeInfoList)) {
        tops.append(y);
        y += node.m_height;
    }
    // Many rows share one widget, which keeps the number of widgets small on a large map and still
    // lets Qt repaint just the groups that come into view.
    for (int first = 0; first < m_nodeInfoList.size(); first += kRowGroupRows) {
        const int end = qMin(first + kRowGroupRows, m_nodeInfoList.size());
        auto *rows = new CWholeMapRows(m_mapWidget);
        for (int i = first; i < end; ++i)
            AddNodeItems(rows, i, tops.at(i));
        // Leaves out the root, which has no link and no row before it.
        for (int i = qMax(first, 1); i < end; ++i)
            AddLinkItems(rows, i, tops.at(i));
        // Has to follow the last AddItem, as the geometry comes from the items.
        rows->Place();
        rows->show();
    }
}

// ---- Texts and icons ---------------------------------------------------------------------

QString CWholeMap::GetSwitchNodeText(const QByteArray &mac)
{
    // Without a store the records stay at their defaults. The text still has four lines then; a
    // missing address shows as a dash, while a missing name leaves its line empty.
    StModelDataInfo record;
    StModelDetailInfo detail;
    if (CModelInfo *store = m_services ? m_services->GetCModelInfo() : nullptr) {
        store->GetModelDataInfo(mac, record);
        store->GetModelDetailInfo(mac, detail);
    }
    const QString hex = ConvertMacAddressToHexString(mac);
    const QString macText = hex.isEmpty() ? QString() : FormatMacAddressWithColon(hex).toLower();
    const QString ip = detail.GetIpAddr().isEmpty() ? QStringLiteral("-") : detail.GetIpAddr();
    return QStringList{record.GetSystemName(), macText, record.GetModelName(), ip}.join(QLatin1Char('\n'));
}

// Four lines again, each closed by a line feed. The empty piece after the last one does not affect
// the node's width, as AddNodeInfo looks for the longest line. A device without data gives four
// dashes.
QString CWholeMap::GetTerminalNodeText(const QByteArray &mac)
{
    StModelDetailInfo detail;
    StModelLabelInfo label;
    StModelCommentInfo comment;
    if (CModelInfo *store = m_services ? m_services->GetCModelInfo() : nullptr) {
        store->GetModelDetailInfo(mac, detail);
        store->GetModelLabelInfo(mac, label);
    }
    if (CSnapshot *snapshot = m_services ? m_services->GetCSnapshot() : nullptr)
        snapshot->GetModelCommentInfo(mac, comment);
    QString text;
    for (const QString &value : {detail.GetIpAddr(), label.GetModelMaker(), label.GetModelName(), comment.GetComment()})
        text += (value.isEmpty() ? QStringLiteral("-") : value) + QLatin1Char('\n');
    return text;
}

QString CWholeMap::LabelIconPath(const QString &iconName)
{
    if (iconName.isEmpty() || iconName == QLatin1String("A00_default.png"))
        return kUndefinedIcon;
    if (iconName == QLatin1String("others.png"))
        return kOthersIcon;
    // The label file may come from an import: only a bare name inside the
    // icon folders is looked up, nothing else is opened.
    const QString found = FindIconFile(iconName);
    return found.isEmpty() ? kUndefinedIcon : found;
}

QString CWholeMap::GetLabelIcon(const QByteArray &mac)
{
    StModelLabelInfo label;
    if (CModelInfo *store = m_services ? m_services->GetCModelInfo() : nullptr)
        store->GetModelLabelInfo(mac, label);
    return LabelIconPath(label.GetModelIcon());
}

// Looks among the entries that name this switch as the parent for those whose device is its real
// parent: the same link seen from the other end. Returns 0 when there is none.
int CWholeMap::GetOwnPort(const QByteArray &mac, const QByteArray &parentMac)
{
    // The switch's lowest port that leads to its parent, from the build's
    // copy of the network (asking the network for each switch walked all of
    // it every time).
    int port = 0;
    // Kept apart from port, because 0 is the starting value and could also be a port read from an
    // entry.
    bool found = false;
    const auto children = m_buildChildren.constFind(mac);
    if (children == m_buildChildren.constEnd())
        return 0;
    for (const int index : *children) {
        const StCompareMatchInfo &entry = m_buildList.at(index);
        if (entry.GetMacAddr() != parentMac)
            continue;
        const int candidate = static_cast<int>(entry.GetPort());
        // Compared as unsigned, a negative port counts as very large: -1 becomes 4294967295 and
        // loses to any port of 0 or more.
        if (!found || static_cast<unsigned>(candidate) < static_cast<unsigned>(port)) {
            port = candidate;
            found = true;
        }
    }
    return port;
}

QString CWholeMap::VlanText(const QList<StVlanIdInfo> &vlans)
{
    if (vlans.isEmpty())
        return QString();
    // Counted before any text is made, because the form of each access entry depends on whether a
    // tagged one exists. Access 10 alone gives "10"; access 10 with tagged 20 gives "10(A)" and
    // "20(T)" on two lines.
    int access = 0;
    int tagged = 0;
    for (const StVlanIdInfo &vlan : vlans) {
        if (vlan.GetTagMode() == 0)
            ++access;
        else if (vlan.GetTagMode() == 1)
            ++tagged;
    }
    const bool accessOnly = access > 0 && tagged == 0;
    QString text;
    for (int i = 0; i < vlans.size(); ++i) {
        const StVlanIdInfo &vlan = vlans.at(i);
        // Either of these two IDs ends the text; entries after it are not shown.
        if (vlan.GetVlanId() == -1 || vlan.GetVlanId() == -2)
            break;
        if (vlan.GetTagMode() == 1)
            text += QStringLiteral("%1(T)").arg(vlan.GetVlanId());
        else if (vlan.GetTagMode() == 0)
            text += accessOnly ? QString::number(vlan.GetVlanId()) : QStringLiteral("%1(A)").arg(vlan.GetVlanId());
        else
            continue;
        if (i != vlans.size() - 1)
            text += QLatin1Char('\n');
    }
    return text;
}

// Without a store the list is empty, and so is the text; AddLinkItems then adds no VLAN item.
QString CWholeMap::GetVlanText(const QByteArray &parentMac, int parentPort)
{
    StPortVlanInfo info;
    if (CModelInfo *store = m_services ? m_services->GetCModelInfo() : nullptr)
        store->GetModelVlanInfo(parentMac, parentPort, info);
    return VlanText(info.GetVlanIdList());
}

// Several codes share a colour. SameDrawing compares the codes, not the colours, so a change from
// 2 to 3 still leads to a new drawing that looks the same.
QColor CWholeMap::LinkSpeedColor(int code)
{
    switch (code) {
    case 2:
    case 3:
        return QColor(129, 129, 129);
    case 4:
    case 5:
        return QColor(243, 152, 0);
    case 6:
        return QColor(115, 254, 40);
    case 9:
        return QColor(10, 250, 208);
    case 10:
        return QColor(80, 187, 216);
    case 7:
        return QColor(152, 7, 160);
    case 13:
        return QColor(141, 70, 247);
    case 16:
        return QColor(27, 65, 233);
    default:
        return QColor(200, 200, 200);
    }
}

// Recolours the map and the legend without a build: the row groups inherit this palette and read
// the colour when they paint.
void CWholeMap::SetTextColour(const QColor &colour)
{
    QPalette palette = m_ui.scrollAreaWidgetContents->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, colour);
    m_ui.scrollAreaWidgetContents->setPalette(palette);
    // The legend takes the whole palette of the contents, including their transparent background,
    // not just the text colour.
    m_ui.legendLabelWidget->setPalette(palette);
    m_ui.Hanrei_Text->setPalette(palette);
}

#ifndef WHOLE_MAP_H
#define WHOLE_MAP_H

// The whole-network map: the network below the reference node as a tree of
// boxes, one row per device in pre-order, each indented by its depth, with a
// connector to its parent whose branch is coloured by the parent port's link
// speed and the port numbers and VLAN IDs beside it; a legend on top, and
// printing of the whole map (whole_map_print.cpp).
//
// The data comes as copies from the network manager, the store and the
// snapshot manager (each getter takes its own lock); everything here runs on
// the GUI thread.

#include "tzn_network_records.h"
#include "tzn_port_records.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QHash>
#include <QMutex>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

class QFontMetrics;
class QHBoxLayout;
class QLabel;
class QPainter;
class QPrinter;
class QScrollArea;
class QToolButton;
class CMainWindowServices;

// One drawn node, in row order.
struct StWholeMapNodeInfo {
    int m_depth = 0;
    QByteArray m_parentMacAddr;
    QByteArray m_macAddr;
    int m_parentPort = -1;
    int m_ownPort = 0;
    QString m_vlanText;
    int m_linkSpeed = 0;
    int m_width = 0;
    int m_height = 80;
};

// What one row of the map draws, gathered from the data before any widget
// is made.
struct StWholeMapRow {
    StWholeMapNodeInfo m_node;
    int m_kind = 0;
    QString m_text;
    QString m_pictureKey;       // in StWholeMapModel::m_pictures
    QString m_parentPortText;   // beside the connector; empty: no label
    QString m_ownPortText;
};

// Everything a build draws: two models that are the same drawing give the
// same widgets, so a map built once is shown again until the data it is
// built from changes.
struct StWholeMapModel {
    QList<StWholeMapRow> m_rows;
    QHash<QString, QPixmap> m_pictures;   // by kind and file
    QString m_font;                       // of the node texts, as measured

    bool SameDrawing(const StWholeMapModel &other) const;
};

// One thing of the drawing, in the drawing surface's coordinates: a row's
// node box or link area, or what either shows, cut to its rectangle.
struct StWholeMapItem {
    enum EKind {
        eNodeBox,    // the box of a row, named "node_<mac>"; draws nothing itself
        eLinkArea,   // the connector area of a row below the root, "link_<mac>"
        eText,       // a text, in the map's text colour
        ePicture,
        eFill        // a filled rectangle of the connector, in m_colour
    };
    EKind m_kind = eText;
    QString m_owner;   // the box or link area it belongs to (for those, their own name)
    QString m_name;    // in the owner: "picture", "text", "parentPort", "ownPort", "vlan", "branch", "trunk"
    QRect m_rect;
    QRect m_clip;      // the owner's rectangle
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_nodeText = false;   // in the node texts' pixel size, else in the connector's font
    QColor m_colour;
    QPixmap m_picture;

    // A box or link area: its own owner, clipped to itself.
    static StWholeMapItem Owner(EKind kind, const QString &name, const QRect &rect)
    {
        StWholeMapItem item;
        item.m_kind = kind;
        item.m_owner = name;
        item.m_name = name;
        item.m_rect = rect;
        item.m_clip = rect;
        return item;
    }
};

// The boxes and link areas of a run of rows, painted by one widget (a map
// of thousands of rows would otherwise be tens of thousands of labels, each
// made, polished and given an accessibility interface when shown). The
// texts are in the widget's font and its window text colour, which the
// surface passes down (black while the map is printed).
class CWholeMapRows : public QWidget
{
    Q_OBJECT
public:
    explicit CWholeMapRows(QWidget *surface);

    // Adds an item; Place() then sizes the widget to hold them all.
    void AddItem(StWholeMapItem item) { m_items.append(std::move(item)); }
    void Place();

    const QVector<StWholeMapItem> &Items() const { return m_items; }
    // The font of the node texts or of the connector's, and the colour of
    // both, as they are painted now.
    QFont TextFont(bool nodeText) const;
    QColor TextColour() const;

    // Paints the items that meet area, both in the surface's coordinates,
    // with painter drawing in them. For print the texts keep the pixel size
    // they have on screen and take their glyphs straight from the font's
    // character map (shaped variants of digits would reach a PDF without
    // their text).
    void PaintItems(QPainter &painter, const QRect &area, bool forPrint) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<StWholeMapItem> m_items;
};

// The map window's form.
struct CWholeMapUi {
    QWidget *buttonAreaWidget = nullptr;
    QToolButton *updateButton = nullptr;
    QToolButton *printButton = nullptr;
    QWidget *legendLabelWidget = nullptr;
    QWidget *updateWidget = nullptr;
    QLabel *updateString = nullptr;
    QLabel *date = nullptr;
    QWidget *portNumVlanIdWidget = nullptr;
    QLabel *lineLabel = nullptr;
    QLabel *parentPortNum = nullptr;
    QLabel *myPortNum = nullptr;
    QLabel *vlanid = nullptr;
    QWidget *linkSpeedLegendWidget = nullptr;
    QLabel *Hanrei_Pic = nullptr;
    QLabel *Hanrei_Text = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;

    void setupUi(QWidget *window);
};

class CWholeMap : public QWidget
{
    Q_OBJECT
public:
    // Geometry of the drawing, in pixels.
    static constexpr int kColumnWidth = 120;   // indent per depth
    static constexpr int kLeftMargin = 30;     // x of the root's box
    static constexpr int kBoxHeight = 80;      // height of a box and of a plain row
    static constexpr int kMinSurfaceWidth = 853;
    static constexpr int kNodeTextPixelSize = 12;   // four lines within a box
    static constexpr int kNodeSpacing = 6;        // between a box's picture and its text
    static constexpr int kRowGroupRows = 64;      // rows painted by one CWholeMapRows
    static constexpr int kLegendTextPixelSize = 9;  // eight lines beside the speed strip
    // Node kinds.
    enum ENodeKind { eSwitchNode = 0, eDanteNode = 1, eUnknownNode = 2 };

    explicit CWholeMap(QWidget *parent = nullptr);
    ~CWholeMap() override;

    // Stores the three values, builds the map and shows the window. printSize
    // 1 prints on A6, any other value on A4.
    void Open(const QByteArray &referenceMac, const QByteArray &interfaceMac, int printSize);

    // The connector colour of a link speed code (the parent port's status).
    static QColor LinkSpeedColor(int code);
    // The colour of the vertical connector segments.
    static QColor TrunkColor() { return QColor(200, 200, 200); }
    // The VLAN lines of a port as the map writes them beside the connector.
    static QString VlanText(const QList<StVlanIdInfo> &vlans);
    // The icon of an unknown node from its label's icon name: the undefined
    // icon for an empty name, the default name, a name that is not a bare
    // file name, or one that no icon folder holds.
    static QString LabelIconPath(const QString &iconName);

    // What was drawn by the last build.
    QList<StWholeMapNodeInfo> NodeInfoList() const { return m_nodeInfoList; }
    int MapHeight() const { return m_mapHeight; }
    QWidget *MapWidget() const { return m_mapWidget; }
    int PrintSize() const { return m_printSize; }

    // Paper size by the print size (1 A6, else A4), portrait, margins of
    // 5 mm and 10 mm at the top.
    void SetUpPrinter(QPrinter *printer) const;
    // Lays the printout of the map out on the printer's pages (the printer
    // must be set up already). Returns the number of pages drawn; 0 when the
    // printer could not be opened or did not take the pages.
    int PaintPages(QPrinter *printer);

public slots:
    void printTree();
    void redrawPreview(QPrinter *printer);
    void updateTree();

protected:
    // The compared network; the network manager's by default.
    virtual int GetCompareMatchList(QList<StCompareMatchInfo> &out);

private:
    void BuildMap();
    void ClearMap();
    // Hands the drawing surface of the last build over to the next map that
    // draws the same (the window deletes itself on close).
    void ReleaseSurface();
    bool AddRootNode();
    void AddChildNodes(const QByteArray &parentMac);
    void AddSwitchNode(const QByteArray &mac, const QByteArray &parentMac, int parentPort);
    void AddDanteNode(const QByteArray &mac, const QByteArray &parentMac, int parentPort);
    void AddUnknownNode(const QByteArray &mac, const QByteArray &parentMac, int parentPort);
    // Records the row of a node.
    void AddNodeRow(int kind, const QByteArray &mac, const QString &text, const QByteArray &parentMac,
                    int parentPort);
    // The items of row i's box, whose top is y, and of its link area.
    void AddNodeItems(CWholeMapRows *rows, int i, int y);
    void AddLinkItems(CWholeMapRows *rows, int i, int y);
    // The painted rows of the drawing, in groups of kRowGroupRows.
    void DrawRows();
    int AddNodeInfo(const QByteArray &mac, const QByteArray &parentMac, int ownPort, int parentPort,
                    const QString &text, const QFontMetrics &metrics);
    QString GetSwitchNodeText(const QByteArray &mac);
    QString GetTerminalNodeText(const QByteArray &mac);
    QString GetLabelIcon(const QByteArray &mac);
    int GetOwnPort(const QByteArray &mac, const QByteArray &parentMac);
    QString GetVlanText(const QByteArray &parentMac, int parentPort);
    // Window text colour of the map and legend (white on screen, black in print).
    void SetTextColour(const QColor &colour);

    CWholeMapUi m_ui;
    CMainWindowServices *m_services = nullptr;
    QByteArray m_referenceMacAddr;
    QByteArray m_interfaceMacAddr;
    int m_depth = 0;
    QList<QByteArray> m_drawnMacList;
    QSet<QByteArray> m_drawnMacSet;   // the same MACs, for the membership test
    int m_rowsHeight = 0;             // the rows added so far, high
    // What the last build drew; during a build the parents' port records
    // and the node texts' metrics.
    StWholeMapModel m_model;
    QHash<QByteArray, QList<StModelPortInfo>> m_buildPorts;
    const QFontMetrics *m_buildMetrics = nullptr;
    // During a build: the compared network, and each parent's entries in it.
    QList<StCompareMatchInfo> m_buildList;
    QHash<QByteArray, QList<int>> m_buildChildren;
    QList<StWholeMapNodeInfo> m_nodeInfoList;
    QWidget *m_mapWidget = nullptr;
    QMutex m_mutex;
    int m_printSize = 0;
    int m_mapHeight = 0;
    bool m_connected = false;
};

#endif // WHOLE_MAP_H

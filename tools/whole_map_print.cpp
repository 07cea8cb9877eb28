// Printing of the whole-network map: the legend bar across the top of the
// first page, then the rows of the map in page-high slices, each scaled to
// the page width; a row is never split between pages.
//
// Every slice is rendered from the widgets straight onto the printer, so the
// texts stay texts and the memory does not grow with the map's height; the
// page is the printer's own page rectangle, whatever the screen's pixel
// ratio.

#include "whole_map.h"

#include "tzn_standard_c_lib.h"

#include <QLabel>
#include <QPainter>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <cmath>

namespace {
// The legend bar prints only its right end (the legends sit there).
constexpr int kLegendPrintWidth = 870;
} // namespace

void CWholeMap::printTree()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(m_printSize == 1 ? QPageSize::A6 : QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(5, 10, 5, 5), QPageLayout::Millimeter);

    QPrintPreviewDialog preview(&printer, m_mapWidget);
    preview.setWindowFlags(preview.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    preview.setGeometry(QRect(pos(), QSize(870, 640)));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &CWholeMap::redrawPreview);
    preview.exec();
}

void CWholeMap::redrawPreview(QPrinter *printer)
{
    PaintPages(printer);
}

int CWholeMap::PaintPages(QPrinter *printer)
{
    if (!printer)
        return 0;
    // Black texts on paper while the pages are drawn, white again afterwards.
    SetTextColour(Qt::black);
    QPainter painter;
    if (!painter.begin(printer)) {
        SetTextColour(Qt::white);
        OutputDebugLog(QStringLiteral("CWholeMap::PaintPages the printer cannot be opened"));
        return 0;
    }
    const QRect page = painter.viewport();
    const double W = page.width();
    const double H = page.height();
    int pages = 1;

    // The legend bar, its right end at most kLegendPrintWidth wide.
    QWidget *legend = m_ui.legendLabelWidget;
    const int legendWidth = qMin(legend->width(), kLegendPrintWidth);
    const QRect legendSource(legend->width() - legendWidth, 0, legendWidth, legend->height());
    const double legendScale = legendWidth > 0 ? W / legendWidth : 1.0;
    painter.save();
    painter.scale(legendScale, legendScale);
    legend->render(&painter, QPoint(0, 0), QRegion(legendSource), QWidget::DrawChildren);
    painter.restore();
    double room = H - std::floor(legend->height() * legendScale);

    const int mapWidth = m_mapWidget ? m_mapWidget->width() : 0;
    const double s = mapWidth > 0 ? W / mapWidth : 1.0;
    // A row's height on paper, rounded up as the layout always did.
    auto onPaper = [s](int height) { return static_cast<int>(height * s + 0.9f); };
    auto renderSlice = [&](int top, int height, double scale, double y) {
        painter.save();
        painter.translate(0, y);
        painter.scale(scale, scale);
        m_mapWidget->render(&painter, QPoint(0, 0), QRegion(0, top, mapWidth, height), QWidget::DrawChildren);
        painter.restore();
    };
    auto newPage = [&] {
        printer->newPage();
        ++pages;
        room = H;
    };

    const int rows = m_nodeInfoList.size();
    int row = 0;
    int sliceTop = 0;   // in map pixels
    while (m_mapWidget && row < rows) {
        int sum = 0;
        int sliceHeight = 0;
        int next = row;
        while (next < rows) {
            const int height = m_nodeInfoList.at(next).m_height;
            if (sum + onPaper(height) >= room)
                break;
            sum += onPaper(height);
            sliceHeight += height;
            ++next;
        }
        if (next == row) {
            const int height = m_nodeInfoList.at(row).m_height;
            if (room < H) {
                // Not even the first row fits below what the page holds: it
                // begins the next page.
                newPage();
                continue;
            }
            // A row taller than a whole page: scaled down to the page.
            const double scale = qMin(s, (H - 1) / height);
            renderSlice(sliceTop, height, scale, 0);
            sliceTop += height;
            ++row;
            if (row < rows)
                newPage();
            continue;
        }
        renderSlice(sliceTop, sliceHeight, s, H - room);
        sliceTop += sliceHeight;
        row = next;
        if (row < rows)
            newPage();
    }
    painter.end();
    SetTextColour(Qt::white);
    return pages;
}

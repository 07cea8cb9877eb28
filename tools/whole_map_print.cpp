// Printing of the whole-network map: the legend bar across the top of the
// first page, then the rows of the map in page-high slices, each scaled to
// the page width; a row is never split between pages.
//
// Every slice is drawn from the widgets and the map's painted rows straight
// onto the printer, so the texts stay texts and the memory does not grow
// with the map's height; the page is the printer's own page rectangle,
// whatever the screen's pixel ratio.

#include "whole_map.h"

#include "tzn_standard_c_lib.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <cmath>

namespace {
// The legend bar prints only its right end (the legends sit there).
constexpr int kLegendPrintWidth = 870;

// Draws the part source of widget at (0, y) of the page, scaled: every
// label below it (the legend is made of labels) as what it shows, its
// filled background, its picture or its text in its own font and text
// colour, clipped to its parents; and the items of the map's painted rows,
// by the same code that paints them on screen. Painted onto a printer by
// QWidget::render, the widgets would become one picture element of the
// page's full resolution, with the texts as pixels.
void DrawWidgetPart(QPainter &painter, QWidget *widget, const QRect &source, double scale, double y)
{
    painter.save();
    painter.translate(0, y);
    painter.scale(scale, scale);
    painter.translate(-source.topLeft());
    painter.setClipRect(source);
    // The rows of the map lie straight on its surface, in its coordinates.
    for (CWholeMapRows *rows : widget->findChildren<CWholeMapRows *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!rows->isVisibleTo(widget) || !rows->geometry().intersects(source))
            continue;
        painter.save();
        rows->PaintItems(painter, source, true);
        painter.restore();
    }
    for (QLabel *label : widget->findChildren<QLabel *>()) {
        // Only the widget's own labels: a window below it (the print preview
        // is a child of the drawing surface) is none of the map.
        if (label->window() != widget->window() || !label->isVisibleTo(widget))
            continue;
        const QRect rect(label->mapTo(widget, QPoint(0, 0)), label->size());
        QRect clip = rect & source;
        for (QWidget *parent = label->parentWidget(); parent && parent != widget; parent = parent->parentWidget())
            clip &= QRect(parent->mapTo(widget, QPoint(0, 0)), parent->size());
        if (clip.isEmpty())
            continue;
        painter.save();
        painter.setClipRect(clip, Qt::IntersectClip);
        if (label->autoFillBackground())
            painter.fillRect(rect, label->palette().color(QPalette::Window));
        const int margin = label->margin();
        const QRect contents =
            label->contentsRect().translated(rect.topLeft()).adjusted(margin, margin, -margin, -margin);
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        if (!pixmap.isNull()) {
            if (label->hasScaledContents()) {
                painter.drawPixmap(contents, pixmap);
            } else {
                const QSize size = pixmap.size() / pixmap.devicePixelRatio();
                painter.drawPixmap(QStyle::alignedRect(Qt::LeftToRight, label->alignment(), size, contents), pixmap);
            }
        } else if (!label->text().isEmpty()) {
            // The size the label has on screen, in the map's pixels.
            QFont font = label->font();
            font.setPixelSize(QFontInfo(label->font()).pixelSize());
            // Glyphs straight from the font's character map: shaped
            // variants of digits would reach the PDF without their text.
            font.setStyleStrategy(QFont::PreferNoShaping);
            painter.setFont(font);
            painter.setPen(label->palette().color(QPalette::WindowText));
            painter.drawText(contents, static_cast<int>(label->alignment()), label->text());
        }
        painter.restore();
    }
    painter.restore();
}
// True when the printer writes a PDF file itself (not the preview's pages).
bool PrintsToPdfFile(QPrinter *printer)
{
    return printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()
           && printer->paintEngine() && printer->paintEngine()->type() == QPaintEngine::Pdf;
}

// A PDF file is whole when it ends with its end-of-file marker. Qt's writer
// reports success also when the disk took none of the file.
bool IsWholePdfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 tail = 64;
    if (!file.seek(qMax<qint64>(0, file.size() - tail)))
        return false;
    return file.read(tail).contains("%%EOF");
}
} // namespace

void CWholeMap::SetUpPrinter(QPrinter *printer) const
{
    printer->setPageSize(QPageSize(m_printSize == 1 ? QPageSize::A6 : QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(5, 10, 5, 5), QPageLayout::Millimeter);
}

void CWholeMap::printTree()
{
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(&printer);

    QPrintPreviewDialog preview(&printer, m_mapWidget);
    preview.setWindowFlags(preview.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    preview.setGeometry(QRect(pos(), QSize(870, 640)));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &CWholeMap::redrawPreview);
    preview.exec();
}

void CWholeMap::redrawPreview(QPrinter *printer)
{
    const bool toFile = printer && PrintsToPdfFile(printer);
    const int pages = PaintPages(printer);
    if (toFile && (pages == 0 || !IsWholePdfFile(printer->outputFileName()))) {
        const QString path = QDir::toNativeSeparators(printer->outputFileName());
        OutputDebugLog(QStringLiteral("CWholeMap::redrawPreview %1 was not written").arg(path));
        QMessageBox::warning(this, tr("警告"), tr("印刷結果をファイルに保存できませんでした。\n%1").arg(path),
                             QMessageBox::Ok);
    }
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
    DrawWidgetPart(painter, legend, legendSource, legendScale, 0);
    double room = H - std::floor(legend->height() * legendScale);

    const int mapWidth = m_mapWidget ? m_mapWidget->width() : 0;
    const double s = mapWidth > 0 ? W / mapWidth : 1.0;
    // A row's height on paper, rounded up as the layout always did.
    auto onPaper = [s](int height) { return static_cast<int>(height * s + 0.9f); };
    auto renderSlice = [&](int top, int height, double scale, double y) {
        DrawWidgetPart(painter, m_mapWidget, QRect(0, top, mapWidth, height), scale, y);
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
    const bool ended = painter.end();
    SetTextColour(Qt::white);
    if (!ended) {
        OutputDebugLog(QStringLiteral("CWholeMap::PaintPages the printer did not take the pages"));
        return 0;
    }
    return pages;
}

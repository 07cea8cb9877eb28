#ifndef TEXT_ROWS_H
#define TEXT_ROWS_H

// Heights for texts of a given number of lines in the font in use, the
// Japanese glyphs included (a substitute font can draw them taller than the
// font's own line height).

#include <QFontMetrics>
#include <QRect>
#include <QString>

inline int LinesHeight(const QFontMetrics &metrics, int lines)
{
    QString sample(QChar(0x3042)); // HIRAGANA LETTER A
    for (int i = 1; i < lines; ++i)
        sample += QLatin1Char('\n') + QString(QChar(0x3042));
    return metrics.boundingRect(QRect(0, 0, 1000, 1000), 0, sample).height();
}

#endif

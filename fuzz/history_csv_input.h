#ifndef HISTORY_CSV_INPUT_H
#define HISTORY_CSV_INPUT_H

// The history.csv reader property, shared by its fuzzer and the corpus
// replay. Each input is read as the start-up read takes the file (from its
// end), once with the program's bounds and once with tiny ones, so that the
// tail steps and their cut first line are driven too. The read never keeps
// more rows than asked, and every row it keeps is written as one record of
// fourteen fields that reads back as the same row.
// Returns 0, or the number of the property that failed.

#include "history_file.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <utility>

inline int HistoryCsvInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const std::pair<int, qint64> bounds[] = {{kHistoryKeptRows, kHistoryReadBytes}, {3, 64}};
    for (const auto &bound : bounds) {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            return 1;
        QList<StNetworkEventInfo> events;
        const int result = ReadHistoryCsv(buffer, bound.first, bound.second, events);
        if (result != 0 && result != kHistoryFileInvalidLine)
            return 2;
        if (events.size() > bound.first)
            return 3;
        for (const StNetworkEventInfo &event : events) {
            const QString line = FormatHistoryCsvLine(event);
            const QList<StHistoryCsvRecord> again = ParseHistoryCsv(line + QLatin1Char('\n'));
            if (again.size() != 1 || !again.first().m_ok || again.first().m_fields.size() != 14)
                return 4;
            if (FormatHistoryCsvLine(HistoryCsvFieldsToEvent(again.first().m_fields)) != line)
                return 5;
        }
    }
    return 0;
}

#endif // HISTORY_CSV_INPUT_H

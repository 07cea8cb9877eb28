// A MAC -> position index over one of the store's record lists, so that a
// lookup does not walk a list that holds every device of a large network.
//
// The index is a cache that checks itself against the list it serves: every
// position it answers is compared with the record there, records appended
// since the last lookup are taken in before a miss is believed, and a list
// that was shortened, reordered or replaced is indexed again whole. Code
// that appends to the list or replaces it therefore stays right without
// telling the index; Reset() after a replacement only saves the checks.
// The caller holds the mutex of the list, which also guards the index.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

template <typename Record>
class CMacPositionIndex
{
public:
    // The position of the first record with that MAC, as a walk from the
    // front would find it; false and the end position when none.
    bool Find(const QByteArray &mac, const QList<Record> &list, int &position)
    {
        Sync(list);
        auto found = m_positions.constFind(mac);
        if (found != m_positions.constEnd() && !IsAt(list, *found, mac)) {
            // Records moved under the index (a removal from the middle).
            Rebuild(list);
            found = m_positions.constFind(mac);
        }
        if (found == m_positions.constEnd()) {
            position = list.size();
            return false;
        }
        position = *found;
        return true;
    }

    void Reset()
    {
        m_positions.clear();
        m_count = 0;
        m_last.clear();
    }

private:
    static bool IsAt(const QList<Record> &list, int position, const QByteArray &mac)
    {
        return position >= 0 && position < list.size() && list.at(position).GetMacAddr() == mac;
    }

    // Takes in what was appended since the last lookup; anything else than
    // a pure append (the last indexed record no longer where it was) makes a
    // new index.
    void Sync(const QList<Record> &list)
    {
        const int size = list.size();
        if (m_count > size || (m_count > 0 && !IsAt(list, m_count - 1, m_last))) {
            Rebuild(list);
            return;
        }
        if (m_count == size)
            return;
        m_positions.reserve(size);
        for (int i = m_count; i < size; ++i) {
            const QByteArray mac = list.at(i).GetMacAddr();
            if (!m_positions.contains(mac))
                m_positions.insert(mac, i);
        }
        m_count = size;
        m_last = list.at(size - 1).GetMacAddr();
    }

    void Rebuild(const QList<Record> &list)
    {
        Reset();
        Sync(list);
    }

    QHash<QByteArray, int> m_positions;
    int m_count = 0;        // records taken in, from the front
    QByteArray m_last;      // the MAC of the last of them
};

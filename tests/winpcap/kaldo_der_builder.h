#ifndef KALDO_DER_BUILDER_H
#define KALDO_DER_BUILDER_H

// A minimal DER writer for building Kaldo PDUs in tests, independent of the
// codec under test: it uses the shortest length forms and the shortest
// two's-complement integers, where the codec's encoder always writes long
// forms for constructed elements and unsigned-style integers.

#include <QByteArray>
#include <QtGlobal>

namespace der {

inline QByteArray length(int n)
{
    QByteArray out;
    if (n < 0x80) {
        out.append(char(n));
    } else if (n < 0x100) {
        out.append(char(0x81)).append(char(n));
    } else {
        out.append(char(0x82)).append(char(n >> 8)).append(char(n & 0xFF));
    }
    return out;
}

inline QByteArray tlv(quint8 tag, const QByteArray &content)
{
    return QByteArray(1, char(tag)) + length(content.size()) + content;
}

inline QByteArray integer(qint64 value)
{
    QByteArray bytes;
    for (int i = 7; i >= 0; --i)
        bytes.append(char(quint64(value) >> (8 * i)));
    while (bytes.size() > 1) {
        const quint8 first = quint8(bytes[0]);
        const quint8 next = quint8(bytes[1]);
        if ((first == 0x00 && !(next & 0x80)) || (first == 0xFF && (next & 0x80)))
            bytes.remove(0, 1);
        else
            break;
    }
    return tlv(0x02, bytes);
}

inline QByteArray octets(const QByteArray &bytes) { return tlv(0x04, bytes); }
inline QByteArray null() { return QByteArray::fromHex("0500"); }
inline QByteArray seq(const QByteArray &content) { return tlv(0x30, content); }
inline QByteArray app(int subtype, const QByteArray &content) { return tlv(quint8(0x60 | subtype), content); }

inline QByteArray mac(quint8 last) { return QByteArray::fromHex("02aabbccdd00").left(5) + char(last); }

// A whole PDU, zero-padded to 46 bytes unless pad is false.
inline QByteArray pdu(qint64 kind, qint64 sequence, const QByteArray &source, const QByteArray &destination,
                      const QByteArray &body, bool pad = true)
{
    QByteArray out = seq(integer(kind) + integer(sequence) + octets(source) + octets(destination) + body);
    if (pad && out.size() < 46)
        out.append(QByteArray(46 - out.size(), '\0'));
    return out;
}

inline QByteArray pdu(qint64 kind, qint64 sequence, const QByteArray &body, bool pad = true)
{
    return pdu(kind, sequence, mac(1), mac(2), body, pad);
}

} // namespace der

#endif // KALDO_DER_BUILDER_H

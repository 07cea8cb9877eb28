#ifndef SIM_FIXTURE_H
#define SIM_FIXTURE_H

// Kaldo messages encoded by the simulator's own Python codec (an independent
// encoder) and decoded by ours: the fixtures of the notification and search
// reply tests.

#include "kaldo_codec.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>

#include <memory>

// A message as the simulator takes it: kind, subtype, body; source and
// destination are fixed. Byte strings in the body go as {"hex": "..."}.
inline QJsonObject SimMessage(int kind, int subtype, const QJsonObject &body, const QByteArray &source)
{
    return QJsonObject{{"kind", kind},
                       {"seq", 7},
                       {"src", QJsonObject{{"hex", QString::fromLatin1(source.toHex())}}},
                       {"dst", QJsonObject{{"hex", "035bc700e815"}}},
                       {"subtype", subtype},
                       {"body", body}};
}

inline QJsonObject SimBytes(const QByteArray &bytes)
{
    return QJsonObject{{"hex", QString::fromLatin1(bytes.toHex())}};
}

// The PDUs of the messages, in order; empty when the encoder failed (the
// error output goes to *error).
inline QList<QByteArray> SimEncode(const QJsonArray &messages, QString *error)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/winpcap/sim_encode.py")});
    if (!python.waitForStarted(60000)) {
        *error = QStringLiteral("python3 did not start");
        return {};
    }
    python.write(QJsonDocument(messages).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        python.kill();
        python.waitForFinished(5000);
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    QList<QByteArray> out;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            out.append(QByteArray::fromHex(line.trimmed()));
    if (out.size() != messages.size()) {
        *error = QStringLiteral("encoder gave %1 PDUs for %2 messages").arg(out.size()).arg(messages.size());
        return {};
    }
    return out;
}

// Decodes with our codec into a heap message (messages are large).
inline std::unique_ptr<StKaldoMessage> Decode(const QByteArray &pdu, int *result)
{
    auto message = std::make_unique<StKaldoMessage>();
    *result = CKaldoCodec::pdu_decode(message.get(), reinterpret_cast<const uint8_t *>(pdu.constData()),
                                      static_cast<size_t>(pdu.size()));
    return message;
}

#endif // SIM_FIXTURE_H

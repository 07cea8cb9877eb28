/*
 * Runs the simulated switch as a child process and talks to it in lines of text over its stdin and
 * stdout. Start() builds the folder, the link and the process in that order, and Stop() takes them
 * down from the process back, also after a step that failed. The queries go through Command(),
 * which sends one line and reads one answer with ReadLine(); m_owed keeps the two in step after a
 * time-out.
 */
#include "sim_session.h"

#include "timing_slack.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>
#include <QVariant>

#ifndef TZN_SOURCE_DIR
#error "TZN_SOURCE_DIR must name the source tree"
#endif

namespace {

constexpr int kReadyTimeoutMs = 60000; // python and the scenario, on a loaded machine
constexpr int kQuitTimeoutMs = 3000;

QJsonObject Failure(const QString &text)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
}

} // namespace

CSimSession::~CSimSession()
{
    Stop();
}

bool CSimSession::Available()
{
    return CNetnsLink::HasPrivileges();
}

bool CSimSession::Start(const QByteArray &scenarioJson, QString *error, int simTimeoutSec)
{
    // The text is built before this runs, so it may quote the link, the process or the folder that
    // Stop() then removes.
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        Stop();
        return false;
    };
    Stop();
    if (!Available())
        return fail(QStringLiteral("no privileges for network namespaces"));
    if (simTimeoutSec <= 0)
        return fail(QStringLiteral("the simulator time limit must be positive"));

    m_dir.reset(new QTemporaryDir);
    if (!m_dir->isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(m_dir->errorString()));
    m_scenarioPath = m_dir->filePath(QStringLiteral("scenario.json"));
    QFile file(m_scenarioPath);
    // A short write counts as a failure, and the flush brings a full disk to light here, not later
    // as a scenario cut short.
    if (!file.open(QIODevice::WriteOnly) || file.write(scenarioJson) != scenarioJson.size() || !file.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(m_scenarioPath, file.errorString()));
    file.close();

    if (!m_link.Create(1800))
        return fail(QStringLiteral("link: %1").arg(m_link.ErrorText()));
    if (!m_link.Enter(CNetnsLink::eNear))
        return fail(QStringLiteral("entering the near namespace: %1").arg(m_link.ErrorText()));

    m_sim.reset(new QProcess);
    m_sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_sim->start(QStringLiteral("ip"),
                 m_link.ExecArguments(CNetnsLink::eFar, QStringLiteral("python3"),
                                      {QStringLiteral(TZN_SOURCE_DIR "/tests/sim/kaldo_sim.py"),
                                       QStringLiteral("--ifname"), m_link.Interface(CNetnsLink::eFar),
                                       QStringLiteral("--scenario"), m_scenarioPath,
                                       QStringLiteral("--timeout"), QString::number(simTimeoutSec)}));
    if (!m_sim->waitForStarted(60000))
        return fail(QStringLiteral("the simulator did not start: %1").arg(m_sim->errorString()));
    QByteArray line;
    // READY is read off here, so that the next line on stdout is the answer to the first command.
    if (!ReadLine(&line, kReadyTimeoutMs * TimingSlack()) || line.trimmed() != "READY")
        return fail(QStringLiteral("the simulator did not get ready (first line \"%1\"; see its error output)")
                        .arg(QString::fromUtf8(line.trimmed())));
    m_owed = 0;
    return true;
}

void CSimSession::Stop()
{
    // The process goes first because it uses the link and the scenario file. Ending it may take 3
    // s after the request to quit and 3 s more after the kill. Each part is handled on its own, so
    // a half-made session or a second call works too.
    if (m_sim) {
        if (m_sim->state() != QProcess::NotRunning) {
            m_sim->write("quit\n");
            m_sim->closeWriteChannel();   // EOF ends it too
            if (!m_sim->waitForFinished(kQuitTimeoutMs)) {
                m_sim->kill();
                m_sim->waitForFinished(kQuitTimeoutMs);
            }
        }
        m_sim.reset();
    }
    if (m_link.IsCreated())
        m_link.Destroy();
    m_dir.reset();
    m_scenarioPath.clear();
    m_owed = 0;
}

bool CSimSession::IsRunning() const
{
    return m_sim && m_sim->state() == QProcess::Running;
}

// Waits for one whole line in slices of at most 100 ms, looking at the process between them: 250
// ms become 100, 100 and 50. A line already buffered is returned even with timeoutMs 0. m_sim must
// exist.
bool CSimSession::ReadLine(QByteArray *line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_sim->canReadLine()) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || m_sim->state() != QProcess::Running)
            break;
        m_sim->waitForReadyRead(static_cast<int>(qMin<qint64>(left, 100)));
    }
    if (!m_sim->canReadLine()) {
        line->clear();
        return false;
    }
    *line = m_sim->readLine();
    return true;
}

QJsonObject CSimSession::Command(const QString &line, int timeoutMs)
{
    if (!IsRunning())
        return Failure(QStringLiteral("the simulator is not running"));
    QByteArray answer;
    // Drops as many lines as are owed. After one time-out m_owed is 1, so the next call throws one
    // line away and then reads its own answer. Each drop may take up to timeoutMs, on top of the
    // wait for the new answer.
    while (m_owed > 0 && ReadLine(&answer, timeoutMs))
        --m_owed;
    if (m_owed > 0)
        return Failure(QStringLiteral("the simulator still owes earlier answers"));
    QByteArray text = line.toUtf8();
    // A line break inside the command would reach the simulator as two lines, and a second answer
    // would put later pairs out of step.
    text.replace('\n', ' ');
    m_sim->write(text + '\n');
    if (!ReadLine(&answer, timeoutMs)) {
        ++m_owed;
        return Failure(QStringLiteral("no answer to \"%1\" within %2 ms").arg(line).arg(timeoutMs));
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parseError);
    if (!doc.isObject())
        return Failure(QStringLiteral("unreadable answer to \"%1\": %2").arg(line, parseError.errorString()));
    const QJsonObject object = doc.object();
    if (!object.value(QStringLiteral("ok")).toBool())
        qWarning("simulator refused \"%s\": %s", qPrintable(line),
                 qPrintable(object.value(QStringLiteral("error")).toString()));
    return object;
}

// A failed command carries no "log" entry and so gives an empty array, just as an empty log does;
// Complaints() and PoeSupplyRequests() behave alike.
QJsonArray CSimSession::Log(const QString &agent)
{
    const QString line = agent.isEmpty() ? QStringLiteral("log") : QStringLiteral("log ") + agent;
    return Command(line).value(QStringLiteral("log")).toArray();
}

bool CSimSession::Clear()
{
    return Command(QStringLiteral("clear")).value(QStringLiteral("ok")).toBool();
}

QJsonArray CSimSession::Complaints()
{
    return Command(QStringLiteral("complaints")).value(QStringLiteral("complaints")).toArray();
}

QJsonArray CSimSession::PoeSupplyRequests(const QString &agent)
{
    const QJsonArray sets = Command(QStringLiteral("sets ") + agent).value(QStringLiteral("sets")).toArray();
    QJsonArray out;
    QSet<QString> seen;
    for (const QJsonValue &value : sets) {
        const QJsonObject entry = value.toObject();
        const QString key = entry.value(QStringLiteral("key")).toString();
        if (key != QLatin1String("stop-poe-supply") && key != QLatin1String("start-poe-supply"))
            continue;
        // The same request sent again after its reply was lost (the engine
        // keeps the sequence number across attempts) is still one request.
        const QString request = key + QLatin1Char(' ') + JsonText(entry.value(QStringLiteral("seq")));
        // Stop 7, stop 7, start 8 gives two entries. The key is part of the text, so a stop and a
        // start with equal numbers both stay.
        if (!seen.contains(request))
            out.append(value);
        seen.insert(request);
    }
    return out;
}

QString CSimSession::PoeCycleFault(const QJsonObject &stop, const QJsonObject &start, qint64 minOffMs)
{
    QStringList faults;
    // A missing "rc" reads as -1 and counts as a fault; plain toInt() would give 0 and let it
    // pass.
    const auto check = [&](const QJsonObject &request, const char *key, const char *state) {
        const QJsonObject power = request.value(QStringLiteral("power")).toObject();
        if (request.value(QStringLiteral("key")).toString() != QLatin1String(key)
            || request.value(QStringLiteral("answer")).toString() != QLatin1String("status 0")
            || power.value(QStringLiteral("state")).toString() != QLatin1String(state)
            || power.value(QStringLiteral("rc")).toInt(-1) != 0)
            faults << QStringLiteral("%1 wanted, got %2").arg(QLatin1String(key), JsonText(request));
    };
    check(stop, "stop-poe-supply", "down");
    check(start, "start-poe-supply", "up");
    // With t_ms 1000 for the stop and 3500 for the start, the supply was off for 2500 ms, a fault
    // when minOffMs is 3000.
    const qint64 off = start.value(QStringLiteral("t_ms")).toVariant().toLongLong()
                       - stop.value(QStringLiteral("t_ms")).toVariant().toLongLong();
    if (off < minOffMs)
        faults << QStringLiteral("supply off for %1 ms").arg(off);
    return faults.join(QStringLiteral("; "));
}

QStringList CSimSession::RequestedKeys(const QJsonArray &log)
{
    QStringList keys;
    for (const QJsonValue &entry : log) {
        const QString key = entry.toObject().value(QStringLiteral("key")).toString();
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}

QString CSimSession::MacText(const QByteArray &mac)
{
    return QString::fromLatin1(mac.toHex(':'));
}

QString CSimSession::JsonText(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

QString CSimSession::NearInterface() const
{
    return m_link.Interface(CNetnsLink::eNear);
}

QByteArray CSimSession::NearMac() const
{
    return m_link.Mac(CNetnsLink::eNear);
}

QByteArray CSimSession::SeededBytes(int size, quint32 seed)
{
    QByteArray out(qMax(size, 0), '\0');
    quint32 x = seed & 0x7FFFFFFFu;
    for (int i = 0; i < out.size(); ++i) {
        // The product wraps at 2^32, which leaves its low 31 bits exact, so the mask gives the
        // true remainder. With seed 1, x becomes 1103527590 and the first byte is 16838 & 0xFF =
        // 198.
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        out[i] = static_cast<char>((x >> 16) & 0xFFu);
    }
    return out;
}

quint32 CSimSession::Crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        // 0u - 1u is all ones and 0u - 0u is zero, so the polynomial is applied just when the low
        // bit is 1. Empty data skips both loops and gives ~0xFFFFFFFF = 0.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray CSimSession::Crc32Bytes(const QByteArray &data)
{
    const quint32 crc = Crc32(data);
    QByteArray out(4, '\0');
    // The shifts are 24, 16, 8 and 0: 0xCBF43926 gives CB F4 39 26.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFFu);
    return out;
}

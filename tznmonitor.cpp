#include "tznmonitor.h"
#include "ui_tznmonitor.h"

#include "tzn_standard_c_lib.h"
#include "tznsingleapplication.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

#include <atomic>

namespace {
std::atomic<TZNmonitor *> g_mainWindow{nullptr};

int ReadRangedSetting(const QString &key, int low, int high, int fallback)
{
    QSettings settings;
    bool ok = false;
    const int value = settings.value(QStringLiteral("BasicConfigInfo/") + key).toInt(&ok);
    return (ok && value >= low && value <= high) ? value : fallback;
}
} // namespace

TZNmonitor::TZNmonitor(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TZNmonitor)
{
    g_mainWindow.store(this);
    CMainWindowServices::SetServices(this);

    // The window side of the single-instance protocol, before the names are
    // set (the server name does not depend on them).
    m_pWindowServer = new QLocalServer();
    TznSingleApplication::ListenLocalServer(m_pWindowServer, QStringLiteral("Tzn-Monitor_MultiStart"));
    connect(m_pWindowServer, &QLocalServer::newConnection, this, &TZNmonitor::slotConnectionEstablished);

    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));

    ui->setupUi(this);

    QDir().mkpath(GetFolderPath(1));
    CopyStartSnapshotFile();
}

TZNmonitor::~TZNmonitor()
{
    if (m_pWindowServer) {
        m_pWindowServer->close();
        delete m_pWindowServer;
    }
    delete ui;
    CMainWindowServices::SetServices(nullptr);
    TZNmonitor *self = this;
    g_mainWindow.compare_exchange_strong(self, nullptr);
}

TZNmonitor *TZNmonitor::GetInstance()
{
    return g_mainWindow.load();
}

void TZNmonitor::CopyStartSnapshotFile()
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return;
    const QString dataFolder = GetFolderPath(1);
    if (!QDir(dataFolder).exists()) {
        OutputDebugLog(QStringLiteral("データフォルダがないのでスナップショットファイルをコピー出来ない"));
        return;
    }
    QString error;
    if (!CopySnapshotFile(args.at(1), dataFolder + QStringLiteral("/snapshot.nms"), &error)) {
        OutputDebugLog(QStringLiteral("[ERR][CopyStartSnapshotFile] %1").arg(error));
        QMessageBox::critical(this, tr("エラー"),
                              tr("指定されたスナップショットファイルからの起動に失敗しました。"));
    }
}

bool TZNmonitor::CopySnapshotFile(const QString &source, const QString &target, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return fail(QStringLiteral("%1 does not exist").arg(source));
    // Starting from the saved snapshot itself needs no copy.
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath())
        return true;
    // Only a regular file: a folder cannot be read, and a pipe or device
    // could block the start-up for ever.
    if (!sourceInfo.isFile())
        return fail(QStringLiteral("%1 is not a regular file").arg(source));

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            out.cancelWriting();
            return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
        }
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got) {
            out.cancelWriting();
            return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
        }
    }
    if (!out.commit())
        return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
    return true;
}

int TZNmonitor::AdjustWindowSize()
{
    const int extraWidth = frameGeometry().width() - geometry().width();
    const int extraHeight = frameGeometry().height() - geometry().height();
    setMinimumWidth(1350 - extraWidth);
    setMinimumHeight(700 - extraHeight);

    QSettings settings;
    const QByteArray geometryData = settings.value(QStringLiteral("geometry")).toByteArray();
    if (!geometryData.isEmpty()) {
        restoreGeometry(geometryData);
        restoreState(settings.value(QStringLiteral("windowState")).toByteArray());
    } else {
        // Client area placed so that the outer frame starts at the screen origin.
        const int left = geometry().x() - frameGeometry().x();
        const int top = geometry().y() - frameGeometry().y();
        setGeometry(left, top, 1350 - extraWidth, 700 - extraHeight);
    }
    return 0;
}

int TZNmonitor::GetMoniTimeIntSlave() const
{
    return ReadRangedSetting(QStringLiteral("MoniTimeIntSlave"), 2, 10, 3);
}

int TZNmonitor::GetMoniNumTimeLossDetectSlave() const
{
    return ReadRangedSetting(QStringLiteral("MoniNumTimeLossDetectSlave"), 2, 10, 3);
}

void TZNmonitor::slotConnectionEstablished()
{
    // Each client is read as its bytes arrive, so a slow or silent client
    // never holds up the GUI thread; it is dropped after the time-out.
    while (QLocalSocket *socket = m_pWindowServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadStartUpMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, [socket] {
            if (socket->bytesAvailable() < static_cast<qint64>(sizeof(qint64)))
                OutputDebugLog(QStringLiteral("TZNmonitor::slotConnectionEstablished incomplete start-up message"));
            socket->deleteLater();
        });
        QTimer::singleShot(kStartUpMessageTimeoutMs, socket, [socket] {
            OutputDebugLog(QStringLiteral("TZNmonitor::slotConnectionEstablished start-up message timed out"));
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            ReadStartUpMessage(socket);
    }
}

void TZNmonitor::ReadStartUpMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(qint64)))
        return;
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_5_6); // version 16
    qint64 length = 0;
    in >> length;
    QString text;
    // The text is logged only when it has fully arrived; any message of at
    // least the length field brings the window forward.
    if (length > 0 && length <= 1024 && socket->bytesAvailable() >= length) {
        char *raw = nullptr;
        uint rawLength = 0;
        in.readBytes(raw, rawLength);
        if (raw) {
            text = QString::fromUtf8(raw, static_cast<int>(qstrnlen(raw, rawLength)));
            delete[] raw;
        }
    }
    OutputDebugLog(QStringLiteral("TZNmonitor::slotConnectionEstablished activate (%1)").arg(text));
    // Every handler goes, the disconnect check included: the message is read,
    // so the close below is no incomplete message.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    activateWindow();
}

void TZNmonitor::closeEvent(QCloseEvent *event)
{
    QSettings settings;
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("windowState"), saveState());
    event->accept();
    emit quit();
}

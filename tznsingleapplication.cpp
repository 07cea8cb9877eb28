/*
 * Keeps the program to one instance per user through local sockets and picks the translation file
 * to load. At start, IsAlreadyRunning tries to connect to the instance socket: an answer means
 * another process holds it, so a message is sent on and the caller gets true. Without an answer
 * this process listens on that socket itself, and later connections come out as the showUp signal.
 */
#include "tznsingleapplication.h"

#include "tzn_standard_c_lib.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTranslator>

TznSingleApplication::TznSingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

TznSingleApplication::~TznSingleApplication()
{
    // Null unless IsAlreadyRunning took the listening role. The server has no parent, so it is
    // deleted here; the client socket is a child of this object and goes with it.
    if (m_pInstanceServer) {
        m_pInstanceServer->close();
        delete m_pInstanceServer;
        m_pInstanceServer = nullptr;
    }
}

QString TznSingleApplication::LocalServerPath(const QString &name)
{
    // RuntimeLocation is XDG_RUNTIME_DIR (or a folder that Qt creates with
    // mode 0700 for this user), never the shared temporary folder.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir + QLatin1Char('/') + name;
}

bool TznSingleApplication::ListenLocalServer(QLocalServer *server, const QString &name)
{
    const QString path = LocalServerPath(name);
    {
        QLocalSocket probe;
        // Asked before removeServer, which would delete the socket file under a live instance as
        // readily as a stale one.
        probe.connectToServer(path);
        if (probe.waitForConnected(100)) {
            probe.abort();
            OutputDebugLog(QStringLiteral("[ERR][ListenLocalServer] %1 is held by a running instance").arg(path));
            return false;
        }
    }
    QLocalServer::removeServer(path);
    // Socket options take effect in listen, so they have to be set before it.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool ok = server->listen(path);
    if (!ok)
        OutputDebugLog(QStringLiteral("[ERR][ListenLocalServer] listen %1: %2").arg(path, server->errorString()));
    return ok;
}

bool TznSingleApplication::LoadTranslation(QTranslator &translator, const QLocale &locale)
{
    if (locale.language() == QLocale::Japanese)
        return translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    // Named after the executable, not the application name.
    const QString file = GetFolderPath(0) + QDir::separator()
                         + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                         + QStringLiteral("_en");
    return translator.load(file, QString(), QString(), QString());
}

QByteArray TznSingleApplication::BuildStartUpMessage()
{
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_3); // version 14
    out << static_cast<qint64>(0);
    out << "Multi-StartUp";
    out.device()->seek(0);
    // The placeholder is overwritten with the size of what follows it: 4 bytes of string length
    // plus 13 characters and a terminating zero give 18, in a block of 26.
    out << static_cast<qint64>(block.size() - static_cast<int>(sizeof(qint64)));
    return block;
}

bool TznSingleApplication::IsAlreadyRunning()
{
    const QString serverName = applicationName() + QStringLiteral("Multi-Start");

    m_pClientSocket = new QLocalSocket(this);
    m_pClientSocket->connectToServer(LocalServerPath(serverName), QIODevice::ReadWrite);
    if (m_pClientSocket->waitForConnected(1000)) {
        // This connection alone already makes the other instance emit showUp; the socket is then
        // reused for the message, which goes to a different server name.
        m_pClientSocket->abort();
        m_pClientSocket->connectToServer(LocalServerPath(QStringLiteral("Tzn-Monitor_MultiStart")),
                                         QIODevice::ReadWrite);
        const QByteArray message = BuildStartUpMessage();
        // The write completes only once connected; give it a bounded moment so
        // that the message is not lost when this process exits right away.
        if (m_pClientSocket->waitForConnected(1000)) {
            m_pClientSocket->write(message);
            m_pClientSocket->waitForBytesWritten(1000);
            m_pClientSocket->disconnectFromServer();
        }
        return true;
    }

    m_pClientSocket->abort();
    m_pInstanceServer = new QLocalServer();
    ListenLocalServer(m_pInstanceServer, serverName);
    connect(m_pInstanceServer, &QLocalServer::newConnection, this,
            &TznSingleApplication::slotConnectionEstablished);
    return false;
}

void TznSingleApplication::slotConnectionEstablished()
{
    // One signal may stand for several waiting connections, so the queue is emptied. Nothing is
    // read: connecting is the whole request.
    while (QLocalSocket *socket = m_pInstanceServer->nextPendingConnection()) {
        socket->close();
        delete socket;
    }
    emit showUp();
}

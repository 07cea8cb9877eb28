#ifndef TZNSINGLEAPPLICATION_H
#define TZNSINGLEAPPLICATION_H

#include <QApplication>

class QLocalServer;
class QLocalSocket;

// The application object; makes sure that only one instance runs.
class TznSingleApplication : public QApplication
{
    Q_OBJECT
public:
    TznSingleApplication(int &argc, char **argv);
    ~TznSingleApplication() override;

    // True when another instance runs and has been told to come to the front.
    bool IsAlreadyRunning();

    // The per-user form of a single-instance server name: a socket in the
    // user's private runtime folder, so other users neither see nor take it.
    static QString LocalServerPath(const QString &name);

    // Listens on the per-user form of name, owner-only. A name that is still
    // answered by a live instance is never removed; a stale one is.
    static bool ListenLocalServer(QLocalServer *server, const QString &name);

    // "Multi-StartUp" as a length-prefixed QDataStream message (26 bytes).
    static QByteArray BuildStartUpMessage();

signals:
    void showUp();

public slots:
    void slotConnectionEstablished();

private:
    QLocalSocket *m_pClientSocket = nullptr;
    QLocalServer *m_pInstanceServer = nullptr;
};

#endif // TZNSINGLEAPPLICATION_H

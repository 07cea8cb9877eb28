#ifndef TZNSINGLEAPPLICATION_H
#define TZNSINGLEAPPLICATION_H

#include <QApplication>

class QLocale;
class QLocalServer;
class QTranslator;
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

    // Loads the translation the system language asks for: under Japanese,
    // Qt's own Japanese catalogue (qtbase_ja from Qt's translations folder), so
    // that the standard buttons speak the language of the questions they
    // end; under any other language the program's English file, named after
    // the executable with "_en", from the application folder. False when the
    // file could not be loaded (the program then runs with the source texts).
    static bool LoadTranslation(QTranslator &translator, const QLocale &locale);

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

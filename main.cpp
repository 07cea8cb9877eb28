#include "capture_check.h"
#include "termination_signals.h"
#include "tzn_standard_c_lib.h"
#include "tznmonitor.h"
#include "tznsingleapplication.h"

#include <QLocale>
#include <QNetworkInterface>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {
// The interface chosen at the last exit (its 6-byte MAC in "NetworkIF"), by
// its system name; empty when none is remembered or it is gone.
QString RememberedInterfaceName()
{
    const QSettings settings;
    const QByteArray mac = settings.value(QStringLiteral("NetworkIF")).toByteArray();
    if (mac.size() != 6)
        return QString();
    for (const QNetworkInterface &nif : QNetworkInterface::allInterfaces()) {
        const QByteArray address = QByteArray::fromHex(nif.hardwareAddress().remove(QLatin1Char(':')).toLatin1());
        if (address == mac)
            return nif.name();
    }
    return QString();
}

// Without the right to capture the program would run on an empty network:
// say what is missing before the window opens.
void CheckCapture()
{
    const QString name = RememberedInterfaceName();
    const QString problem = CaptureProblem(name, QCoreApplication::applicationFilePath());
    if (problem.isEmpty()) {
        OutputDebugLog(QStringLiteral("キャプチャ可能: %1").arg(name));
        return;
    }
    std::fprintf(stderr, "TZNmonitor: %s\n", problem.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    TznSingleApplication app(argc, argv);
    // Before anything reads the settings, which are kept under these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    if (app.IsAlreadyRunning())
        return 0;
    CheckCapture();

    QTranslator translator;
    const bool japanese = QLocale::system().language() == QLocale::Japanese;
    if (!TznSingleApplication::LoadTranslation(translator, QLocale::system()))
        OutputDebugLog(japanese ? QStringLiteral("Qtの翻訳ファイル(qtbase_ja)のロードに失敗")
                                : QStringLiteral("翻訳ファイルのロードに失敗"));
    app.installTranslator(&translator);

    // A stop from the terminal or the session closes the window as its close
    // button does, so that the settings are written and the search stopped.
    // Taken over before the window is built: one that comes meanwhile closes
    // the window as soon as it stands.
    CTerminationSignals termination;
    TZNmonitor window;
    QObject::connect(&window, &TZNmonitor::quit, &app, &QApplication::quit);
    const auto closeOnSignal = [&window](int number) {
        OutputDebugLog(QStringLiteral("main signal %1: closing the window").arg(number));
        window.closeOnTerminationRequest();
    };
    QObject::connect(&termination, &CTerminationSignals::TerminationRequested, &window, closeOnSignal);
    if (const int early = termination.TakeEarlyRequest())
        QTimer::singleShot(0, &window, [closeOnSignal, early] { closeOnSignal(early); });
    window.show();
    window.AdjustWindowSize();
    return app.exec();
}

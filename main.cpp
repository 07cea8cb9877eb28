#include "tzn_standard_c_lib.h"
#include "tznmonitor.h"
#include "tznsingleapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    TznSingleApplication app(argc, argv);
    // Before anything reads the settings, which are kept under these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    if (app.IsAlreadyRunning())
        return 0;

    QTranslator translator;
    if (QLocale::system().language() != QLocale::Japanese) {
        // Named after the executable, not the application name.
        const QString file = GetFolderPath(0) + QDir::separator()
                             + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                             + QStringLiteral("_en");
        if (!translator.load(file, QString(), QString(), QString()))
            OutputDebugLog(QStringLiteral("翻訳ファイルのロードに失敗"));
        app.installTranslator(&translator);
    }

    TZNmonitor window;
    QObject::connect(&window, &TZNmonitor::quit, &app, &QApplication::quit);
    window.show();
    window.AdjustWindowSize();
    return app.exec();
}

#ifndef TEST_MAIN_H
#define TEST_MAIN_H

// The main functions of the Qt Test programs: QTEST_MAIN and its kin, with
// one change. Qt Test's message handler reads the running test's function
// name and data tag, which the main thread changes and frees between test
// functions and rows without a lock; a line that a worker thread logs at
// that moment makes the handler read freed memory, and the test program
// dies of it (a worker's debug line in the middle of a loaded run). So the
// lines of other threads than the main one are written here, whole and
// under a lock, to standard error in Qt Test's own form; the main thread's
// lines still go through Qt Test (its ignoreMessage, its counts, its -o
// files).

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace TznTestMain {

inline QtMessageHandler &QtTestHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline const char *TypeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "QDEBUG";
    case QtInfoMsg:
        return "QINFO";
    case QtWarningMsg:
        return "QWARN";
    case QtCriticalMsg:
        return "QSYSTEM";
    case QtFatalMsg:
        return "QFATAL";
    }
    return "QDEBUG";
}

inline void Handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (QtTestHandler() && app && QThread::currentThread() == app->thread()) {
        QtTestHandler()(type, context, text);
        return;
    }
    static std::mutex lock;
    {
        const std::lock_guard<std::mutex> guard(lock);
        const QByteArray line = text.toLocal8Bit();
        std::fprintf(stderr, "%s : (thread) %s\n", TypeName(type), line.constData());
        std::fflush(stderr);
    }
    if (type == QtFatalMsg)
        std::abort();
}

// QTest::qExec with the handler above in place from the start of Qt Test's
// logging to its end (a worker's line while Qt Test takes its loggers down
// goes here too); Qt Test then puts back the handler it found.
inline int Exec(QObject *test, int argc, char **argv)
{
    QTest::qInit(test, argc, argv);
    QtTestHandler() = qInstallMessageHandler(Handler);
    const int failed = QTest::qRun();
    QTest::qCleanup();
    return failed;
}

} // namespace TznTestMain

#define TZN_TEST_APPLESS_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return TznTestMain::Exec(&tc, argc, argv); \
    }

// Qt Test's main with an application of the given class.
#define TZN_TEST_MAIN_WITH(Application, TestObject) \
    int main(int argc, char *argv[]) \
    { \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        Application app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return TznTestMain::Exec(&tc, argc, argv); \
    }

#define TZN_TEST_GUILESS_MAIN(TestObject) TZN_TEST_MAIN_WITH(QCoreApplication, TestObject)

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define TZN_TEST_MAIN(TestObject) TZN_TEST_MAIN_WITH(QApplication, TestObject)
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define TZN_TEST_MAIN(TestObject) TZN_TEST_MAIN_WITH(QGuiApplication, TestObject)
#else
#define TZN_TEST_MAIN(TestObject) TZN_TEST_MAIN_WITH(QCoreApplication, TestObject)
#endif

#endif // TEST_MAIN_H

#include "far_capture.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

bool CFarCapture::Start(const CNetnsLink &link, const QStringList &arguments, QString *error)
{
    if (!m_tmp.isValid()) {
        *error = QStringLiteral("no temporary folder for tshark");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    m_tshark.setProcessEnvironment(env);
    m_tshark.start(QStringLiteral("ip"),
                   link.ExecArguments(CNetnsLink::eFar, QStringLiteral("tshark"),
                                      QStringList{QStringLiteral("-i"), link.Interface(CNetnsLink::eFar)}
                                          + arguments));
    if (!m_tshark.waitForStarted(10000)) {
        *error = m_tshark.errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (!m_errorText.contains("Capturing on") && timer.elapsed() < 15000
           && m_tshark.state() == QProcess::Running) {
        m_tshark.waitForReadyRead(20);
        m_errorText += m_tshark.readAllStandardError();
    }
    if (!m_errorText.contains("Capturing on")) {
        *error = QStringLiteral("tshark did not start capturing: ") + QString::fromLocal8Bit(m_errorText);
        return false;
    }
    return true;
}

QByteArray CFarCapture::ErrorText()
{
    m_errorText += m_tshark.readAllStandardError();
    return m_errorText;
}

#ifndef FAR_CAPTURE_H
#define FAR_CAPTURE_H

// tshark capturing at the far end of a private link: the independent judge
// of what the program sends. Its temporary files go to a folder of our own;
// Start() returns once tshark says it captures (at most 15 s).

#include "netns_link.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class CFarCapture
{
public:
    // arguments: tshark's own, after "-i <far interface>". False with
    // *error set when tshark did not start capturing.
    bool Start(const CNetnsLink &link, const QStringList &arguments, QString *error);
    QProcess &Process() { return m_tshark; }
    // What tshark wrote to its error channel so far.
    QByteArray ErrorText();

private:
    QTemporaryDir m_tmp;
    QProcess m_tshark;
    QByteArray m_errorText;
};

#endif // FAR_CAPTURE_H

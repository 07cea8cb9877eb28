// Firmware images written by the simulator's own builder
// (tests/sim/fw_image.py), which shares no code with the program's header
// reader, so that the two check each other.

#ifndef TZN_FW_IMAGE_BUILDER_H
#define TZN_FW_IMAGE_BUILDER_H

#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

// Writes the image that arguments describe (--model, --fields, --size, ...)
// to out and returns out; an empty string when the builder failed (its
// error output is logged).
inline QString BuildFirmwareImage(const QString &out, const QStringList &arguments, int timeoutMs = 180000)
{
    QProcess builder;
    builder.start(QStringLiteral("python3"),
                  QStringList{QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/sim/fw_image.py"),
                              QStringLiteral("--out"), out} + arguments);
    if (!builder.waitForFinished(timeoutMs) || builder.exitCode() != 0) {
        qWarning() << "firmware image builder:" << builder.readAllStandardError();
        return QString();
    }
    return out;
}

#endif // TZN_FW_IMAGE_BUILDER_H

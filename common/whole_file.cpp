#include "whole_file.h"

#include <QSaveFile>

bool CommitWholeFile(QSaveFile &file, QString *error)
{
    const auto fail = [&file, error]() {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        if (file.isOpen())
            file.cancelWriting();
        return false;
    };
    if (!file.isOpen())
        return fail();
    // The flush is where a full disk shows for the last bytes; commit()
    // would rename the short file over the old one regardless.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail();
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return CommitWholeFile(file, error);
}

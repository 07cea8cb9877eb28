#include "whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

EWholeFileRead ReadWholeRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    bytes->clear();
    if (path.isEmpty() || maxBytes < 0)
        return EWholeFileRead::Unreadable;
    // The type is looked at before the file is opened, so that no device is
    // opened at all; the open itself does not wait either, so that a path
    // that became a pipe after this look is refused below instead of
    // blocking the caller.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return EWholeFileRead::NotRegularFile;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return EWholeFileRead::Unreadable;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return EWholeFileRead::Unreadable;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return EWholeFileRead::NotRegularFile;
    }
    if (status.st_size > maxBytes) {
        ::close(fd);
        return EWholeFileRead::TooLarge;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EWholeFileRead::Unreadable;
    }
    try {
        // The size it had, and one byte more: a file that grew meanwhile is
        // read on only up to one byte past the bound, and then refused.
        const qint64 first = std::min<qint64>(status.st_size, maxBytes) + 1;
        *bytes = file.read(first);
        if (bytes->size() == first && first <= maxBytes)
            bytes->append(file.read(maxBytes + 1 - first));
    } catch (const std::bad_alloc &) {
        bytes->clear();
        return EWholeFileRead::NoMemory;
    }
    if (file.error() != QFileDevice::NoError) {
        bytes->clear();
        return EWholeFileRead::Unreadable;
    }
    if (bytes->size() > maxBytes) {
        bytes->clear();
        return EWholeFileRead::TooLarge;
    }
    return EWholeFileRead::Ok;
}

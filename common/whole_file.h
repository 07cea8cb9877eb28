#ifndef WHOLE_FILE_H
#define WHOLE_FILE_H

// Files that the program rewrites whole go through QSaveFile, so that the
// old file stays until the new one is complete. QSaveFile::commit() alone
// does not promise that: a write that fails only when commit() flushes the
// last buffered bytes (a full disk) goes unnoticed, and the short temporary
// file replaces the good one. These helpers flush and check before they
// commit.
//
// Files that the user chooses are read whole with a bound, and only when
// they are regular files: a pipe would block the reader until something
// writes to it, and a device such as /dev/zero reports no size and never
// ends.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QSaveFile;

// Flushes the open save file, then commits it. When a write, the flush or
// the rename failed, the temporary file is dropped, the old file stays as it
// was, error (when given) gets the reason, and the result is false.
bool CommitWholeFile(QSaveFile &file, QString *error = nullptr);

// Writes bytes as the whole new content of path. False, with the old file
// left as it was and the reason in error, unless every byte was written.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// How a bounded read of a whole file ended.
enum class EWholeFileRead {
    Ok,
    NotRegularFile, // a folder, a pipe, a device or a socket: refused unread
    Unreadable,     // missing, no permission, or a read error
    TooLarge,       // more than the bound
    NoMemory,       // no memory for the bytes
};

// Reads the regular file at path whole into bytes, when it holds at most
// maxBytes. Anything but a regular file is refused without waiting on it.
// bytes is empty unless the result is Ok (an empty file gives Ok and no
// bytes).
EWholeFileRead ReadWholeRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes);

#endif // WHOLE_FILE_H

#ifndef WHOLE_FILE_H
#define WHOLE_FILE_H

// Files that the program rewrites whole go through QSaveFile, so that the
// old file stays until the new one is complete. QSaveFile::commit() alone
// does not promise that: a write that fails only when commit() flushes the
// last buffered bytes (a full disk) goes unnoticed, and the short temporary
// file replaces the good one. These helpers flush and check before they
// commit.

#include <QByteArray>
#include <QString>

class QSaveFile;

// Flushes the open save file, then commits it. When a write, the flush or
// the rename failed, the temporary file is dropped, the old file stays as it
// was, error (when given) gets the reason, and the result is false.
bool CommitWholeFile(QSaveFile &file, QString *error = nullptr);

// Writes bytes as the whole new content of path. False, with the old file
// left as it was and the reason in error, unless every byte was written.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

#endif // WHOLE_FILE_H

// The committed seeds of a fuzzer, fuzz/corpus/<harness>/, for the tests
// that replay them through the fuzzer's property in every build.

#ifndef TZN_CORPUS_FILES_H
#define TZN_CORPUS_FILES_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

struct StCorpusFile
{
    QString name;  // the file's name in the folder
    QByteArray bytes;
};

// Reads every file of the harness's corpus folder, in name order. False,
// with *error naming the folder or the file, when the folder holds fewer
// than minFiles files or a file cannot be read.
inline bool ReadCorpus(const QString &harness, int minFiles, QList<StCorpusFile> *files, QString *error)
{
    const QDir dir(QStringLiteral(TZN_SOURCE_DIR "/fuzz/corpus/") + harness);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    files->clear();
    if (names.size() < minFiles) {
        *error = QStringLiteral("%1: %2 files, fewer than %3").arg(dir.path()).arg(names.size()).arg(minFiles);
        return false;
    }
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: cannot be read").arg(file.fileName());
            return false;
        }
        files->append({name, file.readAll()});
    }
    return true;
}

#endif

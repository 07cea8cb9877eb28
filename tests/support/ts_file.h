#ifndef TS_FILE_H
#define TS_FILE_H

// Reading Qt Linguist translation sources (.ts) in tests, and running lupdate
// over source folders to learn which texts the code holds.

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QXmlStreamReader>

struct StTsEntry
{
    QString translation;
    bool unfinished = false;
};

// context -> source -> entry (a plural message keeps its first form)
using TsMap = QMap<QString, QMap<QString, StTsEntry>>;

inline TsMap ReadTs(const QString &path)
{
    TsMap map;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return map;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QStringRef type = xml.attributes().value(QLatin1String("type"));
            StTsEntry entry;
            entry.unfinished = type == QLatin1String("unfinished") || type == QLatin1String("vanished")
                               || type == QLatin1String("obsolete");
            entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            map[context].insert(source, entry);
        }
    }
    return map;
}

// Kana or kanji outside /* */ comments: a source text that holds them needs
// an English translation, and a translation or a shown text that still holds
// them is not English. Texts without them (numbers, style sheets, Qt's
// English names) read the same in both languages.
inline bool ContainsJapanese(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    for (const QChar c : qAsConst(text)) {
        const ushort u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF66 && u <= 0xFF9F))
            return true;
    }
    return false;
}

// Qt's own lupdate, else the first on the search path; empty without one.
inline QString LupdateProgram()
{
    const QString bundled = QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/lupdate");
    if (QFileInfo(bundled).isExecutable())
        return bundled;
    return QStandardPaths::findExecutable(QStringLiteral("lupdate"));
}

// Runs lupdate over the inputs (files and folders) into a new .ts at out;
// the error text, empty on success.
inline QString RunLupdate(const QString &lupdate, const QStringList &inputs, const QString &out)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(lupdate, QStringList{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                                   QStringLiteral("-no-obsolete")}
                           + inputs + QStringList{QStringLiteral("-ts"), out});
    if (!run.waitForFinished(120000)) {
        run.kill();
        run.waitForFinished(5000);
        return QStringLiteral("lupdate did not finish");
    }
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(run.readAll());
    return QString();
}

#endif // TS_FILE_H

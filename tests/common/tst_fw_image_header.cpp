// The firmware image header reader over images that the simulator's own
// builder (tests/sim/fw_image.py) writes, and the comparison of revision
// texts that decides whether a switch is already current.

#include "fw_image_builder.h"
#include "corpus_files.h"
#include "chosen_paths.h"
#include "firmware_image.h"
#include "fw_image_header_input.h"
#include "private_home.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// QTest::addColumn() and QFETCH carry values in a QVariant, which takes an enum of our own only
// after this declaration. Without it the data functions below do not compile.
Q_DECLARE_METATYPE(EFwImageHeader)
Q_DECLARE_METATYPE(EWholeFileRead)

class TestFwImageHeader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void header_data();
    void header();
    void fileBounds();
    void fileKinds_data();
    void fileKinds();
    void modelNotKnown_data();
    void modelNotKnown();
    void sameRevision_data();
    void sameRevision();
    void corpus();

private:
    // Builds an image with the simulator's builder; its path, or "" on failure.
    QString Build(const QString &name, const QStringList &arguments);

    // One folder serves the whole run and goes away with the test object. header() builds each of
    // its rows under the same name, image.bin, so a row must not count on a file from an earlier
    // one.
    QTemporaryDir m_dir;
};

// Qt Test runs this slot before the others and skips them if a check in it fails. The folder is
// checked first because the private home is a path inside it.
void TestFwImageHeader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The key table is the shipped one, not a file of the user's data folder.
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
}

QString TestFwImageHeader::Build(const QString &name, const QStringList &arguments)
{
    return BuildFirmwareImage(m_dir.filePath(name), arguments);
}

// A row holds what the builder is told and what the reader must answer. header() puts --model in
// front of the options, so the rows leave it out.
void TestFwImageHeader::header_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<EFwImageHeader>("result");
    QTest::addColumn<QString>("revision");

    // The revision is decoded as UTF-8 because the failing rows pass the Japanese marker text
    // here, which fromLatin1() would garble. Model names are plain ASCII, so Latin-1 is enough for
    // them.
    const auto row = [](const char *name, const char *model, const QStringList &options, EFwImageHeader result,
                        const char *revision) {
        QTest::newRow(name) << QString::fromLatin1(model) << options << result << QString::fromUtf8(revision);
    };
    const QString unknown = QStringLiteral("ファイルが不正または破損の可能性があります");
    const QByteArray marker = unknown.toUtf8();
    using R = EFwImageHeader;
    // The first field is printed as it is, the next two with at least two digits, and a fourth
    // field of 0 is left out: 2,1,5,0 gives "Rev.2.01.05".
    row("scrambled from offset 0", "GRV9768-10KZ", {"--fields", "2,1,5,0"}, R::Ok, "Rev.2.01.05");
    row("scrambled from the code start", "GRV6958-16G", {"--fields", "1,2,3,0"}, R::Ok, "Rev.1.02.03");
    // 70000 bytes is more than 65536, so a reader that looked at the first 64 KiB alone would miss
    // the end of this code.
    row("GRV8675 not scrambled, code past 64 KiB", "GRV8675-24G", {"--fields", "2,0,16,0", "--size", "70000"}, R::Ok,
        "Rev.2.00.16");
    // A fourth field other than 0 is added as a decimal build number. The next row, with 100,
    // shows that it may have three digits.
    row("build 5", "GRV5897-8G", {"--fields", "1,2,3,5"}, R::Ok, "Rev.1.02.03 (build 5)");
    row("build 100", "GRV5897-8G", {"--fields", "1,2,3,100"}, R::Ok, "Rev.1.02.03 (build 100)");
    // The last field 0 must come out as 01 here, while 3.7.2 in the next row stays as it is. The
    // two 3.8.0 rows show that the model decides too: GRV6958P-8G gets the correction, GRV6958-5G
    // does not.
    row("correction 3.7.0", "GRV6958-8G", {"--fields", "3,7,0,0"}, R::Ok, "Rev.3.07.01");
    row("no correction 3.7.2", "GRV6958-8G", {"--fields", "3,7,2,0"}, R::Ok, "Rev.3.07.02");
    row("correction 3.8.0", "GRV6958P-8G", {"--fields", "3,8,0,0"}, R::Ok, "Rev.3.08.01");
    row("3.8.0 not corrected for GRV6958-5G", "GRV6958-5G", {"--fields", "3,8,0,0"}, R::Ok, "Rev.3.08.00");
    // With five fields the first stands alone and the other four are joined in pairs: 1,2,3,4,5
    // gives 1, 23 and 45. The next row keeps its zeros: 2,0,0,1,7 gives "Rev.2.00.17".
    row("GRV7586 short form", "GRV7586-8G", {"--fields", "1,2,3,4,5"}, R::Ok, "Rev.1.23.45");
    row("GRV7586 short form 16G", "GRV7586-16G", {"--fields", "2,0,0,1,7"}, R::Ok, "Rev.2.00.17");
    row("GRV7586 four fields, container set 1", "GRV7586-24G",
        {"--fields", "1,5,2,0", "--container", R"({"set": 1, "kinds": [1]})"}, R::Ok, "Rev.1.05.02");
    // This row and the next both have kind 1 in third place. Set 7 is accepted and set 3 is
    // Corrupt, so the set number decides whether the third place counts. The fourth field 3 shows
    // that the build number is read from a container as well.
    row("container set 7, kind 1 third", "GRV7586-10PoE",
        {"--fields", "1,5,2,3", "--container", R"({"set": 7, "kinds": [0, 2, 1]})"}, R::Ok, "Rev.1.05.02 (build 3)");
    row("container set 3, kind 1 third", "GRV7586-24G",
        {"--fields", "1,5,2,0", "--container", R"({"set": 3, "kinds": [0, 0, 1]})"}, R::Corrupt, marker);
    // Kind 1 is listed twice and the result is still Corrupt, so finding the kind is not enough
    // without a set that allows it.
    row("container set 2", "GRW7586P-5G",
        {"--fields", "1,5,2,0", "--container", R"({"set": 2, "kinds": [1, 1]})"}, R::Corrupt, marker);
    row("container offset past the end", "GRW7586P-10G",
        {"--fields", "1,5,2,0", "--size", "0", "--container", R"({"set": 1, "kinds": [1], "offset": 2048})"},
        R::Corrupt, marker);
    // Rows 7, 9 and 29 give a 12-byte range to an 11-character code.
    row("11-character code in a 12-byte range", "GRW7586P-10G",
        {"--fields", "4,0,1,0", "--container", R"({"set": 5, "kinds": [1]})"}, R::Ok, "Rev.4.00.01");
    // --code puts another code in the image than the one the reader looks for under this model.
    // The answer must be WrongModel, not Corrupt, although the text shown is the same marker.
    row("wrong model", "GRV9768-10KZ", {"--fields", "2,1,5,0", "--code", "OWJ8"}, R::WrongModel, marker);
    // With 14 bytes the model code cannot be read, so the file is Corrupt. With 20 bytes in the
    // next row the model still matches and just the revision is missing. Both show the same
    // marker, so a caller has to look at the result to tell them apart.
    row("truncated before the model code", "GRV6958-5G", {"--fields", "1,0,0,0", "--size", "14"}, R::Corrupt, marker);
    row("truncated before the revision", "GRV6958-5G", {"--fields", "1,0,0,0", "--size", "20"}, R::RevisionUnknown,
        marker);
    row("empty file", "GRV9768-10KZ", {"--fields", "1,0,0,0", "--size", "0"}, R::Corrupt, marker);
}

void TestFwImageHeader::header()
{
    QFETCH(QString, model);
    QFETCH(QStringList, options);
    QFETCH(EFwImageHeader, result);
    QFETCH(QString, revision);

    const QString path = Build(QStringLiteral("image.bin"), QStringList{QStringLiteral("--model"), model} + options);
    QVERIFY(!path.isEmpty());
    QByteArray image;
    const StFwImageHeader read = ReadFwImageFile(path, model, &image);
    QCOMPARE(int(read.result), int(result));
    QCOMPARE(read.revision, revision);
    // The bytes are handed back whole even when the header is refused, because this check also
    // runs for the Corrupt and WrongModel rows. For the empty file both sides are 0.
    QCOMPARE(image.size(), int(QFileInfo(path).size()));
    // The reader works on the bytes, whatever their origin.
    QCOMPARE(int(ReadFwImageHeader(image, model).result), int(result));
}

void TestFwImageHeader::fileBounds()
{
    // A file above the bound is refused before it is read (sparse: no disk).
    const QString big = m_dir.filePath(QStringLiteral("big.bin"));
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte over the bound is the smallest size that must be refused.
    QVERIFY(file.resize(kFwImageMaxBytes + 1));
    file.close();
    // The buffer starts with old content, so the isEmpty() check below proves that a refused read
    // clears it. fileKinds() uses the same trick.
    QByteArray image("left");
    QCOMPARE(int(ReadFwImageFile(big, QStringLiteral("GRV9768-10KZ"), &image).result), int(EFwImageHeader::TooLarge));
    QVERIFY(image.isEmpty());
    QCOMPARE(int(ReadFwImageFile(m_dir.filePath(QStringLiteral("missing.bin")), QStringLiteral("GRV9768-10KZ")).result),
             int(EFwImageHeader::Unreadable));
    // A model without a firmware row never matches.
    const QString path = Build(QStringLiteral("tzn.bin"), {"--model", "GRV9768-10KZ", "--fields", "1,0,0,0"});
    // The answer here is WrongModel, not the ModelUnknown that modelNotKnown() expects for an
    // empty name or one outside the table.
    QCOMPARE(int(ReadFwImageFile(path, QStringLiteral("VNA867")).result), int(EFwImageHeader::WrongModel));
}

// Only a regular file is read: a pipe would block the reader until a writer
// came, a device such as /dev/zero never ends.
void TestFwImageHeader::fileKinds_data()
{
    // The header result is Unreadable for all the refused rows, so the file column is needed to
    // tell "not a regular file" from "cannot be read". The last row shows that a link is judged by
    // the file it points to.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<EFwImageHeader>("result");
    QTest::addColumn<EWholeFileRead>("file");
    QTest::newRow("named pipe") << "fifo" << EFwImageHeader::Unreadable << EWholeFileRead::NotRegularFile;
    QTest::newRow("endless device") << "/dev/zero" << EFwImageHeader::Unreadable << EWholeFileRead::NotRegularFile;
    QTest::newRow("folder") << "folder" << EFwImageHeader::Unreadable << EWholeFileRead::NotRegularFile;
    QTest::newRow("missing") << "missing" << EFwImageHeader::Unreadable << EWholeFileRead::Unreadable;
    QTest::newRow("link to an image") << "link" << EFwImageHeader::Ok << EWholeFileRead::Ok;
}

void TestFwImageHeader::fileKinds()
{
    QFETCH(QString, kind);
    QFETCH(EFwImageHeader, result);
    QFETCH(EWholeFileRead, file);
    const QString model = QStringLiteral("GRV9768-10KZ");
    // Qt replaces the XXXXXX with characters that make the name unique, so each row starts with an
    // empty folder and no entry is left from the row before.
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("kinds-XXXXXX")));
    QVERIFY(dir.isValid());
    // The guard must live until Released() has been asked below, so it is declared outside the
    // call that may fill it.
    std::unique_ptr<CFifoGuard> fifo;
    const QString path = MakeChosenPath(dir.path(), kind, kFwImageMaxBytes, &fifo);
    QVERIFY(!path.isEmpty());
    // For this kind the path is still free, and the link is made here. The image has to be built
    // first, and QFile::link() fails if something already stands at the path.
    if (kind == QLatin1String("link")) {
        const QString image = Build(QStringLiteral("linked.bin"), {"--model", model, "--fields", "2,1,5,0"});
        QVERIFY(!image.isEmpty());
        QVERIFY(QFile::link(image, path));
    }
    QByteArray image("left");
    const StFwImageHeader read = ReadFwImageFile(path, model, &image);
    if (fifo)
        QVERIFY2(!fifo->Released(), "the reader opened the pipe and waited for a writer");
    QCOMPARE(int(read.result), int(result));
    QCOMPARE(int(read.file), int(file));
    // The bytes must be empty exactly when the file could not be read. A reader that left the
    // buffer alone would still show "left" here and fail.
    QCOMPARE(image.isEmpty(), file != EWholeFileRead::Ok);
    if (file != EWholeFileRead::Ok)
        QCOMPARE(read.revision, FwUnknownRevisionText());
}

// A switch whose model name is not read yet (empty), or whose name is no
// model of the table, gets no image: not even one whose first byte is zero,
// which the empty row's zero-length code would match.
void TestFwImageHeader::modelNotKnown_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("image");
    QTest::newRow("not read yet, zero bytes") << "" << "zeros";
    QTest::newRow("not read yet, a real image") << "" << "real";
    QTest::newRow("not in the table, zero bytes") << "GRV0000-0X" << "zeros";
}

void TestFwImageHeader::modelNotKnown()
{
    QFETCH(QString, model);
    QFETCH(QString, image);
    // MakeChosenPath() wants a place for a pipe guard. No row here asks for a pipe, so the guard
    // is not looked at again.
    std::unique_ptr<CFifoGuard> none;
    const QString path = image == QLatin1String("zeros")
                             ? MakeChosenPath(m_dir.path(), image, 0, &none)
                             : Build(QStringLiteral("real.bin"), {"--model", "GRV9768-10KZ", "--fields", "2,1,5,0"});
    QVERIFY(!path.isEmpty());
    QByteArray bytes;
    const StFwImageHeader read = ReadFwImageFile(path, model, &bytes);
    QCOMPARE(int(read.result), int(EFwImageHeader::ModelUnknown));
    QCOMPARE(read.revision, FwUnknownRevisionText());
    // Reading the file and judging the header are two separate answers: the file is read in full,
    // and the model name alone stops the image.
    QCOMPARE(int(read.file), int(EWholeFileRead::Ok));
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!IsFwImageModelKnown(model));
    // The counter-check: without it, a function that answers false for any name would pass this
    // test.
    QVERIFY(IsFwImageModelKnown(QStringLiteral("GRV9768-10KZ")));
}

// Two texts are the same only if both are real revisions with equal numbers. That is why the equal
// pairs of dashes, empty texts and markers expect false: two unknown revisions must not make a
// switch look current.
void TestFwImageHeader::sameRevision_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << "Rev.2.01.05" << "Rev.2.01.05" << true;
    QTest::newRow("equal with build") << "Rev.2.01.05 (build 5)" << "Rev.2.01.05 (build 5)" << true;
    QTest::newRow("build 100 against none") << "Rev.1.02.03 (build 100)" << "Rev.1.02.03" << false;
    // Taken as hexadecimal, 10 would be 16 and these two would match. The next row checks the same
    // for a field.
    QTest::newRow("build 16 against 10") << "Rev.1.02.03 (build 16)" << "Rev.1.02.03 (build 10)" << false;
    QTest::newRow("field 10 against 16") << "Rev.1.10.03" << "Rev.1.16.03" << false;
    // 256 cut down to eight bits is 0, which would match the 00 of the other text.
    QTest::newRow("wide field") << "Rev.1.256.03" << "Rev.1.00.03" << false;
    // Fields compare as numbers, so 1 and 01 are equal although the texts differ.
    QTest::newRow("leading zeros") << "Rev.2.1.5" << "Rev.2.01.05" << true;
    QTest::newRow("dash") << "-" << "-" << false;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("unknown marker") << "ファイルが不正または破損の可能性があります"
                                    << "ファイルが不正または破損の可能性があります" << false;
    QTest::newRow("unknown against a revision") << "-" << "Rev.0.00.00" << false;
    QTest::newRow("trailing text") << "Rev.2.01.05x" << "Rev.2.01.05" << false;
}

void TestFwImageHeader::sameRevision()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(IsSameFirmwareRevision(a, b), same);
    // The comparison must not depend on which side holds the switch's revision, so each row is
    // checked both ways round.
    QCOMPARE(IsSameFirmwareRevision(b, a), same);
}

// The fuzzer's committed seeds through its property.
void TestFwImageHeader::corpus()
{
    QList<StCorpusFile> files;
    QString error;
    // files.at(3) below needs at least four seeds. This check comes first, so a failed read stops
    // the test before that access.
    QVERIFY2(ReadCorpus(QStringLiteral("fw_image_header"), 8, &files, &error), qPrintable(error));
    for (const StCorpusFile &file : files) {
        const auto *data = reinterpret_cast<const uint8_t *>(file.bytes.constData());
        QVERIFY2(FwImageHeaderInput(data, static_cast<size_t>(file.bytes.size())) == 0, qPrintable(file.name));
    }
    // The seeds reach the outcomes that matter.
    const QByteArray plain = files.at(3).bytes;
    // The seed is picked by its position in the list. A new seed that sorts before it would shift
    // it, and this name check then fails before a wrong file is judged. The image starts at the
    // second byte of the seed, hence mid(1) below.
    QCOMPARE(files.at(3).name, QStringLiteral("plain-scrambled.bin"));
    QCOMPARE(ReadFwImageHeader(plain.mid(1), QStringLiteral("GRV9768-10KZ")).revision, QStringLiteral("Rev.2.01.05"));
}

// The class is declared in a .cpp file, so the moc output has to be included after it, or the
// meta-object code that Q_OBJECT needs is not linked in.
TZN_TEST_GUILESS_MAIN(TestFwImageHeader)
#include "tst_fw_image_header.moc"

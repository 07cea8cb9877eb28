// The firmware file selection: one row per model of the ticked switches in
// agent-list order with its count, "実行" only once every row has a file
// that can go to its model, the revision each file's header carries, the
// reason for a file of another model, the earlier file kept when the chooser
// is cancelled, and the question (default No) for a file of the right model
// whose revision cannot be read; a file that is not read at all refused
// with its reason, and no file for a model that is not known. Images come
// from the simulator's builder.

#include "fw_image_builder.h"
#include "add_device_info.h"
#include "box_answers.h"
#include "chosen_paths.h"
#include "file_chooser.h"
#include "firmware_image.h"
#include "fwselfiledialog.h"
#include "private_home.h"
#include "test_services.h"

#include "test_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kModelA = QStringLiteral("GRV9768-10KZ");
const QString kModelB = QStringLiteral("GRV6958-5G");

QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0240000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

SlavesInfo Agent(int n, const QString &model)
{
    SlavesInfo row;
    row.m_route = QStringLiteral("PC-%1").arg(n);
    row.m_deviceName = QStringLiteral("sw%1").arg(n);
    row.m_modelName = model;
    row.m_macAddr = MacOf(n);
    return row;
}

} // namespace

class TestFwSelectionDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowsInAgentOrder();
    void choosingFiles();
    void unreadableRevisionAsksWithNoDefault();
    void refusedFiles_data();
    void refusedFiles();
    void modelNotKnownGetsNoFile();

private:
    QString Build(const QString &name, const QStringList &arguments);
    QPushButton *Browse(FwSelFileDialog &dialog, int row)
    {
        return dialog.GetTable()->cellWidget(row, 2)->findChild<QPushButton *>(QStringLiteral("FwFileSelBtn"));
    }
    // Clicks the row's browse button, answering every message box that opens
    // meanwhile with Return; the boxes' texts.
    QStringList BrowseAnswering(FwSelFileDialog &dialog, int row);
    QPushButton *Execute(FwSelFileDialog &dialog)
    {
        return dialog.findChild<QPushButton *>(QStringLiteral("pushButtonExecute"));
    }
    QString Cell(FwSelFileDialog &dialog, int row, int column)
    {
        return dialog.GetTable()->item(row, column)->text();
    }

    QTemporaryDir m_dir;
    CTestServices m_services;
    QMap<QString, QString> m_images;
    QString m_answer;          // what the chooser answers next
    QStringList m_titles;      // the chooser's captions
};

QString TestFwSelectionDialog::Build(const QString &name, const QStringList &arguments)
{
    return BuildFirmwareImage(m_dir.filePath(name + QStringLiteral(".bin")), arguments);
}

void TestFwSelectionDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
    const QList<QPair<QString, QStringList>> images{
        {"a", {"--model", kModelA, "--fields", "2,1,5,0", "--size", "20000"}},
        {"a-build", {"--model", kModelA, "--fields", "2,1,6,5", "--size", "20000"}},
        {"a-other", {"--model", kModelA, "--fields", "2,1,5,0", "--code", "OWJ8"}},
        {"b", {"--model", kModelB, "--fields", "3,7,0,0", "--size", "6000"}},
    };
    for (const auto &image : images) {
        const QString path = Build(image.first, image.second);
        QVERIFY2(!path.isEmpty(), qPrintable(image.first));
        m_images.insert(image.first, path);
    }
    // An image of model A cut just before its revision fields end.
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const int offset = table->GetFwRevisionOffset(table->GetIndex(kModelA));
    QVERIFY(offset > table->GetFwModelCodeEnd(table->GetIndex(kModelA)));
    const QString cut = m_dir.filePath(QStringLiteral("a-cut.bin"));
    QVERIFY(QFile::copy(m_images.value("a"), cut));
    QVERIFY(QFile::resize(cut, offset + 4));
    m_images.insert("a-cut", cut);

    // Agent list: A1, B2, a switch that is not ticked, A3.
    m_services.m_slaves = {Agent(1, kModelA), Agent(2, kModelB), Agent(4, kModelB), Agent(3, kModelA)};
    CMainWindowServices::SetServices(&m_services);
    SetFileChooserFunction([this](QWidget *, EChooserKind kind, const QString &title, const QString &,
                                  const QString &filter) {
        if (kind != EChooserKind::OpenFile || !filter.startsWith(QStringLiteral("ファームウェアファイル (*.bin)")))
            return QString();
        m_titles << title;
        return m_answer;
    });
}

void TestFwSelectionDialog::cleanupTestCase()
{
    SetFileChooserFunction({});
    CMainWindowServices::SetServices(nullptr);
}

void TestFwSelectionDialog::rowsInAgentOrder()
{
    // Given in another order than the agent list; row order follows the list.
    FwSelFileDialog dialog({MacOf(3), MacOf(2), MacOf(1)});
    QCOMPARE(dialog.GetTable()->rowCount(), 2);
    QCOMPARE(Cell(dialog, 0, 0), kModelA);
    QCOMPARE(Cell(dialog, 0, 1), QStringLiteral("2"));
    QCOMPARE(Cell(dialog, 1, 0), kModelB);
    QCOMPARE(Cell(dialog, 1, 1), QStringLiteral("1"));
    QCOMPARE(Cell(dialog, 0, 3), QStringLiteral("-"));
    QVERIFY(!Execute(dialog)->isEnabled());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ファームウェア更新"));
    // Escape neither closes nor rejects.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
}

void TestFwSelectionDialog::choosingFiles()
{
    FwSelFileDialog dialog({MacOf(1), MacOf(2), MacOf(3)});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    m_titles.clear();

    m_answer = m_images.value("a");
    Browse(dialog, 0)->click();
    QCOMPARE(m_titles.value(0), kModelA + QStringLiteral("のファームウェアを選択"));
    QCOMPARE(Cell(dialog, 0, 3), QStringLiteral("Rev.2.01.05"));
    QVERIFY(!Execute(dialog)->isEnabled());   // row B has no file yet

    m_answer = m_images.value("b");
    Browse(dialog, 1)->click();
    // GRV6958-5G reads fields 3, 7, 0 as 3, 7, 1.
    QCOMPARE(Cell(dialog, 1, 3), QStringLiteral("Rev.3.07.01"));
    QVERIFY(Execute(dialog)->isEnabled());
    // The path shows its end.
    auto *edit = dialog.GetTable()->cellWidget(0, 2)->findChild<QLineEdit *>(QStringLiteral("FwFileSelLineEdit"));
    QVERIFY(edit->text().endsWith(QStringLiteral("a.bin")));

    // Cancelling the chooser keeps the earlier file.
    m_answer.clear();
    Browse(dialog, 0)->click();
    QCOMPARE(dialog.GetModelRows().at(0).filePath, m_images.value("a"));
    QCOMPARE(Cell(dialog, 0, 3), QStringLiteral("Rev.2.01.05"));
    QVERIFY(Execute(dialog)->isEnabled());

    // Another model's image: its reason, and no run.
    m_answer = m_images.value("a-other");
    Browse(dialog, 0)->click();
    QCOMPARE(Cell(dialog, 0, 3), kModelA + QStringLiteral("のファームウェアファイルではありません。"));
    QVERIFY(!Execute(dialog)->isEnabled());
    dialog.on_pushButtonExecute_clicked();
    QVERIFY(!dialog.GetSlavesFwupDialog());
    QCOMPARE(dialog.result(), 0);

    // The right file again, with a build number.
    m_answer = m_images.value("a-build");
    Browse(dialog, 0)->click();
    QCOMPARE(Cell(dialog, 0, 3), QStringLiteral("Rev.2.01.06 (build 5)"));
    QVERIFY(Execute(dialog)->isEnabled());
}

void TestFwSelectionDialog::unreadableRevisionAsksWithNoDefault()
{
    FwSelFileDialog dialog({MacOf(1)});
    dialog.show();
    m_answer = m_images.value("a-cut");
    Browse(dialog, 0)->click();
    QCOMPARE(Cell(dialog, 0, 3), FwUnknownRevisionText());
    QVERIFY(Execute(dialog)->isEnabled());

    // The question: its default is No, and Return takes it.
    QString text;
    QString defaultText;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), 10000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        text = box->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    Execute(dialog)->click();
    QVERIFY(text.startsWith(QStringLiteral("リビジョンを読み取れないファイルが指定されています。")));
    QCOMPARE(defaultText, QStringLiteral("No"));
    QVERIFY(!dialog.GetSlavesFwupDialog());
    QCOMPARE(dialog.result(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.GetSelection().size(), 1);
    QCOMPARE(dialog.GetSelection().at(0).fileRevision, FwUnknownRevisionText());
}

QStringList TestFwSelectionDialog::BrowseAnswering(FwSelFileDialog &dialog, int row)
{
    return AnswerBoxesDuring([&] { Browse(dialog, row)->click(); });
}

// A chosen file that is not read at all (no regular file, missing, above the
// bound) is refused with its reason; the row keeps its earlier choice.
void TestFwSelectionDialog::refusedFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QString special = QStringLiteral("選択したファイルは通常のファイルではないため、読み込めません。\n"
                                           "フォルダや特殊なファイルは選択できません。");
    QTest::newRow("named pipe") << "fifo" << special;
    QTest::newRow("endless device") << "/dev/zero" << special;
    QTest::newRow("folder") << "folder" << special;
    QTest::newRow("missing") << "missing"
                             << QStringLiteral("選択したファイルを読み込めませんでした。\n"
                                               "ファイルが存在し、読み取りが許可されているか確認してください。");
    QTest::newRow("above 64 MiB") << "large"
                                  << QStringLiteral("選択したファイルは大きすぎるため、読み込めません。（上限 64 MB）");
}

void TestFwSelectionDialog::refusedFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QTemporaryDir dir(m_dir.filePath(QStringLiteral("refused-XXXXXX")));
    QVERIFY(dir.isValid());
    std::unique_ptr<CFifoGuard> fifo;
    const QString path = MakeChosenPath(dir.path(), kind, kFwImageMaxBytes, &fifo);
    QVERIFY(!path.isEmpty());

    FwSelFileDialog dialog({MacOf(1)});
    dialog.show();
    m_answer = m_images.value("a");
    Browse(dialog, 0)->click();
    QCOMPARE(Cell(dialog, 0, 3), QStringLiteral("Rev.2.01.05"));

    m_answer = path;
    const QStringList texts = BrowseAnswering(dialog, 0);
    if (fifo)
        QVERIFY2(!fifo->Released(), "the dialog opened the pipe and waited for a writer");
    QCOMPARE(texts, QStringList{text});
    QCOMPARE(dialog.GetModelRows().at(0).filePath, m_images.value("a"));
    QCOMPARE(Cell(dialog, 0, 3), QStringLiteral("Rev.2.01.05"));
    QVERIFY(Execute(dialog)->isEnabled());
}

// A switch whose model name is not read yet: its row says why it gets no
// file, even one of zero bytes that the empty row of the model table would
// take for a valid image, and "実行" stays off.
void TestFwSelectionDialog::modelNotKnownGetsNoFile()
{
    const QList<SlavesInfo> agents = m_services.m_slaves;
    m_services.m_slaves << Agent(5, QString());
    struct Restore {
        CTestServices &services;
        QList<SlavesInfo> agents;
        ~Restore() { services.m_slaves = agents; }
    } restore{m_services, agents};
    std::unique_ptr<CFifoGuard> none;
    const QString zeros = MakeChosenPath(m_dir.path(), QStringLiteral("zeros"), 0, &none);
    QVERIFY(!zeros.isEmpty());
    const QString reason = QStringLiteral("機種が分からないため、ファームウェアを更新できません。");

    FwSelFileDialog dialog({MacOf(5)});
    dialog.show();
    QCOMPARE(dialog.GetTable()->rowCount(), 1);
    QCOMPARE(Cell(dialog, 0, 3), reason);
    QVERIFY(!Execute(dialog)->isEnabled());
    m_answer = zeros;
    QCOMPARE(BrowseAnswering(dialog, 0), QStringList());
    QCOMPARE(Cell(dialog, 0, 3), reason);
    QVERIFY(!Execute(dialog)->isEnabled());
    dialog.on_pushButtonExecute_clicked();
    QVERIFY(!dialog.GetSlavesFwupDialog());
    QCOMPARE(dialog.result(), 0);
}

TZN_TEST_MAIN(TestFwSelectionDialog)
#include "tst_fw_selection_dialog.moc"

/*
 * Lets the user pick a destination folder and then exports the CONFIG of all agents in m_macs into
 * a new subfolder of it. The select slot fills m_path, which enables Execute; the execute slot has
 * CreateRunFolder make the subfolder, builds one m_execList entry per MAC and runs
 * SlavesOperateDialog on that list. m_path holds the full path throughout, while the line edit
 * shows only a shortened copy.
 */
#include "configsaveseldirdialog.h"

#include "file_chooser.h"
#include "slavesoperatedialog.h"
#include "string_resource_common.h"
#include "tzn_standard_c_lib.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

ConfigSaveSelDirDialog::ConfigSaveSelDirDialog(const QList<QByteArray> &macs, QWidget *parent)
    : QDialog(parent), m_macs(macs)
{
    setFont(QFont(QStringLiteral("Meiryo UI")));
    resize(600, 240);
    setMinimumSize(600, 240);
    setMaximumHeight(240);
    setWindowTitle(tr("CONFIGのエクスポート"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("CONFIGのエクスポート"), this);
    title->setObjectName(QStringLiteral("label_4"));
    title->setFixedWidth(250);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto *note = new QLabel(tr("選択したエージェントのCONFIGを一括でエクスポート先フォルダ内にエクスポートします。\nエクスポートされるファイル名はエージェントのMACアドレスから自動的に決定されます。\n例えば、MACアドレスが12:9E:36:12:34:56のエージェントのCONFIGは、12_9e_36_12_34_56.confという名前でエクスポートされます。"), this);
    note->setObjectName(QStringLiteral("label_3"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(note);
    auto *group = new QGroupBox(tr("CONFIGのエクスポート先フォルダ"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    group->setMinimumHeight(50);
    auto *row = new QHBoxLayout(group);
    m_line = new QLineEdit(group);
    m_line->setObjectName(QStringLiteral("lineEditPath"));
    m_line->setReadOnly(true);
    auto *select = new QPushButton(tr("参照"), group);
    select->setObjectName(QStringLiteral("pushButtonDirSelect"));
    // Without autoDefault, Enter doesn't click the button that has the focus; the same goes for
    // the two buttons below.
    select->setAutoDefault(false);
    row->addWidget(m_line);
    row->addWidget(select);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    m_execute = new QPushButton(tr("実行"), this);
    m_execute->setObjectName(QStringLiteral("pushButtonExecute"));
    auto *cancel = new QPushButton(tr("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_execute->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(m_execute);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // No folder is chosen yet; on_pushButtonDirSelect_clicked enables the button once m_path is
    // set.
    m_execute->setEnabled(false);
    QMetaObject::connectSlotsByName(this);
}

ConfigSaveSelDirDialog::~ConfigSaveSelDirDialog() = default;

// Shortens the path on the left, so its last folders stay readable, and puts the full path in the
// tooltip. The text gets the width of the line edit less 8 pixels, but at least 20: a width of 400
// gives 392, a width of 10 gives 20. Read m_path, not the line edit, for the real path.
void ConfigSaveSelDirDialog::DispPath()
{
    if (m_path.isEmpty())
        return;
    m_line->setText(m_line->fontMetrics().elidedText(m_path, Qt::ElideLeft, qMax(m_line->width() - 8, 20)));
    m_line->setToolTip(m_path);
}

// A cancelled chooser returns an empty path and keeps the earlier choice, so Execute stays enabled
// if a folder was already chosen.
void ConfigSaveSelDirDialog::on_pushButtonDirSelect_clicked()
{
    const QString start = m_path.isEmpty() ? GetFolderPath(2) : m_path;
    const QString path = ChooseFile(this, EChooserKind::Folder, QString(), start);
    if (!path.isEmpty()) {
        m_path = path;
        DispPath();
    }
    m_execute->setEnabled(!m_path.isEmpty());
}

// Tries base, then base_2, base_3 and so on up to base_1000, and returns the first one that it
// could create itself. An existing folder is never reused, so runs don't mix their files. error
// may be null.
QString ConfigSaveSelDirDialog::CreateRunFolder(const QString &folder, QString *error)
{
    if (!QFileInfo(folder).isDir()) {
        if (error)
            *error = tr("エクスポート先フォルダが見つかりません。");
        return QString();
    }
    const QString base = CreateConfigFileNameWithTime(folder);
    QDir parent(folder);
    // A run started within the same second as an earlier one gets a suffix.
    for (int n = 1; n <= 1000; ++n) {
        const QString path = n == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(n);
        if (QFileInfo::exists(path))
            continue;
        if (parent.mkdir(QFileInfo(path).fileName()))
            return path;
        // If the name exists now, something else created it after the check above, and the next
        // suffix is tried. If it still doesn't exist, the folder can't be created here and other
        // names wouldn't help.
        if (!QFileInfo::exists(path))
            break;
    }
    if (error)
        *error = tr("エクスポート先フォルダにフォルダを作成できません。書き込み権限と空き容量を確認してください。");
    return QString();
}

// When the run folder can't be made, the dialog stays open after the message so that another
// folder can be chosen.
void ConfigSaveSelDirDialog::on_pushButtonExecute_clicked()
{
    QString error;
    const QString runFolder = CreateRunFolder(m_path, &error);
    if (runFolder.isEmpty()) {
        OutputDebugLog(QStringLiteral("ConfigSaveSelDirDialog::on_pushButtonExecute_clicked:L%1: %2 (%3)")
                           .arg(__LINE__)
                           .arg(error, m_path));
        QMessageBox box(this);
        box.setObjectName(QStringLiteral("ConfigRunFolderError"));
        box.setWindowTitle(tr("CONFIGのエクスポート"));
        box.setText(error + QLatin1Char('\n') + m_path);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }
    // ExecutionList() hands out this list, so it is emptied first and holds only the current run.
    m_execList.clear();
    for (const QByteArray &mac : qAsConst(m_macs))
        m_execList.append({mac, CreateConfigFilePathFromMac(runFolder, mac), QString()});
    auto *dialog = new SlavesOperateDialog(m_execList, this);
    // Takes the help and close buttons off the title bar, so the running export can't be closed
    // from there.
    dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint)
                           | Qt::CustomizeWindowHint);
    m_running = dialog;
    dialog->exec();
    // exec() returns only when the run dialog has closed; clearing the pointer before the delete
    // keeps it from dangling.
    m_running = nullptr;
    delete dialog;
    accept();
}

void ConfigSaveSelDirDialog::on_pushButtonCancel_clicked()
{
    accept();
}

// Accepts every key without calling QDialog, whose own handler would close the dialog on Escape.
void ConfigSaveSelDirDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        OutputDebugLog(QStringLiteral("ConfigSaveSelDirDialog::keyPressEvent:L%1: Escape ignored").arg(__LINE__));
    event->accept();
}

void ConfigSaveSelDirDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A resize event may come before the line edit is created or shown; after that, each new width
    // needs the path shortened again from m_path.
    if (m_line && m_line->isVisible())
        DispPath();
}

void ConfigSaveSelDirDialog::closeEvent(QCloseEvent *event)
{
    OutputDebugLog(QStringLiteral("ConfigSaveSelDirDialog::closeEvent:L%1:").arg(__LINE__));
    QDialog::closeEvent(event);
}

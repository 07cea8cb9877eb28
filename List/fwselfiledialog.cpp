/*
 * Lets the user pick one firmware file per switch model and then updates the chosen switches in
 * one run. The constructor groups the target MACs into one row per distinct model in m_modelFiles;
 * choosing a file fills in that row's path, revision and block reason, and the table and the
 * execute button are refreshed from it. Execute spreads the rows back over the single switches as
 * m_selection and hands it to a modal SlavesFwupDialog. While that dialog is open, m_fwupDialog
 * points to it, guarded by m_mxFwupDialog, so that reply counts can be passed on.
 */
#include "fwselfiledialog.h"

#include "file_chooser.h"
#include "firmware_image.h"
#include "main_window_services.h"
#include "slavesfwupdialog.h"
#include "string_resource_common.h"
#include "tzn_standard_c_lib.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString Where(const char *method, int line)
{
    return QStringLiteral("FwSelFileDialog::%1:L%2:").arg(QLatin1String(method)).arg(line);
}

constexpr int kRowHeight = 35;

} // namespace

// Targets that the service does not list get no row and no entry in the later selection. For
// targets A and B of model X and C of model Y, the rows are X with count 2 and Y with count 1.
FwSelFileDialog::FwSelFileDialog(const QList<QByteArray> &macs, QWidget *parent)
    : QDialog(parent), m_targetMacs(macs)
{
    BuildForm();

    QList<SlavesInfo> agents;
    if (CMainWindowServices *services = CMainWindowServices::GetServices())
        services->GetSlavesInfo("FwSelFileDialog::FwSelFileDialog", __LINE__, &agents);
    QStringList models;
    for (const SlavesInfo &agent : qAsConst(agents)) {
        if (!m_targetMacs.contains(agent.m_macAddr))
            continue;
        m_targetModels.append({agent.m_macAddr, agent.m_modelName});
        models.append(agent.m_modelName);
    }
    // Leaves each model name once, in order of first appearance. The name later serves as the key
    // of its row, so it must be unique.
    models.removeDuplicates();
    for (const QString &model : qAsConst(models)) {
        StFwupModelFile row;
        row.modelName = model;
        for (const StFwupTargetModel &target : qAsConst(m_targetModels))
            row.count += target.modelName == model ? 1 : 0;
        row.fileRevision = tr("-");
        // A switch whose model is not known gets no firmware: no image can
        // be checked against it.
        if (!IsFwImageModelKnown(model))
            row.blockedReason = ModelUnknownText();
        m_modelFiles.append(row);
    }
    FillTable();
    UpdateExecuteEnabled();
    // The check box is connected through clicked(), which setChecked() does not emit, so the
    // starting value has to be copied here.
    m_confirmRevision = m_checkBoxFwUpCompare->isChecked();
}

FwSelFileDialog::~FwSelFileDialog()
{
    SetBulkDialog(nullptr);
}

void FwSelFileDialog::BuildForm()
{
    setWindowTitle(tr("ファームウェア更新"));
    resize(1098, 508);
    setMinimumSize(515, 214);
    auto *layout = new QVBoxLayout(this);

    auto *title = new QLabel(tr("ファームウェア更新"), this);
    title->setObjectName(QStringLiteral("label_title"));
    title->setMinimumSize(250, 21);
    title->setMaximumWidth(250);
    QFont font = title->font();
    font.setBold(true);
    font.setUnderline(true);
    title->setFont(font);
    title->setWordWrap(true);
    layout->addWidget(title);

    auto *description = new QLabel(
        tr("選択したエージェントのファームウェアを一括で更新します。\n「実行」ボタンを押すと、ファームウェア更新が実行されます。\n"
           "※ ファームウェア更新時、各エージェントは再起動を伴います。\n"
           "※ ファームウェアを更新する場合は、Quorvaneと更新対象を同一ブロードキャストドメインに配置してください。\n"),
        this);
    description->setObjectName(QStringLiteral("label_detail"));
    description->setMinimumSize(200, 30);
    description->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    description->setWordWrap(true);
    layout->addWidget(description);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setStyleSheet(QStringLiteral(
        "QTableView {\n    background-color: white;\n\tforegroud-color: black;\n\tborder: 1px solid gray;\n}\n\n"
        "QHeaderView::section {\n    background-color:rgb(240,240,240);\n    color: black;\n}\n\n"
        "QHeaderView {\n    background-color:rgb(240,240,240);\n    color: black;\n}"));
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels(
        {tr("機種名"), tr("更新台数"), tr("ファームウェアファイル"), tr("選択したファームウェアのリビジョン")});
    const int widths[] = {150, 120, 400, 250};
    for (int c = 0; c < 4; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table, 1);

    m_checkBoxFwUpCompare = new QCheckBox(tr("ファームウェアファイルの転送後、エージェントへの適用状態を確認する。"), this);
    m_checkBoxFwUpCompare->setObjectName(QStringLiteral("checkBoxFwUpCompare"));
    m_checkBoxFwUpCompare->setChecked(true);
    layout->addWidget(m_checkBoxFwUpCompare);
    connect(m_checkBoxFwUpCompare, &QCheckBox::clicked, this, &FwSelFileDialog::on_checkBoxFwUpCompare_clicked);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pushButtonExecute = new QPushButton(tr("実行"), this);
    m_pushButtonExecute->setObjectName(QStringLiteral("pushButtonExecute"));
    m_pushButtonExecute->setAutoDefault(false);
    m_pushButtonCancel = new QPushButton(tr("キャンセル"), this);
    m_pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_pushButtonCancel->setAutoDefault(false);
    buttons->addWidget(m_pushButtonExecute);
    buttons->addWidget(m_pushButtonCancel);
    layout->addLayout(buttons);
    connect(m_pushButtonExecute, &QPushButton::clicked, this, &FwSelFileDialog::on_pushButtonExecute_clicked);
    connect(m_pushButtonCancel, &QPushButton::clicked, this, &FwSelFileDialog::on_pushButtonCancel_clicked);
}

QString FwSelFileDialog::ModelUnknownText()
{
    return tr("機種が分からないため、ファームウェアを更新できません。");
}

// Rewrites the texts from m_modelFiles and can be called repeatedly. setItem() deletes the item it
// replaces, and the chooser widgets are made only the first time, so their connections are not
// doubled. Row n of the table is entry n of m_modelFiles throughout.
void FwSelFileDialog::FillTable()
{
    m_table->setRowCount(m_modelFiles.size());
    for (int row = 0; row < m_modelFiles.size(); ++row) {
        const StFwupModelFile &file = m_modelFiles.at(row);
        m_table->setRowHeight(row, kRowHeight);
        const QString texts[4] = {ConvertToDisplayText(file.modelName), QString::number(file.count), QString(),
                                  file.blockedReason.isEmpty() ? file.fileRevision : file.blockedReason};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == 2)
                item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(row, c, item);
        }
        if (QWidget *existing = m_table->cellWidget(row, 2)) {
            // The row's chooser stays; only its path changes.
            if (auto *edit = existing->findChild<QLineEdit *>(QStringLiteral("FwFileSelLineEdit")))
                edit->setProperty("fullPath", file.filePath);
            continue;
        }
        auto *cell = new QWidget;
        auto *cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(20);
        cellLayout->setAlignment(Qt::AlignCenter);
        auto *edit = new QLineEdit(cell);
        edit->setObjectName(QStringLiteral("FwFileSelLineEdit"));
        edit->setReadOnly(true);
        edit->setMinimumWidth(300);
        edit->setAccessibleName(file.modelName);
        edit->setProperty("fullPath", file.filePath);
        auto *button = new QPushButton(tr("参照"), cell);
        button->setObjectName(QStringLiteral("FwFileSelBtn"));
        // The click slot reads this name to find the row, so it must stay the plain model name and
        // not the display text.
        button->setAccessibleName(file.modelName);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, &FwSelFileDialog::on_pushButtonSelFileEvery_clicked);
        cellLayout->addWidget(edit);
        cellLayout->addWidget(button);
        m_table->setCellWidget(row, 2, cell);
    }
    UpdatePathDisplay();
}

// Writes shortened paths only; the full path stays in m_modelFiles, so nothing may read the path
// back from the field's text.
void FwSelFileDialog::UpdatePathDisplay()
{
    for (int row = 0; row < m_table->rowCount() && row < m_modelFiles.size(); ++row) {
        QWidget *cell = m_table->cellWidget(row, 2);
        auto *edit = cell ? cell->findChild<QLineEdit *>(QStringLiteral("FwFileSelLineEdit")) : nullptr;
        if (!edit)
            continue;
        const QString path = m_modelFiles.at(row).filePath;
        if (path.isEmpty()) {
            edit->clear();
            continue;
        }
        const int width = std::max(edit->width(), edit->minimumWidth()) - 8;
        edit->setText(QFontMetrics(edit->font()).elidedText(path, Qt::ElideLeft, width));
    }
}

// One row without a file, or with a block reason, holds back the whole run, not just its own
// switches. With no rows the button is off too.
void FwSelFileDialog::UpdateExecuteEnabled()
{
    bool ready = !m_modelFiles.isEmpty();
    for (const StFwupModelFile &file : qAsConst(m_modelFiles))
        ready = ready && !file.filePath.isEmpty() && file.blockedReason.isEmpty();
    m_pushButtonExecute->setEnabled(ready);
}

void FwSelFileDialog::on_pushButtonCancel_clicked()
{
    // Closes with Accepted, like a finished run, so the dialog's result does not tell a caller
    // whether an update took place.
    accept();
}

void FwSelFileDialog::on_checkBoxFwUpCompare_clicked(bool checked)
{
    m_confirmRevision = checked;
}

// Finds the row through the sender's accessible name, asks for a file and judges its header. A
// file that can be read is stored even when it does not fit the model, so the user sees it
// together with the reason that blocks it.
void FwSelFileDialog::on_pushButtonSelFileEvery_clicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QString model = button->accessibleName();
    int row = -1;
    for (int i = 0; i < m_modelFiles.size(); ++i) {
        if (m_modelFiles.at(i).modelName == model)
            row = i;
    }
    if (row < 0)
        return;
    const QString start = m_lastPath.isEmpty() ? GetFolderPath(2) : m_lastPath;
    const QString path = ChooseFile(this, EChooserKind::OpenFile, tr("%1のファームウェアを選択").arg(model), start,
                                    GetResourceMsg(QTznVariant(eFileselectDialogFilterType, 0)));
    if (path.isEmpty()) {
        FillTable();
        return;
    }
    // Kept before the file is read, so the next chooser starts here even if this file is refused.
    m_lastPath = path;
    const StFwImageHeader header = ReadFwImageFile(path, model);
    if (header.file != EWholeFileRead::Ok) {
        // The row keeps its earlier choice; the user is told why.
        OutputDebugLog(QStringLiteral("[ERR][%1][%2] ファイル読み込みに失敗")
                           .arg(QStringLiteral("FwSelFileDialog::on_pushButtonSelFileEvery_clicked"))
                           .arg(__LINE__));
        ShowChosenFileRefusal(this, header.file, kFwImageMaxBytes);
        return;
    }
    StFwupModelFile &file = m_modelFiles[row];
    file.filePath = path;
    // A file without an Ok header gets the placeholder text, which the execute slot compares
    // against to decide whether to ask the user.
    file.fileRevision = header.result == EFwImageHeader::Ok ? header.revision : FwUnknownRevisionText();
    // Each choice sets the reason anew, so a good file lifts the block left by a wrong one.
    // Results not named here clear it.
    switch (header.result) {
    case EFwImageHeader::WrongModel:
        file.blockedReason = tr("%1のファームウェアファイルではありません。").arg(model);
        break;
    case EFwImageHeader::Corrupt:
        file.blockedReason = FwUnknownRevisionText();
        break;
    case EFwImageHeader::ModelUnknown:
        file.blockedReason = ModelUnknownText();
        break;
    default:
        file.blockedReason.clear();
        break;
    }
    FillTable();
    UpdateExecuteEnabled();
}

// Turns the rows back into one entry per switch, in the order of m_targetMacs. With file f for
// model X and g for Y, targets A and B (X) and C (Y) give A-f, B-f, C-g. The slot then stays in
// exec() until the bulk dialog closes.
void FwSelFileDialog::on_pushButtonExecute_clicked()
{
    m_selection.clear();
    for (const QByteArray &mac : qAsConst(m_targetMacs)) {
        for (const StFwupTargetModel &target : qAsConst(m_targetModels)) {
            if (target.mac != mac)
                continue;
            for (const StFwupModelFile &file : qAsConst(m_modelFiles)) {
                if (file.modelName == target.modelName)
                    m_selection.append({mac, file.filePath, file.fileRevision});
            }
            // Stops at the first match, so a MAC that the service listed twice is not entered
            // twice for one target.
            break;
        }
    }
    bool unknown = false;
    for (const StFwupModelFile &file : qAsConst(m_modelFiles)) {
        // A file that cannot go to its model is never sent.
        if (file.filePath.isEmpty() || !file.blockedReason.isEmpty())
            return;
        unknown = unknown || file.fileRevision == tr("-") || file.fileRevision == FwUnknownRevisionText();
    }
    if (unknown) {
        QMessageBox box(this);
        box.setStyleSheet(QStringLiteral("QLabel{min-width:400px;};"));
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(tr("ファームウェア更新"));
        box.setText(tr("リビジョンを読み取れないファイルが指定されています。\n正しく更新できない可能性がありますが、更新を開始しますか？"));
        QPushButton *yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(tr("No"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        // With buttons added by role, exec() returns no standard button value, so the clicked
        // button is compared instead. Escape counts as No.
        if (box.clickedButton() != yes)
            return;
    }

    auto *dialog = new SlavesFwupDialog(m_selection, nullptr);
    // The flags are set before the dialog is shown, since changing them hides a visible window.
    // Without the close button the title bar offers no way to close it during the run.
    dialog->setWindowFlags((dialog->windowFlags() | Qt::CustomizeWindowHint)
                           & ~(Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint));
    dialog->SetConfirmRevision(m_confirmRevision);
    // Set before Start(), so that reply counts arriving right at the beginning already reach the
    // dialog.
    SetBulkDialog(dialog);
    emit SlavesFwupDialogOpened(dialog);
    dialog->Start();
    dialog->exec();
    // Must come before the delete: once this returns, no forwarding call still uses the pointer or
    // can obtain it.
    SetBulkDialog(nullptr);
    delete dialog;
    accept();
}

void FwSelFileDialog::SetBulkDialog(SlavesFwupDialog *dialog)
{
    QMutexLocker locker(&m_mxFwupDialog);
    m_fwupDialog = dialog;
}

// Returns 0 when no bulk dialog is open. The mutex is held during the forwarded call, so the
// dialog cannot be deleted while it is in use.
int FwSelFileDialog::SetFwMaxReplyCount(int count)
{
    QMutexLocker locker(&m_mxFwupDialog);
    return m_fwupDialog ? m_fwupDialog->SetFwMaxReplyCount(count) : 0;
}

void FwSelFileDialog::SetFwReplyCount(int count, const QByteArray &mac)
{
    QMutexLocker locker(&m_mxFwupDialog);
    if (m_fwupDialog)
        m_fwupDialog->SetFwReplyCount(count, mac);
}

// Keys end here without reaching QDialog, so Escape is logged but does not close the dialog.
void FwSelFileDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        OutputDebugLog(Where(__func__, __LINE__));
    event->accept();
}

void FwSelFileDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_table && m_table->isVisible())
        UpdatePathDisplay();
}

void FwSelFileDialog::closeEvent(QCloseEvent *event)
{
    OutputDebugLog(Where(__func__, __LINE__));
    // The base class rejects the dialog here, so closing it by the window frame yields Rejected,
    // while the cancel button yields Accepted.
    QDialog::closeEvent(event);
}

/*
 * Lets the user assign CONFIG files to several agents and then starts the bulk import. There are
 * three ways to choose, held in m_selectMode: 0 a file for each agent, 1 one file for all, 2 a
 * folder searched by file names derived from the MAC. Each way keeps its own choice, so switching
 * between them loses nothing. Execute turns the current one into a list of MAC and path pairs,
 * refuses to start while a path is missing, and otherwise runs SlavesConfigApplyDialog modally and
 * closes. While that runs, reply counts are forwarded to it through m_running.
 */
#include "configapplyselfiledialog.h"

#include "file_chooser.h"
#include "main_window_services.h"
#include "slavesconfigapplydialog.h"
#include "string_resource_common.h"
#include "tzn_standard_c_lib.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDirIterator>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

void ShowElided(QLineEdit *edit, const QString &path)
{
    // An empty path leaves the present text alone instead of clearing it.
    if (!edit || path.isEmpty())
        return;
    // For display only, since the text can be shortened: an edit 300 pixels wide elides to 292,
    // and a very narrow one to 20. The full paths are kept in the members.
    edit->setText(edit->fontMetrics().elidedText(path, Qt::ElideLeft, qMax(edit->width() - 8, 20)));
    edit->setToolTip(path);
}

QString ConfigFilter()
{
    return GetResourceMsg(QTznVariant(eFileselectDialogFilterType, 1));
}

} // namespace

ConfigApplySelFileDialog::ConfigApplySelFileDialog(const QList<QByteArray> &macs, QWidget *parent)
    : QDialog(parent), m_macs(macs)
{
    setFont(QFont(QStringLiteral("Meiryo UI")));
    resize(1100, 510);
    setMinimumSize(515, 214);
    setMaximumHeight(630);
    setWindowTitle(tr("CONFIGのインポート"));

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("CONFIGのインポート"), this);
    title->setObjectName(QStringLiteral("label_4"));
    title->setFixedWidth(250);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto *note = new QLabel(tr("選択したエージェントに対し、CONFIGを一括でインポートします。\n※CONFIGインポートの完了後、各エージェントは再起動します。"), this);
    note->setObjectName(QStringLiteral("label_3"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(note);

    auto *group = new QGroupBox(tr("インポートするCONFIGファイルの指定"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    group->setMinimumHeight(380);
    auto *groupLayout = new QVBoxLayout(group);
    // The widget pointers are passed by reference, so each call fills the members of its row.
    auto makeRow = [&](QRadioButton *&radio, const QString &radioName, const QString &text, QLineEdit *&edit,
                       const QString &editName, QPushButton *&button, const QString &buttonName) {
        radio = new QRadioButton(text, group);
        radio->setObjectName(radioName);
        groupLayout->addWidget(radio);
        auto *row = new QHBoxLayout;
        edit = new QLineEdit(group);
        edit->setObjectName(editName);
        edit->setReadOnly(true);
        button = new QPushButton(tr("参照"), group);
        button->setObjectName(buttonName);
        button->setAutoDefault(false);
        row->addSpacing(20);
        row->addWidget(edit);
        row->addWidget(button);
        groupLayout->addLayout(row);
    };
    makeRow(m_radioDir, QStringLiteral("radioButton_dir"),
            tr("指定したディレクトリ内を検索し、エージェントのMACアドレスに対応したCONFIGをインポートする"), m_lineDir,
            QStringLiteral("lineEditPath_Dir"), m_selDir, QStringLiteral("pushButtonFileSelDir"));
    makeRow(m_radioAll, QStringLiteral("radioButton_All"),
            tr("1つのCONFIGファイルを指定したすべてのエージェントに送付する"), m_lineAll,
            QStringLiteral("lineEditPath_All"), m_selAll, QStringLiteral("pushButtonFileSelAll"));
    m_radioEvery = new QRadioButton(tr("エージェントごとにインポートするCONFIGファイルを指定する"), group);
    m_radioEvery->setObjectName(QStringLiteral("radioButton_every"));
    groupLayout->addWidget(m_radioEvery);
    m_table = new QTableWidget(group);
    m_table->setObjectName(QStringLiteral("tableWidget_SlaveInfo"));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->hide();
    groupLayout->addWidget(m_table, 1);
    layout->addWidget(group, 1);
    auto *buttonGroup = new QButtonGroup(this);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    buttonGroup->addButton(m_radioDir);
    buttonGroup->addButton(m_radioAll);
    buttonGroup->addButton(m_radioEvery);
    // Set before the toggled signals are connected, so no handler runs while the dialog is still
    // being built.
    m_radioEvery->setChecked(true);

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

    // Stays empty without services; the table then has no rows, which keeps Execute disabled in
    // mode 0.
    QList<SlavesInfo> agents;
    if (CMainWindowServices *services = CMainWindowServices::GetServices())
        services->GetSlavesInfo(__func__, __LINE__, &agents);
    // Keeps the order of the services' list, not that of m_macs. A MAC unknown to the services
    // gets no row here but remains in m_macs, so Execute still handles it.
    for (const SlavesInfo &agent : qAsConst(agents)) {
        if (!m_macs.contains(agent.m_macAddr))
            continue;
        StConfigTargetInfo row;
        row.route = agent.m_route;
        row.label = agent.m_label;
        row.modelName = agent.m_modelName;
        row.deviceName = agent.m_deviceName;
        row.mac = agent.m_macAddr;
        m_targets.append(row);
    }
    // One file for all agents only when they are all one model.
    const bool oneModel = std::all_of(m_targets.cbegin(), m_targets.cend(), [&](const StConfigTargetInfo &row) {
        return row.modelName == m_targets.first().modelName;
    });
    if (!oneModel) {
        m_radioAll->setEnabled(false);
        m_lineAll->setEnabled(false);
        m_selAll->setEnabled(false);
    }
    // The columns must exist before DispList puts items and cell widgets into them.
    CreateHeaderList();
    DispList();
    // By pointer: the per-agent buttons share one slot that no name matches.
    connect(cancel, &QPushButton::clicked, this, &ConfigApplySelFileDialog::on_pushButtonCancel_clicked);
    connect(m_execute, &QPushButton::clicked, this, &ConfigApplySelFileDialog::on_pushButtonExecute_clicked);
    connect(m_radioEvery, &QRadioButton::toggled, this, &ConfigApplySelFileDialog::on_radioButton_every_toggled);
    connect(m_radioAll, &QRadioButton::toggled, this, &ConfigApplySelFileDialog::on_radioButton_All_toggled);
    connect(m_radioDir, &QRadioButton::toggled, this, &ConfigApplySelFileDialog::on_radioButton_dir_toggled);
    connect(m_selAll, &QPushButton::clicked, this, &ConfigApplySelFileDialog::on_pushButtonFileSelAll_clicked);
    connect(m_selDir, &QPushButton::clicked, this, &ConfigApplySelFileDialog::on_pushButtonFileSelDir_clicked);
    DispPathAll();
    DispPathDir();
    UpdateExecuteButton();
    // Brings the enabled states in line with the radio button checked above, leaving only the
    // table usable.
    SetSelectMode(0);
}

ConfigApplySelFileDialog::~ConfigApplySelFileDialog() = default;

int ConfigApplySelFileDialog::SetConfigMaxReplyCount(int count)
{
    // The lock is held during the forwarded call. Execute clears m_running under the same lock
    // before it deletes the dialog, so the pointer stays valid until the call returns. Without a
    // running dialog the answer is 0.
    QMutexLocker locker(&m_mxRunning);
    return m_running ? m_running->SetConfigMaxReplyCount(count) : 0;
}

void ConfigApplySelFileDialog::SetConfigReplyCount(int count)
{
    QMutexLocker locker(&m_mxRunning);
    if (m_running)
        m_running->SetConfigReplyCount(count);
}

void ConfigApplySelFileDialog::CreateHeaderList()
{
    m_table->clear();
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({tr("機器名または機器ラベル"), tr("インポートするCONFIGファイル")});
    m_table->setColumnWidth(0, 230);
    m_table->setColumnWidth(1, 400);
}

void ConfigApplySelFileDialog::DispList()
{
    m_table->clearContents();
    // With sorting on, a row could move as soon as its item is set, and the rest of the loop would
    // fill the wrong row. Row i has to stay target i.
    m_table->setSortingEnabled(false);
    const bool blocked = m_table->blockSignals(true);
    m_table->setRowCount(m_targets.size());
    for (int i = 0; i < m_targets.size(); ++i) {
        const StConfigTargetInfo &row = m_targets.at(i);
        m_table->setRowHeight(i, 35);
        auto *name = new QTableWidgetItem(row.Name());
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(i, 0, name);
        auto *cell = new QTableWidgetItem;
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        cell->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(i, 1, cell);
        // The table takes ownership of the cell widget and deletes it when it is replaced or the
        // table goes.
        m_table->setCellWidget(i, 1, CreateFileSelCell(row.mac));
    }
    m_table->blockSignals(blocked);
}

// Builds the path edit and browse button of one row. The cells share their object names, so the
// row's identity is the MAC as hexadecimal text in accessibleName: the click slot converts it back
// to a MAC, and SetFileSelLineEditText compares it to find the edit. Changing accessibleName would
// break both.
QWidget *ConfigApplySelFileDialog::CreateFileSelCell(const QByteArray &mac)
{
    auto *widget = new QWidget;
    auto *row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->setAlignment(Qt::AlignCenter);
    auto *edit = new QLineEdit(widget);
    edit->setObjectName(QStringLiteral("ConfigFileSelLineEdit"));
    edit->setReadOnly(true);
    auto *button = new QPushButton(tr("参照"), widget);
    button->setObjectName(QStringLiteral("ConfigFileSelBtn"));
    button->setAutoDefault(false);
    const QString hex = ConvertMacAddressToHexString(mac);
    for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(button)}) {
        w->setPalette(m_table->palette());
        w->setAccessibleName(hex);
    }
    row->addWidget(edit);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, &ConfigApplySelFileDialog::on_pushButtonSelFileEvery_clicked);
    return widget;
}

// Makes the radio buttons, the inputs and m_selectMode agree on one mode. Signals are blocked
// because setChecked would otherwise run the toggled handlers, which call this method again; the
// former blocking state is put back at the end.
void ConfigApplySelFileDialog::SetSelectMode(int mode)
{
    m_selectMode = mode;
    const bool b1 = m_radioEvery->blockSignals(true);
    const bool b2 = m_radioAll->blockSignals(true);
    const bool b3 = m_radioDir->blockSignals(true);
    if (mode == 0)
        m_radioEvery->setChecked(true);
    else if (mode == 1)
        m_radioAll->setChecked(true);
    else
        m_radioDir->setChecked(true);
    m_lineDir->setEnabled(mode == 2);
    m_selDir->setEnabled(mode == 2);
    // When the models differ, the constructor has disabled this radio button, and its row must
    // then stay disabled whatever the mode.
    if (m_radioAll->isEnabled() || mode == 1) {
        m_lineAll->setEnabled(mode == 1);
        m_selAll->setEnabled(mode == 1);
    }
    m_table->setEnabled(mode == 0);
    m_radioEvery->blockSignals(b1);
    m_radioAll->blockSignals(b2);
    m_radioDir->blockSignals(b3);
}

void ConfigApplySelFileDialog::UpdateExecuteButton()
{
    // Modes 1 and 2 need only their path; whether the folder holds the files is not found out
    // before Execute. Mode 0 needs a file in each row: with three rows and two files the loop
    // stops at the empty one and the button stays disabled.
    bool enable = false;
    if (m_selectMode == 1) {
        enable = !m_pathAll.isEmpty();
    } else if (m_selectMode == 2) {
        enable = !m_pathDir.isEmpty();
    } else {
        enable = m_table->rowCount() > 0;
        for (int i = 0; i < m_table->rowCount() && enable; ++i) {
            QWidget *cell = m_table->cellWidget(i, 1);
            auto *edit = cell ? cell->findChild<QLineEdit *>(QStringLiteral("ConfigFileSelLineEdit")) : nullptr;
            // The text may be elided but is not empty once a path is shown, so it serves as the
            // sign of a choice.
            enable = edit && !edit->text().isEmpty();
        }
    }
    m_execute->setEnabled(enable);
}

void ConfigApplySelFileDialog::on_radioButton_every_toggled(bool checked)
{
    // Changing the selection toggles two buttons, one off and one on; only the one switched on
    // sets the mode.
    if (!checked)
        return;
    // Set first because UpdateExecuteButton decides by m_selectMode.
    m_selectMode = 0;
    UpdateExecuteButton();
    SetSelectMode(0);
}

void ConfigApplySelFileDialog::on_radioButton_All_toggled(bool checked)
{
    if (!checked)
        return;
    // A path chosen earlier for this mode is still held, so Execute can become enabled at once.
    m_selectMode = 1;
    UpdateExecuteButton();
    SetSelectMode(1);
}

void ConfigApplySelFileDialog::on_radioButton_dir_toggled(bool checked)
{
    if (!checked)
        return;
    m_selectMode = 2;
    UpdateExecuteButton();
    SetSelectMode(2);
}

void ConfigApplySelFileDialog::DispPathAll()
{
    ShowElided(m_lineAll, m_pathAll);
}

void ConfigApplySelFileDialog::DispPathDir()
{
    ShowElided(m_lineDir, m_pathDir);
}

void ConfigApplySelFileDialog::SetFileSelLineEditText(const QByteArray &mac, const QString &path)
{
    const QString hex = ConvertMacAddressToHexString(mac);
    // Cell widgets lie below the table's viewport, and findChildren searches all levels, so it
    // reaches the edits in the cells.
    for (QLineEdit *edit : m_table->findChildren<QLineEdit *>(QStringLiteral("ConfigFileSelLineEdit"))) {
        if (edit->accessibleName() == hex)
            ShowElided(edit, path);
    }
}

void ConfigApplySelFileDialog::on_pushButtonFileSelAll_clicked()
{
    const QString start = m_pathAll.isEmpty() ? GetFolderPath(2) : m_pathAll;
    const QString path = ChooseFile(this, EChooserKind::OpenFile, tr("開く"), start, ConfigFilter());
    // Cancelling the chooser keeps the previous path.
    if (!path.isEmpty()) {
        m_pathAll = path;
        DispPathAll();
    }
    UpdateExecuteButton();
}

void ConfigApplySelFileDialog::on_pushButtonFileSelDir_clicked()
{
    const QString start = m_pathDir.isEmpty() ? GetFolderPath(2) : m_pathDir;
    const QString path = ChooseFile(this, EChooserKind::Folder, QString(), start);
    if (!path.isEmpty()) {
        m_pathDir = path;
        // The index describes the former folder. It is not rebuilt here but at the first lookup
        // during Execute.
        m_dirIndex.clear();
        DispPathDir();
    }
    UpdateExecuteButton();
}

void ConfigApplySelFileDialog::on_pushButtonSelFileEvery_clicked()
{
    // The browse buttons of the rows share this slot, so the sender tells which agent is meant.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QByteArray mac = ConvertStringToMacAddress(button->accessibleName());
    QString previous;
    // The agent's entry is taken out here and appended again below, which keeps at most one entry
    // per MAC in m_everyList.
    for (int i = 0; i < m_everyList.size(); ++i) {
        if (m_everyList.at(i).mac == mac) {
            previous = m_everyList.takeAt(i).filePath;
            break;
        }
    }
    const QString start = previous.isEmpty() ? GetFolderPath(2) : previous;
    const QString path = ChooseFile(this, EChooserKind::OpenFile, tr("開く"), start, ConfigFilter());
    // Cancelling restores the previous path. If there was none, an entry with an empty path is
    // stored, which GetEveryFilePath answers just like a missing entry.
    const QString chosen = path.isEmpty() ? previous : path;
    m_everyList.append({mac, chosen, QString()});
    SetFileSelLineEditText(mac, chosen);
    UpdateExecuteButton();
}

QString ConfigApplySelFileDialog::GetEveryFilePath(const QByteArray &mac) const
{
    for (const StConfigFileSelInfo &entry : m_everyList) {
        if (entry.mac == mac)
            return entry.filePath;
    }
    return QString();
}

// Maps lower-case file names to full paths over the whole folder tree, so that the folder is
// walked once and not for each agent. If a name occurs twice, as in Abc.txt and sub/abc.txt, both
// give the key abc.txt and the one found first stays.
QHash<QString, QString> ConfigApplySelFileDialog::IndexConfigFolder(const QString &folder)
{
    QHash<QString, QString> index;
    if (folder.isEmpty())
        return index;
    // Links to folders are not followed, so a loop of links ends the walk
    // like any other entry.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString key = it.fileName().toLower();
        if (!index.contains(key))
            index.insert(key, path);
    }
    return index;
}

// Gives the file for one agent in the current mode, or an empty string when there is none.
QString ConfigApplySelFileDialog::GetConfigFilePath(const QByteArray &mac)
{
    switch (m_selectMode) {
    case 0:
        return GetEveryFilePath(mac);
    case 1:
        return m_pathAll;
    default:
        if (m_dirIndex.isEmpty())
            m_dirIndex = IndexConfigFolder(m_pathDir);
        // Lower-cased like the keys of the index, so the match ignores case. A name that is not
        // there yields an empty string.
        return m_dirIndex.value(CreateConfigFileNameFromMac(mac).toLower());
    }
}

void ConfigApplySelFileDialog::on_pushButtonExecute_clicked()
{
    m_execList.clear();
    m_dirIndex.clear();   // the folder is walked afresh for each execution
    QString missing;
    // Each requested MAC gets an entry in the order of m_macs, even without a file; the missing
    // ones are collected so that the user sees them all in one message.
    for (const QByteArray &mac : qAsConst(m_macs)) {
        // Stays empty for a MAC that has no row in m_targets.
        QString name;
        for (const StConfigTargetInfo &row : qAsConst(m_targets)) {
            if (row.mac == mac) {
                name = row.Name();
                break;
            }
        }
        const QString file = GetConfigFilePath(mac);
        m_execList.append({mac, file, QString()});
        if (file.isEmpty()) {
            // Named variables keep the UTF-8 buffers alive while the message call uses the raw
            // pointers.
            const QByteArray nameUtf8 = name.toUtf8();
            const QByteArray fileUtf8 = CreateConfigFileNameFromMac(mac).toUtf8();
            missing += GetResourceMsg(QTznVariant(eCancelMessageType, 14), nameUtf8.constData(), fileUtf8.constData());
        }
    }
    m_dirIndex.clear();
    // One missing file stops the whole run before anything is sent. The dialog stays open with its
    // choices, so the user can complete them and press Execute again.
    if (!missing.isEmpty()) {
        QMessageBox box;
        box.setObjectName(QStringLiteral("ConfigMissingFiles"));
        box.setWindowTitle(GetResourceMsg(QTznVariant(eCancelMessageType, 12)));
        box.setText(GetResourceMsg(QTznVariant(eCancelMessageType, 13)));
        box.setStandardButtons(QMessageBox::Ok);
        box.setDetailedText(missing);
        // The list is open from the start and cannot be folded away.
        for (QAbstractButton *button : box.buttons()) {
            // setDetailedText adds its own show/hide button with the action role, so this must
            // come after it. The click unfolds the list, and hiding the button keeps it unfolded.
            if (box.buttonRole(button) == QMessageBox::ActionRole) {
                button->click();
                button->hide();
            }
        }
        box.exec();
        return;
    }
    auto *dialog = new SlavesConfigApplyDialog(m_execList, this);
    dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint)
                           | Qt::CustomizeWindowHint);
    {
        // Published before exec() so that reply counts reach the dialog during its run. The lock
        // is released before exec() starts, or the two count methods would block for the whole
        // import.
        QMutexLocker locker(&m_mxRunning);
        m_running = dialog;
    }
    dialog->exec();
    {
        // Withdrawn before the delete below, so a later count call finds null and does nothing.
        QMutexLocker locker(&m_mxRunning);
        m_running = nullptr;
    }
    delete dialog;
    // Closes the selection whatever the outcome of the run, as the return value of exec() is not
    // looked at.
    accept();
}

void ConfigApplySelFileDialog::on_pushButtonCancel_clicked()
{
    accept();
}

void ConfigApplySelFileDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        OutputDebugLog(QStringLiteral("ConfigApplySelFileDialog::keyPressEvent:L%1: Escape ignored").arg(__LINE__));
    // No key reaches QDialog from here, so Escape does not reject the dialog.
    event->accept();
}

void ConfigApplySelFileDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Fits the two path lines to the new width, starting from the full paths. The edits in the
    // table are not refitted here.
    if (m_lineAll && m_lineAll->isVisible())
        DispPathAll();
    if (m_lineDir && m_lineDir->isVisible())
        DispPathDir();
}

void ConfigApplySelFileDialog::closeEvent(QCloseEvent *event)
{
    OutputDebugLog(QStringLiteral("ConfigApplySelFileDialog::closeEvent:L%1:").arg(__LINE__));
    // Unlike Escape, a close request is passed on to QDialog and takes its normal course.
    QDialog::closeEvent(event);
}

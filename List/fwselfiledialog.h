#ifndef FWSELFILEDIALOG_H
#define FWSELFILEDIALOG_H

// The first step of the bulk firmware update: the switches ticked in the
// firmware-update table, grouped by model (in agent-list order), one image
// file per model. Each chosen file's header is read at once: its revision
// is shown, and a file made for another model (or one whose header cannot
// be read) shows why and keeps "実行" disabled, as does the row of a model
// that is not known. A file that is not read at all (no regular file,
// unreadable, above the bound) is refused with a message and the row keeps
// its earlier choice. A file of the right model whose revision cannot be
// read may still be sent after a question whose default is No. "実行" runs
// the bulk update dialog modally.
//
// While the bulk dialog is open this dialog is the main window's receiver
// of the transfer progress: the calls come on the update thread, and are
// forwarded under this dialog's own lock, so the bulk dialog cannot go away
// while a call is on its way.

#include "reply_count_receiver.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QMutex>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class SlavesFwupDialog;

// One model row.
struct StFwupModelFile {
    QString modelName;
    int count = 0;
    QString filePath;
    QString fileRevision;   // "-", a revision, or the unknown-revision text
    QString blockedReason;  // non-empty: the file cannot be sent to this model
};

// One target switch: its MAC and model name.
struct StFwupTargetModel {
    QByteArray mac;
    QString modelName;
};

// One entry handed to the bulk update dialog.
struct StFwupFileSelect {
    QByteArray mac;
    QString filePath;
    QString fileRevision;
};

class FwSelFileDialog : public QDialog, public CReplyCountReceiver
{
    Q_OBJECT

public:
    FwSelFileDialog(const QList<QByteArray> &macs, QWidget *parent = nullptr);
    ~FwSelFileDialog() override;

    // Progress hooks (update thread): forwarded to the open bulk dialog.
    int SetFwMaxReplyCount(int count) override;
    void SetFwReplyCount(int count, const QByteArray &mac) override;

    // For the tests and the window: the rows as they stand, the entries
    // last handed over, and the bulk dialog while it runs (GUI thread).
    QList<StFwupModelFile> GetModelRows() const { return m_modelFiles; }
    QList<StFwupFileSelect> GetSelection() const { return m_selection; }
    SlavesFwupDialog *GetSlavesFwupDialog() const { return m_fwupDialog; }
    QTableWidget *GetTable() const { return m_table; }

signals:
    // The bulk dialog is made and about to start its run (GUI thread).
    void SlavesFwupDialogOpened(SlavesFwupDialog *dialog);

public slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonExecute_clicked();
    void on_pushButtonSelFileEvery_clicked();
    void on_checkBoxFwUpCompare_clicked(bool checked);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildForm();
    void FillTable();
    void UpdatePathDisplay();
    void UpdateExecuteEnabled();
    void SetBulkDialog(SlavesFwupDialog *dialog);
    // The reason shown for the row of a model that is not known (an empty
    // name: not read yet): it gets no file.
    static QString ModelUnknownText();

    QString m_lastPath;
    SlavesFwupDialog *m_fwupDialog = nullptr;   // written on the GUI thread under m_mxFwupDialog
    mutable QMutex m_mxFwupDialog;
    QList<StFwupModelFile> m_modelFiles;
    QList<QByteArray> m_targetMacs;
    QList<StFwupFileSelect> m_selection;
    QList<StFwupTargetModel> m_targetModels;
    bool m_confirmRevision = true;

    QTableWidget *m_table = nullptr;
    QCheckBox *m_checkBoxFwUpCompare = nullptr;
    QPushButton *m_pushButtonExecute = nullptr;
    QPushButton *m_pushButtonCancel = nullptr;
};

#endif // FWSELFILEDIALOG_H

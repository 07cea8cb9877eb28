#ifndef CONFIGAPPLYSELFILEDIALOG_H
#define CONFIGAPPLYSELFILEDIALOG_H

// Chooses the CONFIG file of every agent of a bulk import: one file per
// agent, one file for all (only when all are one model), or a folder that is
// searched for each agent's file by its MAC. "実行" runs the bulk import
// dialog. While it runs, the controller's reply counts reach it through this
// dialog.

#include "config_target_info.h"
#include "reply_count_receiver.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QResizeEvent;
class QTableWidget;
class SlavesConfigApplyDialog;

class ConfigApplySelFileDialog : public QDialog, public CReplyCountReceiver
{
    Q_OBJECT
public:
    ConfigApplySelFileDialog(const QList<QByteArray> &macs, QWidget *parent = nullptr);
    ~ConfigApplySelFileDialog() override;

    int SetConfigMaxReplyCount(int count) override;
    void SetConfigReplyCount(int count) override;

    int GetSelectMode() const { return m_selectMode; }
    // The agent's file in the current mode ("" when it has none).
    QString GetConfigFilePath(const QByteArray &mac);
    const QList<StConfigFileSelInfo> &ExecutionList() const { return m_execList; }

    // Walks folder and its subfolders once, without following links, and
    // maps each file name (lower case) to the first path that has it.
    static QHash<QString, QString> IndexConfigFolder(const QString &folder);

private slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonExecute_clicked();
    void on_radioButton_every_toggled(bool checked);
    void on_radioButton_All_toggled(bool checked);
    void on_radioButton_dir_toggled(bool checked);
    void on_pushButtonFileSelAll_clicked();
    void on_pushButtonFileSelDir_clicked();
    void on_pushButtonSelFileEvery_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateHeaderList();
    void DispList();
    QWidget *CreateFileSelCell(const QByteArray &mac);
    void SetSelectMode(int mode);
    void UpdateExecuteButton();
    void DispPathAll();
    void DispPathDir();
    void SetFileSelLineEditText(const QByteArray &mac, const QString &path);
    QString GetEveryFilePath(const QByteArray &mac) const;

    QList<StConfigFileSelInfo> m_everyList;
    QString m_pathAll;
    QString m_pathDir;
    SlavesConfigApplyDialog *m_running = nullptr;   // guarded by m_mxRunning
    QMutex m_mxRunning;
    int m_selectMode = 0;
    QList<StConfigTargetInfo> m_targets;
    QList<QByteArray> m_macs;
    QList<StConfigFileSelInfo> m_execList;
    QHash<QString, QString> m_dirIndex;   // the folder walked for this execution

    QRadioButton *m_radioDir = nullptr;
    QRadioButton *m_radioAll = nullptr;
    QRadioButton *m_radioEvery = nullptr;
    QLineEdit *m_lineDir = nullptr;
    QLineEdit *m_lineAll = nullptr;
    QPushButton *m_selDir = nullptr;
    QPushButton *m_selAll = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_execute = nullptr;
};

#endif // CONFIGAPPLYSELFILEDIALOG_H

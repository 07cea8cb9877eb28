#ifndef CONFIGSAVESELDIRDIALOG_H
#define CONFIGSAVESELDIRDIALOG_H

// Chooses the folder of a bulk CONFIG export. "実行" makes a new run folder
// "config_<time>" in it (with a suffix when that name exists already) and
// runs the bulk export dialog, which writes one file per agent named after
// its MAC.

#include "config_target_info.h"
#include "reply_count_receiver.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QResizeEvent;
class SlavesOperateDialog;

class ConfigSaveSelDirDialog : public QDialog, public CReplyCountReceiver
{
    Q_OBJECT
public:
    ConfigSaveSelDirDialog(const QList<QByteArray> &macs, QWidget *parent = nullptr);
    ~ConfigSaveSelDirDialog() override;

    const QList<StConfigFileSelInfo> &ExecutionList() const { return m_execList; }
    // Makes a new folder "config_<time>" in folder ("_2", "_3", ... added
    // when the name is taken). The path, or "" with the reason in *error.
    static QString CreateRunFolder(const QString &folder, QString *error);

private slots:
    void on_pushButtonDirSelect_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonExecute_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void DispPath();

    QString m_path;
    SlavesOperateDialog *m_running = nullptr;
    QList<QByteArray> m_macs;
    QList<StConfigFileSelInfo> m_execList;

    QLineEdit *m_line = nullptr;
    QPushButton *m_execute = nullptr;
};

#endif // CONFIGSAVESELDIRDIALOG_H

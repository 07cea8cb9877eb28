#ifndef RUN_LOG_NOTICE_H
#define RUN_LOG_NOTICE_H

// The log of a bulk run (firmware update, CONFIG import or export) and the
// notices of the run's dialog. The log's lines are appended to a file of the
// log folder; the first line the disk does not take is told in a notice of
// the dialog, once per run, with the file's path. The run goes on.

#include <QString>
#include <QWidget>

class QLabel;

// Puts the attention picture and text (wrapped) into notice, side by side;
// the text's label.
QLabel *FillAttentionNotice(QWidget *notice, const QString &text);

class CRunLogNotice : public QWidget
{
public:
    // Hidden until a line is lost; named "widget_log_failed".
    explicit CRunLogNotice(QWidget *parent);

    // Appends text to fileName in subFolder ("revup/" and so on) of the log
    // folder. True when written; on the first failure the notice shows.
    bool Append(const QString &subFolder, const QString &fileName, const QString &text);
    bool LinesLost() const { return m_linesLost; }

private:
    QLabel *m_text = nullptr;
    bool m_linesLost = false;
};

#endif // RUN_LOG_NOTICE_H

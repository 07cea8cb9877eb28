/*
 * Builds an icon-and-text notice and appends log lines to a file, showing the notice when a line
 * cannot be written.
 */
#include "run_log_notice.h"

#include "tzn_standard_c_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

QLabel *FillAttentionNotice(QWidget *notice, const QString &text)
{
    auto *layout = new QHBoxLayout(notice);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(notice);
    icon->setPixmap(QPixmap(QStringLiteral(":/TZNmonitor/Resources/attention.png")));
    auto *label = new QLabel(text, notice);
    label->setWordWrap(true);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    return label;
}

CRunLogNotice::CRunLogNotice(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_log_failed"));
    m_text = FillAttentionNotice(this, QString());
    m_text->setObjectName(QStringLiteral("label_log_failed"));
    hide();
}

bool CRunLogNotice::Append(const QString &subFolder, const QString &fileName, const QString &text)
{
    if (OutputLogFile(subFolder, fileName, text) == 0)
        return true;
    // Only the first failure sets the text and shows the widget; later ones just return false, and
    // a later success does not hide it again.
    if (!m_linesLost) {
        m_linesLost = true;
        // subFolder brings its own trailing slash, so none is put before fileName.
        const QString path = QDir::toNativeSeparators(GetFolderPath(3) + QLatin1Char('/') + subFolder + fileName);
        m_text->setText(QCoreApplication::translate("CRunLogNotice",
                                                    "ログをファイルに保存できませんでした。書き込み権限と空き容量を確認してください。\n%1")
                            .arg(path));
        show();
    }
    return false;
}

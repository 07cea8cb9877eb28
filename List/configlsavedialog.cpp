#include "configlsavedialog.h"

#include "tzn_standard_c_lib.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfiglSaveDialog::ConfiglSaveDialog(const unsigned char *mac, QWidget *parent)
    : QDialog(parent)
{
    if (mac)
        ConvertMacBytesToByteArray(mac, m_macAddr);
    else
        m_macAddr = QByteArray(6, '\0');

    setWindowTitle(QStringLiteral("%1-[%2]").arg(tr("CONFIGのエクスポート"), ConvertMacAddressToString(m_macAddr)));

    auto *title = new QLabel(tr("CONFIGのエクスポート"), this);
    title->setObjectName(QStringLiteral("label_title"));
    title->setWordWrap(true);
    auto *detail = new QLabel(tr("エージェントのCONFIGをファイルにエクスポートします。"), this);
    detail->setObjectName(QStringLiteral("label_detail"));
    detail->setWordWrap(true);

    auto *cancel = new QPushButton(tr("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addLayout(buttons);

    QMetaObject::connectSlotsByName(this);
}

ConfiglSaveDialog::~ConfiglSaveDialog() = default;

void ConfiglSaveDialog::on_pushButtonCancel_clicked()
{
    accept();
}

void ConfiglSaveDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes with result 0; every other key is swallowed so that
    // Enter does not press a button.
    if (event->key() == Qt::Key_Escape)
        done(0);
    event->accept();
}

#include "configapplydialog.h"

#include "tzn_standard_c_lib.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

configapplydialog::configapplydialog(const unsigned char *mac, QWidget *parent)
    : QDialog(parent)
{
    if (mac)
        ConvertMacBytesToByteArray(mac, m_macAddr);
    else
        m_macAddr = QByteArray(6, '\0');

    setWindowTitle(QStringLiteral("%1-[%2]").arg(tr("CONFIGのインポート"), ConvertMacAddressToString(m_macAddr)));

    auto *label = new QLabel(tr("指定したCONFIGファイルをエージェントにインポートします。\n※ CONFIGのインポート完了後、エージェントは再起動されます。"), this);
    label->setObjectName(QStringLiteral("label_3"));
    label->setWordWrap(true);

    auto *cancel = new QPushButton(tr("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(buttons);

    QMetaObject::connectSlotsByName(this);
}

configapplydialog::~configapplydialog() = default;

void configapplydialog::on_pushButtonCancel_clicked()
{
    accept();
}

void configapplydialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes with result 0; every other key is swallowed so that
    // Enter does not press a button.
    if (event->key() == Qt::Key_Escape)
        done(0);
    event->accept();
}

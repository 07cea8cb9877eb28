#include "config_transfer_dialog.h"

#include "tzn_standard_c_lib.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CConfigTransferDialog::CConfigTransferDialog(const unsigned char *mac, const QString &title,
                                             const QList<QPair<QString, QString>> &labels, QWidget *parent)
    : QDialog(parent)
{
    if (mac)
        ConvertMacBytesToByteArray(mac, m_macAddr);
    else
        m_macAddr = QByteArray(6, '\0');

    setWindowTitle(QStringLiteral("%1-[%2]").arg(title, ConvertMacAddressToString(m_macAddr)));

    auto *layout = new QVBoxLayout(this);
    for (const auto &text : labels) {
        auto *label = new QLabel(text.second, this);
        label->setObjectName(text.first);
        label->setWordWrap(true);
        layout->addWidget(label);
    }

    auto *cancel = new QPushButton(tr("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    QMetaObject::connectSlotsByName(this);
}

CConfigTransferDialog::~CConfigTransferDialog() = default;

void CConfigTransferDialog::on_pushButtonCancel_clicked()
{
    accept();
}

void CConfigTransferDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes with result 0; every other key is swallowed so that
    // Enter does not press a button.
    if (event->key() == Qt::Key_Escape)
        done(0);
    event->accept();
}

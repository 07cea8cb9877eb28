/*
 * Builds a small modal dialog in code, with an explanation and OK and Cancel, which end it through
 * accept() and reject(). It saves nothing itself: the caller acts on the dialog result and on
 * IsUpdateConnectState().
 */
#include "snapshot_save_dialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

SnapshotSaveDialog::SnapshotSaveDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SnapshotSaveDialog"));
    // The size is fixed, so the label has to wrap; a longer text or translation must still fit 420
    // by 90.
    setFixedSize(420, 90);
    QFont f = font();
    f.setFamily(QStringLiteral("Meiryo UI"));
    setFont(f);
    setModal(true);
    setWindowTitle(tr("スナップショット保存"));

    // Passing the dialog as parent installs this as its layout. The dialog owns the layout, label
    // and button box, so the destructor has nothing to delete.
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setWordWrap(true);
    m_label->setText(tr("各機器の接続状態をスナップショットとして保存します。\n"
                       "(スナップショット設定がONになっている機器のみが監視対象となります)"));
    m_verticalLayout->addWidget(m_label);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setOrientation(Qt::Horizontal);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttonBox->setCenterButtons(true);
    m_verticalLayout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &SnapshotSaveDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &SnapshotSaveDialog::reject);
}

SnapshotSaveDialog::~SnapshotSaveDialog() = default;

// False unless the check box slot has stored true; it is meaningful once the dialog has been
// accepted.
bool SnapshotSaveDialog::IsUpdateConnectState() const
{
    return m_isUpdateConnectState;
}

void SnapshotSaveDialog::accept()
{
    QDialog::accept();
}

void SnapshotSaveDialog::on_checkBoxUpdateConnectState_clicked(bool checked)
{
    m_isUpdateConnectState = checked;
}

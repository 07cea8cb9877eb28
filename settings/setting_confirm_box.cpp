#include "setting_confirm_box.h"

#include <QAbstractButton>
#include <QMessageBox>

int ExecSettingConfirmation(QMessageBox **slot, const QString &title, const QString &text, const QString &details,
                            const QString &cancelText)
{
    auto *box = new QMessageBox();
    *slot = box;
    box->setWindowTitle(title);
    box->setText(text);
    if (!details.isEmpty())
        box->setDetailedText(details);
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    QAbstractButton *cancel = box->button(QMessageBox::Cancel);
    if (!cancelText.isEmpty())
        cancel->setText(cancelText);
    cancel->hide();
    box->setStyleSheet(QStringLiteral("QLabel{min-width:500px;};"));
    // The details stay open: their button is pressed once, then hidden.
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::ActionRole) {
            button->click();
            QMetaObject::invokeMethod(button, "hide", Qt::QueuedConnection);
        }
    }
    // The box lays its buttons out again when it is shown.
    QMetaObject::invokeMethod(cancel, "hide", Qt::QueuedConnection);
    const int result = box->exec();
    // Closing the screen while the box ran has deleted it already.
    delete *slot;
    *slot = nullptr;
    return result;
}

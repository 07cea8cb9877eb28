/*
 * Asks before a bulk CONFIG run is stopped, waits for the switch in progress, and shows the notice
 * afterwards. Both functions block in nested event loops, so the owner goes on handling its events
 * meanwhile; the wait depends on that, as it ends through the owner's SwitchHandled signal.
 */
#include "config_cancel_confirm.h"

#include "string_resource_common.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString CancelText(int key)
{
    return GetResourceMsg(QTznVariant(eCancelMessageType, key));
}
} // namespace

int AskConfigCancel(CSlavesConfigDialog *owner, int kind)
{
    // Import texts start at key 4 and export texts at 0, so the question is key 5 or 1. A kind
    // other than 1 is treated as export.
    const bool import = kind == 1;
    QMessageBox box(owner);
    box.setWindowFlags(box.windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    box.setWindowTitle(CancelText(import ? 4 : 0));
    box.setText(CancelText(import ? 5 : 1));
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    QPushButton *no = box.addButton(QMessageBox::No);
    box.setDefaultButton(no);
    // Escape gives the same answer as No, so only a click on Yes stops the run.
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() != yes)
        return 0;
    // Asked only after the question has closed, since the switch may have finished while it was on
    // screen.
    if (owner->IsSwitchRunning()) {
        // The running switch keeps its own result: wait for its end, which
        // the owner handles from this loop.
        QDialog waiting(owner);
        waiting.setObjectName(QStringLiteral("ConfigCancelWaiting"));
        waiting.setWindowFlags(waiting.windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
        waiting.setWindowTitle(CancelText(import ? 4 : 0));
        auto *layout = new QVBoxLayout(&waiting);
        layout->addWidget(new QLabel(CancelText(import ? 6 : 2), &waiting));
        // The waiting dialog is the connection's context object, so the link is cut before the
        // captured reference goes out of scope.
        QObject::connect(owner, &CSlavesConfigDialog::SwitchHandled, &waiting, [&waiting]() { waiting.done(0); });
        // Escape would end the wait early: it is shown again until the end.
        while (owner->IsSwitchRunning())
            waiting.exec();
    }
    return 1;
}

void ShowConfigCancelNotice(CSlavesConfigDialog *owner, int kind)
{
    const bool import = kind == 4;
    auto *box = new QMessageBox(owner);
    box->setWindowFlags(box->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    box->setWindowTitle(CancelText(import ? 4 : 0));
    box->setText(CancelText(import ? 7 : 3));
    box->addButton(QMessageBox::Ok);
    box->setObjectName(QStringLiteral("ConfigCancelNotice"));
    box->exec();
}

/*
 * Each function stores the text first and notifies afterwards, so a listener that reads it back
 * gets the new one.
 */
#include "switch_label_comment.h"

#include "main_window_services.h"
#include "model_info.h"
#include "snapshot.h"

void ApplySwitchLabel(const QByteArray &mac, const QString &label)
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services)
        return;
    if (CModelInfo *store = services->GetCModelInfo())
        store->ChangeModelLabel(mac, label);
    // A label change is announced to two areas more than a comment change: the network state and
    // the notify messages. The notifications go out even without a store.
    services->EmitNotifyDetailDevInfoUpdate();
    services->EmitNotifyNetworkStateUpdate();
    services->EmitNotifyNotifyMessageDispRequest();
    services->EmitNotifyHistoryMessageDispRequest();
}

void ApplySwitchComment(const QByteArray &mac, const QString &comment)
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services)
        return;
    if (CSnapshot *snapshot = services->GetCSnapshot())
        snapshot->ChangeModelComment(mac, comment);
    services->EmitNotifyDetailDevInfoUpdate();
    services->EmitNotifyHistoryMessageDispRequest();
}

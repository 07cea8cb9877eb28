/*
 * Does one pass over one device: it checks the MAC address, takes copies of the device's records
 * from the store, queries the controller and writes the answers back through the store's setters.
 * A record with the Dante flag set gets only what is missing or changed, while one without it is
 * filled from both queries. On both paths a failed name query ends the pass before anything is
 * written. If there is something to report, the pass ends by setting a flag on the network
 * manager.
 */
#include "dante_name_threads.h"

#include "main_window_services.h"
#include "model_info.h"
#include "network_controller.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

namespace {

void LogDanteFailure(const char *operation, int line, int code)
{
    OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)", "CDanteDevNameUpdateThread::run",
                                     line, operation, static_cast<unsigned>(code)));
}

void RaiseRegistDante()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (CNetworkManager *manager = services ? services->GetCNetworkManager() : nullptr)
        manager->SetRegistDanteFlag(1);
}

} // namespace

void CDanteDevNameUpdateThread::run()
{
    const QByteArray mac = GetMacAddr();
    unsigned char macBytes[6];
    // The converted bytes are not used further; the call only rejects an address that does not
    // convert.
    if (ConvertByteArrayToMacBytes(mac, macBytes) != 0)
        return;
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkController *controller = services ? services->GetCNetworkController() : nullptr;
    if (!controller)
        return;

    // Everything below decides on these copies, not on later changes.
    StModelDataInfo record;
    StModelLabelInfo label;
    StDanteInfo dante;
    m_store->GetModelDataInfo(mac, record);
    m_store->GetModelLabelInfo(mac, label);
    m_store->GetDanteInfo(mac, dante);
    // A maker the user has not typed: none, or the vendor list's own.
    const QString labelMaker = label.GetModelMaker();
    const bool makerFree = labelMaker.isEmpty() || labelMaker == m_store->GetOuiMakerName(mac);

    QString name;
    if (record.GetDanteFlag()) {
        const int nameRet = controller->GetDanteDeviceName(mac, &name);
        if (nameRet != 0) {
            LogDanteFailure("GetDanteDeviceName", 158, nameRet);
            return;
        }
        bool makerAsked = false;
        // With a typed maker and a known product type there is nothing left to fill, so the second
        // query is skipped.
        if (makerFree || dante.GetProductType().isEmpty()) {
            makerAsked = true;
            QString manufacturer;
            QString model;
            const int makerRet = controller->GetDanteManufacturerName(mac, &manufacturer, &model);
            if (makerRet != 0) {
                LogDanteFailure("GetDanteManufacturerName", 170, makerRet);
            } else {
                if (makerFree)
                    m_store->ChangeModelMaker(mac, manufacturer);
                if (dante.GetProductType().isEmpty())
                    m_store->SetDanteProductType(mac, model);
            }
        }
        // A name the store refuses (too long) is no change to report.
        bool renamed = false;
        // The && stops at the first refusal: when the model name is refused, the Dante device name
        // is not touched either, and a later pass can find the difference again.
        if (name != dante.GetDeviceName())
            renamed = m_store->SetModelDataModelName(mac, name) == 0 && m_store->SetDanteDeviceName(mac, name) == 0;
        if (renamed || makerAsked)
            RaiseRegistDante();
        return;
    }

    const int nameRet = controller->GetDanteDeviceName(mac, &name);
    if (nameRet != 0) {
        LogDanteFailure("GetDanteDeviceName", 198, nameRet);
        return;
    }
    QString manufacturer;
    QString model;
    const int makerRet = controller->GetDanteManufacturerName(mac, &manufacturer, &model);
    // The name is worth storing alone, so a failed maker query is logged and the pass goes on.
    if (makerRet != 0)
        LogDanteFailure("GetDanteManufacturerName", 206, makerRet);
    const bool named = m_store->SetModelDataModelName(mac, name) == 0 && m_store->SetDanteDeviceName(mac, name) == 0;
    if (makerRet == 0) {
        m_store->SetDanteProductType(mac, model);
        // A model name that was already in the label when the copy was taken is kept.
        if (label.GetModelName().isEmpty())
            m_store->ChangeModelName(mac, model);
        if (makerFree)
            m_store->ChangeModelMaker(mac, manufacturer);
    }
    if (named || makerRet == 0)
        RaiseRegistDante();
}

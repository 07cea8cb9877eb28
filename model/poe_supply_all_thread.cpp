/*
 * Goes over the ports of one switch and asks the controller to supply PoE on those the model table
 * lists. run() repeats SupplyAll() while RequestAgain() keeps leaving requests, and the mutex they
 * share settles whether a late request joins this thread or needs a new one. The stop byte is
 * checked before each port and again between rounds.
 */
#include "poe_supply_all_thread.h"

#include "add_device_info.h"
#include "main_window_services.h"
#include "model_info.h"
#include "network_controller.h"
#include "tzn_standard_c_lib.h"

void CPoEPortSupplyAllStartThread::run()
{
    for (;;) {
        SupplyAll();
        // Checking m_again and setting m_ended under one lock loses no request in between:
        // RequestAgain() either comes first and gets another round, unless a stop is set, or finds
        // m_ended and returns false.
        std::lock_guard<std::mutex> lock(m_againMutex);
        if (!m_again || m_isStopRequest.load() != 0) {
            m_ended = true;
            break;
        }
        m_again = false;
    }
    m_isStopRequest.store(0);
}

void CPoEPortSupplyAllStartThread::SupplyAll()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    // A pass started while a firmware update or configuration dialog holds
    // the threads idle does nothing; the next change of the record starts
    // another.
    if (!services || services->GetThreadConditionChangeIdle())
        return;
    StModelDataInfo record;
    m_store->GetModelDataInfo(m_macAddr, record);
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const int index = table->GetIndex(record.GetModelName());
    unsigned char macBytes[6];
    CNetworkController *controller = services->GetCNetworkController();
    if (!table->IsPoeControlSupported(index) || ConvertByteArrayToMacBytes(m_macAddr, macBytes) != 0
        || !controller)
        return;
    OutputDebugLog(QStringLiteral("!!! supply start !!!"));
    QList<int> counts;
    QList<int> offsets;
    const bool stacked = record.GetStackStatus() != 0;
    if (stacked)
        GetStackPortCountList(record, counts, offsets);
    for (int n = 1; n <= record.GetPortCount(); ++n) {
        if (m_isStopRequest.load() != 0)
            break;
        // In a stack, n only counts through the ports; the hold-off check, the table and the
        // controller all take the converted number.
        const int port = stacked ? ConvertPortNumberToStackPortNumber(n, counts, offsets) : n;
        if (services->IsPoeSupplyHeldOff(m_macAddr, static_cast<uint>(port))) {
            // A pause cycles the device's power: supplying it now would cut
            // the cycle short.
            OutputDebugLog(QString::asprintf("PoE_Held_Off_Port : %d", port));
        } else if (table->IsPoeSupplyPort(index, port)) {
            OutputDebugLog(QString::asprintf("PoE_Enable_Port : %d", port));
            controller->SetPoeSupply(macBytes, port, 0);
        } else {
            OutputDebugLog(QString::asprintf("PoE_Disable_Port : %d", port));
        }
    }
}

// The settings window's side of the item edit dialog: running it, turning
// its packed value into the settings thread's request, and the window's
// face towards the dialog and the thread (CDisplayEditHost).

#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "grv8675_setting.h"
#include "device_info_store.h"
#include "main_window_services.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "tzn_standard_c_lib.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QSet>

// Answers from the window's members; the records under its data lock.
class CDisplayEditHost : public CSettingEditHost
{
public:
    explicit CDisplayEditHost(CGRV8675SettingDisplay *display) : m_display(display) {}

    QByteArray GetMacAddress() const override { return m_display->m_mac; }
    int GetModelKind(const QByteArray &mac) const override { return m_display->IsGRV6958Model(mac) ? 1 : 0; }
    int GetModelIndex() const override { return m_display->m_modelNo; }
    int GetPortCount() const override { return m_display->m_portCount; }
    int GetCurrentPort() const override { return m_display->m_currentPort; }
    int GetFrameCounterCount() const override { return m_display->m_frameCounterCount; }
    bool IsNeighbourPort(int port) const override
    {
        QMutexLocker lock(&m_neighbourMutex);
        return m_neighbourPorts.contains(port);
    }
    QList<QByteArray> GetSeriesMacList() const override { return m_display->m_seriesMacList; }
    void RequestSeriesListUpdate() override {}
    int GetSeriesPortCount(const QByteArray &mac) const override
    {
        CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
        const int model = store ? store->GetModelNo(mac) : -1;
        return model == 15 ? 24 : (model == 14 || model == 16) ? 8 : 0;
    }
    bool GetPortVlanSetting(const QByteArray &mac, int *accessVlanIds, nowData_Port *ports, QString *text) override
    {
        CMainWindowServices *services = CMainWindowServices::GetServices();
        if (!services)
            return false;
        QList<vlanData> registered;
        services->GetVlanIdList(&registered);
        return GetPortVlanSettingFromStore(services->GetCModelInfo(), mac, GetSeriesPortCount(mac), registered,
                                           accessVlanIds, ports, text);
    }
    QList<vlanData> GetDeleteVlanList() const override
    {
        QMutexLocker lock(&m_neighbourMutex);
        return m_deleteList;
    }
    void SetDeleteVlanList(const QList<vlanData> &list) override
    {
        QMutexLocker lock(&m_neighbourMutex);
        m_deleteList = list;
    }
    void LockData() override { m_display->LockData(); }
    void UnlockData() override { m_display->UnlockData(); }

    QList<vlanData> GetVlanList() const override
    {
        QMutexLocker lock(&m_display->m_dataMutex);
        return m_display->m_switchData.vlanList;
    }
    QList<vlanData> GetCurrentPortVlanList() const override
    {
        QMutexLocker lock(&m_display->m_dataMutex);
        const int p = m_display->m_currentPort - 1;
        return p >= 0 && p < kSettingMaxPorts ? m_display->m_portData.vlan[p].vlanList : QList<vlanData>();
    }
    QString GetWindowTitle() const override { return m_display->windowTitle(); }
    bool OpenVlanRegistration() override
    {
        if (!CMainWindowServices::GetServices())
            return false;
        // The VLAN registration dialog is not part of this window yet.
        OutputDebugLog(QStringLiteral("CTZNVlanIdSetting: VLAN registration dialog requested (not available)"));
        return true;
    }
    void CloseWindow() override { m_display->close(); }

    void SetNeighbourPorts(const QSet<int> &ports)
    {
        QMutexLocker lock(&m_neighbourMutex);
        m_neighbourPorts = ports;
    }

private:
    CGRV8675SettingDisplay *m_display;
    mutable QMutex m_neighbourMutex;
    QSet<int> m_neighbourPorts;
    QList<vlanData> m_deleteList;
};

CSettingEditHost *CGRV8675SettingDisplay::EditHost()
{
    if (!m_editHost)
        m_editHost = std::make_unique<CDisplayEditHost>(this);
    return m_editHost.get();
}

bool CGRV8675SettingDisplay::ExecSettingDialog(int item, QVariant *value)
{
    const int tab = m_ui->tabWidget->currentIndex();
    nowData_Switch nowSwitch;
    nowData_Port nowPort;
    {
        QMutexLocker lock(&m_dataMutex);
        nowSwitch = m_switchData;
        nowPort = m_portData;
    }
    QEventLoop loop;
    auto *dialog = new CGRV8675Setting(tab, item, &loop, nowSwitch, nowPort, EditHost());
    m_editDialog = dialog;
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    loop.exec();
    const bool accepted = dialog->GetSettingData(tab, value);
    m_editDialog = nullptr;
    delete dialog;
    return accepted;
}

void CGRV8675SettingDisplay::SendPortEdit(int item, const QVariant &packed)
{
    StPortEditContext ctx;
    nowData_Port current;
    {
        QMutexLocker lock(&m_dataMutex);
        current = m_portData;
    }
    ctx.port = m_currentPort;
    ctx.portCount = m_portCount;
    ctx.modelIndex = m_modelNo;
    ctx.family = IsGRV6958Model(m_mac) ? 1 : 0;
    ctx.frameCounterCount = m_frameCounterCount;
    ctx.current = &current;
    ctx.rateUnit = &m_rateUnit;
    QVariant request;
    int message = 0;
    if (ToThreadValue(item, packed, ctx, &request, &message))
        emit execCommand_Port(item, request, false, 0);
    else if (message != 0)
        emit MessageUpdate(CGRV8675SettingCommon().getMessageTable(message));
}

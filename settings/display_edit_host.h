#ifndef DISPLAY_EDIT_HOST_H
#define DISPLAY_EDIT_HOST_H

// The settings window as its item edit dialog and its settings thread see
// it. Everything is read from the window's members, the VLAN lists under its
// data lock. Which ports have a neighbouring device is the window's own
// answer unless SetNeighbourPorts fixed the set.

#include "grv8675_setting_display.h"
#include "main_window_services.h"
#include "tzn_standard_c_lib.h"

#include <QMutex>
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
        {
            QMutexLocker lock(&m_neighbourMutex);
            if (m_neighbourPortsFixed)
                return m_neighbourPorts.contains(port);
        }
        return m_display->IsNeighbourPort(port);
    }
    QList<QByteArray> GetSeriesMacList() const override { return m_display->GetSeriesMacList(); }
    // The main window pushes the list again (through the window's own
    // request), so that the VLAN-in-use check of the next edit sees the
    // switches of the series as the window knows them now.
    void RequestSeriesListUpdate() override { m_display->RequestSeriesListUpdate(); }
    // The window's own answers: one deletion list, one port-count rule.
    int GetSeriesPortCount(const QByteArray &mac) const override { return m_display->GetSeriesPortCount(mac); }
    bool GetPortVlanSetting(const QByteArray &mac, int *accessVlanIds, nowData_Port *ports, QString *text) override
    {
        return m_display->GetPortVlanSetting(mac, accessVlanIds, ports, text);
    }
    QList<vlanData> GetDeleteVlanList() const override { return m_display->GetDeleteVlanList(); }
    void SetDeleteVlanList(const QList<vlanData> &list) override { m_display->SetDeleteVlanList(list); }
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
    int GetFreeVlanId() const override { return m_display->GetFreeVlanId(); }
    void SetVlanSettingList(const QList<vlanData> &list) override { m_display->SetVlanSettingList(list); }
    bool OpenVlanRegistration() override
    {
        CMainWindowServices *services = CMainWindowServices::GetServices();
        return services && services->OpenVlanIdSetting();
    }
    void CloseWindow() override { m_display->close(); }

    void SetNeighbourPorts(const QSet<int> &ports)
    {
        QMutexLocker lock(&m_neighbourMutex);
        m_neighbourPorts = ports;
        m_neighbourPortsFixed = true;
    }

private:
    CGRV8675SettingDisplay *m_display;
    mutable QMutex m_neighbourMutex;
    QSet<int> m_neighbourPorts;
    bool m_neighbourPortsFixed = false;
};

#endif // DISPLAY_EDIT_HOST_H

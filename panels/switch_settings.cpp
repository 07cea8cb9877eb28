// The switch settings window as the main window opens it: from the detail
// panel's settings button, for a switch of a series the window serves; and
// the results of its requests that come after it has closed.

#include "tznmonitor.h"

#include "add_device_info.h"
#include "grv8675_setting_display.h"
#include "model_info.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

bool TZNmonitor::OpenSwitchSettingWindow(const QByteArray &mac)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::OpenSwitchSettingWindow %1").arg(QString::fromLatin1(mac.toHex())));
    if (!m_settingDisplay || !m_modelInfo || mac.size() != 6)
        return false;
    const CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    if (!models || !models->IsSwitchSettingSupported(m_modelInfo->GetModelNo(mac))) {
        OutputDebugLog(QStringLiteral("TZNmonitor::OpenSwitchSettingWindow no settings window for this model"));
        return false;
    }
    CGRV8675SettingDisplay *display = m_settingDisplay.get();
    // The window asks for the same-series list at each opening and has the
    // agent settings dialog deleted at each close.
    connect(display, &CGRV8675SettingDisplay::SeriesListUpdateRequested, this, &TZNmonitor::grv8675SeriesListUpdate,
            Qt::UniqueConnection);
    connect(display, &CGRV8675SettingDisplay::SlaveSettingDialogDeleteRequested, this,
            &TZNmonitor::DeleteSlaveSettingDialog, Qt::UniqueConnection);
    connect(display, &CGRV8675SettingDisplay::SettingResultAfterClose, this, &TZNmonitor::ShowLateSettingResult,
            Qt::UniqueConnection);
    display->OpenSwitch(mac);
    // The agent settings dialog starts a firmware update when it has the slot.
    if (QDialog *slave = GetSlaveSettingDialog()) {
        if (slave->metaObject()->indexOfSlot("on_pushButtonUpdate_clicked_GRV8675(QVariant,QByteArray)") >= 0)
            connect(display, SIGNAL(FirmwareUpdate(QVariant, QByteArray)), slave,
                    SLOT(on_pushButtonUpdate_clicked_GRV8675(QVariant, QByteArray)));
    }
    display->setWindowModality(Qt::ApplicationModal);
    display->show();
    display->raise();
    display->activateWindow();
    return true;
}

void TZNmonitor::ShowLateSettingResult(const QByteArray &mac, const QString &text)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::ShowLateSettingResult %1 %2").arg(ConvertMacAddressToString(mac), text));
    if (!m_networkManager || text.isEmpty())
        return;
    // One line of the history (the texts may hold line feeds).
    m_networkManager->RegistNetworkEventInfoListSettingResult(mac, text.simplified());
    ControlShowMessageArea(false, true);
    DispHisotryMessage();
}

// The switch settings window as the main window opens it: from the detail
// panel's settings button, for a switch of a series the window serves.

#include "tznmonitor.h"

#include "add_device_info.h"
#include "grv8675_setting_display.h"
#include "model_info.h"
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

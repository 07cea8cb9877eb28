// The settings window's side of the item edit dialog: running it, turning
// its packed value into the settings thread's request, and the window's
// face towards the dialog and the thread (CDisplayEditHost).

#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "display_edit_host.h"
#include "grv8675_setting.h"
#include "device_info_store.h"
#include "main_window_services.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "tzn_standard_c_lib.h"

#include <QEventLoop>
#include <QPointer>
#include <QMutexLocker>
#include <QSet>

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
    // Closing the window deletes an open dialog; its answer is then Cancel.
    QPointer<CGRV8675Setting> alive(dialog);
    connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    m_editDialog = dialog;
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    loop.exec();
    if (!alive)
        return false;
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

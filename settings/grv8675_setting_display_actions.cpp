// What each button of the settings window does: run the item's editing
// screen, show the progress box and hand the request to the settings thread,
// or change what the program itself keeps (label, comment, a new VLAN).
// Every request compares with what the switch was last read to hold where a
// comparison is cheap; the settings thread compares again and reads back.

#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "exec_config_dialog.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "switch_label_comment.h"
#include "tzn_standard_c_lib.h"
#include "vlan_data.h"

#include <QMutexLocker>
#include <QPushButton>

#include <algorithm>

namespace {

// Turns clicks in the settings window into edits, requests and local changes. A typical slot runs
// a modal editing screen, shows the progress box, then either reports the result itself or emits
// execCommand_Switch or execCommand_Port, whose queued connections take the request to the
// settings thread. The records m_switchData and m_portData are touched in short blocks under
// m_dataMutex, because the worker threads are given their addresses. No screen, message box or
// signal runs inside such a block.
constexpr int kMessageDone = 1;
constexpr int kMessageVlanLimit = 3;

int OnOff(int answer)
{
    return answer != 0 ? 1 : 0;
}

} // namespace

// Makes plain connections, which Qt does not merge when repeated, so it must run once per set of
// buttons; a second run would start two edits for one click.
void CGRV8675SettingDisplay::ConnectItemButtons()
{
    using Slot = void (CGRV8675SettingDisplay::*)();
    const QList<QPair<int, Slot>> switchSlots = {
        {SW_ITEM_SWITCH_NAME, &CGRV8675SettingDisplay::onButtonChangeSwitchName},
        {SW_ITEM_LABEL, &CGRV8675SettingDisplay::onButtonChangedLabel},
        {SW_ITEM_COMMENT, &CGRV8675SettingDisplay::onButtonChangedComment},
        {SW_ITEM_POWER_SAVING, &CGRV8675SettingDisplay::onButtonChangePSMode},
        {SW_ITEM_LOOP_DETECT_THRESHOLD, &CGRV8675SettingDisplay::onButtonLoopDetect},
        {SW_ITEM_MIRRORING_MODE, &CGRV8675SettingDisplay::onButtonPortMirroring},
        {SW_ITEM_VLAN_1, &CGRV8675SettingDisplay::onButtonVlanSetting},
        {SW_ITEM_LED_MODE, &CGRV8675SettingDisplay::onSiwtchButtonChange_LEDMode},
        {SW_ITEM_EEE, &CGRV8675SettingDisplay::onSiwtchButtonChange_EEE},
        {SW_ITEM_FLOW_CONTROL, &CGRV8675SettingDisplay::onSiwtchButtonChange_FlowControl},
        {SW_ITEM_LOOP_DETECT, &CGRV8675SettingDisplay::onSiwtchButtonChange_LoopDetect},
        {SW_ITEM_PORT_MIRRORING, &CGRV8675SettingDisplay::onSiwtchButtonChange_MirroringAll},
        {SW_ITEM_QOS, &CGRV8675SettingDisplay::onSiwtchButtonChange_QoS},
        {SW_ITEM_IGMP_SNOOPING, &CGRV8675SettingDisplay::onSiwtchButtonChange_IGMP},
        {SW_ITEM_FRAME_COUNTER_RESET, &CGRV8675SettingDisplay::onButtonResetFrameCount},
        {SW_ITEM_FIRMWARE_UPDATE, &CGRV8675SettingDisplay::onButtonUpdateFW},
        {SW_ITEM_CONFIG_EXPORT, &CGRV8675SettingDisplay::onButtonConfigSave},
        {SW_ITEM_CONFIG_IMPORT, &CGRV8675SettingDisplay::onButtonConfigApply},
        {SW_ITEM_RESTART, &CGRV8675SettingDisplay::onButtonReboot},
        {SW_ITEM_FACTORY_RESET, &CGRV8675SettingDisplay::onButtonInit},
    };
    for (const auto &entry : switchSlots) {
        if (QPushButton *button = m_switchButtons.value(entry.first))
            connect(button, &QPushButton::clicked, this, entry.second);
    }
    if (m_vlanNewButton)
        connect(m_vlanNewButton, &QPushButton::clicked, this, &CGRV8675SettingDisplay::onButtonVlanNew);

    const QList<QPair<int, Slot>> portSlots = {
        {PORT_ITEM_PORT_ACTION, &CGRV8675SettingDisplay::onButtonBaseSetting},
        {PORT_ITEM_DSCP_REMARKING, &CGRV8675SettingDisplay::onButtonDscpRemarking},
        {PORT_ITEM_VLAN_MODE, &CGRV8675SettingDisplay::onButtonTagVlan},
        {PORT_ITEM_MULTIPLE_VLAN_GROUP, &CGRV8675SettingDisplay::onButtonMultiPleVlanJoined},
        {PORT_ITEM_TX_FRAME_COUNTER, &CGRV8675SettingDisplay::onButtonFrameCounter},
        {PORT_ITEM_POE_CLASS, &CGRV8675SettingDisplay::onButtonPoEClassSetting},
        {PORT_ITEM_POE_SUPPLY, &CGRV8675SettingDisplay::onButtonPoESupplySetting},
    };
    for (const auto &entry : portSlots) {
        if (QPushButton *button = m_portButtons.value(entry.first))
            connect(button, &QPushButton::clicked, this, entry.second);
    }
}

// Emits the text instead of setting it: the queued connection made in OpenSwitch delivers it to
// updateMessage after the current slot has returned, and that gives the progress box its OK
// button.
void CGRV8675SettingDisplay::ShowResult(int message)
{
    emit MessageUpdate(CGRV8675SettingCommon().getMessageTable(message));
}

// ---- Switch table ----------------------------------------------------------------

void CGRV8675SettingDisplay::onButtonChangeSwitchName()
{
    QVariant answer;
    // False means Cancel, or that the window was closed while the screen was open; the answer must
    // not be used then.
    if (!EditItem(SW_ITEM_SWITCH_NAME, &answer))
        return;
    ShowChangingMessage(SW_ITEM_SWITCH_NAME);
    const QString name = answer.toString();
    // An unchanged name needs no request, but the box is already up and still has to receive a
    // result.
    if (name == DeviceTexts().systemName) {
        ShowResult(kMessageDone);
        return;
    }
    emit execCommand_Switch(SW_ITEM_SWITCH_NAME, name);
}

// Label and comment are the program's own: stored here, nothing is sent.
void CGRV8675SettingDisplay::EditLocalText(int item, void (*store)(const QByteArray &, const QString &))
{
    QVariant answer;
    if (!EditItem(item, &answer))
        return;
    ShowChangingMessage(item);
    // store is ApplySwitchLabel or ApplySwitchComment. The row is redrawn after the call, so that
    // it can show the new text without waiting for the timer.
    store(m_mac, answer.toString());
    UpdateSwitchRowValue(item);
    ShowResult(kMessageDone);
}

void CGRV8675SettingDisplay::onButtonChangedLabel()
{
    EditLocalText(SW_ITEM_LABEL, ApplySwitchLabel);
}

void CGRV8675SettingDisplay::onButtonChangedComment()
{
    EditLocalText(SW_ITEM_COMMENT, ApplySwitchComment);
}

void CGRV8675SettingDisplay::onButtonChangePSMode()
{
    QVariant answer;
    if (!EditItem(SW_ITEM_POWER_SAVING, &answer))
        return;
    ShowChangingMessage(SW_ITEM_POWER_SAVING);
    // The dialog's first answer is the energy saving mode, which the switch
    // calls 1.
    const int value = answer.toInt() == 0 ? 1 : 0;
    // Answer 0 gives value 1, other answers give 0. A mode not yet read is -1 and matches neither,
    // so it is sent and not reported as done.
    if (value == DeviceTexts().energySaving) {
        ShowResult(kMessageDone);
        return;
    }
    emit execCommand_Switch(SW_ITEM_POWER_SAVING, value);
}

// item picks the screen and names the request for the settings thread, while titleItem only heads
// the progress box. Nothing is compared here, so an accepted answer goes out even when it changes
// nothing.
void CGRV8675SettingDisplay::SendSwitchRecord(int item, int titleItem)
{
    QVariant answer;
    if (!EditItem(item, &answer))
        return;
    ShowChangingMessage(titleItem);
    // Only what the screen filled in is compared and sent.
    nowData_Switch record;
    ResetSwitchData(&record);
    if (answer.canConvert<nowData_Switch>())
        record = answer.value<nowData_Switch>();
    emit execCommand_Switch(item, QVariant::fromValue(record));
}

void CGRV8675SettingDisplay::onButtonLoopDetect()
{
    SendSwitchRecord(SW_ITEM_LOOP_DETECT_THRESHOLD, SW_ITEM_LOOP_DETECT_TITLE);
}

void CGRV8675SettingDisplay::onButtonPortMirroring()
{
    SendSwitchRecord(SW_ITEM_MIRRORING_MODE, SW_ITEM_MIRRORING_TITLE);
}

// Shared path of the six plain on/off items. The pointer to member says which field belongs to the
// item, so both arguments must name the same setting; a mismatch would compare one setting and
// send another.
void CGRV8675SettingDisplay::SendSystemUse(int item, int nowData_Switch::*field)
{
    QVariant answer;
    if (!EditItem(item, &answer))
        return;
    ShowChangingMessage(item);
    const int value = OnOff(answer.toInt());
    int current = -1;
    {
        QMutexLocker lock(&m_dataMutex);
        current = m_switchData.*field;
    }
    // value is 0 or 1 here, so a field still at -1 never matches and the request is sent.
    if (value == current) {
        ShowResult(kMessageDone);
        return;
    }
    emit execCommand_Switch(item, value);
}

void CGRV8675SettingDisplay::onSiwtchButtonChange_LEDMode()
{
    SendSystemUse(SW_ITEM_LED_MODE, &nowData_Switch::ledMode);
}

void CGRV8675SettingDisplay::onSiwtchButtonChange_EEE()
{
    SendSystemUse(SW_ITEM_EEE, &nowData_Switch::eee);
}

void CGRV8675SettingDisplay::onSiwtchButtonChange_FlowControl()
{
    SendSystemUse(SW_ITEM_FLOW_CONTROL, &nowData_Switch::flowControl);
}

void CGRV8675SettingDisplay::onSiwtchButtonChange_LoopDetect()
{
    SendSystemUse(SW_ITEM_LOOP_DETECT, &nowData_Switch::loopDetect);
}

void CGRV8675SettingDisplay::onSiwtchButtonChange_QoS()
{
    SendSystemUse(SW_ITEM_QOS, &nowData_Switch::qos);
}

void CGRV8675SettingDisplay::onSiwtchButtonChange_IGMP()
{
    SendSystemUse(SW_ITEM_IGMP_SNOOPING, &nowData_Switch::igmpSnooping);
}

void CGRV8675SettingDisplay::onSiwtchButtonChange_MirroringAll()
{
    StMirroringAll edited;
    {
        QMutexLocker lock(&m_dataMutex);
        edited = m_switchData.MirroringAll();
    }
    if (!EditMirroring(&edited))
        return;
    ShowChangingMessage(SW_ITEM_PORT_MIRRORING);
    bool unchanged = false;
    {
        // The settings thread reads the edit from m_mirroringWork.
        QMutexLocker lock(&m_dataMutex);
        // Written before the signal is emitted, because the request carries an empty QVariant and
        // OpenSwitch gave the thread the address of m_mirroringWork.
        m_mirroringWork = edited;
        // Compares with the record as it stands now, not with the copy the screen started from,
        // since a refresh may have changed it while the screen was open.
        unchanged = edited == m_switchData.MirroringAll();
    }
    if (unchanged) {
        ShowResult(kMessageDone);
        return;
    }
    emit execCommand_Switch(SW_ITEM_PORT_MIRRORING, QVariant());
}

// The three confirmed actions go ahead on OK alone: Escape, the close box
// and Cancel all send nothing.
void CGRV8675SettingDisplay::onButtonResetFrameCount()
{
    if (ConfirmExecution(SW_ITEM_FRAME_COUNTER_RESET) != QMessageBox::Ok)
        return;
    ShowChangingMessage(SW_ITEM_FRAME_COUNTER_RESET);
    emit execCommand_Switch(SW_ITEM_FRAME_COUNTER_RESET, QVariant());
}

void CGRV8675SettingDisplay::onButtonReboot()
{
    if (ConfirmExecution(SW_ITEM_RESTART) != QMessageBox::Ok)
        return;
    ShowChangingMessage(SW_ITEM_RESTART);
    emit execCommand_Switch(SW_ITEM_RESTART, QVariant());
}

void CGRV8675SettingDisplay::onButtonInit()
{
    if (ConfirmExecution(SW_ITEM_FACTORY_RESET) != QMessageBox::Ok)
        return;
    ShowChangingMessage(SW_ITEM_FACTORY_RESET);
    // The reset request carries its own copies of name, port record and VLAN list, so later
    // refreshes cannot change what it holds.
    InitReqSetval request;
    request.name = DeviceTexts().systemName;
    {
        QMutexLocker lock(&m_dataMutex);
        request.port = m_portData;
        request.vlanList = m_switchData.vlanList;
    }
    emit execCommand_Switch(SW_ITEM_FACTORY_RESET, QVariant::fromValue(request));
}

// The window travels as a void pointer made from this exact class, so a receiver has to cast it
// back to CGRV8675SettingDisplay before going to a base class.
void CGRV8675SettingDisplay::onButtonUpdateFW()
{
    // The agent settings dialog runs the update with this window as parent.
    emit FirmwareUpdate(QVariant::fromValue(static_cast<void *>(this)), m_mac);
}

void CGRV8675SettingDisplay::onButtonConfigSave()
{
    ExecConfigSaveDialog(this, m_mac);
}

void CGRV8675SettingDisplay::onButtonConfigApply()
{
    ExecConfigApplyDialog(this, m_mac);
}

// ---- VLANs -----------------------------------------------------------------------

// A new VLAN joins the window's lists and the registered list; the switch
// learns it only when a port joins it, so nothing goes to the switch.
void CGRV8675SettingDisplay::onButtonVlanNew()
{
    // Checked before the screen opens, so that nobody fills in a VLAN that has no room. The count
    // may change while the screen is open, so the block further down checks again.
    int count = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        count = m_switchData.vlanList.size();
    }
    // 32 VLANs including VLAN 1.
    if (count >= kMaxRegisteredVlans) {
        ConfirmExecution(SW_ITEM_VLAN_ID);
        return;
    }
    QVariant answer;
    if (!EditItem(SW_ITEM_VLAN_ID, &answer))
        return;
    ShowChangingMessage(SW_ITEM_VLAN_ID);
    vlanData added = answer.value<vlanData>();
    // Flag 1 marks a VLAN that a port has joined; 0 makes the new one start without members when
    // it is copied into the port lists.
    added.flag = 0;
    bool refused = false;
    {
        QMutexLocker lock(&m_dataMutex);
        QList<vlanData> &list = m_switchData.vlanList;
        // Takes the lowest free number from 2 up, or 0 if none is left: entries 1, 2 and 4 give 3.
        // Choosing and appending happen under one lock, so the list cannot change in between.
        added.entryNumber = GetFreeVlanEntryNumber(list);
        // Refuses before anything is changed: no free number, a full list, or an ID already
        // present, which would make look-ups by vlanId ambiguous.
        refused = added.entryNumber == 0 || list.size() >= kMaxRegisteredVlans
            || std::any_of(list.cbegin(), list.cend(), [&](const vlanData &v) { return v.vlanId == added.vlanId; });
        if (!refused) {
            list.append(added);
            SortVlanList(&list);
            // The port lists hold the same VLANs as the window list apart from its first one, so
            // the new VLAN has to go into them as well.
            for (StPortVlanEntry &port : m_portData.vlan) {
                port.vlanList.append(added);
                SortVlanList(&port.vlanList);
            }
        }
    }
    if (refused) {
        ShowResult(kMessageVlanLimit);
        return;
    }
    // Both rules lock m_dataMutex themselves, so they come after the block above has released it.
    ApplyVlanRowRule();
    ApplyTagVlanRowRule();
    // Only the new VLAN: the settings thread registers it and touches no port.
    m_vlanWork = {added};
    emit execCommand_Switch(SW_ITEM_VLAN_ID, QVariant::fromValue(m_vlanWork));
}

void CGRV8675SettingDisplay::onButtonVlanSetting()
{
    QVariant answer;
    if (!EditItem(SW_ITEM_VLAN_1, &answer))
        return;
    ShowChangingMessage(SW_ITEM_VLAN_ID);
    const QList<vlanData> edited = answer.value<QList<vlanData>>();
    QList<vlanData> renamed;
    {
        QMutexLocker lock(&m_dataMutex);
        for (const vlanData &v : edited) {
            // Matches by VLAN ID and must run before the list is replaced below. With 1 "A" and
            // 101 "B" stored and 1 "A", 101 "C" and 102 "D" answered, renamed gets 101 and 102: an
            // ID not found counts too.
            const auto before = std::find_if(m_switchData.vlanList.cbegin(), m_switchData.vlanList.cend(),
                                             [&](const vlanData &old) { return old.vlanId == v.vlanId; });
            if (before == m_switchData.vlanList.cend() || before->name != v.name)
                renamed.append(v);
        }
        m_switchData.vlanList = edited;
        // The port lists leave out the first VLAN of the window list, so it is dropped from the
        // copy they are rebuilt from.
        QList<vlanData> working = edited;
        if (!working.isEmpty())
            working.removeFirst();
        for (StPortVlanEntry &port : m_portData.vlan) {
            QList<vlanData> mine = working;
            for (vlanData &v : mine) {
                // Both numbers must match before the membership is kept. A port with flag 1 on
                // entry 2, ID 101 does not pass it on to a VLAN with entry 2, ID 105.
                const auto held = std::find_if(port.vlanList.cbegin(), port.vlanList.cend(), [&](const vlanData &p) {
                    return p.entryNumber == v.entryNumber && p.vlanId == v.vlanId;
                });
                // A VLAN the port did not hold stays one it does not join.
                v.flag = held != port.vlanList.cend() ? held->flag : 0;
            }
            port.vlanList = mine;
        }
    }
    ApplyVlanRowRule();
    ApplyTagVlanRowRule();
    // The settings thread takes the deletions from the window's deletion
    // list; of the rest only the renamed VLANs go over, so that no other
    // VLAN's memberships are touched.
    m_vlanWork = renamed;
    // Goes out even with renamed empty, because deletions may still be waiting in the window's
    // deletion list.
    emit execCommand_Switch(SW_ITEM_VLAN_ID, QVariant::fromValue(m_vlanWork));
}

// ---- Port table ------------------------------------------------------------------

void CGRV8675SettingDisplay::EditAndSendPort(int item, int titleItem)
{
    if (m_currentPort < 1)
        return;
    QVariant answer;
    // GRV6958 models have a separate screen for the tag VLAN item; the other cases use the common
    // item dialog. Both fill answer and report acceptance the same way.
    const bool accepted = item == PORT_ITEM_VLAN_MODE && IsGRV6958Model(m_mac) ? EditTagVlan(&answer)
                                                                              : EditItem(item, &answer);
    if (!accepted)
        return;
    ShowChangingMessage(titleItem);
    SendPortEdit(item, answer);
}

void CGRV8675SettingDisplay::onButtonBaseSetting()
{
    EditAndSendPort(PORT_ITEM_PORT_ACTION, PORT_ITEM_BASIC_TITLE);
}

void CGRV8675SettingDisplay::onButtonDscpRemarking()
{
    EditAndSendPort(PORT_ITEM_DSCP_REMARKING, PORT_ITEM_QOS_TITLE);
}

void CGRV8675SettingDisplay::onButtonTagVlan()
{
    EditAndSendPort(PORT_ITEM_VLAN_MODE, PORT_ITEM_TAG_VLAN_TITLE);
}

void CGRV8675SettingDisplay::onButtonMultiPleVlanJoined()
{
    EditAndSendPort(PORT_ITEM_MULTIPLE_VLAN_GROUP, PORT_ITEM_MULTIPLE_VLAN_TITLE);
}

void CGRV8675SettingDisplay::onButtonFrameCounter()
{
    EditAndSendPort(PORT_ITEM_TX_FRAME_COUNTER, PORT_ITEM_FRAME_COUNTER_TITLE);
}

void CGRV8675SettingDisplay::onButtonPoEClassSetting()
{
    EditAndSendPort(PORT_ITEM_POE_CLASS, PORT_ITEM_POE_CLASS);
}

void CGRV8675SettingDisplay::onButtonPoESupplySetting()
{
    EditAndSendPort(PORT_ITEM_POE_SUPPLY, PORT_ITEM_POE_SUPPLY);
}

// The item edit dialog's question at OK for the port items: the new values
// in words, per item, and the tag VLAN details of both families.

#include "grv8675_setting.h"
#include "ui_grv8675_setting.h"

#include "setting_common.h"
#include "setting_item_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QRadioButton>

#include <algorithm>

namespace {

// Fills the pattern in one multi-argument arg call, so a "%1" inside a name or value stays as
// typed instead of being taken for a placeholder. Table string 17 goes in twice, on both sides of
// string 16.
QString Line(const CGRV8675SettingCommon &t, const QString &name, const QString &value)
{
    return QStringLiteral("%1%2%3%2%4").arg(name, t.getOtherStringTable(17), t.getOtherStringTable(16), value);
}

// Line without its value, for callers that append a list of their own: the joined port numbers or
// the indented counter names.
QString Head(const CGRV8675SettingCommon &t, const QString &name)
{
    return QStringLiteral("%1%2%3%2").arg(name, t.getOtherStringTable(17), t.getOtherStringTable(16));
}

} // namespace

// Each case only builds the details from the dialog's widgets; the title, the question and the
// call of showQuestion are shared at the end, and its answer is returned. A missing widget does
// not stop the question: a combo box then counts as index -1 and a button as not checked.
int CGRV8675Setting::confirmPortSetting(int item)
{
    const CGRV8675SettingCommon t;
    const QString lineBreak = t.getOtherStringTable(15);
    QString details;
    switch (item) {
    case PORT_ITEM_PORT_ACTION: {
        for (int k = 1; k <= 8; ++k) {
            // k is the port item number itself. Family 0 shows all eight; the other family leaves
            // out the items it does not have.
            if (family() != 0 && !IsPortItemPresent(k, 1))
                continue;
            QString value;
            if (k == PORT_ITEM_SPEED) {
                value = m_comboSpeed ? m_comboSpeed->currentText() : QString();
            } else {
                // The on/off wording differs by item: 8 takes key 3, 7 takes key 3 in family 0 but
                // key 2 otherwise, and the rest take key 2.
                const int key = k == 8 ? 3 : (k == 7 ? (family() == 0 ? 3 : 2) : 2);
                // Items count from 1, the button array from 0: item 3 is slot 2.
                QRadioButton *on = m_radioPortOn[static_cast<size_t>(k - 1)];
                value = t.getSelectRadiobuttonTable(key, on && on->isChecked() ? 1 : 0);
            }
            details += Line(t, portItemName(k), value);
            // Family 0 certainly ends with item 8, so its last line gets no break. The other
            // family may skip item 8, so each of its lines gets one.
            if (family() != 0 || k < 8)
                details += lineBreak;
        }
        break;
    }
    case PORT_ITEM_DSCP_REMARKING:
        details = Line(t, portItemName(PORT_ITEM_DSCP_REMARKING),
                       t.getRemarkingTable(m_comboQos[0] ? m_comboQos[0]->currentIndex() : -1));
        // Shaping and policing are asked about only for model 15, the same model for which the
        // display window shows their rows.
        if (m_display->GetModelIndex() == 15) {
            details += lineBreak + Line(t, portItemName(PORT_ITEM_TX_SHAPING),
                                        t.getShapingTable(m_comboQos[1] ? m_comboQos[1]->currentIndex() : -1));
            details += lineBreak + Line(t, portItemName(PORT_ITEM_RX_POLICING),
                                        t.getShapingTable(m_comboQos[2] ? m_comboQos[2]->currentIndex() : -1));
        }
        break;
    case PORT_ITEM_VLAN_MODE:
        if (family() == 0)
            createTagVlanDetail(&details);
        else
            createTagVlanDetail_GRV6958(&details);
        break;
    case PORT_ITEM_MULTIPLE_VLAN_GROUP: {
        // Boxes count from 0 and ports from 1: boxes 0 and 2 checked list ports 1 and 3. With none
        // checked, table string 11 stands in for the list.
        QStringList groups;
        for (int j = 0; j < m_portCount; ++j)
            if (m_checkVlanGroup[static_cast<size_t>(j)] && m_checkVlanGroup[static_cast<size_t>(j)]->isChecked())
                groups << QString::number(j + 1);
        details = groups.isEmpty() ? Line(t, portItemName(item), t.getOtherStringTable(11))
                                   : Head(t, portItemName(item)) + groups.join(t.getOtherStringTable(12));
        break;
    }
    case PORT_ITEM_TX_FRAME_COUNTER: {
        // Clamped at both ends because n indexes the two combo arrays: a negative count gives 0, a
        // larger one stops at kSettingCounterSlots.
        const int n = std::min(std::max(m_display->GetFrameCounterCount(), 0), kSettingCounterSlots);
        auto block = [&](int head, bool tx) {
            QString text = Head(t, portItemName(head)) + lineBreak + QStringLiteral("  ");
            for (int j = 0; j < n; ++j) {
                QComboBox *combo = (tx ? m_comboTxCounter : m_comboRxCounter)[static_cast<size_t>(j)];
                const int index = combo ? combo->currentIndex() : -1;
                text += (tx ? t.getTxFrameCounterTable(index) : t.getRxFrameCounterTable(index)) + lineBreak;
                // The indent for a name is written after the previous one, so the last name leaves
                // no stray blanks behind it.
                if (j + 1 < n)
                    text += QStringLiteral("  ");
            }
            return text;
        };
        // TX and RX are confirmed together. A block with names already ends in a break, so the
        // extra one here leaves an empty line between the two.
        details = QStringLiteral("%1%2%3").arg(block(PORT_ITEM_TX_FRAME_COUNTER, true), lineBreak,
                                               block(PORT_ITEM_RX_FRAME_COUNTER, false));
        break;
    }
    case PORT_ITEM_POE_CLASS:
        details = QStringLiteral("%1").arg(t.getPoeClassSettingTable(m_comboPoeClass ? m_comboPoeClass->currentIndex() : -1));
        break;
    case PORT_ITEM_POE_SUPPLY:
        // Enabled is index 0 here, the reverse of the on/off buttons above, where checked gives 1.
        details = QStringLiteral("%1").arg(
            t.getPoESupplyModeString(m_radioPoeEnable && m_radioPoeEnable->isChecked() ? 0 : 1));
        break;
    default:
        // An item without a case counts as declined, and no question appears.
        return QMessageBox::Cancel;
    }
    const QString title = QStringLiteral("%1 (Port%2)").arg(ui->itemLabel->text()).arg(m_currentPort);
    const QString text = t.getOtherStringTable(18) + t.getOtherStringTable(17) + QString::number(m_currentPort)
        + t.getOtherStringTable(17) + t.getMessageTable(15) + lineBreak + t.getMessageTable(16);
    return showQuestion(title, text, details);
}

void CGRV8675Setting::createTagVlanDetail(QString *details) const
{
    const CGRV8675SettingCommon t;
    const QString lineBreak = t.getOtherStringTable(15);
    const QString blank = t.getOtherStringTable(17);
    const QString colon = t.getOtherStringTable(16);
    const int mode = m_comboVlanMode ? m_comboVlanMode->currentIndex() : -1;
    const QString modeLine = Line(t, portItemName(PORT_ITEM_VLAN_MODE), t.getTagVlanModeTable(mode)) + lineBreak;
    QString accessLine;
    const int a = m_comboAccessVlan ? m_comboAccessVlan->currentIndex() : -1;
    // The combo index is used directly as a position in m_vlanList, so both must keep the same
    // order. With no valid selection the access line is left out.
    if (a >= 0 && a < m_vlanList.size())
        accessLine = QStringLiteral("%1%2%3%2%4%2%5%6")
                         .arg(portItemName(PORT_ITEM_ACCESS_VLAN), blank, colon)
                         .arg(m_vlanList.at(a).vlanId)
                         .arg(t.getOtherStringTable(3), m_vlanList.at(a).name)
            + lineBreak;
    QString trunkLines;
    for (int k = 0; k < m_portVlanList.size(); ++k) {
        const vlanData &v = m_portVlanList.at(k);
        // Box k belongs to entry k; an entry beyond the boxes is listed with the text for an
        // unchecked box.
        QCheckBox *box = k < boxCount() ? m_checkTrunkVlan[static_cast<size_t>(k)] : nullptr;
        trunkLines += QStringLiteral("%1%2%3%2%4%2%5%6%2%7")
                          .arg(portItemName(PORT_ITEM_TRUNK_VLAN), blank, colon)
                          .arg(v.vlanId)
                          .arg(t.getOtherStringTable(3), v.name,
                               t.getTagVlanTrunkJoinLeaveTable(box && box->isChecked() ? 1 : 0))
            + lineBreak;
    }
    // Mode 1 shows only the access VLAN, mode 2 only the trunk VLANs. Any other index, -1
    // included, shows both.
    if (mode == 1)
        *details = modeLine + accessLine;
    else if (mode == 2)
        *details = modeLine + trunkLines;
    else
        *details = modeLine + accessLine + trunkLines;
}

// Takes only the mode from a widget; the VLANs come from the entry kept for that mode, so the text
// is as current as that entry.
void CGRV8675Setting::createTagVlanDetail_GRV6958(QString *details) const
{
    const CGRV8675SettingCommon t;
    const QString lineBreak = t.getOtherStringTable(15);
    const int mode = m_comboVlanMode ? m_comboVlanMode->currentIndex() : -1;
    // Without a valid mode the details are empty, but confirmPortSetting still asks its question.
    if (mode != 0 && mode != 1) {
        details->clear();
        return;
    }
    const StPortVlanEntry &e = mode == 0 ? m_accessModeEntry : m_trunkModeEntry;
    // The entry's mode is one below its table index: mode 0 reads text 1.
    const QString modeLine = Line(t, portItemName(PORT_ITEM_VLAN_MODE), t.getTagVlanModeTable(e.mode + 1)) + lineBreak;
    // ID 0 means no access VLAN; ID 10 named "office" reads "10(office)".
    const QString vlan = e.access.vlanId == 0 ? QStringLiteral("none")
                                              : QStringLiteral("%1(%2)").arg(e.access.vlanId).arg(e.access.name);
    const QString vlanLine = Line(t, t.getPortTableRowNameAccessVlan(e.mode), vlan) + lineBreak;
    if (mode == 0) {
        *details = QStringLiteral("%1%2").arg(modeLine, vlanLine);
        return;
    }
    QString trunkLines;
    // At most 33 trunk VLANs are listed, as many as the display's trunk rows 16 to 48; of 40
    // entries the last 7 are left out.
    const int count = std::min(static_cast<int>(e.vlanList.size()), 33);
    for (int k = 0; k < count; ++k) {
        const vlanData &v = e.vlanList.at(k);
        trunkLines += QStringLiteral("%1%2%3%2%4(%5)%2%6")
                          .arg(portItemName(PORT_ITEM_TRUNK_VLAN), t.getOtherStringTable(17), t.getOtherStringTable(16))
                          .arg(v.vlanId)
                          .arg(v.name, t.getTagVlanTrunkJoinLeaveTable(v.flag))
            + lineBreak;
    }
    *details = modeLine + vlanLine + trunkLines;
}

// The item edit dialog's OK handling for switch items: the input checks with
// their notices, the question that lists the new values, and the VLAN list
// edit with its two guards (port VLAN data not read yet, a VLAN to delete
// still used on a port of a switch of the series).

#include "grv8675_setting.h"
#include "ui_grv8675_setting.h"

#include "setting_common.h"
#include "setting_item_tables.h"
#include "tzn_standard_c_lib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

#include <algorithm>

namespace {

// Bounds the rows walked in the VLAN list edit. It has to match the constant of the same name
// where the rows are built, because both index m_checkVlanDelete and m_lineEditVlanName.
constexpr int kVlanRows = 33;
// Rows 1 to 32 can carry a delete mark, so one edit names at most 32 VLANs; the cap keeps the
// notice to that length.
constexpr int kMaxListedIds = 32;

// Both -1 and -2 stand for a value that has not been read; 0 is a real value.
bool Unread(int value)
{
    return value == -1 || value == -2;
}

bool HoldsVlanId(const QList<vlanData> &list, int vlanId)
{
    return std::any_of(list.cbegin(), list.cend(), [vlanId](const vlanData &v) { return v.vlanId == vlanId; });
}

} // namespace

// Callers return the result straight on as the outcome of confirmSwitchSetting, so a failed check
// ends the OK handling here.
int CGRV8675Setting::showNotice(const QString &text)
{
    return showQuestion(ui->itemLabel->text(), text, QString(), true, true);
}

// Sorts the port numbers by their chosen direction into four lists and writes one block per list
// that is not empty. With ports 1 and 3 on direction 0 and the rest on 2, only blocks 0 and 2 get
// text.
QString CGRV8675Setting::mirroringDetails() const
{
    const CGRV8675SettingCommon texts;
    const nowData_Switch m = getMirroringSetting();
    QStringList lists[4];
    for (int i = 0; i < kSettingMaxPorts; ++i) {
        // A port without editors was not chosen by the user; its packed value is only what
        // nowData_Switch starts with, so it must not be listed.
        if (!m_radioSnifferPort[static_cast<size_t>(i)] || !m_comboMonitorDirection[static_cast<size_t>(i)])
            continue;
        // The direction is a combo index and serves as an array index here; a combo with no
        // selection gives -1.
        const int d = m.mirroringSource[i];
        if (d >= 0 && d <= 3)
            lists[d] << QString::number(i + 1);
    }
    const QString blank = texts.getOtherStringTable(17);
    const QString colon = texts.getOtherStringTable(16);
    const QString lineBreak = texts.getOtherStringTable(15);
    QString blocks[4];
    for (int d = 0; d < 4; ++d) {
        if (lists[d].isEmpty())
            continue;
        // Each block brings its own leading line break, so an empty one leaves no blank line in
        // the final text. Text d + 1 belongs to direction d, as entry 0 is the sniffer port's own
        // label.
        blocks[d] = lineBreak
                    + QStringLiteral("%1%2%3%2%4%2%5")
                          .arg(texts.getPortMirroringTable(d + 1), blank, colon, texts.getOtherStringTable(18),
                               lists[d].join(texts.getOtherStringTable(12)));
    }
    const QString use = texts.getMessageTable(20)
                        + QStringLiteral("%1").arg(texts.getSelectRadiobuttonTable(2, m.mirroringUse));
    return use + lineBreak
           + QStringLiteral("%1%2%3%2%4%5%6%7%8")
                 .arg(texts.getPortMirroringTable(0), blank, colon, QString::number(m.mirroringDestPort), blocks[0],
                      blocks[1], blocks[2], blocks[3]);
}

// Returns QMessageBox::Ok when the new value may be used. Each case either fills details for the
// common question at the end or returns early: with a notice, with its own question (the VLAN
// list), or with no question at all. Except for the VLAN list, nothing is stored here.
int CGRV8675Setting::confirmSwitchSetting(int item)
{
    const CGRV8675SettingCommon texts;
    const QString lineBreak = texts.getOtherStringTable(15);
    QString details;
    switch (item) {
    case SW_ITEM_LABEL:
    case SW_ITEM_COMMENT:
        return QMessageBox::Ok;
    case SW_ITEM_SWITCH_NAME: {
        const QString name = m_lineEditSwitchName ? m_lineEditSwitchName->text() : QString();
        // An emptied name is allowed and means the default one, so the question shows that default
        // in parentheses.
        details = name.isEmpty() ? tr("デフォルトの名称 ") + QStringLiteral("(%1)").arg(defaultSwitchName()) : name;
        break;
    }
    case SW_ITEM_POWER_SAVING:
        // The reader gives 1 for normal while the text table has normal at 0, hence the swap.
        details = QStringLiteral("%1").arg(texts.getSelectRadiobuttonTable(0, isPowerSavingNormal() ? 0 : 1));
        break;
    case SW_ITEM_LOOP_DETECT_THRESHOLD: {
        // The fields take intermediate texts too ("2", "70000"): both bounds
        // are checked here.
        const nowData_Switch loop = getLoopDetectSetting();
        // An empty field reads as 0 and so fails here as well.
        if (loop.loopDetectCount < 3 || loop.loopDetectCount > 65535)
            return showNotice(texts.getMessageTable(27));
        // Checked whatever the action is, although the question shows the time only for action 2.
        if (loop.loopDetectRecoveryTime < 1 || loop.loopDetectRecoveryTime > 86400)
            return showNotice(texts.getMessageTable(28));
        details = texts.getMessageTable(18) + QString::number(loop.loopDetectCount) + lineBreak
                  + texts.getMessageTable(19)
                  + QStringLiteral("%1").arg(texts.getSelectRadiobuttonTable(1, loop.loopDetectAction));
        if (loop.loopDetectAction == 2)
            details += lineBreak + texts.getMessageTable(17) + QString::number(loop.loopDetectRecoveryTime);
        break;
    }
    case SW_ITEM_MIRRORING_MODE:
        details = mirroringDetails();
        break;
    case SW_ITEM_VLAN_ID: {
        // The position is set by initRowSwitch once it has a row for the new VLAN. It indexes
        // m_lineEditVlanName below, so a negative one has to stop here.
        if (m_newVlanPosition < 0 || m_vlanList.size() >= kMaxRegisteredVlans)
            return showNotice(texts.getMessageTable(3));
        const int id = m_lineEditNewVlanId ? m_lineEditNewVlanId->text().toInt() : 0;
        if (id < kUserVlanIdMin || id > kUserVlanIdMax)
            return showNotice(texts.getMessageTable(24));
        // The window's list as it is now as well: a refresh may have
        // registered the ID since the dialog opened.
        if (HoldsVlanId(m_vlanList, id) || HoldsVlanId(m_display->GetVlanList(), id))
            return showNotice(texts.getMessageTable(25));
        const QLineEdit *name = m_lineEditVlanName[static_cast<size_t>(m_newVlanPosition)];
        // A missing name editor is treated like an invalid name.
        if (!name || !IsValidVlanName(name->text()))
            return showNotice(tr("VLAN名は半角英数字、「-」、「_」の1～32文字で入力してください。"));
        details = texts.getMessageTable(21) + lineBreak + QStringLiteral("  ") + QString::number(id);
        break;
    }
    case SW_ITEM_VLAN_1: {
        const int v = std::min(static_cast<int>(m_vlanList.size()), kVlanRows);
        // Renames and deletions go into a copy. Every notice or refusal below can then simply
        // return, with m_vlanList as it was.
        QList<vlanData> working = m_vlanList;
        QList<vlanData> deletions;
        bool marked = false;
        bool badName = false;
        bool headed = false;
        // Renames come first, while working still has the same indexes as m_vlanList. Rows marked
        // for deletion are skipped, since their name no longer matters, and so is the default
        // VLAN's row, which has no name editor.
        for (int i = 0; i < v; ++i) {
            const QCheckBox *mark = m_checkVlanDelete[static_cast<size_t>(i)];
            const QLineEdit *name = m_lineEditVlanName[static_cast<size_t>(i)];
            if ((mark && mark->isChecked()) || !name || name->text() == m_vlanList.at(i).name)
                continue;
            marked = true;
            badName = badName || !IsValidVlanName(name->text());
            if (!headed) {
                details += texts.getMessageTable(22) + lineBreak;
                headed = true;
            }
            details += QStringLiteral("  ") + QString::number(m_vlanList.at(i).vlanId) + lineBreak;
            working[i].name = name->text();
        }
        headed = false;
        // Runs from the last row up so that removeAt leaves the lower indexes valid. With rows 2
        // and 5 marked, 5 goes first and 2 is still row 2; the other way round, index 5 would hit
        // the former row 6. The deletions are therefore listed from the highest row down.
        for (int i = v - 1; i >= 0; --i) {
            const QCheckBox *mark = m_checkVlanDelete[static_cast<size_t>(i)];
            if (!mark || !mark->isChecked())
                continue;
            marked = true;
            if (!headed) {
                details += texts.getMessageTable(23) + lineBreak;
                headed = true;
            }
            details += QStringLiteral("  ") + QString::number(m_vlanList.at(i).vlanId) + lineBreak;
            deletions.append(m_vlanList.at(i));
            working.removeAt(i);
        }
        // Neither a rename nor a deletion: there is nothing to ask about.
        if (!marked)
            return showNotice(texts.getMessageTable(26));
        if (badName)
            return showNotice(tr("VLAN名は半角英数字、「-」、「_」の1～32文字で入力してください。"));
        // Applies to plain renames too. It stands before the in-use check.
        if (isPortVlanInfoIncomplete())
            return showNotice(texts.getMessageTable(30));
        QString inUse;
        if (checkDeleteVlanInUse(&inUse, deletions))
            return showNotice(inUse);
        const int answer = showQuestion(ui->itemLabel->text(),
                                        texts.getMessageTable(14) + lineBreak + texts.getMessageTable(16), details,
                                        true);
        // Only a confirmed edit leaves its deletions with the window.
        if (answer == QMessageBox::Ok) {
            m_display->SetDeleteVlanList(deletions);
            // The dialog and the window get the same edited list, with the renames made and the
            // deleted VLANs taken out.
            m_vlanEditList = working;
            m_display->SetVlanSettingList(working);
        }
        return answer;
    }
    case SW_ITEM_LED_MODE:
        // The reader's 1 for off is also the index of the off text, so no swap is needed.
        details = QStringLiteral("%1").arg(texts.getLedBrihtnessModeString(isLedOff()));
        break;
    case SW_ITEM_EEE:
    case SW_ITEM_FLOW_CONTROL:
    case SW_ITEM_LOOP_DETECT:
    case SW_ITEM_QOS:
    case SW_ITEM_IGMP_SNOOPING: {
        int value = 0;
        switch (item) {
        case SW_ITEM_EEE: value = isEeeOn(); break;
        case SW_ITEM_FLOW_CONTROL: value = isFlowControlOn(); break;
        case SW_ITEM_LOOP_DETECT: value = isLoopDetectOn(); break;
        case SW_ITEM_QOS: value = isQosOn(); break;
        default: value = isIgmpSnoopingOn(); break;
        }
        details = QStringLiteral("%1").arg(texts.getSystemUseSettingString(value));
        break;
    }
    default:
        return QMessageBox::Cancel;
    }
    return showQuestion(ui->itemLabel->text(), texts.getMessageTable(14) + lineBreak + texts.getMessageTable(16),
                        details, true);
}

// Tells whether any port still lacks VLAN data: mode, access VLAN, trunk elements or their join
// flags. With 4 registered VLANs n is 3, so a port with 2 trunk elements counts as incomplete.
bool CGRV8675Setting::isPortVlanInfoIncomplete() const
{
    // The GRV8675 models hold one trunk element per registered VLAN but the
    // default one; a shorter list is not read completely either.
    const int n = static_cast<int>(m_nowDataSwitch.vlanList.size()) - 1;
    for (int p = 0; p < m_portCount; ++p) {
        const StPortVlanEntry &entry = m_nowDataPort.vlan[p];
        if (Unread(entry.mode) || Unread(entry.access.vlanId))
            return true;
        if (n > 0 && entry.vlanList.size() < n)
            return true;
        // A join flag is 0 or 1 once read; anything else counts as unread. With an empty VLAN list
        // n is -1 and the loop does not run.
        for (int k = 0; k < n && k < entry.vlanList.size(); ++k) {
            const int join = entry.vlanList.at(k).flag;
            if (join != 0 && join != 1)
                return true;
        }
    }
    return false;
}

// Collects the IDs among the deletions that some port of a series switch uses, as access VLAN or
// as joined trunk VLAN. Returns true and writes the notice when there is at least one.
bool CGRV8675Setting::checkDeleteVlanInUse(QString *notice, const QList<vlanData> &deletions)
{
    // This call works on the list as it is; the rebuilt one serves the next.
    const QList<QByteArray> macs = m_display->GetSeriesMacList();
    m_display->RequestSeriesListUpdate();
    QList<int> found;
    // Several ports and switches may use the same VLAN; each ID is noted once.
    auto note = [&found](int vlanId) {
        if (!found.contains(vlanId) && found.size() < kMaxListedIds)
            found.append(vlanId);
    };
    for (const QByteArray &mac : macs) {
        int access[kSettingMaxPorts];
        // A port the call below leaves unfilled stays at -1 and matches no deletion.
        std::fill(access, access + kSettingMaxPorts, -1);
        nowData_Port ports;
        // Emptied so that only trunk elements filled in by the call are compared.
        for (StPortVlanEntry &entry : ports.vlan)
            entry.vlanList.clear();
        QString text;
        m_display->GetPortVlanSetting(mac, access, &ports, &text);
        // Keeps the port index inside access and ports.vlan, whatever count is reported; a
        // negative count means no ports.
        const int portCount = std::min(std::max(m_display->GetSeriesPortCount(mac), 0), kSettingMaxPorts);
        for (int p = 0; p < portCount; ++p) {
            for (const vlanData &del : deletions) {
                // VLAN 1 is the default one that ports fall back on, so it does not count as in
                // use.
                if (access[p] != 1 && access[p] != -1 && access[p] == del.vlanId)
                    note(del.vlanId);
                for (const vlanData &t : ports.vlan[p].vlanList) {
                    if (t.vlanId != 1 && t.flag == 1 && t.vlanId == del.vlanId)
                        note(del.vlanId);
                }
            }
        }
    }
    if (found.isEmpty())
        return false;
    // The IDs were found in the order of switches and ports; sorted, 30 and 10 read "10,30".
    std::sort(found.begin(), found.end());
    QString ids;
    for (int k = 0; k < found.size(); ++k)
        ids += (k == 0 ? QStringLiteral("%1") : QStringLiteral(",%1")).arg(found.at(k));
    if (notice)
        *notice = CGRV8675SettingCommon().getMessageTable(29) + ids;
    return true;
}

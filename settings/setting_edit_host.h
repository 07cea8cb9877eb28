#ifndef SETTING_EDIT_HOST_H
#define SETTING_EDIT_HOST_H

// What the item edit dialog asks of the window that opened it, beyond what
// the settings thread asks: the registered VLAN list, the current port's
// trunk list, the window's title, the hand-over to the VLAN registration
// dialog and the closing of the window. The settings display window provides
// it (CGRV8675SettingDisplay::EditHost); the dialog copies both lists when it
// opens and works on the copies only.

#include "setting_display_access.h"

#include <QList>
#include <QString>

class CSettingEditHost : public CSettingDisplayAccess
{
public:
    // The switch's registered VLANs, sorted by VLAN ID (first entry VLAN 1).
    virtual QList<vlanData> GetVlanList() const = 0;
    // The current port's trunk list: one element per VLAN the port can join.
    virtual QList<vlanData> GetCurrentPortVlanList() const = 0;
    virtual QString GetWindowTitle() const = 0;
    // The smallest VLAN ID from 101 up that the switch's list does not hold.
    virtual int GetFreeVlanId() const = 0;
    // Hands a confirmed VLAN list edit to the window, which sends it.
    virtual void SetVlanSettingList(const QList<vlanData> &list) = 0;
    // Opens the VLAN registration dialog (not waited for); false when there
    // is no main window to own it.
    virtual bool OpenVlanRegistration() = 0;
    virtual void CloseWindow() = 0;
};

#endif // SETTING_EDIT_HOST_H

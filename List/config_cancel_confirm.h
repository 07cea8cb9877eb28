#ifndef CONFIG_CANCEL_CONFIRM_H
#define CONFIG_CANCEL_CONFIRM_H

// The confirmation that the bulk CONFIG dialogs ask before they stop a run,
// and the notice after it: kind 1 import, 2 export; notice kind 4 import,
// 5 export.

#include "slaves_config_dialog.h"

// 1 yes, 0 no. With yes, returns only once the running switch's end has been
// handled, showing that the run is being stopped meanwhile.
int AskConfigCancel(CSlavesConfigDialog *owner, int kind);
void ShowConfigCancelNotice(CSlavesConfigDialog *owner, int kind);

#endif // CONFIG_CANCEL_CONFIRM_H

#ifndef TOP_LEVEL_WINDOW_H
#define TOP_LEVEL_WINDOW_H

// Finding another program's top-level window by its title on the X server
// (the window manager's client list, else the root window's children) and
// bringing it to the front. Other Qt platforms find nothing.

#include <QString>

// True when a window whose title begins with prefix (compared as UTF-16
// over the prefix's length) was found; it is activated then.
bool ActivateTopLevelWindowByTitlePrefix(const QString &prefix);

#endif // TOP_LEVEL_WINDOW_H

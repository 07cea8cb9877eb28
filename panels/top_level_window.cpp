/*
 * Opens its own xcb connection, looks through the windows of each X screen and brings forward the
 * first one whose title begins with the given prefix. The candidates come from a list property on
 * the root window, or from the root's children when that list is empty. Titles are read through
 * the same property helper, and a match is activated either by a message to the window manager or
 * by direct restacking and focus. The connection lasts for one call, so nothing is kept between
 * calls.
 */
#include "top_level_window.h"

#include <QGuiApplication>
#include <QVector>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb allocates replies with malloc, so they must go back through free; the default delete of
// unique_ptr would not match.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    // The 1 means "only if it exists": a name nobody has registered yields XCB_ATOM_NONE instead
    // of a new atom, and the callers treat that as missing.
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's bytes ("" when missing); at most 4096 bytes are read.
QByteArray Property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return QByteArray();
    // The length is counted in 4-byte units, so 1024 units make the 4096 bytes; for the client
    // list that is at most 1024 windows.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return QByteArray();
    // A property of another type than the one asked for comes back with no value bytes, so it ends
    // here as empty too.
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
}

QString Title(xcb_connection_t *c, xcb_window_t window, xcb_atom_t netWmName, xcb_atom_t utf8)
{
    const QByteArray name = Property(c, window, netWmName, utf8);
    if (!name.isEmpty())
        return QString::fromUtf8(name);
    // The older WM_NAME is tried only when the UTF-8 title is missing or empty; STRING text is
    // Latin-1 by definition.
    return QString::fromLatin1(Property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

} // namespace

bool ActivateTopLevelWindowByTitlePrefix(const QString &prefix)
{
    // An empty prefix would match the first window looked at, whatever its title.
    if (prefix.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect still hands back an object in an error state, which has to be released
    // as well.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const xcb_atom_t clientList = Atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t netWmName = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    const xcb_atom_t activeWindow = Atom(c, "_NET_ACTIVE_WINDOW");
    bool found = false;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && !found;
         xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        // The window manager's list of managed windows; without a window
        // manager the root's children are the top-level windows.
        QVector<xcb_window_t> windows;
        const QByteArray list = Property(c, root, clientList, XCB_ATOM_WINDOW);
        const bool managed = !list.isEmpty();
        if (managed) {
            windows.resize(list.size() / static_cast<int>(sizeof(xcb_window_t)));
            std::memcpy(windows.data(), list.constData(), static_cast<size_t>(windows.size()) * sizeof(xcb_window_t));
        } else {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
            if (tree) {
                const xcb_window_t *children = xcb_query_tree_children(tree.get());
                windows = QVector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        for (xcb_window_t window : qAsConst(windows)) {
            if (!managed) {
                // Hidden windows stay children of the root.
                XcbReply<xcb_get_window_attributes_reply_t> attributes(
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
                if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                    continue;
            }
            const QString title = Title(c, window, netWmName, utf8);
            // The length test comes first so that left() is not asked for more characters than the
            // title has.
            if (title.size() < prefix.size() || QStringView(title).left(prefix.size()) != prefix)
                continue;
            found = true;
            if (managed && activeWindow != XCB_ATOM_NONE) {
                // Asked of the window manager, as a pager does (source 2).
                xcb_client_message_event_t event{};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 32;
                event.window = window;
                event.type = activeWindow;
                event.data.data32[0] = 2;
                event.data.data32[1] = XCB_CURRENT_TIME;
                // Sent to the root with the substructure masks, the event reaches the window
                // manager, which has selected them there.
                xcb_send_event(c, 0, root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char *>(&event));
            } else {
                const uint32_t above = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            }
            // This leaves the window loop only; found ends the loop over the screens.
            break;
        }
    }
    xcb_flush(c);
    // A round trip: the requests have reached the server before we leave.
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return found;
}

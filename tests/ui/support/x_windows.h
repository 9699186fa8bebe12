#pragma once

// Another program's top-level windows on an X server, as a window manager
// sees them: found by title, asked to close the way a title bar's close button
// does (WM_DELETE_WINDOW), and their _NET_WM_ICON read; and a panel's XEmbed
// tray that comes and goes and tells when an icon asks to dock.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tidvane::test {

class XWindows {
public:
    explicit XWindows(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XWindows() { xcb_disconnect(connection_); }
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool connected() const { return root_ != XCB_WINDOW_NONE; }

    // The first mapped top-level window whose _NET_WM_NAME is `title`; none (0) when there is none.
    xcb_window_t mappedWindow(const std::string& title) {
        if (!connected()) return XCB_WINDOW_NONE;
        xcb_window_t found = XCB_WINDOW_NONE;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto* attributes =
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (mapped && property(children[i], "_NET_WM_NAME") == title) found = children[i];
        }
        std::free(tree);
        return found;
    }

    // The bytes of a window's property (any type), empty when unset.
    std::string property(xcb_window_t window, const char* name) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 22),
            nullptr);
        if (!reply) return {};
        std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return bytes;
    }

    void askToClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // An X11 panel's XEmbed tray on screen 0: owns the tray selection and
    // announces it (MANAGER), as a panel does when it starts; closeTray() is
    // the panel quitting, its window gone with the selection. Icons that ask
    // to dock are left where they are.
    bool openTray() {
        if (!connected() || tray_ != XCB_WINDOW_NONE) return false;
        tray_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, tray_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(connection_, tray_, selection, XCB_CURRENT_TIME);
        auto* owner = xcb_get_selection_owner_reply(connection_,
                                                    xcb_get_selection_owner(connection_, selection), nullptr);
        const bool owned = owner && owner->owner == tray_;
        dockRequested_ = false;
        std::free(owner);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = root_;
        event.type = atom("MANAGER");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = selection;
        event.data.data32[2] = tray_;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        return owned;
    }
    // Whether an icon has asked the tray opened by openTray() to dock it
    // (the XEmbed tray's SYSTEM_TRAY_REQUEST_DOCK), since the tray opened.
    bool dockRequested() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->window == tray_ && message->type == atom("_NET_SYSTEM_TRAY_OPCODE") &&
                    message->data.data32[1] == 0)  // SYSTEM_TRAY_REQUEST_DOCK
                    dockRequested_ = true;
            }
            std::free(event);
        }
        return dockRequested_;
    }
    void closeTray() {
        if (tray_ == XCB_WINDOW_NONE) return;
        xcb_destroy_window(connection_, tray_);
        xcb_flush(connection_);
        tray_ = XCB_WINDOW_NONE;
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t tray_ = XCB_WINDOW_NONE;
    bool dockRequested_ = false;
};

}  // namespace tidvane::test

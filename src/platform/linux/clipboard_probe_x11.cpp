// The clipboard owner's answer on X11: a TARGETS request on a connection and window of our own,
// and a bounded wait for its SelectionNotify.
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/clipboard_probe.h"

namespace kelvora::platform {

namespace {

// Each call waits for one server round trip. The 0 is only_if_exists, so a missing atom is
// created; XCB_NONE means that the request failed.
xcb_atom_t intern(xcb_connection_t* conn, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

bool wait_for_answer(xcb_connection_t* conn, xcb_window_t window, int timeout_ms) {
    using clock = std::chrono::steady_clock;
    // A fixed deadline, so unrelated events cannot extend the wait.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
    while (true) {
        // The queue is emptied before each poll: xcb may already have read events from the socket,
        // where poll would no longer see them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            // The mask drops the top bit, which marks events sent by another client, as a
            // selection owner's answer is.
            const bool answer =
                (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == window;
            std::free(event);
            // A refusal (property None) is an answer too: the owner is alive.
            if (answer) return true;
        }
        // A lost connection says nothing against the owner, so it does not count as silence.
        if (xcb_connection_has_error(conn)) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return false;
        ::poll(&fd, 1, static_cast<int>(left));
    }
}

}  // namespace

// False comes only from the wait running out. No server, no owner or a failed atom request gives
// true, since no silent owner was found.
bool clipboard_owner_answers(int timeout_ms) {
    int screen_number = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return true;
    }
    bool answers = true;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Stopping at rem > 1 keeps the iterator on a real screen.
    for (int i = 0; i < screen_number && it.rem > 1; ++i) xcb_screen_next(&it);
    const xcb_atom_t clipboard = intern(conn, "CLIPBOARD");
    const xcb_atom_t targets = intern(conn, "TARGETS");
    const xcb_atom_t property = intern(conn, "KELVORA_CLIPBOARD_PROBE");
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboard), nullptr);
    if (owner && owner->owner != XCB_NONE && clipboard && targets && property) {
        const xcb_window_t window = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // TARGETS asks only for the list of formats, so no clipboard contents are transferred.
        xcb_convert_selection(conn, window, clipboard, targets, property, XCB_CURRENT_TIME);
        // Requests sit in xcb's buffer until flushed; without this the owner would not be asked
        // before the wait.
        xcb_flush(conn);
        answers = wait_for_answer(conn, window, timeout_ms);
        xcb_destroy_window(conn, window);
        xcb_flush(conn);
    }
    std::free(owner);
    xcb_disconnect(conn);
    return answers;
}

}  // namespace kelvora::platform

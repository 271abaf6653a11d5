// The X11 parts against a private Xvfb: hot keys (lock-key variants, keys held by another
// client), synthetic chords, the active window. Run under ThreadSanitizer too: the hot-key hook
// has a thread of its own.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QString>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/global_hotkeys.h"
#include "platform/key_sender.h"
#include "x11_fixture.h"

namespace kelvora::platform {
namespace {

constexpr xcb_keysym_t XK_NUM_LOCK = 0xff7f;

TEST_F(X11Test, FiresWithAndWithoutNumLock) {
    auto hotkeys = make_native_hotkeys();
    std::atomic<int> q{0}, s{0};
    QString error;
    ASSERT_TRUE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'Q'}, [&] { ++q; }, &error))
        << error.toStdString();
    ASSERT_TRUE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'S'}, [&] { ++s; }, &error))
        << error.toStdString();

    alt_tap('q');
    EXPECT_TRUE(wait_for(q, 1));
    tap(XK_NUM_LOCK);  // NumLock on: the grab must still match
    alt_tap('s');
    EXPECT_TRUE(wait_for(s, 1));
    tap(XK_NUM_LOCK);
    tap('q');  // without Alt: not ours
    alt_tap('q');
    EXPECT_TRUE(wait_for(q, 2));
    EXPECT_EQ(q.load(), 2);
    EXPECT_EQ(s.load(), 1);
}

TEST_F(X11Test, KeyHeldByAnotherProgramFailsWithoutHarm) {
    // "Another program" grabs Alt+X first.
    xcb_void_cookie_t c = xcb_grab_key_checked(conn, 1, root, XCB_MOD_MASK_1, code('x'),
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(conn, c), nullptr);

    auto hotkeys = make_native_hotkeys();
    std::atomic<int> x{0}, q{0};
    QString error;
    EXPECT_FALSE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'X'}, [&] { ++x; }, &error));
    EXPECT_EQ(error, QString("skrót zajęty przez inny program"));
    ASSERT_TRUE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'Q'}, [&] { ++q; }, &error))
        << error.toStdString();
    alt_tap('q');
    EXPECT_TRUE(wait_for(q, 1));
    EXPECT_EQ(x.load(), 0);

    // Once released here, the keys can be taken by someone else again.
    hotkeys.reset();
    c = xcb_grab_key_checked(conn, 1, root, XCB_MOD_MASK_1, code('q'), XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC);
    EXPECT_EQ(xcb_request_check(conn, c), nullptr);
}

TEST_F(X11Test, SyntheticChordReachesTheGrab) {
    auto hotkeys = make_native_hotkeys();
    std::atomic<int> k{0};
    QString error;
    ASSERT_TRUE(hotkeys->register_hotkey(
        {HOTKEY_CTRL | HOTKEY_ALT, 'K'}, [&] { ++k; }, &error))
        << error.toStdString();
    auto sender = make_native_key_sender();
    ASSERT_TRUE(sender->send_chord({HOTKEY_CTRL | HOTKEY_ALT, 'K'}, &error)) << error.toStdString();
    EXPECT_TRUE(wait_for(k, 1));
    // The chord let go of its modifiers: a bare K afterwards is not the hot key.
    tap('k');
    ASSERT_TRUE(sender->release({HOTKEY_ALT, 'Q'}, &error)) << error.toStdString();
    ASSERT_TRUE(sender->send_chord({HOTKEY_CTRL | HOTKEY_ALT, 'K'}, &error));
    EXPECT_TRUE(wait_for(k, 2));
    EXPECT_EQ(k.load(), 2);
    EXPECT_FALSE(sender->send_chord({HOTKEY_CTRL, '!'}, &error));
}

xcb_atom_t intern(xcb_connection_t* conn, const char* name) {
    auto* r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

// With no window manager nobody sets _NET_ACTIVE_WINDOW: the test plays that part.
TEST_F(X11Test, ActiveWindowIsWhatTheRootWindowSays) {
    auto sender = make_native_key_sender();
    EXPECT_EQ(sender->active_window(), std::nullopt);  // the atom does not exist yet

    const xcb_atom_t net_active = intern(conn, "_NET_ACTIVE_WINDOW");
    EXPECT_EQ(sender->active_window(), std::nullopt);  // the atom exists, the property not

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_window_t windows[2];
    for (xcb_window_t& w : windows) {
        w = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    }
    const auto set_active = [&](xcb_window_t w) {
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, net_active, XCB_ATOM_WINDOW, 32, 1,
                            &w);
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));  // round trip
    };
    for (xcb_window_t w : {windows[0], windows[1], windows[0]}) {
        set_active(w);
        EXPECT_EQ(sender->active_window(), std::optional<std::uint64_t>(w));
    }
    set_active(XCB_NONE);  // what a window manager says with nothing in front
    EXPECT_EQ(sender->active_window(), std::nullopt);
    set_active(windows[1]);
    xcb_delete_property(conn, root, net_active);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    EXPECT_EQ(sender->active_window(), std::nullopt);
}

TEST(X11WithoutServer, FailsWithAReason) {
    const QByteArray old = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":987654");
    auto hotkeys = make_native_hotkeys();
    QString error;
    EXPECT_FALSE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'Q'}, [] {}, &error));
    EXPECT_FALSE(error.isEmpty());
    qputenv("DISPLAY", old);
}

TEST(X11WithoutServer, KnowsNoActiveWindow) {
    const QByteArray old = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":987654");
    EXPECT_EQ(make_native_key_sender()->active_window(), std::nullopt);
    qputenv("DISPLAY", old);
}

}  // namespace
}  // namespace kelvora::platform

// Synthetic keys on X11 through the XTest extension.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/key_sender.h"

namespace kelvora::platform {

namespace {

// Modifiers are pressed with the left-hand keys; the right Alt is used only for releasing.
constexpr xcb_keysym_t XK_SHIFT_L = 0xffe1;
constexpr xcb_keysym_t XK_CONTROL_L = 0xffe3;
constexpr xcb_keysym_t XK_ALT_L = 0xffe9;
constexpr xcb_keysym_t XK_ALT_R = 0xffea;
constexpr xcb_keysym_t XK_SUPER_L = 0xffeb;

// send_chord and release take the same path: connect_with_xtest, keycodes looked up through code,
// events queued by fake, then finish. active_window needs only connect. Nothing here is locked, so
// one thread at a time may use an object.
class X11KeySender : public KeySender {
  public:
    ~X11KeySender() override {
        if (symbols_) xcb_key_symbols_free(symbols_);
        if (conn_) xcb_disconnect(conn_);
    }

    bool send_chord(const Hotkey& chord, QString* error) override {
        if (!connect_with_xtest(error)) return false;
        const xcb_keycode_t key = code(key_sym(chord.key));
        if (!key) return fail(error, QStringLiteral("brak klawisza na klawiaturze"));
        // All keycodes are found before the first press, so a missing key returns an error with no
        // modifier left down.
        const std::vector<xcb_keycode_t> mods = modifier_codes(chord.modifiers, false);
        for (auto m : mods) fake(XCB_KEY_PRESS, m);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        // Modifiers go up in reverse order: Ctrl+Shift+S presses Control, Shift and S, then
        // releases S, Shift and Control.
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
        return finish(error);
    }

    bool release(const Hotkey& keys, QString* error) override {
        if (!connect_with_xtest(error)) return false;
        for (auto m : modifier_codes(keys.modifiers, true)) fake(XCB_KEY_RELEASE, m);
        // Unlike in send_chord, a key without a keycode is no error; the modifiers are released
        // all the same. For Alt+Q the releases are left Alt, right Alt, then Q.
        if (const xcb_keycode_t key = code(key_sym(keys.key))) fake(XCB_KEY_RELEASE, key);
        return finish(error);
    }

    std::optional<std::uint64_t> active_window() const override {
        if (!connect(nullptr)) return std::nullopt;
        static constexpr char NAME[] = "_NET_ACTIVE_WINDOW";
        // only_if_exists: with no window manager the atom may not even be there.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 1, std::strlen(NAME), NAME), nullptr);
        const xcb_atom_t net_active = atom ? atom->atom : XCB_NONE;
        std::free(atom);
        if (net_active == XCB_NONE) return std::nullopt;
        // Reads one 32-bit unit from the start of the root window's property; the first 0 means
        // that the property is not deleted.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, root_, net_active, XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::optional<std::uint64_t> window;
        // A missing property comes back with type None. Type, format and length are all checked
        // before the value is read as a window id.
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
            xcb_get_property_value_length(reply) >= static_cast<int>(sizeof(xcb_window_t))) {
            const xcb_window_t w = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            // A window manager may set the property to None when no window is active; that also
            // counts as no answer.
            if (w != XCB_NONE) window = w;
        }
        // The value lies inside the reply, so it has to be copied out before this.
        std::free(reply);
        return window;
    }

  private:
    static bool fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }

    // Gives the unshifted symbol, so 'C' becomes 'c'; Shift is sent only if the chord asks for it.
    // 0 means unsupported.
    static xcb_keysym_t key_sym(char key) {
        if (key >= 'A' && key <= 'Z') return static_cast<xcb_keysym_t>('a' + (key - 'A'));
        if ((key >= 'a' && key <= 'z') || (key >= '0' && key <= '9'))
            return static_cast<xcb_keysym_t>(key);
        return 0;
    }

    // Returns 0 when no key gives the symbol. That cannot be mistaken for a real key, as X
    // keycodes start at 8.
    xcb_keycode_t code(xcb_keysym_t sym) {
        if (!sym) return 0;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
        const xcb_keycode_t c = (codes && codes[0] != XCB_NO_SYMBOL) ? codes[0] : 0;
        std::free(codes);
        return c;
    }

    // Both Alt keys are released when releasing, since either may be held.
    std::vector<xcb_keycode_t> modifier_codes(unsigned mods, bool both_alts) {
        std::vector<xcb_keycode_t> out;
        const auto add = [&](xcb_keysym_t sym) {
            // A modifier that the keyboard lacks is left out of the list.
            if (auto c = code(sym)) out.push_back(c);
        };
        if (mods & HOTKEY_CTRL) add(XK_CONTROL_L);
        if (mods & HOTKEY_SHIFT) add(XK_SHIFT_L);
        if (mods & HOTKEY_ALT) {
            add(XK_ALT_L);
            if (both_alts) add(XK_ALT_R);
        }
        if (mods & HOTKEY_SUPER) add(XK_SUPER_L);
        return out;
    }

    void fake(uint8_t type, xcb_keycode_t keycode) {
        // This only queues the request; finish() sends the whole sequence. The time 0 means no
        // delay, and the root and coordinates matter only for pointer motion.
        xcb_test_fake_input(conn_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // True means that the requests were sent over a working connection, not that the window in
    // front acted on the keys.
    bool finish(QString* error) {
        xcb_flush(conn_);
        if (xcb_connection_has_error(conn_))
            return fail(error, QStringLiteral("utracono połączenie z serwerem X"));
        return true;
    }

    // Keys are faked through XTEST; reading the active window needs only the connection.
    bool connect_with_xtest(QString* error) {
        if (!connect(error)) return false;
        // The reply belongs to xcb's cache for this connection and must not be freed.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_test_id);
        return (ext && ext->present) ||
               fail(error, QStringLiteral("serwer X nie ma rozszerzenia XTEST"));
    }

    // Opened at the first call and kept; const because asking which window is active only reads.
    bool connect(QString* error) const {
        if (conn_)
            return !xcb_connection_has_error(conn_) ||
                   fail(error, QStringLiteral("utracono połączenie z serwerem X"));
        int screen_number = 0;
        xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
        // xcb_connect does not return null on failure; it returns an object in an error state,
        // which must still be disconnected.
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            return fail(error, QStringLiteral("brak połączenia z serwerem X"));
        }
        conn_ = conn;
        symbols_ = xcb_key_symbols_alloc(conn_);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        // Stops on the last screen at the latest, so screens.data stays valid.
        for (int i = 0; i < screen_number && screens.rem > 1; ++i) xcb_screen_next(&screens);
        root_ = screens.data->root;
        return true;
    }

    // Mutable because the const connect() fills these three at the first call. A non-null conn_
    // means that the other two have been set as well.
    mutable xcb_connection_t* conn_ = nullptr;
    mutable xcb_key_symbols_t* symbols_ = nullptr;
    mutable xcb_window_t root_ = XCB_NONE;
};

}  // namespace

// Opens no connection, so a missing X server shows only at the first call on the object.
std::unique_ptr<KeySender> make_native_key_sender() { return std::make_unique<X11KeySender>(); }

}  // namespace kelvora::platform

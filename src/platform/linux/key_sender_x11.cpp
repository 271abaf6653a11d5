// Synthetic keys on X11 through the XTest extension.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

#include "platform/key_sender.h"

namespace kelvora::platform {

namespace {

constexpr xcb_keysym_t XK_SHIFT_L = 0xffe1;
constexpr xcb_keysym_t XK_CONTROL_L = 0xffe3;
constexpr xcb_keysym_t XK_ALT_L = 0xffe9;
constexpr xcb_keysym_t XK_ALT_R = 0xffea;
constexpr xcb_keysym_t XK_SUPER_L = 0xffeb;

class X11KeySender : public KeySender {
  public:
    ~X11KeySender() override {
        if (symbols_) xcb_key_symbols_free(symbols_);
        if (conn_) xcb_disconnect(conn_);
    }

    bool send_chord(const Hotkey& chord, QString* error) override {
        if (!connect(error)) return false;
        const xcb_keycode_t key = code(key_sym(chord.key));
        if (!key) return fail(error, QStringLiteral("brak klawisza na klawiaturze"));
        const std::vector<xcb_keycode_t> mods = modifier_codes(chord.modifiers, false);
        for (auto m : mods) fake(XCB_KEY_PRESS, m);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
        return finish(error);
    }

    bool release(const Hotkey& keys, QString* error) override {
        if (!connect(error)) return false;
        for (auto m : modifier_codes(keys.modifiers, true)) fake(XCB_KEY_RELEASE, m);
        if (const xcb_keycode_t key = code(key_sym(keys.key))) fake(XCB_KEY_RELEASE, key);
        return finish(error);
    }

  private:
    static bool fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }

    static xcb_keysym_t key_sym(char key) {
        if (key >= 'A' && key <= 'Z') return static_cast<xcb_keysym_t>('a' + (key - 'A'));
        if ((key >= 'a' && key <= 'z') || (key >= '0' && key <= '9'))
            return static_cast<xcb_keysym_t>(key);
        return 0;
    }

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
        xcb_test_fake_input(conn_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    bool finish(QString* error) {
        xcb_flush(conn_);
        if (xcb_connection_has_error(conn_))
            return fail(error, QStringLiteral("utracono połączenie z serwerem X"));
        return true;
    }

    bool connect(QString* error) {
        if (conn_)
            return !xcb_connection_has_error(conn_) ||
                   fail(error, QStringLiteral("utracono połączenie z serwerem X"));
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            return fail(error, QStringLiteral("brak połączenia z serwerem X"));
        }
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_test_id);
        if (!ext || !ext->present) {
            xcb_disconnect(conn);
            return fail(error, QStringLiteral("serwer X nie ma rozszerzenia XTEST"));
        }
        conn_ = conn;
        symbols_ = xcb_key_symbols_alloc(conn_);
        return true;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_key_symbols_t* symbols_ = nullptr;
};

}  // namespace

std::unique_ptr<KeySender> make_native_key_sender() { return std::make_unique<X11KeySender>(); }

}  // namespace kelvora::platform

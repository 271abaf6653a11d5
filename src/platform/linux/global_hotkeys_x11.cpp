// Global hot keys on X11: passive key grabs on the root window, read on a thread of their own.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/global_hotkeys.h"

namespace kelvora::platform {

namespace {

constexpr xcb_keysym_t XK_NUM_LOCK = 0xff7f;

// One entry per registered hot key, although the server holds a separate grab for each lock
// variant.
struct Grab {
    xcb_keycode_t keycode;
    uint16_t modifiers;  // without the lock bits
    std::function<void()> handler;
};

// Two threads use one connection: the caller's grabs and ungrabs keys, while run() reads the
// events. mutex_ guards only grabs_. The other fields that run() reads are set by connect() before
// the thread starts and stay fixed until the destructor. connect() and start_thread() take no
// lock, so register_hotkey must be called from one thread at a time.
class X11Hotkeys : public GlobalHotkeys {
  public:
    // The order matters: the thread uses the connection and the pipe, so it is joined first, and
    // ungrabbing still needs the connection. A handler must not destroy this object, because the
    // thread would then join itself.
    ~X11Hotkeys() override {
        stop_thread();
        unregister_all();
        if (symbols_) xcb_key_symbols_free(symbols_);
        if (conn_) xcb_disconnect(conn_);
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }

    bool register_hotkey(const Hotkey& hotkey, std::function<void()> handler,
                         QString* error) override {
        if (!connect(error)) return false;
        const xcb_keysym_t keysym = keysym_of(hotkey.key);
        if (!keysym) return fail(error, QStringLiteral("nieobsługiwany klawisz"));
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        // The list ends with XCB_NO_SYMBOL, so finding it in first place means that no key gives
        // this symbol.
        if (!codes || codes[0] == XCB_NO_SYMBOL) {
            std::free(codes);
            return fail(error, QStringLiteral("brak klawisza na klawiaturze"));
        }
        const xcb_keycode_t keycode = codes[0];
        std::free(codes);
        const uint16_t mods = modifier_mask(hotkey.modifiers);

        // The grab must also match with NumLock and CapsLock on, or it would not fire then.
        std::vector<uint16_t> done;
        // X compares the modifier state exactly. With NumLock on Mod2, Alt+Q is grabbed four
        // times: 0x08, 0x0a with CapsLock, 0x18 with NumLock and 0x1a with both.
        for (uint16_t locks : lock_variants()) {
            // The checked request and xcb_request_check wait for the server's verdict, so a
            // refusal is known here and does not turn up later as an error event in run().
            xcb_void_cookie_t cookie = xcb_grab_key_checked(
                conn_, 1, root_, mods | locks, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* e = xcb_request_check(conn_, cookie)) {
                const bool taken = e->error_code == 10;  // BadAccess: another client holds it
                std::free(e);
                // Undoes the variants already grabbed, so a failed call leaves no part of the hot
                // key behind.
                for (uint16_t v : done) xcb_ungrab_key(conn_, keycode, root_, mods | v);
                xcb_flush(conn_);
                return fail(error, taken ? QStringLiteral("skrót zajęty przez inny program")
                                         : QStringLiteral("serwer X odrzucił skrót"));
            }
            done.push_back(locks);
        }
        xcb_flush(conn_);
        {
            // Stored only after every variant was granted; the lock is needed because run() may be
            // searching the list.
            std::lock_guard lock(mutex_);
            grabs_.push_back({keycode, mods, std::move(handler)});
        }
        start_thread();
        return true;
    }

    void unregister_all() override {
        // The list is emptied under the lock, and the server requests follow without it. The
        // thread and the connection stay, so keys can be registered again. A handler that run()
        // has already copied may still run after this returns.
        std::vector<Grab> old;
        {
            std::lock_guard lock(mutex_);
            old.swap(grabs_);
        }
        if (!conn_) return;
        for (const auto& g : old)
            for (uint16_t locks : lock_variants())
                xcb_ungrab_key(conn_, g.keycode, root_, g.modifiers | locks);
        xcb_flush(conn_);
    }

  private:
    static bool fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }

    // Keysyms of Latin letters and digits equal their character codes, and letters use the
    // lower-case one: 'Q' gives 'a' + 16, which is 'q'. 0 means unsupported.
    static xcb_keysym_t keysym_of(char key) {
        if (key >= 'A' && key <= 'Z') return static_cast<xcb_keysym_t>('a' + (key - 'A'));
        if (key >= 'a' && key <= 'z') return static_cast<xcb_keysym_t>(key);
        if (key >= '0' && key <= '9') return static_cast<xcb_keysym_t>(key);
        return 0;
    }

    // Alt as Mod1 and Super as Mod4 follow the usual layout and are not looked up, unlike NumLock.
    static uint16_t modifier_mask(unsigned mods) {
        uint16_t mask = 0;
        if (mods & HOTKEY_ALT) mask |= XCB_MOD_MASK_1;
        if (mods & HOTKEY_CTRL) mask |= XCB_MOD_MASK_CONTROL;
        if (mods & HOTKEY_SHIFT) mask |= XCB_MOD_MASK_SHIFT;
        if (mods & HOTKEY_SUPER) mask |= XCB_MOD_MASK_4;
        return mask;
    }

    // Grabbing and ungrabbing both use this list, so num_lock_ must not change while keys are
    // grabbed.
    std::vector<uint16_t> lock_variants() const {
        return {0, XCB_MOD_MASK_LOCK, num_lock_,
                static_cast<uint16_t>(XCB_MOD_MASK_LOCK | num_lock_)};
    }

    // conn_ is set only after the screen and the pipe are ready, so a failed attempt leaves it
    // null and the next call starts afresh. A connection lost later is not reopened.
    bool connect(QString* error) {
        if (conn_) {
            if (xcb_connection_has_error(conn_))
                return fail(error, QStringLiteral("utracono połączenie z serwerem X"));
            return true;
        }
        int screen_number = 0;
        xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            return fail(error, QStringLiteral("brak połączenia z serwerem X"));
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(conn);
            return fail(error, QStringLiteral("brak ekranu X"));
        }
        // run() polls the read end of this pipe next to the X socket, which lets stop_thread()
        // wake it.
        if (::pipe(wake_) != 0) {
            xcb_disconnect(conn);
            wake_[0] = wake_[1] = -1;
            return fail(error, QStringLiteral("nie można utworzyć potoku"));
        }
        conn_ = conn;
        root_ = it.data->root;
        symbols_ = xcb_key_symbols_alloc(conn_);
        num_lock_ = find_num_lock();
        return true;
    }

    // The modifier bit NumLock is mapped to (usually Mod2).
    uint16_t find_num_lock() {
        // Kept when the keyboard has no NumLock key or the server gives no mapping.
        uint16_t result = XCB_MOD_MASK_2;
        xcb_keycode_t* num = xcb_key_symbols_get_keycode(symbols_, XK_NUM_LOCK);
        auto* reply =
            xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr);
        if (num && reply) {
            const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
            const int per = reply->keycodes_per_modifier;
            // The map has eight rows of per keycodes, and the row number is the modifier bit. With
            // per = 4, a match at index 17 is in row 4, so the result is 1 << 4, or Mod2.
            for (int mod = 0; mod < 8; ++mod)
                for (int k = 0; k < per; ++k)
                    for (xcb_keycode_t* c = num; *c != XCB_NO_SYMBOL; ++c)
                        if (map[mod * per + k] == *c) result = static_cast<uint16_t>(1u << mod);
        }
        std::free(reply);
        std::free(num);
        return result;
    }

    void start_thread() {
        // A thread stays joinable until joined, even when run() has returned, so at most one is
        // started.
        if (thread_.joinable()) return;
        thread_ = std::thread([this] { run(); });
    }

    void stop_thread() {
        if (!thread_.joinable()) return;
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
        // Waits for a running handler to finish, so that handler must not itself wait for the
        // thread that destroys this object.
        thread_.join();
    }

    void run() {
        const uint16_t ignored = static_cast<uint16_t>(XCB_MOD_MASK_LOCK | num_lock_);
        const uint16_t relevant =
            XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
        pollfd fds[2] = {{xcb_get_file_descriptor(conn_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (true) {
            // Events are drained before poll, as xcb may already hold some in its own queue, where
            // poll cannot see them.
            while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                    // Leaves only the modifiers that a Grab stores. Alt+Q with NumLock on arrives
                    // as 0x18 and becomes 0x08, which matches; mouse button bits go as well.
                    const uint16_t state = press->state & relevant & ~ignored;
                    // The handler is copied and then called outside the lock, so it can call
                    // unregister_all without a deadlock. If two entries match, the later one wins.
                    std::function<void()> handler;
                    {
                        std::lock_guard lock(mutex_);
                        for (const auto& g : grabs_)
                            if (g.keycode == press->detail && g.modifiers == state)
                                handler = g.handler;
                    }
                    if (handler) handler();
                }
                std::free(event);
            }
            if (xcb_connection_has_error(conn_)) return;
            // A failed poll, for example one interrupted by a signal, just starts another round.
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) return;
        }
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
    uint16_t num_lock_ = XCB_MOD_MASK_2;
    // -1 marks an end that is not open, and the destructor skips it.
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<Grab> grabs_;
    std::thread thread_;
};

}  // namespace

// Contacts no X server yet; that happens at the first registration.
std::unique_ptr<GlobalHotkeys> make_native_hotkeys() { return std::make_unique<X11Hotkeys>(); }

}  // namespace kelvora::platform

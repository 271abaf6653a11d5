#pragma once
// System-wide hot keys that work while another program has the focus.
#include <QString>
#include <functional>
#include <memory>

namespace kelvora::platform {

enum HotkeyModifier : unsigned {
    HOTKEY_ALT = 1u << 0,
    HOTKEY_CTRL = 1u << 1,
    HOTKEY_SHIFT = 1u << 2,
    HOTKEY_SUPER = 1u << 3,
    // Older spellings. winuser.h defines MOD_ALT and MOD_SHIFT as macros, so code that includes
    // <windows.h> must include this header first (or use the HOTKEY_ names).
    MOD_ALT = HOTKEY_ALT,
    MOD_CTRL = HOTKEY_CTRL,
    MOD_SHIFT = HOTKEY_SHIFT,
    MOD_SUPER = HOTKEY_SUPER,
};

struct Hotkey {
    unsigned modifiers = 0;  // HotkeyModifier bits
    char key = 0;            // a Latin letter 'A'..'Z' or a digit '0'..'9'
};

class GlobalHotkeys {
  public:
    virtual ~GlobalHotkeys() = default;
    // The handler runs on the hook's own thread: it must only post work to the UI thread.
    // Fails (with a reason) when the key is taken by another program or the hook is missing;
    // keys registered before stay active.
    [[nodiscard]] virtual bool register_hotkey(const Hotkey& hotkey, std::function<void()> handler,
                                               QString* error = nullptr) = 0;
    virtual void unregister_all() = 0;
};

// X11 (xcb key grabs on the root window) or Win32 (RegisterHotKey); the hook thread starts
// with the first registration and stops when the object is destroyed.
[[nodiscard]] std::unique_ptr<GlobalHotkeys> make_native_hotkeys();

}  // namespace kelvora::platform

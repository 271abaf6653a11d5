#pragma once
// Synthetic key presses sent to whichever window has the focus (copy, snipping, dictation).
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/global_hotkeys.h"

namespace kelvora::platform {

class KeySender {
  public:
    virtual ~KeySender() = default;
    // Presses the modifiers (HotkeyModifier bits), taps the key, releases the modifiers:
    // {HOTKEY_CTRL, 'C'} copies, {HOTKEY_SUPER | HOTKEY_SHIFT, 'S'} starts the Windows snipping
    // tool, {HOTKEY_SUPER, 'H'} Windows dictation.
    [[nodiscard]] virtual bool send_chord(const Hotkey& chord, QString* error = nullptr) = 0;
    // Releases keys the user may still hold after a hot key (e.g. Alt and Q after Alt+Q).
    [[nodiscard]] virtual bool release(const Hotkey& keys, QString* error = nullptr) = 0;
    // The window in front that the keys would reach, as the system names it (X11: the root
    // window's _NET_ACTIVE_WINDOW; Windows: the foreground HWND). nullopt when nothing says so:
    // no window manager, no server, nothing in front. Callers compare two answers, e.g. to learn
    // whether the window is still the one a chord was sent to.
    [[nodiscard]] virtual std::optional<std::uint64_t> active_window() const = 0;
};

// XTest on X11, SendInput on Windows.
[[nodiscard]] std::unique_ptr<KeySender> make_native_key_sender();

}  // namespace kelvora::platform

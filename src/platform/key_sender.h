#pragma once
// Synthetic key presses sent to whichever window has the focus (copy, snipping, dictation).
#include <QString>
#include <memory>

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
};

// XTest on X11, SendInput on Windows.
[[nodiscard]] std::unique_ptr<KeySender> make_native_key_sender();

}  // namespace kelvora::platform

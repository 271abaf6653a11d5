// Synthetic keys on Windows through SendInput.
#include "platform/key_sender.h"
// (before <windows.h>, whose MOD_ macros would rewrite the enum)
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvora::platform {

namespace {

INPUT key_input(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

std::vector<WORD> modifier_keys(unsigned mods, bool both_alts) {
    std::vector<WORD> out;
    if (mods & HOTKEY_CTRL) out.push_back(VK_CONTROL);
    if (mods & HOTKEY_SHIFT) out.push_back(VK_SHIFT);
    if (mods & HOTKEY_ALT) {
        out.push_back(VK_LMENU);
        if (both_alts) out.push_back(VK_RMENU);
    }
    if (mods & HOTKEY_SUPER) out.push_back(VK_LWIN);
    return out;
}

bool valid_key(char key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

bool send(std::vector<INPUT>& inputs, QString* error) {
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) {
        if (error) *error = QStringLiteral("SendInput: kod %1").arg(GetLastError());
        return false;
    }
    return true;
}

class Win32KeySender : public KeySender {
  public:
    bool send_chord(const Hotkey& chord, QString* error) override {
        if (!valid_key(chord.key)) {
            if (error) *error = QStringLiteral("nieobsługiwany klawisz");
            return false;
        }
        const auto mods = modifier_keys(chord.modifiers, false);
        std::vector<INPUT> inputs;
        for (WORD m : mods) inputs.push_back(key_input(m, false));
        inputs.push_back(key_input(static_cast<WORD>(chord.key), false));
        inputs.push_back(key_input(static_cast<WORD>(chord.key), true));
        for (auto it = mods.rbegin(); it != mods.rend(); ++it)
            inputs.push_back(key_input(*it, true));
        return send(inputs, error);
    }

    bool release(const Hotkey& keys, QString* error) override {
        std::vector<INPUT> inputs;
        // The program in front saw Alt go down but not the hot key's letter (the system took
        // it); Alt coming up alone would open its menu bar and swallow the Ctrl+C that follows.
        // An unassigned key in between keeps the menu closed.
        if (keys.modifiers & HOTKEY_ALT) {
            constexpr WORD MENU_MASK_KEY = 0xE8;
            inputs.push_back(key_input(MENU_MASK_KEY, false));
            inputs.push_back(key_input(MENU_MASK_KEY, true));
        }
        for (WORD m : modifier_keys(keys.modifiers, true)) inputs.push_back(key_input(m, true));
        if (valid_key(keys.key)) inputs.push_back(key_input(static_cast<WORD>(keys.key), true));
        return inputs.empty() || send(inputs, error);
    }

    std::optional<std::uint64_t> active_window() const override {
        // NULL while the foreground is changing or a secure desktop is in front.
        const HWND window = GetForegroundWindow();
        if (window == nullptr) return std::nullopt;
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
    }
};

}  // namespace

std::unique_ptr<KeySender> make_native_key_sender() { return std::make_unique<Win32KeySender>(); }

}  // namespace kelvora::platform

/*
 * Recognises protected values by their leading tag and holds the process's one Shell, made on
 * first use unless set_shell supplied another.
 */
#include "platform/secret_protector.h"
#include "platform/shell.h"

namespace kelvora::platform {

bool is_protected_secret(std::string_view stored) {
    return stored.substr(0, PROTECTED_TAG.size()) == PROTECTED_TAG;
}

namespace {
std::unique_ptr<Shell>& shell_slot() {
    static std::unique_ptr<Shell> slot;
    return slot;
}
}  // namespace

Shell& shell() {
    auto& slot = shell_slot();
    if (!slot) slot = make_native_shell();
    return *slot;
}

// Destroys the previous shell, so references obtained from shell() earlier end here.
void set_shell(std::unique_ptr<Shell> replacement) { shell_slot() = std::move(replacement); }

}  // namespace kelvora::platform

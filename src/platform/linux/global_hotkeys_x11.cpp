#include "platform/global_hotkeys.h"

namespace kelvora::platform {

namespace {
class UnavailableHotkeys : public GlobalHotkeys {
  public:
    bool register_hotkey(const Hotkey&, std::function<void()>, QString* error) override {
        if (error) *error = QStringLiteral("skróty globalne niedostępne");
        return false;
    }
    void unregister_all() override {}
};
}  // namespace

std::unique_ptr<GlobalHotkeys> make_native_hotkeys() {
    return std::make_unique<UnavailableHotkeys>();
}

}  // namespace kelvora::platform

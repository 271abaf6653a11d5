#pragma once
// Hot keys for tests: records registrations, can refuse them, and presses a key on demand.
#include <vector>

#include "platform/global_hotkeys.h"

namespace kelvora::platform {

class DummyHotkeys : public GlobalHotkeys {
  public:
    struct Entry {
        Hotkey hotkey;
        std::function<void()> handler;
    };
    std::vector<Entry> registered;
    bool refuse = false;  // every registration fails, as with no hook at all
    QString refusal_text = QStringLiteral("skróty globalne niedostępne");

    bool register_hotkey(const Hotkey& hotkey, std::function<void()> handler,
                         QString* error = nullptr) override {
        if (refuse) {
            if (error) *error = refusal_text;
            return false;
        }
        registered.push_back({hotkey, std::move(handler)});
        return true;
    }
    void unregister_all() override { registered.clear(); }

    // Runs the handler of a registered key on the calling thread; false when none matches.
    bool press(unsigned modifiers, char key) {
        for (auto& e : registered)
            if (e.hotkey.modifiers == modifiers && e.hotkey.key == key) {
                e.handler();
                return true;
            }
        return false;
    }
};

}  // namespace kelvora::platform

#pragma once
// The main window as the tests start it: the given profile chosen at login, secrets kept in the
// clear in memory, no console capture, no hot keys, no quitting the application at the end, the
// test's clock and (unless one is given) a clipboard that stays in memory.
#include <QString>
#include <memory>
#include <utility>

#include "app/main_window.h"
#include "gui/scheduler.h"
#include "platform/dummy_clipboard.h"
#include "platform/dummy_secret_protector.h"

namespace kelvora::test {

inline app::MainWindowOptions window_options(
    const config::AppPaths& paths, const QString& profile, std::shared_ptr<gui::Scheduler> clock,
    std::shared_ptr<platform::Clipboard> clipboard = std::make_shared<platform::DummyClipboard>()) {
    app::MainWindowOptions o;
    o.paths = paths;
    o.protector = std::make_shared<platform::DummySecretProtector>();
    o.ask_for_profile = [profile](QWidget*, config::ConfigStore&) { return profile; };
    o.scheduler = std::move(clock);
    o.clipboard = std::move(clipboard);
    o.attach_console = false;
    o.register_hotkeys = false;
    o.quit_on_end = false;
    return o;
}

}  // namespace kelvora::test

#pragma once
// The real main window with the program's own tabs: a profile of the test's (by default one whose
// key points every route at Gemini, the loopback fake provider through the environment), the
// test's clock advanced past the profile load, and a clipboard kept in memory.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/left_pane.h"
#include "app/main_window.h"
#include "gui/scheduler.h"
#include "platform/dummy_clipboard.h"
#include "test_window.h"

namespace kelvora::test {

struct RealWindow {
    QTemporaryDir dir;
    std::shared_ptr<gui::ManualScheduler> clock = std::make_shared<gui::ManualScheduler>();
    std::shared_ptr<platform::DummyClipboard> clipboard =
        std::make_shared<platform::DummyClipboard>();
    std::unique_ptr<app::AgentOrvoGUI> w;
    QString profile;  // the profile file's path

    // A profile whose key points every route at Gemini.
    RealWindow()
        : RealWindow(QStringLiteral("Lekarz"), Json{{"ai_config",
                                                     {{"active_ocr_provider", "gemini"},
                                                      {"active_report_provider", "gemini"},
                                                      {"gemini", {{"key", "g-key-12345"}}}}}}) {}
    // The profile `name` holding `document`, chosen at login and loaded.
    RealWindow(const QString& name, const Json& document) {
        const config::AppPaths paths = config::AppPaths::under(dir.path() + "/Kelvora");
        QDir().mkpath(paths.profiles_dir);
        profile = paths.profile_path(name);
        QFile f(profile);
        if (!f.open(QIODevice::WriteOnly)) qFatal("no profile");
        f.write(QByteArray::fromStdString(document.dump(4)));
        f.close();
        w = std::make_unique<app::AgentOrvoGUI>(window_options(paths, profile, clock, clipboard));
        if (!w->start()) qFatal("no start");
        clock->advance(500);  // the profile load builds the agent
    }

    app::AgentOrvoGUI* operator->() { return w.get(); }
    [[nodiscard]] gui::WorkspaceTab* tab(const QString& id) const {
        for (auto* t : w->tabs_in_notebook_order())
            if (t->tab_id() == id) return t;
        return nullptr;
    }
    template <class Tab>
    [[nodiscard]] Tab* tab_as(const QString& id) const {
        return qobject_cast<Tab*>(tab(id));
    }
    [[nodiscard]] QString status() const { return w->status_bar()->text(); }
    [[nodiscard]] QString log_text() const {
        return w->left_pane()->log_area_global->toPlainText();
    }
};

}  // namespace kelvora::test

#pragma once
// The real main window of every in-window test: the program's own tabs (or the ones a test puts
// in the options), a profile of the test's (by default one whose key points every route at
// Gemini, the loopback fake provider through the environment), the test's clock advanced past
// the profile load, and a clipboard kept in memory.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/left_pane.h"
#include "app/main_window.h"
#include "gui/scheduler.h"
#include "gui/workspace_tab.h"
#include "platform/dummy_clipboard.h"
#include "test_window.h"

namespace kelvora::test {

struct RealWindow {
    QTemporaryDir dir;
    std::shared_ptr<gui::ManualScheduler> clock = std::make_shared<gui::ManualScheduler>();
    std::shared_ptr<platform::DummyClipboard> clipboard =
        std::make_shared<platform::DummyClipboard>();
    std::unique_ptr<app::AgentOrvoGUI> w;
    config::AppPaths paths;
    QString profile;  // the profile file's path

    // A profile whose key points every route at Gemini.
    RealWindow()
        : RealWindow(QStringLiteral("Lekarz"), Json{{"ai_config",
                                                     {{"active_ocr_provider", "gemini"},
                                                      {"active_report_provider", "gemini"},
                                                      {"gemini", {{"key", "g-key-12345"}}}}}}) {}
    // The profile `name` holding `document`, chosen at login and loaded; `adjust` changes the
    // window's options first (other workspaces, another clipboard). Without `past_load` the
    // clock stays at the start (the profile's delayed steps wait for the test).
    RealWindow(const QString& name, const Json& document,
               const std::function<void(app::MainWindowOptions&)>& adjust = {},
               bool past_load = true) {
        paths = config::AppPaths::under(dir.path() + "/Kelvora");
        QDir().mkpath(paths.profiles_dir);
        profile = paths.profile_path(name);
        QFile f(profile);
        if (!f.open(QIODevice::WriteOnly)) qFatal("no profile");
        f.write(QByteArray::fromStdString(document.dump(4)));
        f.close();
        app::MainWindowOptions options = window_options(paths, profile, clock, clipboard);
        if (adjust) adjust(options);
        w = std::make_unique<app::AgentOrvoGUI>(std::move(options));
        if (!w->start()) qFatal("no start");
        if (past_load) clock->advance(500);  // the profile load builds the agent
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
    // The tab's caption in the notebook.
    [[nodiscard]] QString caption_of(QWidget* tab) const {
        return w->notebook()->tabText(w->notebook()->indexOf(tab));
    }
    [[nodiscard]] QString status() const { return w->status_bar()->text(); }
    [[nodiscard]] QString log_text() const {
        return w->left_pane()->log_area_global->toPlainText();
    }
};

}  // namespace kelvora::test

#pragma once
// A small AppContext for the visit tab's tests: template lists and saves kept in memory, a real
// background runner whose error box and stop button the test drives, a scripted key gate and an
// agent the test hands in (a real one, pointed at the loopback fake provider).
#include <QApplication>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ai/local_data_agent.h"
#include "gui/app_context.h"
#include "gui/background_runner.h"
#include "gui/scheduler.h"
#include "platform/dummy_clipboard.h"

namespace kelvora::test {

class VisitTabContext final : public gui::AppContext {
  public:
    VisitTabContext() {
        runner_.set_hooks({{}, {}, [this](const QString& e) { runner_errors.push_back(e); }, {}});
        lists[gui::TemplateList::Visit] = {
            "AUTO: Analiza Kliniczna", "WIELE DOKUMENTÓW: Synteza Zbiorcza",
            "SKLEJ FRAGMENTY (Jeden Dokument)", "TYLKO ODCHYLENIA (Filtr Patologii)"};
        main_window.setGeometry(100, 80, 1200, 800);
    }

    QWidget* window() const override { return &main_window; }
    templates::DoctorFields staff() const override { return {}; }
    templates::PatientFields patient() const override { return {}; }
    templates::ClinicData clinic() const override { return {}; }
    std::vector<std::string> template_list(gui::TemplateList which) const override {
        auto it = lists.find(which);
        return it == lists.end() ? std::vector<std::string>{} : it->second;
    }
    void set_template_list(gui::TemplateList which, std::vector<std::string> items) override {
        lists[which] = std::move(items);
    }
    bool request_save(bool silent) override {
        ++saves;
        last_save_silent = silent;
        saved_visit_list = lists[gui::TemplateList::Visit];
        return true;
    }
    bool show_tab(const QString&) override { return true; }
    QString current_tab_id() const override { return QStringLiteral("ocr"); }
    void log(const QString& message, const QString& level) override {
        logs.emplace_back(message, level);
    }
    void update_status(const QString& message, const QString& color) override {
        statuses.emplace_back(message, color);
    }
    bool _validate_api_key() override {
        ++gate_calls;
        return gate_open;
    }
    gui::AgentPtr agent() const override { return agent_ptr; }
    void activate_voice_stub() override {
        ++voice_calls;
        voice_focus = QApplication::focusWidget();
    }
    gui::Scheduler& scheduler() const override { return clock; }
    gui::PrintResult print_page(const std::string&, templates::PageEncoding,
                                const std::string&) override {
        return {};
    }
    void set_clipboard_text(const QString& text) override { clip.set_text(text); }
    platform::Clipboard& clipboard() override { return clip; }
    gui::OcrResult last_ocr() const override { return {}; }
    QString global_ocr_text() const override { return ocr_panel; }
    std::optional<Record> get_validated_data() const override { return std::nullopt; }

    gui::BackgroundRunner& runner_for_tests() { return runner_; }

    mutable QWidget main_window;
    std::map<gui::TemplateList, std::vector<std::string>> lists;
    std::vector<std::string> saved_visit_list;
    int saves = 0;
    bool last_save_silent = true;
    std::vector<std::pair<QString, QString>> logs;
    std::vector<std::pair<QString, QString>> statuses;
    std::vector<QString> runner_errors;
    bool gate_open = true;
    int gate_calls = 0;
    int voice_calls = 0;
    QWidget* voice_focus = nullptr;
    gui::AgentPtr agent_ptr;
    QString ocr_panel;
    platform::DummyClipboard clip;
    mutable gui::ManualScheduler clock;

  protected:
    gui::BackgroundRunner& runner() override { return runner_; }

  private:
    gui::BackgroundRunner runner_;
};

}  // namespace kelvora::test

/*
 * Stands in for the main window, so that a tab can be run without one. Tests set the public fields
 * first (staff, patient, key check, agent, print outcome); the tab reads them through the
 * AppContext overrides, and what it logs, shows, copies or prints is added to the public vectors
 * in call order. Background work goes through a real runner whose errors are recorded too, while
 * timing goes through a manual scheduler. Settings, template lists and OCR results are fixed
 * stubs.
 */
#pragma once
// A window context for the passport tab tests: records what the tab logs, shows, copies and
// prints, and hands it a real agent pointed at the loopback fake provider.
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ai/local_data_agent.h"
#include "gui/app_context.h"
#include "gui/background_runner.h"
#include "gui/scheduler.h"
#include "platform/dummy_clipboard.h"

namespace kelvora::test {

class PassportContext : public gui::AppContext {
  public:
    PassportContext() {
        // The hook captures this, so the object must stay where it was built. The runner is
        // declared after runner_errors and is therefore destroyed before it.
        runner_.set_hooks({{}, {}, [this](const QString& t) { runner_errors.push_back(t); }, {}});
    }

    QWidget main_window;
    templates::DoctorFields doctor;
    templates::PatientFields patient_fields;
    templates::ClinicData clinic_data;
    bool key_ok = true;
    gui::AgentPtr agent_ptr;
    QString ocr_panel;
    std::vector<std::pair<QString, QString>> logs;      // text, level
    std::vector<std::pair<QString, QString>> statuses;  // text, colour
    std::vector<QString> clipboard_texts;
    std::vector<std::string> printed_pages;
    std::vector<QString> runner_errors;
    bool print_fails = false;
    // When set, pages go through it (the real printout writer) instead of being only recorded.
    std::function<gui::PrintResult(const std::string&)> printer;

    // The interface asks for a mutable widget from a const method, hence the cast.
    QWidget* window() const override { return const_cast<QWidget*>(&main_window); }
    templates::DoctorFields staff() const override { return doctor; }
    templates::PatientFields patient() const override { return patient_fields; }
    templates::ClinicData clinic() const override { return clinic_data; }
    std::vector<std::string> template_list(gui::TemplateList) const override { return {}; }
    void set_template_list(gui::TemplateList, std::vector<std::string>) override {}
    bool request_save(bool) override { return true; }
    bool show_tab(const QString&) override { return true; }
    QString current_tab_id() const override { return QStringLiteral("passport"); }
    void log(const QString& message, gui::LogLevel level) override {
        logs.emplace_back(message, gui::level_word(level));
    }
    void update_status(const QString& message, gui::StatusColour colour) override {
        statuses.emplace_back(message, gui::colour_name(colour));
    }
    bool _validate_api_key() override { return key_ok; }
    gui::AgentPtr agent() const override { return agent_ptr; }
    void activate_voice_stub() override {}
    gui::Scheduler& scheduler() const override { return scheduler_; }
    gui::PrintResult print_page(const std::string& page, templates::PageEncoding,
                                const std::string&) override {
        // Recorded before the outcome is decided, so a failed print also leaves its page here. A
        // set printer takes precedence over print_fails.
        printed_pages.push_back(page);
        if (printer) return printer(page);
        if (print_fails) return {false, {}, QStringLiteral("Nie można zapisać pliku.")};
        return {true, QStringLiteral("/tmp/wydruk.html"), {}};
    }
    void set_clipboard_text(const QString& text) override { clipboard_texts.push_back(text); }
    platform::Clipboard& clipboard() override { return clipboard_; }
    gui::OcrResult last_ocr() const override { return {}; }
    QString global_ocr_text() const override { return ocr_panel; }
    std::optional<Record> get_validated_data() const override { return std::nullopt; }

    gui::BackgroundRunner& background() { return runner_; }
    // Both text and level must match exactly; the level is the word from gui::level_word().
    [[nodiscard]] bool logged(const QString& text, const QString& level) const {
        for (const auto& [t, l] : logs)
            if (t == text && l == level) return true;
        return false;
    }

  protected:
    gui::BackgroundRunner& runner() override { return runner_; }

  private:
    gui::BackgroundRunner runner_;
    // Mutable because the const scheduler() hands out a non-const reference.
    mutable gui::ManualScheduler scheduler_;
    platform::DummyClipboard clipboard_;
};

}  // namespace kelvora::test

#pragma once
// The one small AppContext of the workspace tabs' tests and benchmarks: header fields, the
// clinic, template lists and saves kept in memory, copies and printouts recorded instead of
// made, a verified record the test sets, a real
// background runner whose error box and stop button the test drives, a scripted key gate and an
// agent the test hands in (a real one, pointed at the loopback fake provider).
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ai/local_data_agent.h"
#include "gui/app_context.h"
#include "gui/background_runner.h"
#include "gui/scheduler.h"
#include "platform/dummy_clipboard.h"

namespace kelvora::test {

class TabTestContext : public gui::AppContext {
  public:
    // `own_list` is the tab's template list: what a save records in saved_list.
    explicit TabTestContext(QString tab_id,
                            gui::TemplateList own_list = gui::TemplateList::Education,
                            std::vector<std::string> templates = {})
        : tab_id_(std::move(tab_id)), own_list_(own_list) {
        runner_.set_hooks({{}, {}, [this](const QString& e) { runner_errors.push_back(e); }, {}});
        lists[own_list] = std::move(templates);
        main_window.setGeometry(100, 80, 1200, 800);
    }

    QWidget* window() const override { return &main_window; }
    templates::DoctorFields staff() const override { return doctor; }
    templates::PatientFields patient() const override { return patient_fields; }
    templates::ClinicData clinic() const override { return clinic_data; }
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
        saved_list = lists[own_list_];
        return true;
    }
    bool show_tab(const QString&) override { return true; }
    QString current_tab_id() const override { return tab_id_; }
    void log(const QString& message, gui::LogLevel level) override {
        logs.emplace_back(message, gui::level_word(level));
    }
    void update_status(const QString& message, gui::StatusColour colour) override {
        statuses.emplace_back(message, gui::colour_name(colour));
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
    void open_nurse_guide() override { ++guide_calls; }
    gui::Scheduler& scheduler() const override { return clock; }
    gui::PrintResult print_page(const std::string& page, templates::PageEncoding encoding,
                                const std::string& kind) override {
        printed.push_back({page, encoding, kind});
        return printer ? printer(page, encoding, kind) : print_answer;
    }
    void set_clipboard_text(const QString& text) override {
        clip.set_text(text);
        clipboard_texts.push_back(text);
    }
    platform::Clipboard& clipboard() override { return clip; }
    gui::OcrResult last_ocr() const override { return ocr; }
    QString global_ocr_text() const override { return ocr_panel; }
    std::optional<Record> get_validated_data() const override {
        if (record_failure) throw std::runtime_error(*record_failure);
        return record;
    }

    gui::BackgroundRunner& runner_for_tests() { return runner_; }
    // Stops the task in flight, as "✖ ZATRZYMAJ" does.
    bool stop() { return runner_.cancel_background_task(); }
    // The texts as lists: "LEVEL: message" per log line, the status texts, the runner's errors.
    [[nodiscard]] QStringList log_lines() const {
        QStringList out;
        for (const auto& [text, level] : logs) out << level + QStringLiteral(": ") + text;
        return out;
    }
    [[nodiscard]] QStringList status_texts() const {
        QStringList out;
        for (const auto& entry : statuses) out << entry.first;
        return out;
    }
    [[nodiscard]] QStringList error_texts() const {
        return QStringList(runner_errors.begin(), runner_errors.end());
    }
    [[nodiscard]] bool logged(const QString& text, const QString& level) const {
        for (const auto& [t, l] : logs)
            if (t == text && l == level) return true;
        return false;
    }

    struct Printed {
        std::string page;
        templates::PageEncoding encoding;
        std::string kind;
    };
    using Printer = std::function<gui::PrintResult(const std::string& page, templates::PageEncoding,
                                                   const std::string&)>;

    mutable QWidget main_window;
    std::map<gui::TemplateList, std::vector<std::string>> lists;
    std::vector<std::string> saved_list;
    int saves = 0;
    bool last_save_silent = true;
    std::vector<std::pair<QString, QString>> logs;
    std::vector<std::pair<QString, QString>> statuses;
    std::vector<QString> runner_errors;
    bool gate_open = true;
    int gate_calls = 0;
    int voice_calls = 0;
    QWidget* voice_focus = nullptr;
    int guide_calls = 0;
    gui::AgentPtr agent_ptr;
    QString ocr_panel;
    gui::OcrResult ocr;  // the last OCR result
    std::optional<Record> record;
    // get_validated_data throws this when set (the panel cannot be read).
    std::optional<std::string> record_failure;
    templates::DoctorFields doctor;
    templates::PatientFields patient_fields;
    templates::ClinicData clinic_data;
    std::vector<QString> clipboard_texts;  // every set_clipboard_text, in order
    std::vector<Printed> printed;
    gui::PrintResult print_answer{true, QStringLiteral("/tmp/wydruk.html"), {}};
    // When set, answers the printouts instead of print_answer (a failing or the real writer).
    Printer printer;
    platform::DummyClipboard clip;
    mutable gui::ManualScheduler clock;

  protected:
    gui::BackgroundRunner& runner() override { return runner_; }

  private:
    gui::BackgroundRunner runner_;
    QString tab_id_;
    gui::TemplateList own_list_;
};

// The patient session as an OCR run writes it, for tests and benchmarks that read only the
// request.
class NullOcrResultWriter : public gui::OcrResultWriter {
  public:
    void set_last_ocr(gui::OcrResult) override {}
    void append_ocr_text(const QString&) override {}
    void set_recall_available(bool) override {}
    [[nodiscard]] QString last_ocr_result() const override { return {}; }
    [[nodiscard]] std::vector<gui::RecordRole*> record_roles() const override { return {}; }
    [[nodiscard]] gui::RecordRole* record_role_of(const QObject*) const override { return nullptr; }
};

}  // namespace kelvora::test

/*
 * Stands in for the main window around the IPZ tab: fixed staff and patient data go in, and
 * whatever the tab reports lands in public fields that a test reads afterwards. A test sets
 * key_ok, agent_, ocr or printer before acting. The tab's background work goes through a real
 * runner whose error hook writes to errors, while delayed steps wait on a manual scheduler. A
 * second type swallows OCR results for callers that need no session.
 */
#pragma once
// A small gui::AppContext for the IPZ tab's tests and benchmarks: records logs, statuses,
// runner errors and printouts (or hands them to a printer); the clipboard is a dummy, the agent
// whatever the test sets.
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "gui/app_context.h"
#include "gui/background_runner.h"
#include "gui/scheduler.h"
#include "platform/dummy_clipboard.h"

namespace kelvora::testing {

class IpzTestContext : public gui::AppContext {
  public:
    IpzTestContext() {
        // The hook captures this, so the context must stay at one address while the runner can
        // still report.
        runner_.set_hooks({{}, {}, [this](const QString& text) { errors << text; }, {}});
    }
    QWidget* window() const override { return nullptr; }
    templates::DoctorFields staff() const override { return {"lek.", "Anna", "Lis", "1234567"}; }
    // The surname holds double quotes and a non-ASCII letter, so text built from it meets both
    // quoting and encoding.
    templates::PatientFields patient() const override {
        return {"Ewa", "Nowak \"Mała\"", "55", "70010112345"};
    }
    templates::ClinicData clinic() const override { return {}; }
    // Stays empty even after set_template_list, which drops its items.
    std::vector<std::string> template_list(gui::TemplateList) const override { return {}; }
    void set_template_list(gui::TemplateList, std::vector<std::string>) override {}
    bool request_save(bool) override { return true; }
    bool show_tab(const QString&) override { return false; }
    QString current_tab_id() const override { return QStringLiteral("ipz"); }
    void log(const QString& message, gui::LogLevel level) override {
        logs << gui::level_word(level) + ": " + message;
    }
    void update_status(const QString& message, gui::StatusColour) override { statuses << message; }
    bool _validate_api_key() override { return key_ok; }
    gui::AgentPtr agent() const override { return agent_; }
    void activate_voice_stub() override {}
    gui::Scheduler& scheduler() const override { return scheduler_; }
    gui::PrintResult print_page(const std::string& page, templates::PageEncoding encoding,
                                const std::string& kind) override {
        // Recorded before the printer runs, so the page is kept even when printing fails. Each
        // call overwrites the previous one; without a printer the answer is success with a fixed
        // path, and no file is written here.
        printed_page = page;
        printed_encoding = encoding;
        printed_kind = kind;
        if (printer) return printer(page, encoding, kind);
        return {true, QStringLiteral("/tmp/x.html"), {}};
    }
    void set_clipboard_text(const QString& text) override { clipboard_.set_text(text); }
    platform::Clipboard& clipboard() override { return clipboard_; }
    gui::OcrResult last_ocr() const override { return ocr; }
    QString global_ocr_text() const override { return {}; }
    std::optional<Record> get_validated_data() const override { return std::nullopt; }

    bool stop() { return runner_.cancel_background_task(); }

    bool key_ok = true;
    // When set, printouts go through it (a writer program uses the real file writer).
    std::function<gui::PrintResult(const std::string&, templates::PageEncoding, const std::string&)>
        printer;
    gui::AgentPtr agent_;
    gui::OcrResult ocr;
    QStringList logs, statuses, errors;
    std::string printed_page, printed_kind;
    templates::PageEncoding printed_encoding = templates::PageEncoding::Utf8;
    // Mutable because scheduler() is const yet hands out a non-const reference.
    mutable gui::ManualScheduler scheduler_;
    platform::DummyClipboard clipboard_;

  protected:
    gui::BackgroundRunner& runner() override { return runner_; }

  private:
    // Declared last, so it is destroyed first, while the errors list its hook writes to still
    // exists.
    gui::BackgroundRunner runner_;
};

// The patient session as an OCR run writes it, for tests and benchmarks that read only the request.
class NullOcrResultWriter : public gui::OcrResultWriter {
  public:
    // The result is dropped, so last_ocr_result stays empty after a write.
    void set_last_ocr(gui::OcrResult) override {}
    void append_ocr_text(const QString&) override {}
    void set_recall_available(bool) override {}
    [[nodiscard]] QString last_ocr_result() const override { return {}; }
    [[nodiscard]] std::vector<gui::RecordRole*> record_roles() const override { return {}; }
    [[nodiscard]] gui::RecordRole* record_role_of(const QObject*) const override { return nullptr; }
};

}  // namespace kelvora::testing

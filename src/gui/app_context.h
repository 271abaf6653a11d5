#pragma once
// The one narrow context through which a workspace tab (and capture) reaches what it shares with
// the rest of the window. Everything is read through value snapshots or asked for through calls;
// nothing can be replaced from outside. The main window implements it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "gui/background_runner.h"
#include "gui/log_format.h"
#include "privacy/utils_rodo.h"
#include "templates/html_writer.h"
#include "templates/pages.h"

class QWidget;

namespace kelvora {
class LocalDataAgent;
}
namespace kelvora::platform {
class Clipboard;
}

namespace kelvora::gui {

class RecordRole;
class Scheduler;

// The agent the window holds; a call in flight keeps the instance it started with. Tabs get a
// copy of the pointer, never the window's holder.
using AgentPtr = std::shared_ptr<LocalDataAgent>;

// The last completed OCR run: the scrubbed transcription and record.
struct OcrResult {
    QString raw_text;            // last_raw_text
    Json data = Json::object();  // _last_ocr_data
};

// The status line's colours, named as the window's style sheet names them (colour_name).
enum class StatusColour { Black, Blue, Green, Red };
[[nodiscard]] QString colour_name(StatusColour colour);

// The template lists of the profile that the managers edit.
enum class TemplateList { Education, Physio, Visit };

// A printout written and handed to the browser.
struct PrintResult {
    bool ok = false;
    QString path;   // the temporary file, when written
    QString error;  // Polish, when not ok
};

class AppContext {
  public:
    virtual ~AppContext() = default;

    // Parent of every dialog a workspace shows.
    [[nodiscard]] virtual QWidget* window() const = 0;

    // ---- header and clinic, as values at the moment of the call
    [[nodiscard]] virtual templates::DoctorFields staff() const = 0;
    [[nodiscard]] virtual templates::PatientFields patient() const = 0;
    [[nodiscard]] virtual templates::ClinicData clinic() const = 0;
    // The patient line of printouts: "Jan Kowalski, PESEL: 1234...", or 67 full stops.
    [[nodiscard]] QString _get_patient_str() const;
    // The patient of the "Pacjent" box for the scrubber, a value for the worker to take along.
    [[nodiscard]] ScrubContext patient_scrub() const;

    // ---- profile lists the template managers edit
    [[nodiscard]] virtual std::vector<std::string> template_list(TemplateList which) const = 0;
    virtual void set_template_list(TemplateList which, std::vector<std::string> items) = 0;
    // Saves the profile now. A template manager's save passes silent = false: the save confirms
    // with its own message. False when the profile could not be written.
    virtual bool request_save(bool silent = true) = 0;

    // ---- the window
    // Selects the tab with this identifier; false when the notebook has none.
    virtual bool show_tab(const QString& tab_id) = 0;
    [[nodiscard]] virtual QString current_tab_id() const = 0;
    virtual void log(const QString& message, LogLevel level = LogLevel::Info) = 0;
    // Blue while working, green on success, red on failure.
    virtual void update_status(const QString& message,
                               StatusColour colour = StatusColour::Black) = 0;
    // The key gate every AI action passes first; false after the user was told why.
    [[nodiscard]] virtual bool _validate_api_key() = 0;
    [[nodiscard]] virtual AgentPtr agent() const = 0;
    // Starts the system's voice typing for the focused control (the visit tab's "🎤 Dyktuj").
    virtual void activate_voice_stub() = 0;
    // The staff guide to patient education (the education tab's "❓ JAK TO DZIAŁA?"); a
    // context without the window's help has none to open.
    virtual void open_nurse_guide() {}
    [[nodiscard]] virtual Scheduler& scheduler() const = 0;

    // ---- services
    // Writes a filled page to a new owner-only temporary file and opens it in the browser.
    [[nodiscard]] virtual PrintResult print_page(const std::string& page,
                                                 templates::PageEncoding encoding,
                                                 const std::string& kind) = 0;
    virtual void set_clipboard_text(const QString& text) = 0;
    // The clipboard as capture reads it (text, image, file list, secrecy marker).
    [[nodiscard]] virtual platform::Clipboard& clipboard() = 0;

    // ---- what the OCR run leaves for every workspace
    [[nodiscard]] virtual OcrResult last_ocr() const = 0;
    // The whole text of the left pane's OCR panel ("⬇ POBIERZ OCR").
    [[nodiscard]] virtual QString global_ocr_text() const = 0;
    // The verified record of the tab that has the verification panel; nullopt without it.
    [[nodiscard]] virtual std::optional<Record> get_validated_data() const = 0;

    // Runs target() on a worker thread with the progress strip shown, then callback(result) on
    // the UI thread unless the task was stopped or `guard` is gone by then.
    // `on_end` runs once the task has ended whichever way (stopped included), while `guard` lives.
    template <class Target, class Callback>
    void run_in_background(QObject* guard, Target target, Callback callback,
                           std::function<void()> on_end = {}) {
        runner().run_in_background(guard, std::move(target), std::move(callback),
                                   std::move(on_end));
    }
    // True while a task started with this guard has neither been handed back nor stopped.
    [[nodiscard]] bool task_in_flight(const QObject* guard) { return runner().has_task_for(guard); }

    // The patient session a model call is started for. "⚠️ NOWY PACJENT" and a logout end it:
    // an answer to a call of an earlier session belongs to nobody on screen.
    [[nodiscard]] std::uint64_t patient_session() const { return patient_session_; }
    void end_patient_session();

  protected:
    [[nodiscard]] virtual BackgroundRunner& runner() = 0;

  private:
    friend class ModelAction;
    std::uint64_t patient_session_ = 0;
    // Every model action made on this context, freed when a session ends.
    std::vector<QPointer<QObject>> actions_;
};

// The patient session as the OCR run writes it (and reads the record roles from it); the context
// reads it back for everyone.
class OcrResultWriter {
  public:
    virtual ~OcrResultWriter() = default;
    virtual void set_last_ocr(OcrResult result) = 0;
    // A block at the end of the OCR panel's text, which is read-only from then on.
    virtual void append_ocr_text(const QString& block) = 0;
    // Whether "🔙 OSTATNI OCR" has a result to open.
    virtual void set_recall_available(bool available) = 0;
    // The transcription kept until the gallery is reset.
    [[nodiscard]] virtual QString last_ocr_result() const = 0;
    // The tabs' record roles (the verification panel): they take the record and give the notes.
    [[nodiscard]] virtual std::vector<RecordRole*> record_roles() const = 0;
    // The record role of this tab; nullptr for a tab without one.
    [[nodiscard]] virtual RecordRole* record_role_of(const QObject* tab) const = 0;
};

}  // namespace kelvora::gui

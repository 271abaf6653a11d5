#pragma once
// The base of every workspace tab and the one narrow context through which a workspace reaches
// the state it shares with the rest of the window. A workspace never reaches another workspace.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ai/text_generator.h"
#include "core/record.h"

class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTextEdit;

namespace kelvora {
class LocalDataAgent;
}

namespace kelvora::gui {

class BackgroundRunner;

// The agent the window holds; a call in flight keeps the instance it started with.
using AgentPtr = std::shared_ptr<LocalDataAgent>;

class AppContext {
  public:
    QWidget* window = nullptr;  // parent of every dialog a workspace shows
    // Header fields by key: doc_fields name/surname/title/npwz, patient_fields
    // name/surname/age/pesel.
    std::map<QString, QPointer<QLineEdit>> doc_fields;
    std::map<QString, QPointer<QLineEdit>> patient_fields;

    // The left pane's OCR text panel and the last OCR result.
    QPointer<QPlainTextEdit> global_ocr_text;
    Json _last_ocr_data = Json::object();
    QString last_raw_text;

    // The verified record; installed by the workspace that owns the verification panel.
    std::function<Record()> get_validated_data;
    // The key gate before every AI action; installed by the window.
    std::function<bool()> validate_api_key;

    // Starts the system's voice typing for the focused control (the visit tab's "🎤 Dyktuj").
    std::function<void()> activate_voice_stub;

    AgentPtr agent;
    BackgroundRunner* runner = nullptr;

    std::function<void(const QString& message, const QString& level)> log_sink;
    std::function<void(const QString& message, const QString& color)> status_sink;

    void log(const QString& message, const QString& level = QStringLiteral("INFO")) const {
        if (log_sink) log_sink(message, level);
    }
    void update_status(const QString& message,
                       const QString& color = QStringLiteral("black")) const {
        if (status_sink) status_sink(message, color);
    }
    [[nodiscard]] bool _validate_api_key() const { return validate_api_key && validate_api_key(); }
    [[nodiscard]] QString doc_field(const QString& key) const;
    [[nodiscard]] QString patient_field(const QString& key) const;
    // The patient line of printouts: "Jan Kowalski, PESEL: 1234...", or 67 full stops.
    [[nodiscard]] QString _get_patient_str() const;
};

// The patient line from the raw field texts (each trimmed here).
[[nodiscard]] QString patient_line(const QString& name, const QString& surname,
                                   const QString& pesel);

// A remembered splitter inside a workspace tab.
struct SplitterSlot {
    QString key;  // configuration key, e.g. "diag_sash1"
    QPointer<QSplitter> pane;
    int handle = 0;  // 0 = first splitter of the pane, 1 = second
};

struct ClearQuestion {
    QString title;
    QString text;
};

class WorkspaceTab : public QWidget {
    Q_OBJECT
  public:
    explicit WorkspaceTab(AppContext& context, QWidget* parent = nullptr)
        : QWidget(parent), ctx_(context) {}

    // One of ipz, passport, ocr, education, diagnoses, physio.
    [[nodiscard]] virtual QString tab_id() const = 0;

    // "⚠️ NOWY PACJENT": empty everything this tab holds for the patient. Throw on failure;
    // the window prints reset_failure_text() with the error and goes on with the next tab.
    virtual void clear_for_new_patient() = 0;
    // E.g. "Błąd resetu IPZ: "
    [[nodiscard]] virtual QString reset_failure_text() const = 0;
    // "🧹 CZYŚĆ ZAKŁADKĘ": the question asked first, then what "Yes" empties.
    [[nodiscard]] virtual ClearQuestion clear_question() const = 0;
    virtual void clear_tab() = 0;

    // Where OCR transcriptions are appended while this tab is shown (none by default).
    [[nodiscard]] virtual QTextEdit* source_text_area() { return nullptr; }
    [[nodiscard]] virtual QPlainTextEdit* source_plain_text_area() { return nullptr; }

    // Splitters whose positions are remembered; applied from pending positions when the tab is
    // shown.
    [[nodiscard]] virtual std::vector<SplitterSlot> splitter_slots() const { return {}; }

    // After a profile load: the template lists and anything else this tab reads from it.
    virtual void apply_config(const Json& /*config*/) {}
    // Lists a save writes back (e.g. "education_templates"), when the tab edits them.
    virtual void collect_config(Json& /*out*/) const {}

  protected:
    AppContext& ctx_;
};

// How the window makes a workspace tab; one line per workspace in workspace_registry.cpp.
using WorkspaceFactory = std::function<WorkspaceTab*(AppContext& context, QWidget* parent)>;
struct WorkspaceRegistration {
    QString tab_id;
    WorkspaceFactory make;
};

}  // namespace kelvora::gui

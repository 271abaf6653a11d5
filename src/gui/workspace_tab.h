#pragma once
// The base of every workspace tab and its registration. The window's reset, OCR routing, layout
// memory and mini window are loops over these hooks; a workspace never reaches another one.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/record.h"
#include "gui/app_context.h"

class QPlainTextEdit;
class QSplitter;
class QTextEdit;

namespace kelvora::gui {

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
    // A finished OCR run's transcription while this tab is shown. Default: appended to the
    // source area, after two line breaks when it already holds non-blank text, and scrolled to
    // the end. False when the tab has no source area.
    virtual bool append_ocr_text(const QString& text);
    // The finished run's record (the IPZ tab fills its verification panel; default: nothing).
    virtual void accept_ocr_record(const Json& /*record*/) {}
    // True for the tab that takes the record rather than the text: its routing button fills it
    // with the record ("⭐ Wypełnij IPZ") instead of appending the transcription.
    [[nodiscard]] virtual bool accepts_ocr_record() const { return false; }
    // Context sent with the OCR request (the IPZ interview notes; default: none).
    [[nodiscard]] virtual QString ocr_context() const { return {}; }
    // The verified record, from the tab that has the verification panel (default: none).
    [[nodiscard]] virtual std::optional<Record> validated_data() const { return std::nullopt; }
    // Run once after start-up, when the profile is loaded (the IPZ tab's diabetes fields).
    virtual void after_startup() {}

    // Splitters whose positions are remembered; applied from pending positions when the tab is
    // shown.
    [[nodiscard]] virtual std::vector<SplitterSlot> splitter_slots() const { return {}; }

    // After a profile load: anything this tab reads from it.
    virtual void apply_config(const Json& /*config*/) {}

  protected:
    // "📋 WKLEJ": the clipboard's text at the cursor; contents a password manager marked secret
    // are never read.
    void paste_clipboard_into(QPlainTextEdit* box);
    // "⬇ POBIERZ OCR" where the Part gives the "Pusto" box: the OCR panel's text, trimmed,
    // replaces the box's and `log_line` (if any) is logged; an empty panel says so and changes
    // nothing.
    void pull_ocr_into(QPlainTextEdit* box, const QString& log_line);

    AppContext& ctx_;
};

// How the window makes a workspace tab.
using WorkspaceFactory = std::function<WorkspaceTab*(AppContext& context, QWidget* parent)>;

// One workspace as the window knows it: the routing table row and how to build the tab.
struct WorkspaceRegistration {
    QString tab_id;
    QString caption;          // notebook caption, e.g. " IPZ Moje Zdrowie "
    QString routing_caption;  // its button in the routing window, e.g. "➡ Historia Choroby"
    QString log_name;         // named in the log after automatic pasting; empty: none pasted
    WorkspaceFactory make;
};

}  // namespace kelvora::gui

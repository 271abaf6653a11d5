#pragma once
// The base of every workspace tab and its registration. The window's reset, OCR routing, layout
// memory and mini window are loops over these hooks; a workspace never reaches another one.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/json.h"
#include "gui/app_context.h"
#include "gui/model_action.h"
#include "gui/workspace_registration.h"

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

    // "⚠️ NOWY PACJENT": the answers of this tab's model calls still running are dropped, then
    // empty_for_new_patient() runs. Throws what it throws; the window prints
    // reset_failure_text() with the error and goes on with the next tab.
    void clear_for_new_patient();
    // E.g. "Błąd resetu IPZ: "
    [[nodiscard]] virtual QString reset_failure_text() const = 0;
    // "🧹 CZYŚĆ ZAKŁADKĘ": the question asked first; on "Yes" the window calls clear_tab(),
    // which drops the answers still running like clear_for_new_patient(), then empty_tab().
    [[nodiscard]] virtual ClearQuestion clear_question() const = 0;
    void clear_tab();

    // A finished OCR run's transcription while this tab is shown: appended to the tab's source
    // box, after two line breaks when it already holds non-blank text, and scrolled to the end.
    // False when the tab has none.
    virtual bool append_ocr_text(const QString& text);
    // "➡ <tab>" in the routing window: the text appended at the end of the source box as it
    // stands, scrolled to it. False when the tab has none.
    virtual bool append_routed_text(const QString& text);
    // Run once after start-up, when the profile is loaded (the IPZ tab's diabetes fields).
    virtual void after_startup() {}

    // Splitters whose positions are remembered; applied from pending positions when the tab is
    // shown.
    [[nodiscard]] virtual std::vector<SplitterSlot> splitter_slots() const { return {}; }

    // After a profile load: anything this tab reads from it.
    virtual void apply_config(const Json& /*config*/) {}

  protected:
    // What a new patient empties, and what "🧹 CZYŚĆ ZAKŁADKĘ" empties.
    virtual void empty_for_new_patient() = 0;
    virtual void empty_tab() = 0;

    // The box the OCR text and the routing window's text land in (none by default). Only the
    // tab holds it; the box carries the property "source_area" for the window's tests.
    void set_source_area(QPlainTextEdit* box);
    void set_source_area(QTextEdit* box);

    // One model action of this tab; its calls are dropped when the tab is emptied.
    [[nodiscard]] ModelAction* model_action(const QString& name, ActionTexts texts);

    // "📋 WKLEJ" and every other paste into a box the model reads: the clipboard's text at the
    // cursor; contents a password manager marked secret are never read.
    void paste_clipboard_into(QPlainTextEdit* box);
    void paste_clipboard_into(QTextEdit* box);
    // Makes the box's own paste (Ctrl+V, Shift+Insert, its context menu) take the same rule.
    void route_pastes(QPlainTextEdit* box);
    void route_pastes(QTextEdit* box);
    // "⬇ POBIERZ OCR" where the Part gives the "Pusto" box: the OCR panel's text, trimmed,
    // replaces the box's and `log_line` (if any) is logged; an empty panel says so and changes
    // nothing.
    void pull_ocr_into(QPlainTextEdit* box, const QString& log_line);

    AppContext& ctx_;

  private:
    void forget_model_calls();
    QPointer<QPlainTextEdit> source_plain_;
    QPointer<QTextEdit> source_rich_;
};

}  // namespace kelvora::gui

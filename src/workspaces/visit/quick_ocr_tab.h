#pragma once
// The " Szybki OCR / Wizyta " tab: the documentation text and the doctor's own context on the
// left, the two parts of the visit analysis on the right, each ready to be copied into the
// records program. Nothing of its text is saved.
#include <QPlainTextEdit>
#include <QPointer>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/tab_kit.h"
#include "gui/workspace_tab.h"
#include "workspaces/visit/visit_template_manager.h"

class QComboBox;
class QPushButton;
class QSplitter;

namespace kelvora::workspaces {

class QuickOcrTab final : public gui::WorkspaceTab {
    Q_OBJECT
  public:
    explicit QuickOcrTab(gui::AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QString tab_id() const override { return QStringLiteral("ocr"); }
    void empty_for_new_patient() override;
    [[nodiscard]] QString reset_failure_text() const override;
    [[nodiscard]] gui::ClearQuestion clear_question() const override;
    void empty_tab() override;
    [[nodiscard]] std::vector<gui::SplitterSlot> splitter_slots() const override;
    void apply_config(const Json& config) override;

    // Builds the tab in `container`; returns its horizontal pane.
    QSplitter* build_tab_quick_ocr(QWidget* container);

    // "⬇ POBIERZ OCR": the left pane's OCR text, trimmed, replaces the scratchpad when not empty.
    void ocr_pull_from_container();
    // "✨ KOREKTA 1:1" and "🚀 ANALIZUJ DOKUMENTACJĘ": each through the key gate and the
    // background runner (progress strip, stop button), each refusing a second press.
    void run_quick_correction();
    void run_quick_ocr_dual();
    void _on_quick_ocr_done(const std::pair<std::string, std::string>& result);
    void _on_correction_done(const std::string& corrected);
    // "⚙️": the visit type manager, modal, over the main window.
    void open_visit_manager();
    // The combo box's values; its current text stays as it is.
    void set_visit_types(const std::vector<std::string>& types);

    // The manager while it is open.
    [[nodiscard]] VisitTemplateManager* visit_manager() const { return manager_; }

    QSplitter* ocr_pane = nullptr;
    QSplitter* ocr_left_v_pane = nullptr;
    QSplitter* ocr_right_v_pane = nullptr;
    QPlainTextEdit* quick_ocr_result_text = nullptr;  // "Brudnopis OCR:"
    QPlainTextEdit* visit_context_text = nullptr;
    QComboBox* visit_type_combo = nullptr;
    QPlainTextEdit* visit_note_text = nullptr;     // facts
    QPlainTextEdit* visit_patient_text = nullptr;  // synthesis

    QPushButton* paste_ocr_button = nullptr;
    QPushButton* pull_ocr_button = nullptr;
    QPushButton* clear_ocr_button = nullptr;
    QPushButton* manager_button = nullptr;
    QPushButton* paste_context_button = nullptr;
    QPushButton* dictate_button = nullptr;
    QPushButton* clear_context_button = nullptr;
    QPushButton* correction_button = nullptr;
    QPushButton* analyse_button = nullptr;
    QPushButton* copy_note_button = nullptr;
    QPushButton* clear_note_button = nullptr;
    QPushButton* copy_patient_button = nullptr;
    QPushButton* clear_patient_button = nullptr;

  private:
    void clear_boxes();
    void dictate();

    QPointer<VisitTemplateManager> manager_;
    // An analysis and a correction may run side by side; each refuses a second press.
    gui::ModelAction* analysis_ = nullptr;
    gui::ModelAction* correction_ = nullptr;
};

// The notebook registration of this tab.
[[nodiscard]] gui::WorkspaceRegistration quick_ocr_registration();

}  // namespace kelvora::workspaces

#pragma once
// "Rozpoznania i leki": a source text (discharge letter, medicine list, OCR transcription), the
// diagnoses and medicines extracted from it, the AI safety audit of the therapy, and the
// diagnostic card copied or printed from the three result areas.
#include <QString>
#include <optional>
#include <string>
#include <utility>

#include "gui/workspace_tab.h"

class QGroupBox;
class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace kelvora::workspaces {

class DiagnosesTab : public gui::WorkspaceTab {
    Q_OBJECT
  public:
    explicit DiagnosesTab(gui::AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QString tab_id() const override { return QStringLiteral("diagnoses"); }
    void empty_for_new_patient() override;
    [[nodiscard]] QString reset_failure_text() const override;
    [[nodiscard]] gui::ClearQuestion clear_question() const override;
    void empty_tab() override;
    [[nodiscard]] std::vector<gui::SplitterSlot> splitter_slots() const override;

    // ---- actions
    void diag_pull_ocr();
    void run_diag_extraction();
    void run_diag_audit();
    void diag_copy_all();
    void diag_print_html();
    void paste_clipboard();

    // ---- callbacks of the two model calls (UI thread); nullopt: no result came back
    void _on_diag_extraction_done(const std::optional<std::pair<std::string, std::string>>& result);
    void _on_diag_audit_done(const std::string& report);

    // ---- widgets
    QSplitter* diag_pane = nullptr;
    QSplitter* diag_right_v_pane = nullptr;
    QPlainTextEdit* diagnoses_source_text = nullptr;
    QPlainTextEdit* diag_icd_text = nullptr;
    QPlainTextEdit* diag_meds_text = nullptr;
    QPlainTextEdit* diag_audit_text = nullptr;

    QGroupBox* source_frame = nullptr;
    QGroupBox* icd_frame = nullptr;
    QGroupBox* meds_frame = nullptr;
    QGroupBox* audit_frame = nullptr;
    QPushButton* paste_button = nullptr;
    QPushButton* pull_ocr_button = nullptr;
    QPushButton* clear_source_button = nullptr;
    QPushButton* extraction_button = nullptr;
    QPushButton* audit_button = nullptr;
    QPushButton* copy_icd_button = nullptr;
    QPushButton* clear_icd_button = nullptr;
    QPushButton* copy_meds_button = nullptr;
    QPushButton* clear_meds_button = nullptr;
    QPushButton* copy_audit_button = nullptr;
    QPushButton* copy_all_button = nullptr;
    QPushButton* print_button = nullptr;
    QPushButton* clear_audit_button = nullptr;

  private:
    void build();
    QWidget* build_source_pane();
    // A labelled frame holding a text area and, under it, a right-aligned row of buttons.
    QGroupBox* build_result_frame(const QString& caption, QPlainTextEdit*& area, int lines,
                                  int point_size, QHBoxLayout*& row);
    void copy_area(const QPlainTextEdit* area);

    gui::ModelAction* extraction_ = nullptr;
    gui::ModelAction* audit_ = nullptr;
};

// The notebook row of this workspace: caption, routing button and log name.
[[nodiscard]] gui::WorkspaceRegistration diagnoses_registration();

}  // namespace kelvora::workspaces

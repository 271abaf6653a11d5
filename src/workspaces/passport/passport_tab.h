#pragma once
// The general history tab: source text on the left, the history card (ten sections and six
// measurements) on the right, filled by the model and taken out as a records-program line, a
// note or a printout; a second model action writes a certificate epicrisis.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <map>
#include <string>

#include "core/json.h"
#include "gui/workspace_tab.h"

class QLineEdit;
class QSplitter;
class QTextEdit;

namespace kelvora {
class AutoResizingText;
}

namespace kelvora::workspaces {

// One section of the card: its field key and the captions each place shows it under.
struct PassportSection {
    const char* key;           // "przewlekłe"
    const char* tab_label;     // "Choroby przewlekłe:"
    const char* editor_label;  // label in the full editor
    const char* note_heading;  // "CHOROBY PRZEWLEKŁE"
    const char* answer_key;    // "przewlekle"
};
struct PassportMeasurement {
    const char* key;           // "wzrost"
    const char* tab_label;     // "Wzrost (cm):"
    const char* editor_label;  // "Wzrost (cm)"
};
extern const PassportSection PASSPORT_SECTION_TABLE[10];
// In the card's order: height, weight, BMI, waist, systolic, diastolic.
extern const PassportMeasurement PASSPORT_MEASUREMENT_TABLE[6];

class FullHistoryEditorPopup;
class EpicrisisResultPopup;

class PassportTab : public gui::WorkspaceTab {
    Q_OBJECT
  public:
    explicit PassportTab(gui::AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QString tab_id() const override { return QStringLiteral("passport"); }
    void empty_for_new_patient() override;
    [[nodiscard]] QString reset_failure_text() const override;
    [[nodiscard]] gui::ClearQuestion clear_question() const override;
    void empty_tab() override;
    [[nodiscard]] std::vector<gui::SplitterSlot> splitter_slots() const override;

    // Actions of the tab's buttons.
    void passport_pull_ocr_stub();
    void run_passport_synthesis();
    void _on_passport_synthesis_done(const Json& result);
    void _apply_passport_data(const Json& data);
    void run_certificate_generation();
    void _on_certificate_done(const std::string& text);
    void copy_passport_somed();
    void copy_passport_text();
    void generate_passport_html_stub();
    void clear_passport_form();
    void open_full_history_editor();

    // Writes the read-only BMI entry (unlocked around the write).
    void set_bmi_text(const QString& text);
    // The card's texts under their field and measurement keys (full, untrimmed).
    [[nodiscard]] Json section_texts() const;
    [[nodiscard]] Json measurement_texts() const;

    // The windows opened last (tests and the window's keyboard focus).
    [[nodiscard]] FullHistoryEditorPopup* history_editor() const { return history_editor_; }
    [[nodiscard]] EpicrisisResultPopup* epicrisis_popup() const { return epicrisis_popup_; }

    [[nodiscard]] gui::AppContext& context() const { return ctx_; }

    QTextEdit* passport_ocr_container = nullptr;
    std::map<std::string, AutoResizingText*> passport_fields;
    std::map<std::string, QLineEdit*> passport_measurement_fields;
    QSplitter* passport_pane = nullptr;

  private:
    QSplitter* build_tab_passport();
    void empty_sections();
    void empty_measurements();
    // The live BMI after the user changed height or weight.
    void recompute_bmi();

    gui::ModelAction* synthesis_ = nullptr;
    gui::ModelAction* certificate_ = nullptr;
    QPointer<FullHistoryEditorPopup> history_editor_;
    QPointer<EpicrisisResultPopup> epicrisis_popup_;
};

// The whole card beside its source text, for comfortable editing.
class FullHistoryEditorPopup : public QDialog {
    Q_OBJECT
  public:
    FullHistoryEditorPopup(PassportTab& tab, QWidget* main_window);

    void save_all();

    QTextEdit* source_text = nullptr;
    std::map<std::string, AutoResizingText*> fields;
    std::map<std::string, QLineEdit*> measurement_fields;

  private:
    PassportTab& tab_;
};

// The certificate epicrisis, editable and ready to copy.
class EpicrisisResultPopup : public QDialog {
    Q_OBJECT
  public:
    EpicrisisResultPopup(gui::AppContext& context, QWidget* main_window, const QString& text);

    void clear_text();
    void copy_and_close();

    QTextEdit* text_area = nullptr;

  private:
    gui::AppContext& ctx_;
};

// The notebook registration of this tab.
[[nodiscard]] gui::WorkspaceRegistration passport_registration();

}  // namespace kelvora::workspaces

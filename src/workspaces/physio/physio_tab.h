#pragma once
// " Fizjoterapia ": the patient's documentation and the clinician's remarks, the ordered
// procedures picked from the profile's list, the number and rhythm of the visits, and the
// rehabilitation plan the model writes from them, to edit, copy and print as a one-page sheet.
// Nothing of the tab's content is saved; only the procedure list offered belongs to the profile.
#include <QAbstractSpinBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/typed_spin_box.h"
#include "gui/workspace_tab.h"
#include "workspaces/physio/physio_windows.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace kelvora::workspaces {

class PhysioTab final : public gui::WorkspaceTab {
    Q_OBJECT
  public:
    explicit PhysioTab(gui::AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QString tab_id() const override { return QStringLiteral("physio"); }
    void empty_for_new_patient() override;
    [[nodiscard]] QString reset_failure_text() const override;
    [[nodiscard]] gui::ClearQuestion clear_question() const override;
    void empty_tab() override;
    [[nodiscard]] std::vector<gui::SplitterSlot> splitter_slots() const override;
    // The procedure list of the loaded profile becomes the combo box's choices.
    void apply_config(const Json& config) override;

    // Builds the tab in `container`; returns its horizontal pane.
    QSplitter* build_tab_physio(QWidget* container);

    // "⬇ POBIERZ OCR": the OCR panel's text, trimmed, replaces the source text.
    void physio_pull_from_container();
    // "⬇ DODAJ" and Enter in the combo box: its trimmed text appended unless empty or listed.
    void physio_add_to_list();
    // The planner's ticked names, in order; those already listed are skipped.
    void physio_add_topic_from_list(const QStringList& names);
    // "USUŃ": the selected entry, if any.
    void physio_remove_topic();
    // "🚀 GENERUJ PLAN REHABILITACJI": the key gate, the package, the model call on a worker.
    void run_physio_step();
    void _on_physio_done(const std::string& result);
    // "🖨️ DRUKUJ": the recommendation sheet in the browser.
    void generate_physio_html();
    // "+ PLANER": the planner over the main window, with a copy of the profile's procedures.
    void open_physio_planner();
    // The planner's "✏️ Zarządzaj Zabiegami": the manager of the profile's procedure list.
    void open_physio_manager();
    // The windows while they are open.
    [[nodiscard]] PhysioPlannerPopup* physio_planner() const { return planner_; }
    [[nodiscard]] PhysioTemplateManager* physio_manager() const { return manager_; }

    // The procedures offered; the text in the combo box stays as it is.
    void set_procedure_choices(const std::vector<std::string>& procedures);
    // The ordered procedures, as listed.
    [[nodiscard]] QStringList procedures() const;

    // The date field's display format, "%d.%m.%Y".
    static constexpr const char* DATE_FORMAT = "dd.MM.yyyy";
    // Characters of the assembled source text sent with the request.
    static constexpr int SOURCE_LIMIT = 12000;

    // ---- widgets, by the names of the data model
    QSplitter* physio_pane = nullptr;
    QSplitter* physio_left_v_pane = nullptr;
    QPlainTextEdit* physio_source_text = nullptr;
    QPlainTextEdit* physio_context_text = nullptr;
    QComboBox* physio_proc_combo = nullptr;
    QListWidget* physio_proc_listbox = nullptr;
    QDateEdit* physio_date_entry = nullptr;
    // Arrows step between 1 and 20; the text is handed on as typed (25, or a word).
    gui::TypedSpinBox* physio_visits_spin = nullptr;
    QLabel* physio_visits_hint = nullptr;  // what the count must hold, when it does not
    QComboBox* physio_freq_combo = nullptr;
    QComboBox* physio_home_freq_combo = nullptr;
    QPlainTextEdit* physio_result_text = nullptr;

    QGroupBox* input_frame = nullptr;
    QGroupBox* result_frame = nullptr;
    QPushButton* paste_source_button = nullptr;
    QPushButton* pull_ocr_button = nullptr;
    QPushButton* clear_source_button = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* clear_combo_button = nullptr;
    QPushButton* planner_button = nullptr;
    QPushButton* remove_button = nullptr;
    QPushButton* clear_list_button = nullptr;
    QPushButton* paste_context_button = nullptr;
    QPushButton* clear_context_button = nullptr;
    QPushButton* generate_button = nullptr;
    QPushButton* print_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* clear_result_button = nullptr;

  private:
    void clear_content();

    gui::ModelAction* plan_ = nullptr;
    QPointer<PhysioPlannerPopup> planner_;
    QPointer<PhysioTemplateManager> manager_;
};

// The notebook row of this workspace: caption, routing button and log name.
[[nodiscard]] gui::WorkspaceRegistration physio_registration();

}  // namespace kelvora::workspaces

#pragma once
// The " Edukacje " tab: topics for the patient's education plan (one by one, or many at once in
// the planner), background text from OCR and the user's notes, and the two documents the model
// writes from them, the IPOM education schedule and the materials, each editable, copyable and
// printable. Nothing of its content is saved; the topic templates are the profile's list.
#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <string>
#include <vector>

#include "gui/widgets/tab_kit.h"
#include "gui/widgets/typed_spin_box.h"
#include "gui/workspace_tab.h"
#include "workspaces/education/education_windows.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QSplitter;

namespace kelvora::workspaces {

class EducationTab final : public gui::WorkspaceTab {
    Q_OBJECT
  public:
    explicit EducationTab(gui::AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QString tab_id() const override { return QStringLiteral("education"); }
    void empty_for_new_patient() override;
    [[nodiscard]] QString reset_failure_text() const override;
    [[nodiscard]] gui::ClearQuestion clear_question() const override;
    void empty_tab() override;
    [[nodiscard]] std::vector<gui::SplitterSlot> splitter_slots() const override;
    void apply_config(const Json& config) override;

    // Builds the tab in `container`; returns its horizontal pane.
    QSplitter* build_tab_education(QWidget* container);

    // "⬇ DODAJ": the combo box's text, trimmed, into the plan unless it is there already.
    void education_add_to_list();
    // "USUŃ WYBRANY": the selected rows out of the plan.
    void education_remove_topic();
    // The planner's choice: each topic the plan does not hold yet, in the given order.
    void education_add_topic_from_list(const std::vector<std::string>& topics);
    // The verified record and the context text (scratchpad and notes under their headings).
    [[nodiscard]] Json _get_edu_context_package() const;
    // "📖 TREŚCI / MATERIAŁY" and Enter in the topic combo box.
    void run_education_materials();
    void _update_education_content(const std::string& result);
    // "📅 HARMONOGRAM".
    void run_education_schedule();
    void _update_education_schedule(const std::string& result);
    // "⬇ POBIERZ OCR".
    void education_pull_from_container();
    // "🖨️ DRUKUJ" of the materials and of the schedule.
    void generate_education_html();
    void generate_education_schedule_html();
    // "❓ JAK TO DZIAŁA?".
    void open_nurse_guide();
    // "+ PLANER (DODAJ WIELE)" and the planner's manager link.
    void open_education_planner();
    void open_education_template_manager();

    // The topic combo box's values; its current text stays as it is.
    void set_topic_templates(const std::vector<std::string>& templates);
    [[nodiscard]] std::vector<std::string> plan_topics() const;

    // The windows while they are open.
    [[nodiscard]] EducationPlannerPopup* planner() const { return planner_; }
    [[nodiscard]] EducationTemplateManager* template_manager() const { return manager_; }

    QSplitter* education_pane = nullptr;
    QSplitter* vertical_pane_education = nullptr;
    QSplitter* right_vertical_pane = nullptr;

    QPlainTextEdit* education_ocr_container = nullptr;  // "Brudnopis AI:"
    QComboBox* education_topic_combobox = nullptr;
    QComboBox* edu_style_combo = nullptr;
    QListWidget* education_topic_listbox = nullptr;
    QPlainTextEdit* education_manual_context_text = nullptr;
    // The arrows keep it between 1 and 9, but the text is taken as typed (a typed 12 is sent as
    // 12; a text that is not a number fails when the schedule starts).
    gui::TypedSpinBox* edu_visits_spinbox = nullptr;
    QLabel* edu_visits_hint = nullptr;  // what the count must hold, when it does not
    QPlainTextEdit* edu_schedule_text = nullptr;
    QPlainTextEdit* edu_content_text = nullptr;

    QPushButton* guide_button = nullptr;
    QPushButton* paste_scratch_button = nullptr;
    QPushButton* pull_ocr_button = nullptr;
    QPushButton* clear_scratch_button = nullptr;
    QPushButton* add_topic_button = nullptr;
    QPushButton* clear_topic_button = nullptr;
    QPushButton* planner_button = nullptr;
    QPushButton* remove_topic_button = nullptr;
    QPushButton* clear_plan_button = nullptr;
    QPushButton* paste_context_button = nullptr;
    QPushButton* clear_context_button = nullptr;
    QPushButton* btn_gen_schedule = nullptr;
    QPushButton* btn_gen_content = nullptr;
    QPushButton* print_schedule_button = nullptr;
    QPushButton* copy_schedule_button = nullptr;
    QPushButton* clear_schedule_button = nullptr;
    QPushButton* print_content_button = nullptr;
    QPushButton* copy_content_button = nullptr;
    QPushButton* clear_content_button = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void clear_everything();
    [[nodiscard]] QString context_text() const;
    void print(QPlainTextEdit* box, bool schedule);

    QPointer<EducationPlannerPopup> planner_;
    QPointer<EducationTemplateManager> manager_;
    gui::ModelAction* materials_ = nullptr;
    gui::ModelAction* schedule_ = nullptr;
};

// The notebook registration of this tab.
[[nodiscard]] gui::WorkspaceRegistration education_registration();

}  // namespace kelvora::workspaces

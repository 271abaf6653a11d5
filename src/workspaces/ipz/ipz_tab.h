#pragma once
// The IPZ workspace: the verification panel (the record the model read, checked by hand), the
// report flow (blocks A and B from the model, block C computed locally) and the IPZ printout.
#include <QMap>
#include <QString>
#include <string>

#include "core/json.h"
#include "gui/workspace_tab.h"

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTextEdit;

namespace kelvora::gui {
class ToggleSwitch;
}

namespace kelvora::workspaces {

// What the report worker hands back to the user-interface thread.
struct IpzBlocks {
    std::string block_a;
    std::string block_b;
    std::string block_c;
};

// The report worker: local clinical logic, the model's blocks A and B, block C. Runs on a worker
// thread with its own copies; throws on a missing age or a failed model call.
[[nodiscard]] IpzBlocks generate_ipz_blocks(const gui::AgentPtr& agent, Record record,
                                            const std::string& interview,
                                            const ScrubContext& patient = {});

class IpzTab : public gui::WorkspaceTab, public gui::RecordRole {
    Q_OBJECT
  public:
    explicit IpzTab(gui::AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QString tab_id() const override { return QStringLiteral("ipz"); }
    void empty_for_new_patient() override;
    [[nodiscard]] QString reset_failure_text() const override;
    [[nodiscard]] gui::ClearQuestion clear_question() const override;
    void empty_tab() override;
    // The transcription goes to the global log only; nothing is pasted here, the log says so.
    bool append_ocr_text(const QString& text) override;
    // ---- the record role
    void accept_ocr_record(const Json& record) override { fill_verification_fields(record); }
    [[nodiscard]] QString ocr_context() const override;
    [[nodiscard]] std::optional<Record> validated_data() const override {
        return get_validated_data();
    }
    void after_startup() override { toggle_diabetes_fields(); }
    [[nodiscard]] std::vector<gui::SplitterSlot> splitter_slots() const override;

    // ---- verification panel
    void fill_verification_fields(const Json& record);
    void toggle_diabetes_fields();
    // direction: "to_mmol", "to_mgdl" (lipids), "to_mmolmol", "to_percent" (HbA1c)
    void _convert_units(const QString& key, const QString& direction);
    [[nodiscard]] Record get_validated_data() const;

    // ---- report flow
    void run_report_step();
    void _on_ipz_generated(const IpzBlocks& result);
    void update_output(const QString& block_a, const QString& block_b, const QString& block_c);
    void copy_block_a();
    void copy_block_b();
    void copy_block_c() { _regenerate_c(); }
    void _regenerate_c();

    // ---- printout
    void generate_filled_html();

    // ---- controls, for the window's tests and screenshots
    [[nodiscard]] QLineEdit* verify_field(const QString& key) const {
        return verify_fields_.value(key);
    }
    [[nodiscard]] QLineEdit* converter_field(const QString& key) const {
        return converter_fields_.value(key);
    }
    [[nodiscard]] gui::ToggleSwitch* verify_check(const QString& key) const {
        return verify_checks_.value(key);
    }
    [[nodiscard]] QString plec_var() const;
    void set_plec_var(const QString& sex);
    [[nodiscard]] QPlainTextEdit* inne_text_area() const { return inne_text_area_; }
    [[nodiscard]] QPlainTextEdit* kbz_text_area() const { return kbz_text_area_; }
    [[nodiscard]] QPlainTextEdit* block_a_text() const { return block_a_text_; }
    [[nodiscard]] QPlainTextEdit* block_b_text() const { return block_b_text_; }
    [[nodiscard]] QLineEdit* block_c_entry() const { return block_c_entry_; }
    [[nodiscard]] QPushButton* report_button() const { return report_button_; }
    [[nodiscard]] QSplitter* ipz_pane() const { return ipz_pane_; }

  private:
    QWidget* build_input_side();
    QWidget* build_results_side();
    void paste_interview();

    QSplitter* ipz_pane_ = nullptr;
    QMap<QString, QLineEdit*> verify_fields_;
    QMap<QString, QLineEdit*> converter_fields_;
    QMap<QString, gui::ToggleSwitch*> verify_checks_;
    QButtonGroup* plec_group_ = nullptr;
    QRadioButton* plec_m_ = nullptr;
    QRadioButton* plec_k_ = nullptr;
    QPlainTextEdit* inne_text_area_ = nullptr;
    QPlainTextEdit* kbz_text_area_ = nullptr;
    QPlainTextEdit* block_a_text_ = nullptr;
    QPlainTextEdit* block_b_text_ = nullptr;
    QLineEdit* block_c_entry_ = nullptr;
    QPushButton* report_button_ = nullptr;
    gui::ModelAction* report_ = nullptr;
    bool _is_converting = false;
};

// The notebook registration of this tab.
[[nodiscard]] gui::WorkspaceRegistration ipz_registration();

}  // namespace kelvora::workspaces

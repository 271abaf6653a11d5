#pragma once
// The profile half of the main window: loading, saving, save-as, master and factory reset, the
// AI section and its agent, the key gate. The report key is kept here as a value.
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/aisettings/key_gate.h"
#include "app/config/config_store.h"
#include "gui/app_context.h"

class QWidget;

namespace kelvora::app {

// What the controller needs of the window it serves.
class ProfileHost {
  public:
    virtual ~ProfileHost() = default;
    [[nodiscard]] virtual QWidget* dialog_parent() = 0;
    // The window's part of a save: staff box, geometry, pinning, tab order, splitters.
    virtual void collect_window_state(config::GuiConfigOut& out) = 0;
    // The window's part of a load: staff box, tabs, tab order, geometry, splitters.
    virtual void apply_window_state(const config::GuiConfigIn& in) = 0;
    // The left pane's AI status box (labels with their prefixes).
    virtual void show_ai_status(const QString& report_label, const QString& ocr_label,
                                bool agent_ready) = 0;
};

class ProfileController final : public KeyGateHost {
  public:
    ProfileController(ProfileHost& host, config::AppPaths paths,
                      std::shared_ptr<platform::SecretProtector> protector);

    [[nodiscard]] config::ConfigStore& store() { return store_; }
    [[nodiscard]] const config::ConfigStore& store() const { return store_; }

    // Start-up values before the first load: default template lists, the tab order.
    [[nodiscard]] std::vector<std::string> prepare_session();

    // A profile file that could not be read is reported once (a box), and left as it is.
    void load_gui_config(bool silent = false);
    // True when the profile file was written; otherwise `error` (optional) says why in Polish,
    // for callers that save silently on the user's behalf and must not report success.
    bool save_gui_config(bool silent = false, std::string* error = nullptr);
    void show_save_menu();
    void save_as_new_profile();
    void save_master_config();
    void load_factory_defaults();
    [[nodiscard]] config::GuiConfigOut collect_gui_config();

    // "⚙️ Ustawienia AI": the section it saves becomes ai_settings and reaches the agent.
    void open_ai_settings_window();
    void update_ai_status_labels(const QString& report_label, const QString& ocr_label);
    // Before the first load: the AI box from the active profile file as it is on disk.
    void init_ai_labels_from_profile();
    [[nodiscard]] bool _validate_api_key();

    [[nodiscard]] const Json& ai_section() const { return ai_settings_; }
    [[nodiscard]] const QString& api_key() const { return api_key_; }
    [[nodiscard]] const Json& clinic_data() const { return clinic_data_; }
    void set_clinic_data(const Json& data) { clinic_data_ = data; }
    // "🏥 Dane Poradni" saved: the data go into use and into the profile (silently). False, with
    // the reason in `error`, when the profile was not written.
    [[nodiscard]] bool save_clinic_data(const Json& data, QString* error);
    [[nodiscard]] templates::ClinicData clinic() const;
    [[nodiscard]] const std::vector<std::string>& template_list(gui::TemplateList which) const;
    void set_template_list(gui::TemplateList which, std::vector<std::string> items);

    // KeyGateHost
    [[nodiscard]] QString api_key_field() const override { return api_key_; }
    void reload_profile() override { load_gui_config(false); }
    [[nodiscard]] std::shared_ptr<LocalDataAgent> agent() const override { return agent_; }
    void set_agent(std::shared_ptr<LocalDataAgent> agent) override { agent_ = std::move(agent); }
    // Null when there is none yet.
    [[nodiscard]] Json ai_settings() const override;
    void log(const QString& message, const QString& level) override;
    [[nodiscard]] QWidget* dialog_parent() override { return host_.dialog_parent(); }

  private:
    void apply_loaded_config(const config::GuiConfigIn& in, bool silent);
    void apply_ai_section(const config::AiState& ai);
    std::vector<std::string>& list_of(gui::TemplateList which);

    ProfileHost& host_;
    config::ConfigStore store_;
    QString api_key_;
    Json ai_settings_ = Json::object();
    Json clinic_data_;
    std::vector<std::string> education_templates_, physio_templates_, visit_templates_;
    gui::AgentPtr agent_;
};

}  // namespace kelvora::app

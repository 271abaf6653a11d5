#pragma once
// "Konfiguracja AI": routes, keys, model names, the custom endpoint, live model lists and a
// single-model test. Fetches and tests run on their own threads with temporary clients.
#include <QDialog>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/aisettings/ai_settings_model.h"
#include "gui/theme.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace kelvora {

// A model-list fetch or a model test gives up after this long, retries and waits included (the
// report calls keep the gateway's long limit): the busy pointer covers the whole program.
inline constexpr std::chrono::seconds PROBE_TIMEOUT{30};

class AISettingsPopup : public QDialog {
    Q_OBJECT
  public:
    // on_save gets the new section; the main window makes it its ai_settings, reloads its
    // agent, updates the status box and saves the profile silently.
    // Applies and saves the section; false, with the reason in *error, when the profile could not
    // be written (the window then stays open with the values the user typed).
    using SaveFn = std::function<bool(const Json& section, QString* error)>;
    AISettingsPopup(QWidget* main_window, const Json& ai_settings, SaveFn on_save);
    ~AISettingsPopup() override;

    [[nodiscard]] const Json& ai_config() const { return ai_config_; }
    [[nodiscard]] const aisettings::ModelLists& cached_models() const { return cached_models_; }

    struct ProviderControls {
        QLineEdit* key = nullptr;
        QPushButton* eye = nullptr;
        QLineEdit* base_url = nullptr;  // custom only
        QComboBox* ocr_model = nullptr;
        QComboBox* report_model = nullptr;
        QPushButton* test_ocr = nullptr;
        QPushButton* test_report = nullptr;
        QPushButton* refresh = nullptr;
    };
    [[nodiscard]] const ProviderControls& controls(const std::string& provider) const {
        return controls_.at(provider);
    }
    [[nodiscard]] QComboBox* ocr_route() const { return ocr_route_; }
    [[nodiscard]] QComboBox* report_route() const { return report_route_; }
    // "Zakrywaj dane osobowe na obrazach przed wysłaniem", "Wysyłaj tylko tekst (lokalny OCR)".
    [[nodiscard]] QCheckBox* cover_images() const { return cover_images_; }
    [[nodiscard]] QCheckBox* text_only() const { return text_only_; }

    void refresh_gemini_models() { _refresh_generic("gemini"); }
    void refresh_openai_models() { _refresh_generic("openai"); }
    void refresh_claude_models() { _refresh_generic("claude"); }
    void _refresh_generic(const std::string& provider);
    void test_specific_model(const std::string& provider, const std::string& model_type);
    void toggle_visibility(const std::string& provider);
    void save_and_close();
    void center_window();

    [[nodiscard]] int running_jobs() const { return static_cast<int>(jobs_.size()); }
    // The limit of the fetches and tests started from now on (PROBE_TIMEOUT unless set).
    void set_probe_timeout(std::chrono::milliseconds timeout) { probe_timeout_ = timeout; }
    // Lets go of every running fetch and test: their completions are dropped and the busy
    // pointer is given back (the threads end by themselves within the time limit). Closing the
    // window does this.
    void drop_jobs();
    // Closing in any way (save, "Anuluj", Escape, the title bar) drops the jobs first.
    void done(int result) override;

  signals:
    // Emitted after each fetch or test completion was handled (tests wait on it).
    void job_finished();

  private:
    void _build_standard_tab(const std::string& provider, const QString& caption, gui::Role role);
    void _build_custom_tab();
    QWidget* model_row(QWidget* parent, const std::string& provider, const QString& caption,
                       const std::string& type, QComboBox** combo, QPushButton** button);
    void add_key_row(QWidget* page, QVBoxLayout* layout, const std::string& provider,
                     ProviderControls& pc, const QString& key);
    void add_tab(QWidget* page, const QString& caption, std::optional<gui::Role> role);
    // `listed`: how many usable names the server gave (more than `models` when cut).
    void _on_refresh_success(const std::string& provider, const std::vector<std::string>& models,
                             std::size_t listed);
    void _on_refresh_fail(const std::string& error);
    void _update_combos(const std::string& provider);
    void _on_test_success(const std::string& provider, const std::string& model,
                          const std::string& answer);
    void _on_test_fail(const std::string& error);
    [[nodiscard]] static QString _translate_error(const std::string& error);
    // The new job's id.
    [[nodiscard]] int begin_job();
    // False when the job was dropped meanwhile: its completion must not touch the window.
    [[nodiscard]] bool end_job(int id);
    [[nodiscard]] std::string custom_base_url() const;

    Json ai_config_;
    aisettings::ModelLists cached_models_;
    SaveFn on_save_;
    std::map<std::string, ProviderControls> controls_;
    QComboBox* ocr_route_ = nullptr;
    QComboBox* report_route_ = nullptr;
    QCheckBox* cover_images_ = nullptr;
    QCheckBox* text_only_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::vector<std::optional<gui::Role>> tab_roles_;  // per tab, in order
    std::set<int> jobs_;                               // the ids of the running jobs
    int next_job_ = 0;
    std::chrono::milliseconds probe_timeout_ = PROBE_TIMEOUT;
};

}  // namespace kelvora

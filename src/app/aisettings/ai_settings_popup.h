#pragma once
// "Konfiguracja AI": routes, keys, model names, the custom endpoint, live model lists and a
// single-model test. Fetches and tests run on their own threads with temporary clients.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "app/aisettings/ai_settings_model.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kelvora {

class AISettingsPopup : public QDialog {
    Q_OBJECT
  public:
    // on_save gets the new section; the main window makes it its ai_settings, reloads its
    // agent, updates the status box and saves the profile silently.
    using SaveFn = std::function<void(const Json& section)>;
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

    void refresh_gemini_models() { _refresh_generic("gemini"); }
    void refresh_openai_models() { _refresh_generic("openai"); }
    void refresh_claude_models() { _refresh_generic("claude"); }
    void _refresh_generic(const std::string& provider);
    void test_specific_model(const std::string& provider, const std::string& model_type);
    void toggle_visibility(const std::string& provider);
    void save_and_close();
    void center_window();

    [[nodiscard]] int running_jobs() const { return running_; }

  signals:
    // Emitted after each fetch or test completion was handled (tests wait on it).
    void job_finished();

  private:
    void _build_standard_tab(const std::string& provider, const QString& caption);
    void _build_custom_tab();
    QWidget* model_row(QWidget* parent, const std::string& provider, const QString& caption,
                       const std::string& type, QComboBox** combo, QPushButton** button);
    void _on_refresh_success(const std::string& provider, const std::vector<std::string>& models);
    void _on_refresh_fail(const std::string& error);
    void _update_combos(const std::string& provider);
    void _on_test_success(const std::string& provider, const std::string& model,
                          const std::string& answer);
    void _on_test_fail(const std::string& error);
    [[nodiscard]] static QString _translate_error(const std::string& error);
    void begin_job();
    void end_job();
    [[nodiscard]] std::string custom_base_url() const;

    Json ai_config_;
    aisettings::ModelLists cached_models_;
    SaveFn on_save_;
    std::map<std::string, ProviderControls> controls_;
    QComboBox* ocr_route_ = nullptr;
    QComboBox* report_route_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    int running_ = 0;
};

}  // namespace kelvora

/*
 * Lets code that knows just gui::AppContext reach the main window through virtual calls, without
 * depending on the window's own type. The object holds a single reference to the window and its
 * overrides look things up when called, so there is no cached state here to refresh.
 */
#pragma once
// The main window's side of the workspace context: every call answered by the part that owns
// the data, nothing handed out to be replaced.
#include "gui/app_context.h"

namespace kelvora::app {

// A forward declaration is enough for the reference held below; the full type is needed where the
// calls are implemented.
class AgentOrvoGUI;

class WindowContext final : public gui::AppContext {
  public:
    explicit WindowContext(AgentOrvoGUI& window) : w_(window) {}

    [[nodiscard]] QWidget* window() const override;
    [[nodiscard]] templates::DoctorFields staff() const override;
    [[nodiscard]] templates::PatientFields patient() const override;
    [[nodiscard]] templates::ClinicData clinic() const override;
    [[nodiscard]] std::vector<std::string> template_list(gui::TemplateList which) const override;
    void set_template_list(gui::TemplateList which, std::vector<std::string> items) override;
    bool request_save(bool silent) override;
    bool show_tab(const QString& tab_id) override;
    [[nodiscard]] QString current_tab_id() const override;
    void log(const QString& message, gui::LogLevel level) override;
    void update_status(const QString& message, gui::StatusColour colour) override;
    [[nodiscard]] bool _validate_api_key() override;
    [[nodiscard]] gui::AgentPtr agent() const override;
    void activate_voice_stub() override;
    void open_nurse_guide() override;
    [[nodiscard]] gui::Scheduler& scheduler() const override;
    [[nodiscard]] gui::PrintResult print_page(const std::string& page,
                                              templates::PageEncoding encoding,
                                              const std::string& kind) override;
    void set_clipboard_text(const QString& text) override;
    [[nodiscard]] platform::Clipboard& clipboard() override;
    [[nodiscard]] gui::OcrResult last_ocr() const override;
    [[nodiscard]] QString global_ocr_text() const override;
    [[nodiscard]] std::optional<Record> get_validated_data() const override;

  protected:
    // Protected here, so outside code cannot call it on a WindowContext directly.
    [[nodiscard]] gui::BackgroundRunner& runner() override;

  private:
    // Not owned: the window must outlive this object. A reference member also means the context
    // cannot be reassigned to another window.
    AgentOrvoGUI& w_;
};

}  // namespace kelvora::app

/*
 * Answers workspace requests by passing them to the main window, to objects reached through it, or
 * to free functions for printing, the voice stub and the guide. Staff, patient, OCR and record
 * queries go to the session; clinic data, template lists, saving, the key check and the agent go
 * to the profile. Log levels and status colours become text on the way, because the window takes
 * them in that form.
 */
#include "app/window_context.h"

#include "app/help/help_windows.h"
#include "app/main_window.h"
#include "gui/printout.h"
#include "platform/clipboard.h"

namespace kelvora::app {

QWidget* WindowContext::window() const { return &w_; }
templates::DoctorFields WindowContext::staff() const { return w_.session().staff(); }
templates::PatientFields WindowContext::patient() const { return w_.session().patient(); }
templates::ClinicData WindowContext::clinic() const { return w_.profile().clinic(); }

std::vector<std::string> WindowContext::template_list(gui::TemplateList which) const {
    return w_.profile().template_list(which);
}

void WindowContext::set_template_list(gui::TemplateList which, std::vector<std::string> items) {
    w_.profile().set_template_list(which, std::move(items));
}

bool WindowContext::request_save(bool silent) { return w_.profile().save_gui_config(silent); }
bool WindowContext::show_tab(const QString& tab_id) { return w_.show_tab(tab_id); }
QString WindowContext::current_tab_id() const { return w_.current_tab_id(); }
void WindowContext::log(const QString& message, gui::LogLevel level) {
    w_.log(message, gui::level_word(level));
}
void WindowContext::update_status(const QString& message, gui::StatusColour colour) {
    w_.update_status(message, gui::colour_name(colour));
}
bool WindowContext::_validate_api_key() { return w_.profile()._validate_api_key(); }
gui::AgentPtr WindowContext::agent() const { return w_.profile().agent(); }

void WindowContext::activate_voice_stub() {
    // The callback hands its level text straight to the window, bypassing level_word. It captures
    // this, so the context has to exist for as long as the callback can be called.
    kelvora::activate_voice_stub(&w_, [this](const QString& m, const QString& l) { w_.log(m, l); });
}

void WindowContext::open_nurse_guide() { kelvora::open_nurse_guide(&w_); }

// The pointer is dereferenced unchecked, so the window must have its scheduler in place before a
// workspace asks for it. The clipboard calls below depend on the same order.
gui::Scheduler& WindowContext::scheduler() const { return *w_.scheduler_; }

gui::PrintResult WindowContext::print_page(const std::string& page,
                                           templates::PageEncoding encoding,
                                           const std::string& kind) {
    return gui::print_page(page, encoding, kind);
}

void WindowContext::set_clipboard_text(const QString& text) { w_.clipboard_->set_text(text); }
platform::Clipboard& WindowContext::clipboard() { return *w_.clipboard_; }
gui::OcrResult WindowContext::last_ocr() const { return w_.session().last_ocr(); }

QString WindowContext::global_ocr_text() const { return w_.session().ocr_text(); }

std::optional<Record> WindowContext::get_validated_data() const {
    return w_.session().validated_record();
}

gui::BackgroundRunner& WindowContext::runner() { return w_.runner(); }

}  // namespace kelvora::app

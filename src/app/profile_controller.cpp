/*
 * Carries a profile between the store, the values kept here, the agent and the window. A load runs
 * from the store through apply_loaded_config, which fills the values, passes the AI part to the
 * agent and lastly hands the window its share. A save runs the other way: collect_gui_config
 * gathers the values and the window's share into one struct, which the save flows receive. Changes
 * from the AI settings window or the clinic data go into the members first and are saved from
 * there. prepare_session belongs before the first load, because it puts the default template lists
 * in place of the current ones.
 */
#include "app/profile_controller.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "ai/local_data_agent.h"
#include "app/aisettings/ai_settings_popup.h"
#include "app/config/config_defaults.h"
#include "app/config/config_flows.h"
#include "core/log.h"
#include "gui/dialogs.h"
#include "gui/log_format.h"

namespace kelvora::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

template <class List>
std::vector<std::string> to_vector(const List& list) {
    std::vector<std::string> out;
    for (const auto& v : list) out.emplace_back(v);
    return out;
}

// Gives an empty string when `object` is no object, the key is missing or its value is not a
// string; a phone stored as the number 5 therefore reads as empty.
std::string string_of(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The agent is created with this key when the report route has none yet (routes that differ
// still need their clients); it is no credential and no provider accepts it.
constexpr const char* AGENT_PLACEHOLDER_KEY = "brak-klucza";

}  // namespace

// The host is kept by reference and must outlive the controller. Clinic data start from the
// defaults, so a load that brings only some of the keys still has the rest.
ProfileController::ProfileController(ProfileHost& host, config::AppPaths paths,
                                     std::shared_ptr<platform::SecretProtector> protector)
    : host_(host),
      store_(std::move(paths), std::move(protector)),
      clinic_data_(config::default_config().value("clinic_data", Json::object())) {}

std::vector<std::string> ProfileController::prepare_session() {
    education_templates_ = to_vector(config::DEFAULT_EDUCATION_TEMPLATES);
    physio_templates_ = to_vector(config::DEFAULT_PHYSIO_TEMPLATES);
    visit_templates_ = to_vector(config::DEFAULT_VISIT_TEMPLATES);
    return store_._pre_load_config();
}

templates::ClinicData ProfileController::clinic() const {
    return {string_of(clinic_data_, "name"), string_of(clinic_data_, "address"),
            string_of(clinic_data_, "phone"), string_of(clinic_data_, "logo_path")};
}

std::vector<std::string>& ProfileController::list_of(gui::TemplateList which) {
    switch (which) {
        case gui::TemplateList::Physio:
            return physio_templates_;
        case gui::TemplateList::Visit:
            return visit_templates_;
        case gui::TemplateList::Education:
            // Education shares the return after the switch, so the function has a list to give for
            // a value outside the enumeration as well.
            break;
    }
    return education_templates_;
}

const std::vector<std::string>& ProfileController::template_list(gui::TemplateList which) const {
    // The cast only lets both versions share one switch; list_of picks a member and changes
    // nothing, and the result is const again for the caller.
    return const_cast<ProfileController*>(this)->list_of(which);
}

void ProfileController::set_template_list(gui::TemplateList which, std::vector<std::string> items) {
    list_of(which) = std::move(items);
}

// An empty object is turned into null here, while ai_section() hands out the same member as it
// stands.
Json ProfileController::ai_settings() const { return ai_settings_.empty() ? Json() : ai_settings_; }

void ProfileController::log(const QString& message, const QString& level) {
    kelvora::log::entry(level.toStdString(), message.toStdString());
}

// ---------------------------------------------------------------------------------------------
// Loading

void ProfileController::load_gui_config(bool silent) {
    config::GuiConfigIn in = store_.load_gui_config(silent);
    // The values go into use before anything is reported, also when the profile turned out to be
    // damaged.
    apply_loaded_config(in, silent);
    if (!in.loaded_note.empty()) log(QString::fromStdString(in.loaded_note), gui::LOG_SUKCES);
    if (in.damaged_profile && in.damaged_profile->first_time)
        ui::warn(host_.dialog_parent(), QStringLiteral("Uszkodzony profil"),
                 config::damaged_profile_message(*in.damaged_profile));
}

void ProfileController::apply_loaded_config(const config::GuiConfigIn& in, bool silent) {
    try {
        // Merged key by key: if name and phone are held and the profile brings only phone, the
        // name stays. The template lists below are replaced whole.
        for (auto it = in.clinic_data.begin(); it != in.clinic_data.end(); ++it)
            clinic_data_[it.key()] = it.value();
        apply_ai_section(in.ai);
        education_templates_ = in.education_templates;
        physio_templates_ = in.physio_templates;
        visit_templates_ = in.visit_templates;
        host_.apply_window_state(in);
    } catch (const std::exception& e) {
        // What was assigned before the exception stays in use. A silent load leaves no message of
        // it.
        if (!silent) log(QStringLiteral("Błąd ładowania: ") + e.what(), gui::LOG_BLAD);
    }
}

void ProfileController::apply_ai_section(const config::AiState& ai) {
    ai_settings_ = ai.ai_settings;
    api_key_ = qs(ai.api_key);
    // Without init_agent the settings and the key are still stored above, but an existing agent is
    // left as it is. The agent and the labels each have their own try block, so a failure in one
    // does not stop the template lists and the window state from being applied.
    if (ai.init_agent) {
        try {
            // An existing agent is reused, so those who already share it see the new settings.
            if (!agent_) agent_ = std::make_shared<LocalDataAgent>();
            agent_->set_ai_settings(ai.ai_settings);
            agent_->set_ocr_provider(ai.ocr_provider);
            agent_->set_report_provider(ai.report_provider);
            agent_->set_api_key(ai.api_key.empty() ? std::string(AGENT_PLACEHOLDER_KEY)
                                                   : ai.api_key);
            // Comes last, once the settings, both providers and the key have been set on the
            // agent.
            agent_->init_route_providers();
        } catch (const std::exception& e) {
            kelvora::log::print(std::string("Init agenta warning: ") + e.what());
        }
    }
    try {
        update_ai_status_labels(qs(ai.report_label), qs(ai.ocr_label));
    } catch (const std::exception& e) {
        kelvora::log::print(std::string("Błąd aktualizacji etykiet w load_config: ") + e.what());
    }
}

// The qualifier is needed: inside the class the bare name finds this member, which takes no
// argument. The free function works on the controller through its KeyGateHost side.
bool ProfileController::_validate_api_key() { return kelvora::_validate_api_key(*this); }

void ProfileController::open_ai_settings_window() {
    AISettingsPopup popup(
        host_.dialog_parent(), ai_settings_, [this](const Json& section, QString* error) {
            // The members must be set before the save below, because collect_gui_config reads the
            // section and the key from them. If the write fails they keep the new values, and the
            // popup gets false with the reason.
            ai_settings_ = section;
            // The bare section is wrapped under "ai_config" to give it the shape of a profile
            // document.
            const config::AiState state = config::ai_state_of(Json{{"ai_config", section}});
            api_key_ = qs(state.api_key);
            // Only an agent that already exists is reloaded; none is created here.
            if (agent_) reload_agent_settings(*agent_, section);
            update_ai_status_labels(qs(state.report_label), qs(state.ocr_label));
            std::string why;
            const bool ok = save_gui_config(true, &why);
            if (!ok && error) *error = qs(why);
            return ok;
        });
    popup.exec();
}

void ProfileController::update_ai_status_labels(const QString& report_label,
                                                const QString& ocr_label) {
    host_.show_ai_status(report_label, ocr_label, true);
}

void ProfileController::init_ai_labels_from_profile() {
    // Before the first load: the active profile file's own ai_config, then its top level,
    // then the window's ai_settings.
    Json profile;
    if (!store_.config_file.isEmpty()) {
        // With no file name or no readable document `profile` stays null. Then only ai_settings_
        // is searched, and while that is still empty both providers come out as "gemini".
        config::ReadResult r = config::read_json_file(store_.config_file);
        if (r.document) profile = *r.document;
    }
    // These point into `profile` and ai_settings_, so neither may change while the two lookups
    // below are in use.
    const Json* sources[] = {
        profile.is_object() && profile.contains("ai_config") ? &profile["ai_config"] : nullptr,
        profile.is_object() ? &profile : nullptr, &ai_settings_};
    // The first source with a string under the key wins. If ai_config lacks the key and the top
    // level holds a number there, the search goes on to ai_settings_.
    auto lookup = [&](const char* key) -> std::string {
        for (const Json* src : sources)
            if (src && src->is_object() && src->contains(key) && (*src)[key].is_string())
                return (*src)[key].get<std::string>();
        return "gemini";
    };
    // The provider's section is searched separately, so it may come from another source than the
    // provider's name did. If no source has one, the name itself stands in for the model.
    auto model_for = [&](const std::string& provider, bool ocr) {
        for (const Json* src : sources)
            if (src && src->is_object() && src->contains(provider) && (*src)[provider].is_object())
                return config::status_model_name(*src, provider, ocr);
        return provider;
    };
    const std::string report_provider = lookup("active_report_provider");
    const std::string ocr_provider = lookup("active_ocr_provider");
    const std::string report_model = config::shorten_model_name(model_for(report_provider, false));
    const std::string ocr_model = config::shorten_model_name(model_for(ocr_provider, true));
    host_.show_ai_status(QStringLiteral("RAPORT: ") + qs(report_model),
                         QStringLiteral("OCR:    ") + qs(ocr_model), agent_ != nullptr);
    kelvora::log::print("[GUI START] RAPORT (" + report_provider + "): " + report_model);
    kelvora::log::print("[GUI START] OCR    (" + ocr_provider + "): " + ocr_model);
}

// ---------------------------------------------------------------------------------------------
// Saving

config::GuiConfigOut ProfileController::collect_gui_config() {
    config::GuiConfigOut out;
    out.api_key_entry = api_key_.toStdString();
    out.ai_settings = ai_settings_;
    out.clinic_data = clinic_data_;
    out.education_templates = education_templates_;
    out.physio_templates = physio_templates_;
    out.visit_templates = visit_templates_;
    // The window adds its share last, to a struct that already holds the controller's values.
    host_.collect_window_state(out);
    return out;
}

bool ProfileController::save_gui_config(bool silent, std::string* error) {
    // Pending geometry settles first; only layout work runs here, no queued callbacks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The state is collected only now, after the layout events, because the window's share
    // includes its geometry.
    return config::save_gui_config(host_.dialog_parent(), store_, collect_gui_config(), silent,
                                   error);
}

bool ProfileController::save_clinic_data(const Json& data, QString* error) {
    // The data are in use from here on, even if the save below fails; the save takes them from the
    // member.
    set_clinic_data(data);
    std::string why;
    if (save_gui_config(true, &why)) return true;
    if (error) *error = qs(why);
    return false;
}

void ProfileController::show_save_menu() {
    QMenu menu(host_.dialog_parent());
    menu.addAction(config::save_menu_profile_entry(store_), [this] { save_gui_config(); });
    menu.addAction(QStringLiteral("➕ Zapisz jako NOWY profil..."),
                   [this] { save_as_new_profile(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("⚙️ Zapisz jako Wzorzec (Master)"),
                   [this] { save_master_config(); });
    // exec returns only when the menu has closed, so the local menu and the actions that capture
    // this live long enough.
    menu.exec(QCursor::pos());
}

void ProfileController::save_as_new_profile() {
    // The state is gathered before the flow starts, so the flow works on a snapshot and not on the
    // live window.
    config::save_as_new_profile(host_.dialog_parent(), store_, collect_gui_config());
}

void ProfileController::save_master_config() {
    config::save_master_config(host_.dialog_parent(), store_, collect_gui_config());
}

void ProfileController::load_factory_defaults() {
    // The flow gets the reload as a callback, so factory values reach the members, the agent and
    // the window by the same path as an ordinary load.
    config::load_factory_defaults(host_.dialog_parent(), store_,
                                  [this] { load_gui_config(false); });
}

}  // namespace kelvora::app

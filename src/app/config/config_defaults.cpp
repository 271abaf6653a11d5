/*
 * Builds the built-in configuration documents from the fixed lists in the header and the model
 * table. default_ai_config and default_config build theirs on the first call and then return the
 * same constant object, the second holding a copy of the first. minimal_profile_document makes a
 * new document each time, which its caller may change freely.
 */
#include "app/config/config_defaults.h"

#include "ai/model_defaults.h"

namespace kelvora::config {

namespace {

template <std::size_t N>
Json list_of(const std::array<std::string_view, N>& items) {
    Json list = Json::array();
    for (auto item : items) list.push_back(std::string(item));
    return list;
}

// Takes one section from each row of the model table, so a provider added there appears here
// without an edit.
Json build_default_ai_config() {
    Json ai = Json::object();
    ai["active_provider"] = "gemini";
    for (const auto& d : models::defaults()) {
        Json section = Json::object();
        section["key"] = "";
        section["ocr_model"] = std::string(d.ocr_model);
        section["report_model"] = std::string(d.report_model);
        ai[std::string(d.provider)] = std::move(section);
    }
    return ai;
}

Json build_default_config() {
    Json c = Json::object();
    c["api_key"] = "";
    c["ai_config"] = default_ai_config();
    c["doc_fields"] = {{"title", ""}, {"npwz", ""}, {"name", ""}, {"surname", ""}};
    c["clinic_data"] = {{"name", ""}, {"address", ""}, {"phone", ""}, {"logo_path", ""}};
    c["always_on_top"] = true;
    c["main_window_geometry"] = "1200x1000";
    c["education_templates"] = list_of(DEFAULT_EDUCATION_TEMPLATES);
    c["physio_templates"] = list_of(DEFAULT_PHYSIO_TEMPLATES);
    c["visit_templates"] = list_of(DEFAULT_VISIT_TEMPLATES);
    c["tab_order"] = list_of(DEFAULT_TAB_ORDER);
    // A negative default means no member at all: ocr_right_v_sash_pos has -1 and stays absent, so
    // readers see a missing key and not a position of -1.
    for (const auto& sash : SASH_KEYS)
        if (sash.config_default >= 0) c[std::string(sash.key)] = sash.config_default;
    return c;
}

// A provider the table does not know gives an empty model name, not an error.
std::string model_of(std::string_view provider, bool ocr) {
    const auto* d = models::find(provider);
    if (!d) return {};
    return std::string(ocr ? d->ocr_model : d->report_model);
}

}  // namespace

const Json& default_ai_config() {
    // A local static is initialised once even when several threads make the first call together.
    static const Json ai = build_default_ai_config();
    return ai;
}

const Json& default_config() {
    static const Json config = build_default_config();
    return config;
}

Json minimal_profile_document() {
    Json doc = Json::object();
    // The older single `model` member: the fast model for Gemini, the report model for OpenAI.
    doc["ai_config"] = {
        {"active_provider", "gemini"},
        {"gemini", {{"key", ""}, {"model", model_of("gemini", true)}}},
        {"openai", {{"key", ""}, {"model", model_of("openai", false)}}},
    };
    doc["clinic_data"] = {{"name", ""}, {"address", ""}, {"logo_path", ""}};
    doc["education_templates"] = Json::array();
    doc["physio_templates"] = Json::array();
    doc["visit_templates"] = Json::array();
    return doc;
}

}  // namespace kelvora::config

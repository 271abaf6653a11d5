/*
 * Turns a stored AI settings object into what the settings window shows, and the window's values
 * back into an object to store. complete_section fills the gaps in the settings, and offered_lists
 * then reads the model names to offer from that completed copy. order_fetched filters, sorts and
 * cuts a list that came from a provider. build_section writes a new section, whose cache
 * offered_lists can read next time. The functions keep no state between calls and leave their
 * inputs unchanged.
 */
#include "ai_settings_model.h"

#include <algorithm>

#include "ai/model_defaults.h"

namespace kelvora::aisettings {

namespace {

// A value of the wrong type counts as absent and gives the fallback. An empty string that is
// present is returned as it is.
std::string text_member(const Json& obj, const char* key, const std::string& fallback = {}) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// An identifier that provider_from_id does not know gives an empty optional, which compares
// unequal, so unknown names are not custom.
bool is_custom(std::string_view provider) {
    return ai::provider_from_id(provider) == ai::Provider::Custom;
}

// The limit counts bytes, so a name with accented letters reaches it with fewer characters.
bool usable_name(const std::string& name) {
    return !name.empty() && name.size() <= MAX_MODEL_NAME_BYTES;
}

}  // namespace

std::vector<std::string> builtin_models(const std::string& provider) {
    if (is_custom(provider)) return {"bielik-11b-v2.2-instruct", "deepseek-chat", "llama3"};
    std::vector<std::string> out;
    if (const auto* d = models::find(provider))
        for (auto m : d->builtin_list) out.emplace_back(m);
    return out;
}

// Built on the first call and then shared, so the reference stays valid. The order matters:
// order_fetched copies it to the top of the list.
const std::vector<std::string>& custom_favourites() {
    static const std::vector<std::string> favourites = {
        "anthropic/claude-3.5-sonnet", "google/gemini-flash-1.5",
        "google/gemini-pro-1.5",       "openai/gpt-4o",
        "openai/gpt-4o-mini",          "meta-llama/llama-3.1-70b-instruct",
        "mistralai/mistral-large"};
    return favourites;
}

Json complete_section(const Json& settings, const Json& default_section) {
    Json copy = settings.is_object() ? settings : default_section;
    if (!copy.is_object()) copy = Json::object();
    const std::string fallback = text_member(copy, "active_provider", "gemini");
    if (!copy.contains("active_ocr_provider")) copy["active_ocr_provider"] = fallback;
    if (!copy.contains("active_report_provider")) copy["active_report_provider"] = fallback;
    for (const char* p : PROVIDERS) {
        // A provider entry that is missing or is not an object becomes a blank section, so later
        // code can subscript it as an object.
        if (!copy.contains(p) || !copy[p].is_object()) {
            copy[p] = Json{{"key", ""}, {"ocr_model", ""}, {"report_model", ""}, {"base_url", ""}};
            continue;
        }
        Json& section = copy[p];
        // Older single-model sections fill both routes: {"model": "gpt-4o"} gives ocr_model and
        // report_model "gpt-4o". A route name already present wins, even an empty one.
        const std::string legacy = text_member(section, "model");
        if (!section.contains("ocr_model")) section["ocr_model"] = legacy;
        if (!section.contains("report_model")) section["report_model"] = legacy;
    }
    return copy;
}

ModelLists offered_lists(const Json& working_copy) {
    ModelLists lists;
    // Null stands for "no cache at all", which the fallback below treats differently from a cache
    // that merely lacks one provider.
    const Json cache = working_copy.is_object() && working_copy.contains("model_cache") &&
                               working_copy["model_cache"].is_object()
                           ? working_copy["model_cache"]
                           : Json();
    for (const char* p : PROVIDERS) {
        std::vector<std::string> list;
        bool have = false;
        if (cache.is_object() && cache.contains(p) && cache[p].is_array()) {
            // An array counts as a cached list even when it is empty or all its names are refused,
            // so no built-in names replace it.
            have = true;
            for (const auto& m : cache[p]) {
                // The cap counts accepted names; entries skipped as unusable do not use it up.
                if (list.size() == MAX_MODEL_NAMES) break;
                if (m.is_string() && usable_name(m.get_ref<const std::string&>()))
                    list.push_back(m.get<std::string>());
            }
        }
        // Without a cache the built-in lists; "custom" is filled whenever the cache lacks it.
        if (!have && (!cache.is_object() || is_custom(p))) list = builtin_models(p);
        lists[p] = std::move(list);
    }
    return lists;
}

std::vector<std::string> order_fetched(const std::string& provider, std::vector<std::string> ids,
                                       std::size_t* usable) {
    // Unusable names go first, so they reach neither the sorting nor the count in `usable`.
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [](const std::string& id) { return !usable_name(id); }),
              ids.end());
    auto keep_containing = [&](const char* needle) {
        ids.erase(std::remove_if(
                      ids.begin(), ids.end(),
                      [&](const std::string& s) { return s.find(needle) == std::string::npos; }),
                  ids.end());
    };
    // Any other identifier is ordered as the custom endpoint's list.
    switch (ai::provider_from_id(provider).value_or(ai::Provider::Custom)) {
        case ai::Provider::Gemini:
            // The prefix is removed before sorting, so the order follows the names as shown:
            // "models/gemini-pro" is sorted as "gemini-pro".
            for (auto& id : ids)
                if (id.rfind("models/", 0) == 0) id.erase(0, 7);
            std::sort(ids.begin(), ids.end());
            break;
        case ai::Provider::OpenAI:
            keep_containing("gpt");
            // Descending text order puts "gpt-4o-mini" before "gpt-4o", and that before
            // "gpt-3.5-turbo". The first entry matters because the popup puts it into an empty
            // model field.
            std::sort(ids.begin(), ids.end(), std::greater<>());
            break;
        case ai::Provider::Claude:
            keep_containing("claude");
            std::sort(ids.begin(), ids.end(), std::greater<>());
            break;
        // Favourites that the server offers come first, the rest follow alphabetically: "zeta",
        // "openai/gpt-4o", "alpha" becomes "openai/gpt-4o", "alpha", "zeta".
        case ai::Provider::Custom: {
            std::vector<std::string> out;
            for (const auto& fav : custom_favourites())
                if (std::find(ids.begin(), ids.end(), fav) != ids.end()) out.push_back(fav);
            std::vector<std::string> rest;
            for (const auto& id : ids)
                if (std::find(out.begin(), out.end(), id) == out.end()) rest.push_back(id);
            std::sort(rest.begin(), rest.end());
            out.insert(out.end(), rest.begin(), rest.end());
            ids = std::move(out);
            break;
        }
    }
    // Counted after filtering but before the cut: 6000 usable names report 6000 while 5000 are
    // returned.
    if (usable) *usable = ids.size();
    if (ids.size() > MAX_MODEL_NAMES) ids.resize(MAX_MODEL_NAMES);
    return ids;
}

Json build_section(const std::string& ocr_provider, const std::string& report_provider,
                   const std::map<std::string, ProviderValues>& values, const ModelLists& cached) {
    // Starts empty, so keys of the earlier section that are not set here are not carried over; a
    // caller adds its own afterwards.
    Json section = Json::object();
    section["active_ocr_provider"] = trimmed(ocr_provider);
    section["active_report_provider"] = trimmed(report_provider);
    // The report route also goes under the general key, which complete_section and ai_status_texts
    // use when a route key is missing.
    section["active_provider"] = trimmed(report_provider);
    for (const char* p : PROVIDERS) {
        ProviderValues v;
        // A provider without values still gets its section, with empty texts.
        if (auto it = values.find(p); it != values.end()) v = it->second;
        Json s = Json::object();
        s["key"] = trimmed(v.key);
        if (is_custom(p)) s["base_url"] = trimmed(v.base_url);
        s["ocr_model"] = trimmed(v.ocr_model);
        s["report_model"] = trimmed(v.report_model);
        section[p] = std::move(s);
    }
    Json cache = Json::object();
    for (const char* p : PROVIDERS) {
        Json list = Json::array();
        if (auto it = cached.find(p); it != cached.end())
            for (const auto& m : it->second) {
                if (list.size() == MAX_MODEL_NAMES) break;
                if (usable_name(m)) list.push_back(m);
            }
        cache[p] = std::move(list);
    }
    section["model_cache"] = std::move(cache);
    return section;
}

QString shorten_model_name(const QString& name) {
    // The result is at most 22 units long: the 26 of "claude-3-5-sonnet-20241022" become its first
    // 19 plus three dots.
    if (name.size() > 22) return name.left(19) + QStringLiteral("...");
    return name;
}

StatusTexts ai_status_texts(const Json& section) {
    const std::string fallback = text_member(section, "active_provider", "gemini");
    const std::string ocr_p = text_member(section, "active_ocr_provider", fallback);
    const std::string rep_p = text_member(section, "active_report_provider", fallback);
    auto model_of = [&](const std::string& provider, const char* key) {
        // The contains test must come first, because subscripting a const object needs a key that
        // exists.
        if (!section.is_object() || !section.contains(provider)) return std::string();
        const Json& s = section[provider];
        // The old "model" entry is used only when the route's own key is absent; a present but
        // empty name shows as empty.
        if (s.is_object() && s.contains(key)) return text_member(s, key);
        return text_member(s, "model");
    };
    StatusTexts t;
    t.report = QStringLiteral("RAPORT: ") +
               shorten_model_name(QString::fromStdString(model_of(rep_p, "report_model")));
    t.ocr = QStringLiteral("OCR:  ") +
            shorten_model_name(QString::fromStdString(model_of(ocr_p, "ocr_model")));
    return t;
}

QString capitalized(const QString& provider) {
    if (provider.isEmpty()) return provider;
    return provider.left(1).toUpper() + provider.mid(1).toLower();
}

}  // namespace kelvora::aisettings

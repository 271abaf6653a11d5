/*
 * Routes OCR and report prompts to one of four model providers, and keeps the settings, clients
 * and model names for them behind one mutex. Construction reads the JSON document, settles a
 * provider name for each of the two routes, then builds clients for the providers those names
 * match. A call takes its route's client and model together in call_route, sends the request
 * without the lock, and hands OCR and report answers to the protocol functions for cutting. The
 * setters only store values: after new settings or a new route name, init_provider or
 * init_route_providers has to run before clients and model names follow. Text and report failures
 * are rethrown with the provider's name, while OCR and file extraction turn them into a result.
 */
#include "ai/local_data_agent.h"

#include <fstream>
#include <iterator>
#include <set>

#include "ai/ai_error.h"
#include "ai/base_urls.h"
#include "ai/error_translation.h"
#include "ai/http.h"
#include "ai/image_encoding.h"
#include "ai/model_defaults.h"
#include "ai/text_util.h"
#include "core/executable_dir.h"
#include "core/json_read.h"
#include "core/log.h"
#include "privacy/utils_rodo.h"

namespace kelvora {
namespace {

// A non-object, a missing member and a member of another type all give the fallback, but an empty
// string counts as present. With fallback "x", {"key": 42} gives "x" and {"key": ""} gives "".
std::string string_member(const Json& obj, const char* key, const std::string& fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    return it->is_string() ? it->get<std::string>() : fallback;
}

// A file that cannot be opened, text that does not parse and a top level that is not an object all
// end as the empty object, so construct then works from its defaults instead of failing.
Json read_document(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Json::object();
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        JsonRead read = read_json(text);
        if (!read.value || !read.value->is_object()) return Json::object();
        return std::move(*read.value);
    } catch (const std::exception&) {
        return Json::object();
    }
}

// An id without an entry in the model table gets CUSTOM_DEFAULT_MODEL, so the result never depends
// on a null entry.
std::string default_model(const char* provider, bool ocr) {
    if (const auto* d = models::find(provider))
        return std::string(ocr ? d->ocr_model : d->report_model);
    return CUSTOM_DEFAULT_MODEL;
}

// The switch has no default label, so a compiler can warn when a new enumerator is not handled.
// OpenAI and Custom share one flag because both are served by OpenAIClient.
bool available(ai::Provider p) {
    switch (p) {
        case ai::Provider::Gemini:
            return GEMINI_AVAILABLE;
        case ai::Provider::Claude:
            return CLAUDE_AVAILABLE;
        case ai::Provider::OpenAI:
        case ai::Provider::Custom:
            return OPENAI_AVAILABLE;
    }
    return false;
}

// As the start-up messages name the providers.
const char* init_name(ai::Provider p) {
    switch (p) {
        case ai::Provider::Gemini:
            return "Gemini";
        case ai::Provider::OpenAI:
            return "OpenAI";
        case ai::Provider::Claude:
            return "Claude";
        case ai::Provider::Custom:
            return "Custom Provider";
    }
    return "";
}

// The pointer form of dynamic_cast yields null for other exception types instead of throwing, and
// these report 0. The wrapping catch blocks use this to carry the HTTP status into the new
// AiError.
int status_of(const std::exception& e) {
    if (const auto* ai = dynamic_cast<const ai::AiError*>(&e)) return ai->http_status();
    return 0;
}

}  // namespace

LocalDataAgent::LocalDataAgent() : LocalDataAgent(config_path_beside_executable()) {}

LocalDataAgent::LocalDataAgent(const std::filesystem::path& config_file) {
    construct(read_document(config_file));
}

// A document that is not an object is treated as an empty one, as read_document does for files, so
// construct can count on an object.
LocalDataAgent::LocalDataAgent(FromDocument, const Json& config_document) {
    construct(config_document.is_object() ? config_document : Json::object());
}

std::filesystem::path LocalDataAgent::config_path_beside_executable() {
    // An unknown folder leaves the bare name: the working folder is searched.
    return executable_dir() / "config.json";
}

// The settings are copied out before the document is moved into config_. The locked block must end
// before init_route_providers and report_provider run, since both take the same non-recursive
// mutex.
void LocalDataAgent::construct(Json document) {
    ai::announce_base_url_overrides();
    Json settings = Json::object();
    if (auto it = document.find("ai_config"); it != document.end() && it->is_object())
        settings = *it;
    // One active_provider serves both routes unless a route names its own. With active_provider
    // "claude" and active_ocr_provider "openai", OCR goes to openai and reports to claude; with
    // none of them set, both are "gemini".
    const std::string fallback = string_member(settings, "active_provider", "gemini");
    {
        std::lock_guard lock(mutex_);
        config_ = std::move(document);
        ai_settings_ = settings;
        ocr_provider_ = string_member(settings, "active_ocr_provider", fallback);
        report_provider_ = string_member(settings, "active_report_provider", fallback);
    }
    init_route_providers();
    const std::string report = report_provider();
    std::string key;
    // api_key_ mirrors the key of the report route's section and is empty when there is none. The
    // clients do not read it: init_provider takes each key from the provider's own section.
    if (auto it = settings.find(report); it != settings.end()) key = string_member(*it, "key", "");
    set_api_key(std::move(key));
}

// ------------------------------------------------------------------ fields

Json LocalDataAgent::config() const {
    // Returns a copy made under the lock, so the caller can read it while another thread changes
    // the agent.
    std::lock_guard lock(mutex_);
    return config_;
}
Json LocalDataAgent::ai_settings() const {
    std::lock_guard lock(mutex_);
    return ai_settings_;
}
// Anything but an object is stored as an empty object. Existing clients, model names and route
// names stay as they are.
void LocalDataAgent::set_ai_settings(Json settings) {
    std::lock_guard lock(mutex_);
    ai_settings_ = settings.is_object() ? std::move(settings) : Json::object();
}
std::string LocalDataAgent::ocr_provider() const {
    std::lock_guard lock(mutex_);
    return ocr_provider_;
}
// The name is stored unchecked. One that provider_from_id does not recognise is sent to Gemini by
// call_route.
void LocalDataAgent::set_ocr_provider(std::string provider) {
    std::lock_guard lock(mutex_);
    ocr_provider_ = std::move(provider);
}
std::string LocalDataAgent::report_provider() const {
    std::lock_guard lock(mutex_);
    return report_provider_;
}
void LocalDataAgent::set_report_provider(std::string provider) {
    std::lock_guard lock(mutex_);
    report_provider_ = std::move(provider);
}
std::string LocalDataAgent::api_key() const {
    std::lock_guard lock(mutex_);
    return api_key_;
}
void LocalDataAgent::set_api_key(std::string key) {
    std::lock_guard lock(mutex_);
    api_key_ = std::move(key);
}

// The copied pointer keeps the client alive even if init_provider installs another one meanwhile.
// It is null until that provider has been initialised successfully, so callers must test it; the
// same holds for the next three getters.
std::shared_ptr<const ai::GeminiClient> LocalDataAgent::gemini_client() const {
    std::lock_guard lock(mutex_);
    return gemini_client_;
}
std::shared_ptr<const ai::OpenAIClient> LocalDataAgent::openai_client() const {
    std::lock_guard lock(mutex_);
    return openai_client_;
}
std::shared_ptr<const ai::ClaudeClient> LocalDataAgent::claude_client() const {
    std::lock_guard lock(mutex_);
    return claude_client_;
}
std::shared_ptr<const ai::OpenAIClient> LocalDataAgent::custom_client() const {
    std::lock_guard lock(mutex_);
    return custom_client_;
}

// Each expansion defines one getter that copies a single model name under the lock. Reading a
// client and a model through two getters takes the lock twice, so the two may come from different
// initialisations; call_route therefore reads the members directly.
#define KELVORA_MODEL_GETTER(name, member, field) \
    std::string LocalDataAgent::name() const {    \
        std::lock_guard lock(mutex_);             \
        return member.field;                      \
    }
KELVORA_MODEL_GETTER(gemini_ocr_model, gemini_models_, ocr)
KELVORA_MODEL_GETTER(gemini_report_model, gemini_models_, report)
KELVORA_MODEL_GETTER(openai_ocr_model, openai_models_, ocr)
KELVORA_MODEL_GETTER(openai_report_model, openai_models_, report)
KELVORA_MODEL_GETTER(claude_ocr_model, claude_models_, ocr)
KELVORA_MODEL_GETTER(claude_report_model, claude_models_, report)
KELVORA_MODEL_GETTER(custom_ocr_model, custom_models_, ocr)
KELVORA_MODEL_GETTER(custom_report_model, custom_models_, report)
#undef KELVORA_MODEL_GETTER

// ------------------------------------------------------------------ initialisation

// A missing name takes the older `model` member, then the built-in default; a name that is
// present (even empty) is kept.
LocalDataAgent::Models LocalDataAgent::models_from_section(const Json& section,
                                                           const char* provider) const {
    // The section {"model": "m1", "ocr_model": "m2"} gives m2 for OCR and m1 for reports. A name
    // that is present but not a string goes straight to the built-in default and skips `model`.
    auto pick = [&](const char* key, bool ocr) {
        if (section.is_object() && section.contains(key))
            return string_member(section, key, default_model(provider, ocr));
        return string_member(section, "model", default_model(provider, ocr));
    };
    return Models{pick("ocr_model", true), pick("report_model", false)};
}

// Works in three steps: copy the section under the lock, build the client without it, then install
// the result under the lock again. An exception on the way is logged and not passed on, so the
// earlier client and models stay and the remaining providers still get their turn.
void LocalDataAgent::init_provider(ai::Provider provider) {
    using ai::Provider;
    if (!available(provider)) return;
    const char* id = ai::provider_id(provider);
    const bool custom = provider == Provider::Custom;
    try {
        // Stays a null value when the settings have no such section. string_member then returns
        // its fallbacks, so a missing section ends at the check below like one without a key or
        // base URL.
        Json section;
        {
            std::lock_guard lock(mutex_);
            if (auto it = ai_settings_.find(id); it != ai_settings_.end()) section = *it;
        }
        // A standard provider needs its key; the custom endpoint needs its base URL and sends a
        // placeholder when its section has no key at all.
        const std::string base_url = custom ? string_member(section, "base_url", "") : "";
        // For the custom endpoint a missing or non-string key becomes the placeholder, while an
        // empty string is kept and passed to the client as it is.
        const std::string key = string_member(section, "key", custom ? CUSTOM_PLACEHOLDER_KEY : "");
        if (custom ? base_url.empty() : key.empty()) return;
        Models models = models_from_section(section, id);
        // The client is built before the lock is taken.
        const auto install = [&](auto& client_member, auto client, Models& models_member) {
            // Client and model names change under one lock, so call_route cannot pair a new client
            // with the old names. The models are moved out here, which means install may run only
            // once per init_provider call.
            std::lock_guard lock(mutex_);
            client_member = std::move(client);
            models_member = std::move(models);
        };
        switch (provider) {
            case Provider::Gemini:
                install(gemini_client_, std::make_shared<const ai::GeminiClient>(key),
                        gemini_models_);
                break;
            case Provider::OpenAI:
                install(openai_client_, std::make_shared<const ai::OpenAIClient>(key),
                        openai_models_);
                break;
            case Provider::Claude:
                install(claude_client_, std::make_shared<const ai::ClaudeClient>(key),
                        claude_models_);
                break;
            case Provider::Custom:
                install(custom_client_, std::make_shared<const ai::OpenAIClient>(key, base_url),
                        custom_models_);
                kelvora::log::print("[INIT] Custom Provider OK: " + base_url);
                break;
        }
    } catch (const std::exception& e) {
        kelvora::log::print(std::string("[INIT] ") + init_name(provider) + " Error: " + e.what());
    }
}

// The set merges equal names, so a provider used by both routes is initialised once. The order
// comes from ALL_PROVIDERS, not from the set, and a name that matches no provider id builds
// nothing.
void LocalDataAgent::init_route_providers() {
    std::set<std::string> routes;
    {
        std::lock_guard lock(mutex_);
        // Only the names are copied under the lock; init_provider locks the mutex itself and would
        // deadlock if it were still held.
        routes = {ocr_provider_, report_provider_};
    }
    for (const ai::Provider p : ai::ALL_PROVIDERS)
        if (routes.count(ai::provider_id(p))) init_provider(p);
}

// ------------------------------------------------------------------ calls

std::string LocalDataAgent::_encode_image_to_base64(const QImage& image) {
    return ai::encode_image_to_base64(image);
}

// Takes whichever client is installed at this moment, while the model is the caller's choice. An
// empty temperature is passed on to the client as empty.
std::string LocalDataAgent::_call_gemini(const std::string& model, const ai::ContentItems& items,
                                         std::optional<double> temperature) {
    const auto client = gemini_client();
    if (!client) throw ai::AiError("Brak klienta Gemini.");
    return client->generate(model, items, temperature);
}

// Requests through this client use temperature 0.0, the same value call_route sends to Claude.
std::string LocalDataAgent::_call_claude(const std::string& model, const ai::ContentItems& items) {
    const auto client = claude_client();
    if (!client) throw ai::AiError("Brak klienta Claude.");
    return client->generate(model, items, 0.0);
}

// The client is a parameter because OpenAI and the custom endpoint share one client class. The
// function cannot tell which of them it was given, hence the error text that names both; no
// temperature is passed.
std::string LocalDataAgent::_call_openai_generic(
    const std::shared_ptr<const ai::OpenAIClient>& client, const std::string& model,
    const ai::ContentItems& items) {
    if (!client) throw ai::AiError("Brak klienta OpenAI/Custom.");
    return client->generate(model, items);
}

// Copies client and model under one lock and releases it before the request, so a slow answer does
// not block the accessors. The lock is a unique_lock because each branch has to unlock early. The
// temperature argument reaches Gemini alone: a call with 0.5 on a Claude route is sent with 0.0,
// and OpenAI and Custom get none.
std::string LocalDataAgent::call_route(const std::string& provider, Route route,
                                       const ai::ContentItems& items, double gemini_temperature) {
    const auto pick = [route](const Models& m) { return route == Route::Ocr ? m.ocr : m.report; };
    std::unique_lock lock(mutex_);
    // Every other identifier is served by Gemini.
    switch (ai::provider_from_id(provider).value_or(ai::Provider::Gemini)) {
        case ai::Provider::OpenAI: {
            auto client = openai_client_;
            const std::string model = pick(openai_models_);
            lock.unlock();
            return _call_openai_generic(client, model, items);
        }
        case ai::Provider::Custom: {
            auto client = custom_client_;
            const std::string model = pick(custom_models_);
            lock.unlock();
            return _call_openai_generic(client, model, items);
        }
        case ai::Provider::Claude: {
            auto client = claude_client_;
            const std::string model = pick(claude_models_);
            lock.unlock();
            if (!client) throw ai::AiError("Brak klienta Claude.");
            return client->generate(model, items, 0.0);
        }
        // Leaves the switch with the lock still held; the code below takes the Gemini snapshot and
        // then unlocks.
        case ai::Provider::Gemini:
            break;
    }
    auto client = gemini_client_;
    const std::string model = pick(gemini_models_);
    lock.unlock();
    if (!client) throw ai::AiError("Brak klienta Gemini.");
    return client->generate(model, items, gemini_temperature);
}

// The provider is read once and used for both the call and the error text, so the message names
// the route actually tried even if another thread changes it meanwhile.
std::string LocalDataAgent::generate_text(const ai::Prompt& prompt, double temperature) {
    const std::string provider = report_provider();
    // Has to be a named local: an unnamed temporary would be destroyed at the end of this
    // statement, before the request starts.
    const ai::http::ScopedCallLimit limit(ai::http::model_call_budget());
    kelvora::log::print(ai::rodo_line(prompt.counts()));
    try {
        return call_route(provider, Route::Report, {prompt.text()}, temperature);
    } catch (const std::exception& e) {
        // Wrapping adds the provider to the message, and status_of keeps the HTTP status that a
        // plain rethrow as new text would lose.
        throw ai::AiError("Błąd Generowania (" + provider + "): " + e.what(), status_of(e));
    }
}

// Sends the prompt with all images in one request and parses the answer. An exception inside the
// try block becomes an OcrResult with an empty record, so callers recognise failure by the
// OCR_FAILURE_PREFIX at the start of raw_text.
ai::OcrResult LocalDataAgent::run_ocr_extraction(const std::vector<QImage>& images,
                                                 const Scrubbed& kbz_text) {
    const ai::http::ScopedCallLimit limit(ai::http::model_call_budget());
    try {
        std::string provider = ocr_provider();
        // The route name can be empty when the settings or set_ocr_provider gave an empty string.
        // The current settings are then asked again, with "gemini" if the member is missing.
        if (provider.empty())
            provider = string_member(ai_settings(), "active_ocr_provider", "gemini");
        ai::ContentItems items;
        // One extra place for the prompt text, which goes in front of the images; the images keep
        // the caller's order.
        items.reserve(images.size() + 1);
        const ai::Prompt prompt = ai::build_ocr_prompt(kbz_text);
        kelvora::log::print(ai::rodo_line(prompt.counts()));
        items.emplace_back(prompt.text());
        for (const auto& image : images) items.emplace_back(image);
        // The 0.1 takes effect only when the route ends at Gemini.
        const std::string answer = call_route(provider, Route::Ocr, items, 0.1);
        // The console reaches the log panel and standard output: scrubbed whole before the cut,
        // so that a number the cut would split is still found.
        kelvora::log::print("[DEBUG OCR] Pełna odpowiedź AI (pierwsze 100 znaków): " +
                            ai::utf8_prefix(clean_text(answer), 100) + "...");
        // Parses the answer as the model gave it; only the logged copy above went through
        // clean_text.
        return ai::parse_ocr_answer(answer);
    } catch (const std::exception& e) {
        kelvora::log::print(std::string("[DEBUG OCR] CRITICAL ERROR: ") + e.what());
        ai::OcrResult failed;
        failed.raw_text = std::string(ai::OCR_FAILURE_PREFIX) + e.what();
        // A timeout gets the Polish explanation first and the original error text in brackets
        // after it, under the same prefix.
        if (ai::http::is_timeout_text(e.what()))
            failed.raw_text = std::string(ai::OCR_FAILURE_PREFIX) + ai::TIMEOUT_MESSAGE_PL + " (" +
                              e.what() + ")";
        return failed;
    }
}

// The prompt is built inside the try block, so a failure there carries the same "Błąd Raportu"
// prefix and provider name as a failed request.
std::pair<std::string, std::string> LocalDataAgent::run_report_generation(
    const Scrubbed& validated_data_json) {
    const std::string provider = report_provider();
    try {
        const ai::Prompt prompt = ai::build_report_prompt(validated_data_json);
        kelvora::log::print(ai::rodo_line(prompt.counts()));
        const std::string answer = call_route(provider, Route::Report, {prompt.text()}, 0.6);
        return ai::split_report_answer(answer);
    } catch (const std::exception& e) {
        throw ai::AiError("Błąd Raportu (" + provider + "): " + e.what(), status_of(e));
    }
}

// One fold object receives all lines of this file, which lets it see repeats across the whole
// extraction. The callback holds it by reference and is valid only while this try block runs. An
// exception is logged and gives a default ExtractResult.
extraction::ExtractResult LocalDataAgent::extract_text_from_file(const std::string& file_path) {
    try {
        // A damaged document can make MuPDF warn about the same object a hundred thousand times.
        kelvora::log::RepeatFold console(
            [](const std::string& line) { kelvora::log::print(line); });
        return extraction::extract_file(file_path,
                                        [&console](const std::string& line) { console(line); });
    } catch (const std::exception& e) {
        kelvora::log::print(std::string("Globalny błąd ekstrakcji: ") + e.what());
        return {};
    }
}

}  // namespace kelvora

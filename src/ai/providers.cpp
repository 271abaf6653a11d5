/*
 * Turns a list of texts and images into one HTTP request for Gemini, an OpenAI-style server or
 * Claude, and pulls the answer's text out of the returned JSON. A request is built as JSON with
 * placeholders, written out with the images filled in, sent through checked_send and read by
 * parse_answer; a failed status, a body that is no JSON object or an answer without text ends in
 * AiError. Model lists take the same route page by page. The clients keep no state between calls,
 * except that all Claude clients share a mutex-guarded set of models that refuse a temperature.
 */
#include "ai/providers.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "ai/ai_error.h"
#include "ai/base_urls.h"
#include "ai/http.h"
#include "ai/image_encoding.h"
#include "ai/text_util.h"
#include "core/json_read.h"

namespace kelvora::ai {
namespace {

using Json = nlohmann::ordered_json;

// Bounds the paging loops even when a server keeps handing out new cursors; the names gathered by
// then are returned without an error.
constexpr int MAX_LIST_PAGES = 100;
// Put before the error text once the retries are used up. The number in it is plain text and does
// not follow the policy inside http::send.
constexpr const char* GEMINI_EXHAUSTED = "Przekroczono limit prób (3 próby): ";

// Compact output with non-ASCII letters left as UTF-8. The replace handler turns invalid bytes
// into U+FFFD, where the default handler would throw and lose the request.
std::string to_body(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gives a null value when the body cannot be read, so callers test the type instead of catching a
// parse error.
Json parse_or_null(const std::string& body) {
    JsonRead read = read_json(body);
    if (!read.value && read.fault == JsonReadFault::syntax) {
        // A stray byte that is not UTF-8 inside a model's text must not cost the whole answer:
        // it becomes U+FFFD.
        const std::string repaired = valid_utf8(body);
        // A repair that changed nothing would only fail the same way again, so the second parse is
        // skipped.
        if (repaired != body) read = read_json(repaired);
    }
    return read.value ? std::move(*read.value) : Json();
}

// Percent-encodes by byte, leaving just the unreserved URL characters: "a/b" becomes "a%2Fb", and
// "ó", two bytes in UTF-8, becomes "%C3%B3".
std::string url_escape_segment(std::string_view s) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: as a negative char, a byte above 127 would give a negative index
    // into HEX.
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

// True only for a JSON true; a missing key, null, 1 or the string "true" all count as false.
bool flag(const Json& j, const char* key) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// The fallback stands in for a missing key, a null or another type. A string that is present but
// empty is returned as it is.
std::string str_or(const Json& j, const char* key, const std::string& fallback = {}) {
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string()) return it->get<std::string>();
    }
    return fallback;
}

// The request's images as Base64 JPEGs, in item order, encoded in parallel. The JSON body holds
// a placeholder for each; Base64 needs no escaping, so the images are put in after the body is
// written, sparing the serializer megabytes of byte-by-byte escaping. A placeholder carries a
// random tag, so no text of the request can be taken for one.
class RequestImages {
  public:
    explicit RequestImages(const ContentItems& items) {
        std::vector<QImage> images;
        for (const auto& item : items)
            if (const auto* image = std::get_if<QImage>(&item)) images.push_back(*image);
        encoded_ = encode_images_to_base64(images);
        if (!encoded_.empty()) {
            std::random_device random;
            static constexpr char HEX[] = "0123456789abcdef";
            // The tag gets 32 random hex digits, 128 bits, and is new for each request. Without
            // images it stays empty and is not used.
            tag_ = "kelvora-image-";
            for (int i = 0; i < 32; ++i) tag_.push_back(HEX[random() & 15]);
        }
    }
    [[nodiscard]] std::size_t size() const { return encoded_.size(); }
    // The closing "$" ends the number, so the placeholder of image 1 is not found at the start of
    // that of image 10.
    [[nodiscard]] std::string placeholder(std::size_t i) const {
        return tag_ + "-" + std::to_string(i) + "$";
    }
    // The body written, with every placeholder replaced by its image.
    [[nodiscard]] std::string body(const Json& j) const {
        const std::string dumped = to_body(j);
        if (encoded_.empty()) return dumped;
        // Slightly more than needed, since the placeholders drop out, but enough for the string to
        // be filled without growing.
        std::size_t total = dumped.size();
        for (const auto& e : encoded_) total += e.size();
        std::string out;
        out.reserve(total);
        std::size_t pos = 0;
        // One forward pass: each search starts behind the previous hit, so the placeholders must
        // stand in the JSON in index order. The ordered JSON type and the arrays filled in that
        // order see to this; a placeholder out of order is not found and throws.
        for (std::size_t i = 0; i < encoded_.size(); ++i) {
            const std::string key = placeholder(i);
            const std::size_t hit = dumped.find(key, pos);
            if (hit == std::string::npos) throw AiError("Błąd budowania zapytania (obraz).");
            out.append(dumped, pos, hit - pos);
            out += encoded_[i];
            pos = hit + key.size();
        }
        out.append(dumped, pos, std::string::npos);
        return out;
    }

  private:
    std::vector<std::string> encoded_;
    std::string tag_;
};

// Sends with the shared retry policy and turns every non-2xx answer into AiError.
http::Response checked_send(const http::Request& request, const char* exhausted_prefix = "") {
    http::Outcome outcome;
    try {
        outcome = http::send(request);
    } catch (const AiError& e) {
        // An exception with the retries used up is thrown anew with the prefix and status 0, as
        // there is no HTTP answer to take a status from. Others pass through unchanged.
        if (e.retries_exhausted()) throw AiError(exhausted_prefix + std::string(e.what()), 0, true);
        throw;
    }
    const long s = outcome.response.status;
    // Redirect codes count as failures here too. The body goes into the message whole, because
    // callers such as the Claude resend search that text.
    if (s < 200 || s >= 300) {
        std::string text = http_error_text(s, outcome.response.body);
        // The wish that stopped the retries, for the rate-limit message.
        if (outcome.refused_wait)
            text += " (" + std::string(http::REFUSED_WAIT_NOTE) +
                    std::to_string(outcome.refused_wait->count() / 1000) + " s)";
        throw AiError(outcome.retries_exhausted ? exhausted_prefix + text : text,
                      static_cast<int>(s), outcome.retries_exhausted);
    }
    return std::move(outcome.response);
}

// Guarantees an object to its callers, which can then use contains() directly. The error quotes at
// most 300 characters of the body.
Json parse_answer(const http::Response& r, const char* provider) {
    Json j = parse_or_null(r.body);
    if (!j.is_object())
        throw AiError(std::string(provider) +
                          ": nieprawidłowa odpowiedź serwera (to nie jest obiekt JSON): " +
                          utf8_prefix(r.body, 300),
                      static_cast<int>(r.status));
    return j;
}

http::Request get_request(std::string url, http::Headers headers) {
    http::Request req;
    req.method = "GET";
    req.url = std::move(url);
    req.headers = std::move(headers);
    return req;
}

// The ids of a model list paged the Anthropic way (OpenAI answers in one page, some compatible
// servers page the same way): `data` objects with an `id`, then `has_more` and `last_id`, which
// the next page's URL carries. page_url gets "" for the first page, else the escaped last id.
template <class PageUrl>
std::vector<std::string> paged_model_ids(PageUrl page_url, const http::Headers& headers,
                                         const char* provider) {
    // A failure on a later page throws and drops the ids collected so far, so a caller does not
    // get a partial list after an error.
    std::vector<std::string> ids;
    std::string after;
    for (int page = 0; page < MAX_LIST_PAGES; ++page) {
        // The cursor is escaped here, so page_url can paste it into the query as it comes.
        const std::string url = page_url(after.empty() ? after : url_escape_segment(after));
        const http::Response r = checked_send(get_request(url, headers));
        const Json answer = parse_answer(r, provider);
        if (answer.contains("data") && answer["data"].is_array())
            for (const auto& m : answer["data"])
                if (std::string id = str_or(m, "id"); !id.empty()) ids.push_back(std::move(id));
        const std::string last = str_or(answer, "last_id");
        // Without has_more, one page is the whole list. A cursor equal to the last one means the
        // server is not moving on, and asking again would repeat the page.
        if (!flag(answer, "has_more") || last.empty() || last == after) break;
        after = last;
    }
    return ids;
}

}  // namespace

std::string http_error_text(long status, const std::string& body) {
    return "Error code: " + std::to_string(status) + " - " + body;
}

// ---------------------------------------------------------------- Gemini

GeminiClient::GeminiClient(std::string api_key, std::string base_url)
    : api_key_(std::move(api_key)),
      base_url_(base_url.empty() ? gemini_base_url()
                                 : strip_trailing_slashes(std::move(base_url))) {
    // Checks the member, not the parameter, which may have been moved from by now.
    warn_if_unencrypted(base_url_);
}

std::string GeminiClient::generate(const std::string& model, const ContentItems& items,
                                   std::optional<double> temperature) const {
    // Accepts the name with or without "models/", since the path below adds that part itself. The
    // view points into model, which outlives it.
    std::string_view name = model;
    if (name.rfind("models/", 0) == 0) name.remove_prefix(7);

    const RequestImages images(items);
    // Counts images, not items: for text, image, text, image the placeholders are 0 and 1,
    // matching the order in which RequestImages collected them.
    std::size_t next_image = 0;
    Json parts = Json::array();
    for (const auto& item : items) {
        if (const auto* text = std::get_if<std::string>(&item)) {
            parts.push_back({{"text", *text}});
        } else {
            parts.push_back(
                {{"inlineData",
                  {{"mimeType", "image/jpeg"}, {"data", images.placeholder(next_image++)}}}});
        }
    }
    Json body = {{"contents", Json::array({{{"role", "user"}, {"parts", std::move(parts)}}})}};
    // Without a temperature the whole block is left out, and the server's own default applies.
    if (temperature) body["generationConfig"] = {{"temperature", *temperature}};

    http::Request req;
    // Escaped as a single path segment, so a slash or question mark in the name cannot alter the
    // path.
    req.url = base_url_ + "/v1beta/models/" + url_escape_segment(name) + ":generateContent";
    req.headers = {{"x-goog-api-key", api_key_}, {"Content-Type", "application/json"}};
    req.body = images.body(body);
    const http::Response r = checked_send(req, GEMINI_EXHAUSTED);
    const Json answer = parse_answer(r, "Gemini");

    std::string text;
    bool any_text = false;
    // Points into answer, so it stays valid for the error handling below. The const operator[]
    // must not be used on a missing key, hence contains() first here and in the other lookups.
    const Json* candidates = answer.contains("candidates") ? &answer["candidates"] : nullptr;
    if (candidates && candidates->is_array() && !candidates->empty()) {
        const Json& first = (*candidates)[0];
        if (first.is_object() && first.contains("content") && first["content"].is_object()) {
            const Json& content = first["content"];
            if (content.contains("parts") && content["parts"].is_array()) {
                for (const auto& part : content["parts"]) {
                    if (!part.is_object() || !part.contains("text") || !part["text"].is_string())
                        continue;
                    // Parts marked as thoughts are the model's reasoning, not its answer. An
                    // answer made of nothing else therefore counts as having no text.
                    if (flag(part, "thought")) continue;
                    text += part["text"].get<std::string>();
                    any_text = true;
                }
            }
        }
    }
    if (any_text && !text.empty()) return text;

    // The causes are tried from the most specific down. A blocked prompt usually comes without
    // candidates as well, so the block reason has to be looked at before their absence.
    std::string reason;
    if (answer.contains("promptFeedback")) reason = str_or(answer["promptFeedback"], "blockReason");
    if (!reason.empty())
        throw AiError("Gemini nie zwróciło tekstu: zapytanie zablokowane (blockReason: " + reason +
                          "). Odpowiedź: " + r.body,
                      200);
    if (!candidates || !candidates->is_array() || candidates->empty())
        throw AiError(
            "Gemini nie zwróciło tekstu: brak kandydatów w odpowiedzi. Odpowiedź: " + r.body, 200);
    const std::string finish = str_or((*candidates)[0], "finishReason", "brak");
    throw AiError("Gemini nie zwróciło tekstu (finishReason: " + finish + "). Odpowiedź: " + r.body,
                  200);
}

std::vector<std::string> GeminiClient::list_models() const {
    std::vector<std::string> names;
    std::string token;
    // Follows nextPageToken until it is missing or repeats, or the page limit is reached.
    for (int page = 0; page < MAX_LIST_PAGES; ++page) {
        std::string url = base_url_ + "/v1beta/models?pageSize=1000";
        if (!token.empty()) url += "&pageToken=" + url_escape_segment(token);
        const http::Response r = checked_send(get_request(url, {{"x-goog-api-key", api_key_}}));
        const Json answer = parse_answer(r, "Gemini");
        if (answer.contains("models") && answer["models"].is_array()) {
            for (const auto& m : answer["models"]) {
                std::string name = str_or(m, "name");
                // Also drops entries that are not objects, since str_or gives "" for them; the
                // contains() below relies on that.
                if (name.empty()) continue;
                bool generates = false;
                if (m.contains("supportedGenerationMethods") &&
                    m["supportedGenerationMethods"].is_array())
                    for (const auto& method : m["supportedGenerationMethods"])
                        if (method == "generateContent") generates = true;
                if (!generates) continue;
                if (name.rfind("models/", 0) == 0) name.erase(0, 7);
                names.push_back(std::move(name));
            }
        }
        const std::string next = str_or(answer, "nextPageToken");
        if (next.empty() || next == token) break;
        token = next;
    }
    return names;
}

// ---------------------------------------------------------------- OpenAI and compatible

OpenAIClient::OpenAIClient(std::string api_key, std::string base_url)
    : api_key_(std::move(api_key)),
      base_url_(base_url.empty() ? openai_base_url()
                                 : strip_trailing_slashes(std::move(base_url))) {
    warn_if_unencrypted(base_url_);
}

std::string OpenAIClient::generate(const std::string& model, const ContentItems& items) const {
    // Texts are gathered ahead of the images, so an image between two texts loses its place: "a",
    // image, "b" is sent as "a\nb\n" and then the image.
    std::string text;
    for (const auto& item : items)
        if (const auto* t = std::get_if<std::string>(&item)) text += *t + "\n";
    Json content = Json::array({{{"type", "text"}, {"text", text}}});
    const RequestImages images(items);
    for (std::size_t i = 0; i < images.size(); ++i)
        content.push_back(
            {{"type", "image_url"},
             {"image_url", {{"url", "data:image/jpeg;base64," + images.placeholder(i)}}}});
    // The answer is capped at 4096 tokens, and a reasoning model's thinking counts towards them.
    const Json body = {
        {"model", model},
        {"messages", Json::array({{{"role", "user"}, {"content", std::move(content)}}})},
        {"max_completion_tokens", 4096}};

    http::Request req;
    // The base URL has to include any version segment, since none is added here, unlike in the
    // Gemini and Claude clients.
    req.url = base_url_ + "/chat/completions";
    req.headers = {{"Authorization", "Bearer " + api_key_}, {"Content-Type", "application/json"}};
    req.body = images.body(body);
    const http::Response r = checked_send(req);
    const Json answer = parse_answer(r, "OpenAI");

    // Compatible servers may report a failure inside a 200 answer.
    if (answer.contains("error") && !answer["error"].is_null() && !answer.contains("choices"))
        throw AiError(http_error_text(r.status, r.body), static_cast<int>(r.status));
    const Json* choices = answer.contains("choices") ? &answer["choices"] : nullptr;
    if (!choices || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        throw AiError("OpenAI: odpowiedź bez wyboru (choices). Odpowiedź: " + r.body, 200);
    const Json& choice = (*choices)[0];
    // A null value stands in for a missing message, and both the test below and str_or accept it.
    const Json message = choice.contains("message") ? choice["message"] : Json();
    // An empty content is no answer either: reasoning models that spend the whole token
    // budget thinking return "" with finish_reason "length".
    if (message.is_object() && message.contains("content") && message["content"].is_string() &&
        !message["content"].get_ref<const std::string&>().empty())
        return message["content"].get<std::string>();
    // A refusal text says more than the finish reason, so it replaces it when present.
    std::string why = "finish_reason: " + str_or(choice, "finish_reason", "brak");
    if (const std::string refusal = str_or(message, "refusal"); !refusal.empty())
        why = "refusal: " + refusal;
    throw AiError("OpenAI nie zwróciło tekstu (" + why + "). Odpowiedź: " + r.body, 200);
}

std::vector<std::string> OpenAIClient::list_models() const {
    return paged_model_ids(
        [this](const std::string& after) {
            // The cursor opens the query string here, hence "?"; the Claude list already has a
            // parameter and joins with "&".
            return base_url_ + "/models" + (after.empty() ? "" : "?after=" + after);
        },
        {{"Authorization", "Bearer " + api_key_}}, "OpenAI");
}

// ---------------------------------------------------------------- Claude

namespace {
// Function-local statics are created on first use, and that creation is thread-safe.
std::mutex& refusal_mutex() {
    static std::mutex m;
    return m;
}
// To be touched only with refusal_mutex held; one set serves all clients in the process.
std::set<std::string>& refusing_models() {
    static std::set<std::string> s;
    return s;
}
}  // namespace

ClaudeClient::ClaudeClient(std::string api_key, std::string base_url)
    : api_key_(std::move(api_key)),
      base_url_(base_url.empty() ? anthropic_base_url()
                                 : strip_trailing_slashes(std::move(base_url))) {
    warn_if_unencrypted(base_url_);
}

// Matches the exact model string given to generate, so an alias of the same model is learned
// separately.
bool ClaudeClient::model_refuses_temperature(const std::string& model) {
    std::lock_guard lock(refusal_mutex());
    return refusing_models().count(model) > 0;
}

void ClaudeClient::forget_temperature_refusals() {
    std::lock_guard lock(refusal_mutex());
    refusing_models().clear();
}

std::string ClaudeClient::generate(const std::string& model, const ContentItems& items,
                                   std::optional<double> temperature) const {
    std::string text;
    for (const auto& item : items)
        if (const auto* t = std::get_if<std::string>(&item)) text += *t;
    Json content = Json::array({{{"type", "text"}, {"text", text}}});
    const RequestImages images(items);
    for (std::size_t i = 0; i < images.size(); ++i)
        content.push_back({{"type", "image"},
                           {"source",
                            {{"type", "base64"},
                             {"media_type", "image/jpeg"},
                             {"data", images.placeholder(i)}}}});
    Json body = {{"model", model},
                 {"max_tokens", 4000},
                 {"messages", Json::array({{{"role", "user"}, {"content", std::move(content)}}})}};
    // Decided once per call: the same flag puts the temperature into the body and later tells
    // whether a 400 may be answered by a resend.
    const bool send_temperature = temperature && !model_refuses_temperature(model);
    if (send_temperature) body["temperature"] = *temperature;

    http::Request req;
    req.url = base_url_ + "/v1/messages";
    req.headers = {{"x-api-key", api_key_},
                   {"anthropic-version", "2023-06-01"},
                   {"content-type", "application/json"}};
    req.body = images.body(body);

    http::Response r;
    try {
        r = checked_send(req);
    } catch (const AiError& e) {
        // Current models refuse sampling parameters with a 400 naming the parameter.
        if (!send_temperature || e.http_status() != 400 ||
            ascii_lower(e.what()).find("temperature") == std::string::npos)
            throw;
        {
            // The inner block releases the lock before the resend, so other threads do not wait on
            // a network call. Two calls that fail at once both insert the name, which a set
            // absorbs.
            std::lock_guard lock(refusal_mutex());
            refusing_models().insert(model);
        }
        // The body is written again from the changed JSON, while the images are reused as already
        // encoded. An error of this second send leaves the function, so there is no third attempt.
        body.erase("temperature");
        req.body = images.body(body);
        r = checked_send(req);
    }
    const Json answer = parse_answer(r, "Claude");
    std::string out;
    bool any_text = false;
    if (answer.contains("content") && answer["content"].is_array()) {
        for (const auto& block : answer["content"]) {
            // Passes over blocks of other types, such as thinking, and elements that are not
            // objects. The remaining texts are joined without a separator.
            if (str_or(block, "type") != "text") continue;
            if (block.contains("text") && block["text"].is_string()) {
                out += block["text"].get<std::string>();
                any_text = true;
            }
        }
    }
    // Empty text blocks are no answer either (a refusal or a budget spent on thinking).
    if (any_text && !out.empty()) return out;
    // Status 200 tells callers that the HTTP exchange succeeded and only the text was missing;
    // stop_reason, for example "max_tokens", gives the cause.
    throw AiError("Claude nie zwróciło tekstu (stop_reason: " +
                      str_or(answer, "stop_reason", "brak") + "). Odpowiedź: " + r.body,
                  200);
}

std::vector<std::string> ClaudeClient::list_models() const {
    return paged_model_ids(
        [this](const std::string& after) {
            // Asks for up to 1000 models a page, so further pages are needed only for longer
            // lists.
            return base_url_ + "/v1/models?limit=1000" +
                   (after.empty() ? "" : "&after_id=" + after);
        },
        {{"x-api-key", api_key_}, {"anthropic-version", "2023-06-01"}}, "Claude");
}

}  // namespace kelvora::ai

/*
 * Plays the Gemini, Claude and OpenAI HTTP APIs on the loopback address, answering from a JSON
 * script. Each request becomes a RecordedRequest whose api, kind, model and key are worked out
 * from its path, headers and body; it is then logged and compared with the script's rules in
 * order. The first usable rule shapes the answer; without one, the key check, the model list, the
 * default text and finally a 400 are tried in turn. The script, the rule counts, the log and the
 * listener are shared by server threads and the test under one mutex. start() binds the port and
 * returns once connections are accepted; stop(), also run by the destructor, joins the server
 * thread.
 */
#include "fake_provider.h"

#include <cstdlib>

#include <httplib.h>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <stdexcept>
#include <thread>

#include "test_env.h"

namespace kelvora::testing {

namespace {

// Changes ASCII letters only, whatever the locale, which is enough for header names.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A missing key, a value that is not a string and a j that is not an object all give the empty
// string, so callers need no checks of their own.
std::string json_string(const Json& j, const char* key) {
    if (j.is_object() && j.contains(key) && j[key].is_string()) return j[key].get<std::string>();
    return {};
}

}  // namespace

// An api other than "gemini" or "claude", the empty one included, gets the OpenAI shape.
// One-element lists are spelled Json::array because nlohmann would read a bare brace list of
// string-keyed pairs as an object.
Json success_body(const std::string& api, const std::string& text) {
    if (api == "gemini")
        return {{"candidates",
                 Json::array(
                     {{{"content", {{"parts", Json::array({{{"text", text}}})}, {"role", "model"}}},
                       {"finishReason", "STOP"},
                       {"index", 0}}})},
                {"modelVersion", "fake"}};
    if (api == "claude")
        return {{"id", "msg_fake"},
                {"type", "message"},
                {"role", "assistant"},
                {"model", "fake"},
                {"content", Json::array({{{"type", "text"}, {"text", text}}})},
                {"stop_reason", "end_turn"},
                {"stop_sequence", nullptr}};
    return {{"id", "chatcmpl-fake"},
            {"object", "chat.completion"},
            {"model", "fake"},
            {"choices", Json::array({{{"index", 0},
                                      {"message", {{"role", "assistant"}, {"content", text}}},
                                      {"finish_reason", "stop"}}})}};
}

// An empty code selects a default for each API. In the OpenAI shape a given code fills both "type"
// and "code"; an empty one gives "invalid_request_error" and a null code.
Json error_body(const std::string& api, int status, const std::string& message,
                const std::string& code) {
    if (api == "gemini") {
        Json e = {
            {"code", status}, {"message", message}, {"status", code.empty() ? "ERROR" : code}};
        return {{"error", e}};
    }
    if (api == "claude")
        return {{"type", "error"},
                {"error", {{"type", code.empty() ? "api_error" : code}, {"message", message}}},
                {"request_id", "req_fake"}};
    return {{"error",
             {{"message", message},
              {"type", code.empty() ? "invalid_request_error" : code},
              {"param", nullptr},
              {"code", code.empty() ? Json() : Json(code)}}}};
}

Json RecordedRequest::json() const {
    // With exceptions switched off, a malformed or empty body yields a discarded value, which is
    // turned into null. json_string() then reads it as having no fields.
    Json j = Json::parse(body, nullptr, false);
    return j.is_discarded() ? Json() : j;
}

// record() stores header names in lower case, so ask for them in lower case. An absent header and
// an empty one both give ""; has_header() tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::has_header(const std::string& name) const { return headers.count(name) > 0; }

Json RecordedRequest::to_json() const {
    Json h = Json::object();
    for (const auto& [k, v] : headers) h[k] = v;
    Json q = Json::object();
    for (const auto& [k, v] : query) q[k] = v;
    // The body goes in parsed, so one that is not JSON appears as null here, while the raw text
    // stays in the body member.
    return {{"method", method}, {"path", path}, {"query", q},     {"headers", h},
            {"api", api},       {"kind", kind}, {"model", model}, {"body", json()}};
}

struct FakeProvider::Impl {
    httplib::Server server;
    mutable std::mutex mutex;
    Json script = Json::object();
    // Runs parallel to script["responses"] by index, so the rules may only be appended to or
    // replaced together with clearing these counts.
    std::vector<int> uses;  // per rule of script["responses"]
    std::vector<RecordedRequest> requests;
    // Atomic because sleep_ms() polls it on server threads without taking the mutex.
    std::atomic<bool> stopping{false};
    std::function<void(const RecordedRequest&)> listener;

    RecordedRequest record(const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        // A parameter sent more than once keeps its last value; the same holds for headers in the
        // next loop.
        for (const auto& [k, v] : req.params) r.query[k] = v;
        for (const auto& [k, v] : req.headers) r.headers[lower(k)] = v;
        r.body = req.body;
        const std::string& p = r.path;
        if (p.find(":generateContent") != std::string::npos) {
            r.api = "gemini";
            r.kind = "generate";
            const auto m = p.find("/models/");
            // 8 is the length of "/models/". In "/v1beta/models/abc:generateContent" m is 7 and
            // the colon stands at 18, so 18 - 7 - 8 = 3 characters from position 15 give "abc".
            if (m != std::string::npos)
                r.model = p.substr(m + 8, p.find(":generateContent") - m - 8);
        } else if (ends_with(p, "/chat/completions")) {
            r.api = "openai";
            r.kind = "generate";
        } else if (ends_with(p, "/messages")) {
            r.api = "claude";
            r.kind = "generate";
        } else if (ends_with(p, "/models")) {
            r.kind = "models";
            // The path ending "/models" is common to the three APIs, so the key header decides.
            // The "/v1beta/" test also catches a Gemini request that carries its key in the query.
            if (r.has_header("x-goog-api-key") || p.find("/v1beta/") != std::string::npos)
                r.api = "gemini";
            else if (r.has_header("x-api-key"))
                r.api = "claude";
            else
                r.api = "openai";
        }
        // Gemini names the model in the path; the other two name it in the JSON body.
        if (r.model.empty() && r.kind == "generate") r.model = json_string(r.json(), "model");
        if (r.api == "gemini") {
            r.key = r.header("x-goog-api-key");
            if (r.key.empty() && r.query.count("key")) r.key = r.query["key"];
        } else if (r.api == "claude") {
            r.key = r.header("x-api-key");
        } else {
            const std::string auth = r.header("authorization");
            // The rfind from position 0 is a prefix test. "Bearer abc" is cut at 7, past the
            // blank, and gives "abc"; a bare "Bearer" is cut at 6 and gives "", where 7 would make
            // substr throw.
            r.key = auth.rfind("Bearer", 0) == 0 ? auth.substr(auth.size() > 6 ? 7 : 6) : "";
        }
        return r;
    }

    // The conditions are joined by "and". A match that is no object accepts every request, and
    // fields that are unknown or hold something other than a string are ignored, so a misspelt
    // field widens a rule instead of disabling it.
    static bool matches(const Json& match, const RecordedRequest& r) {
        if (!match.is_object()) return true;
        for (const auto& [field, want] : match.items()) {
            if (!want.is_string()) continue;
            const std::string w = want.get<std::string>();
            if (field == "api" && r.api != w) return false;
            if (field == "kind" && r.kind != w) return false;
            if (field == "model" && r.model != w) return false;
            if (field == "method" && r.method != w) return false;
            if (field == "path" && r.path != w) return false;
            if (field == "path_contains" && r.path.find(w) == std::string::npos) return false;
            if (field == "body_contains" && r.body.find(w) == std::string::npos) return false;
            if (field == "body_lacks" && r.body.find(w) != std::string::npos) return false;
        }
        return true;
    }

    // The first rule that matches and still has uses left, consumed; or null.
    Json take_rule(const RecordedRequest& r) {
        // One lock covers the logging and the counting, so two simultaneous requests cannot both
        // take the last use of a rule.
        std::lock_guard lock(mutex);
        // Logged before any answer is sent and whether or not a rule matches, so a client that has
        // its answer can count on finding its request in the log.
        requests.push_back(r);
        // Runs on a server thread with the mutex held. A listener that calls requests(),
        // add_rule() or another locking method of this object would deadlock.
        if (listener) listener(r);
        const Json& rules = script.contains("responses") ? script["responses"] : Json();
        if (!rules.is_array()) return Json();
        // add_rule() may have lengthened the list since the last request: the new rules start at 0
        // and the older ones keep their counts.
        uses.resize(rules.size(), 0);
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const Json& rule = rules[i];
            if (!rule.is_object() || !matches(rule.value("match", Json()), r)) continue;
            // With "times": 2 a rule answers at counts 0 and 1; the third request passes on to
            // later rules. Without "times" a rule never runs out and hides later rules that match
            // the same requests.
            if (rule.contains("times") && rule["times"].is_number_integer() &&
                uses[i] >= rule["times"].get<int>())
                continue;
            ++uses[i];
            return rule;
        }
        return Json();
    }

    // Handlers work on a copy, so the mutex is not held while an answer is built or delayed.
    Json script_copy() const {
        std::lock_guard lock(mutex);
        return script;
    }

    // Lists the script's names for the API of the request, paged the way that API pages. A string
    // is dressed up as a full entry; an object goes out as it stands, which lets a script add
    // fields.
    void model_list(const RecordedRequest& r, httplib::Response& res) {
        const Json s = script_copy();
        Json names = s.contains("models") && s["models"].contains(r.api) ? s["models"][r.api]
                                                                         : Json::array();
        if (!names.is_array()) names = Json::array();
        std::size_t page = s.value("page_size", 0);
        auto id_of = [](const Json& m) {
            return m.is_string() ? m.get<std::string>() : json_string(m, "id");
        };
        Json out;
        if (r.api == "gemini") {
            std::size_t from = 0;
            // The leading "0" makes an empty or non-numeric token read as 0 instead of throwing;
            // "50" becomes "050", still decimal 50.
            if (r.query.count("pageToken")) from = std::stoul("0" + r.query.at("pageToken"));
            if (page == 0) page = 50;
            Json models = Json::array();
            for (std::size_t i = from; i < names.size() && i < from + page; ++i) {
                const Json& m = names[i];
                models.push_back(m.is_string()
                                     ? Json{{"name", "models/" + m.get<std::string>()},
                                            {"supportedGenerationMethods",
                                             Json::array({"generateContent", "countTokens"})}}
                                     : m);
            }
            out = {{"models", models}};
            // The token is simply the next start index. With 120 names and the default page of 50
            // the tokens are "50" and "100", and the third page has none, which ends the client's
            // loop.
            if (from + page < names.size()) out["nextPageToken"] = std::to_string(from + page);
        } else {
            std::size_t from = 0;
            const std::string after = r.query.count("after_id") ? r.query.at("after_id")
                                      : r.query.count("after")  ? r.query.at("after")
                                                                : "";
            // Continues after the entry with that id. An unknown id leaves from at 0, so the list
            // starts over; among duplicates the last one counts.
            if (!after.empty())
                for (std::size_t i = 0; i < names.size(); ++i)
                    if (id_of(names[i]) == after) from = i + 1;
            // The OpenAI shape has no field here to announce a further page, so everything goes
            // out at once and page_size has no effect on it.
            if (page == 0 || r.api == "openai") page = names.size();
            Json data = Json::array();
            for (std::size_t i = from; i < names.size() && i < from + page; ++i) {
                const Json& m = names[i];
                if (!m.is_string())
                    data.push_back(m);
                else if (r.api == "claude")
                    data.push_back({{"type", "model"}, {"id", m}, {"display_name", m}});
                else
                    data.push_back(
                        {{"id", m}, {"object", "model"}, {"created", 0}, {"owned_by", "fake"}});
            }
            if (r.api == "claude") {
                out = {{"data", data},
                       {"has_more", from + page < names.size()},
                       {"first_id", data.empty() ? Json() : Json(id_of(data.front()))},
                       {"last_id", data.empty() ? Json() : Json(id_of(data.back()))}};
            } else {
                out = {{"object", "list"}, {"data", data}};
            }
        }
        res.status = 200;
        res.set_content(out.dump(), "application/json");
    }

    // Sleeps in slices of 5 ms so that stop() can cut a long delay short instead of waiting it
    // out.
    void sleep_ms(long long ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        const RecordedRequest r = record(req);
        const Json s = script_copy();
        // Taken before the key is checked, so a scripted rule answers even a request with a wrong
        // key. require_key guards just the fallbacks: the model list, the default text and the
        // final 400.
        const Json rule = take_rule(r);

        // A wrong key gets the provider's own answer to it (Gemini: 400 API_KEY_INVALID).
        if (rule.is_null() && s.contains("require_key") && s["require_key"].is_string() &&
            r.key != s["require_key"].get<std::string>()) {
            if (r.api == "gemini") {
                Json body =
                    error_body("gemini", 400, "API key not valid. Please pass a valid API key.",
                               "INVALID_ARGUMENT");
                // The status alone would not single out a bad key, as Gemini uses 400 for other
                // bad requests too; the reason in the details does.
                body["error"]["details"] =
                    Json::array({{{"@type", "type.googleapis.com/google.rpc.ErrorInfo"},
                                  {"reason", "API_KEY_INVALID"}}});
                res.status = 400;
                res.set_content(body.dump(), "application/json");
            } else {
                res.status = 401;
                res.set_content(
                    error_body(r.api, 401, "Incorrect API key provided",
                               r.api == "claude" ? "authentication_error" : "invalid_api_key")
                        .dump(),
                    "application/json");
            }
            return;
        }

        if (rule.is_null()) {
            if (r.kind == "models") return model_list(r, res);
            if (r.kind == "generate" && s.contains("default_text") &&
                s["default_text"].is_string()) {
                res.status = 200;
                res.set_content(success_body(r.api, s["default_text"].get<std::string>()).dump(),
                                "application/json");
                return;
            }
            // An unscripted request fails loudly, with its method and path in the message, so a
            // test shows which rule it lacks.
            res.status = 400;
            res.set_content(
                error_body(r.api, 400,
                           "fake-provider: no scripted response for " + r.method + " " + r.path)
                    .dump(),
                "application/json");
            return;
        }

        if (rule.contains("delay_ms") && rule["delay_ms"].is_number())
            sleep_ms(rule["delay_ms"].get<long long>());
        // Set before the content is built, because error_body() below puts res.status into the
        // Gemini error.
        res.status = rule.value("status", 200);
        if (rule.contains("headers") && rule["headers"].is_object())
            for (const auto& [k, v] : rule["headers"].items())
                res.set_header(k, v.is_string() ? v.get<std::string>() : v.dump());
        // "text" wins over "error", and "error" over "body"; a rule with none of them sends an
        // empty body. A string in "body" goes out unquoted and unparsed, so a script can also send
        // broken JSON.
        std::string content;
        if (rule.contains("text") && rule["text"].is_string())
            content = success_body(r.api, rule["text"].get<std::string>()).dump();
        else if (rule.contains("error") && rule["error"].is_string())
            content = error_body(r.api, res.status, rule["error"].get<std::string>(),
                                 json_string(rule, "code"))
                          .dump();
        else if (rule.contains("body"))
            content =
                rule["body"].is_string() ? rule["body"].get<std::string>() : rule["body"].dump();
        const std::string type = rule.contains("content_type") && rule["content_type"].is_string()
                                     ? rule["content_type"].get<std::string>()
                                     : "application/json";
        if (rule.contains("stall_ms") && rule["stall_ms"].is_number()) {
            // The answer begins, then the server goes quiet.
            const auto quiet_until = std::chrono::steady_clock::now() +
                                     std::chrono::milliseconds(rule["stall_ms"].get<long long>());
            const std::string first = content.substr(0, 1);
            // The promised length is 100 bytes more than the content, so the client keeps waiting
            // after the first byte. The next call holds the connection until the time is up or the
            // client has gone, and returning false then ends the answer unfinished.
            res.set_content_provider(
                content.size() + 100, type,
                [first, quiet_until, sent = false](std::size_t, std::size_t,
                                                   httplib::DataSink& sink) mutable {
                    if (!sent) {
                        sent = true;
                        return sink.write(first.data(), first.size());
                    }
                    while (std::chrono::steady_clock::now() < quiet_until && sink.is_writable())
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return false;
                });
            return;
        }
        // Looked at after "stall_ms", so a rule with both stalls.
        if (rule.value("drop", false)) {
            // Headers promise a body that never comes: the client sees the connection cut.
            const std::size_t length = content.size() + 100;
            res.set_content_provider(
                length, type, [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.set_content(content, type);
    }
};

FakeProvider::FakeProvider(Json script) : impl_(std::make_shared<Impl>()) {
    set_script(std::move(script));
    // A raw pointer is enough, since the handlers live in the server inside Impl. A shared_ptr
    // captured there would make Impl own itself and never be freed.
    Impl* impl = impl_.get();
    // A delayed or stalled answer occupies a worker for its whole length; with 32 of them other
    // requests still get through meanwhile.
    impl->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    // One pattern takes all paths, because record() does the routing and handle() answers unknown
    // paths itself.
    impl->server.Get(".*", handler);
    impl->server.Post(".*", handler);
    impl->server.Put(".*", handler);
    impl->server.Delete(".*", handler);
}

FakeProvider::~FakeProvider() { stop(); }

int FakeProvider::start(int port) {
    // A second start() while running ignores its argument and returns the port already in use.
    if (thread_.joinable()) return port_;
    auto& server = impl_->server;
    if (port == 0) {
        port_ = server.bind_to_any_port("127.0.0.1");
    } else {
        port_ = server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) throw std::runtime_error("fake-provider: cannot listen on the port");
    // Binding came first, on the caller's thread, so the port is known and a failure has been
    // thrown before a thread exists.
    thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so do not return before it does.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void FakeProvider::stop() {
    // Set before the server stops: the join below waits for handlers still at work, and this flag
    // ends their delays. A second call finds no thread to join.
    impl_->stopping = true;
    impl_->server.stop();
    if (thread_.joinable()) thread_.join();
}

// Of use only after start(), which fills in port_.
std::string FakeProvider::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Replaces the whole script and starts the "times" counts afresh; the request log and the listener
// stay. Anything but an object counts as an empty script.
void FakeProvider::set_script(Json script) {
    std::lock_guard lock(impl_->mutex);
    impl_->script = script.is_object() ? std::move(script) : Json::object();
    impl_->uses.clear();
}

void FakeProvider::add_rule(Json rule) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->script.contains("responses") || !impl_->script["responses"].is_array())
        impl_->script["responses"] = Json::array();
    // Goes to the end, so rules already there are tried first, and their use counts carry on.
    impl_->script["responses"].push_back(std::move(rule));
}

// Returns a copy made under the lock, since server threads may append to the log while the test
// reads it.
std::vector<RecordedRequest> FakeProvider::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t FakeProvider::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

void FakeProvider::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    // Clears the log alone: rules used up by "times" stay used up.
    impl_->requests.clear();
}

void FakeProvider::set_request_listener(std::function<void(const RecordedRequest&)> listener) {
    std::lock_guard lock(impl_->mutex);
    impl_->listener = std::move(listener);
}

int FakeProvider::unused_port() {
#ifdef _WIN32
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == INVALID_SOCKET) return 1;
    int len = sizeof(sockaddr_in);
#else
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 1;
    socklen_t len = sizeof(sockaddr_in);
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname() then reads back which it was. If
    // either call fails, the initial 1 is returned.
    addr.sin_port = 0;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    // Kept bound but never listening for the life of the process: connections are refused
    // and no other server (in this or a parallel test) can take the port meanwhile.
    return port;
}

// Call it after start(), so that the addresses carry the real port. With several fakes the last
// call wins, and stop() leaves the variables set.
void FakeProvider::point_providers_here() const {
    set_env("KELVORA_GEMINI_BASE_URL", gemini_base_url().c_str());
    set_env("KELVORA_OPENAI_BASE_URL", openai_base_url().c_str());
    set_env("KELVORA_ANTHROPIC_BASE_URL", anthropic_base_url().c_str());
}

}  // namespace kelvora::testing

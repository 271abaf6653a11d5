#pragma once
// A loopback stand-in for the model providers: speaks the Gemini, OpenAI(-compatible) and
// Anthropic HTTP APIs (generate, model lists with pagination, errors), answers from a script,
// records every request, and can delay, drop the connection or return any status.
// Script format: tests/support/README.md.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace kelvora::testing {

using Json = nlohmann::ordered_json;

struct RecordedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string api;    // "gemini", "openai", "claude" or "" when not recognised
    std::string kind;   // "generate", "models" or ""
    std::string model;  // from the path (Gemini) or the body
    std::string key;    // x-goog-api-key, x-api-key or the Bearer token

    [[nodiscard]] Json json() const;  // the body parsed (null when it is not JSON)
    [[nodiscard]] std::string header(const std::string& lower_name) const;
    [[nodiscard]] bool has_header(const std::string& lower_name) const;
    [[nodiscard]] Json to_json() const;  // for the program's request log
};

class FakeProvider {
  public:
    explicit FakeProvider(Json script = Json::object());
    ~FakeProvider();
    FakeProvider(const FakeProvider&) = delete;
    FakeProvider& operator=(const FakeProvider&) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port; throws on failure.
    int start(int port = 0);
    void stop();

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string base_url() const;  // http://127.0.0.1:<port>
    // As the clients spell their base URLs: Gemini and Anthropic without a version path,
    // OpenAI (and a custom endpoint) with "/v1".
    [[nodiscard]] std::string gemini_base_url() const { return base_url(); }
    [[nodiscard]] std::string openai_base_url() const { return base_url() + "/v1"; }
    [[nodiscard]] std::string anthropic_base_url() const { return base_url(); }
    // Points the program's three providers here (their KELVORA_*_BASE_URL variables).
    void point_providers_here() const;

    void set_script(Json script);
    void add_rule(Json rule);  // appended to the script's "responses"

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::size_t request_count() const;
    void clear_requests();
    // Called on the server's thread for each request as it arrives (e.g. to log it).
    void set_request_listener(std::function<void(const RecordedRequest&)> listener);

    // A loopback port on which nothing listens (for connection-refused cases); it stays reserved
    // until the process ends.
    [[nodiscard]] static int unused_port();

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
    std::thread thread_;
    int port_ = 0;
};

// Provider-shaped success body with the given text.
[[nodiscard]] Json success_body(const std::string& api, const std::string& text);
// Provider-shaped error body.
[[nodiscard]] Json error_body(const std::string& api, int status, const std::string& message,
                              const std::string& code = {});

}  // namespace kelvora::testing

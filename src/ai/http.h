#pragma once
// The one HTTP layer of every provider client: libcurl, an easy handle per request on the
// calling thread, TLS verification on, proxies from the environment (or from the system's
// settings through a resolver the program installs), and the retry policy of the providers' own
// SDKs.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvora::ai::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "POST";  // "POST" or "GET"
    std::string url;
    Headers headers;  // values must not hold line breaks
    std::string body;
};

struct Response {
    long status = 0;
    std::string body;
    Headers headers;  // names in lower case
    [[nodiscard]] std::optional<std::string> header(std::string_view lower_name) const;
};

struct Outcome {
    Response response;
    int attempts = 0;
    // The last answer was still one worth retrying when the attempts ran out.
    bool retries_exhausted = false;
    // The server asked for a wait beyond MAX_RETRY_AFTER, so no further attempt was made.
    std::optional<std::chrono::milliseconds> refused_wait;
};

inline constexpr long CONNECT_TIMEOUT_S = 10;
inline constexpr long REQUEST_TIMEOUT_S = 600;
inline constexpr int MAX_RETRIES = 2;
inline constexpr std::chrono::milliseconds MAX_RETRY_AFTER{60'000};
inline constexpr std::size_t MAX_RESPONSE_BYTES = 64u * 1024u * 1024u;
// Once the answer has begun, fewer than STALL_BYTES_PER_S bytes a second over STALL_PERIOD
// end the attempt with STALL_TEXT: a server that sent its headers and then nothing held a
// worker for the whole request timeout. Before the first byte the model may still be working.
inline constexpr long STALL_BYTES_PER_S = 1;
inline constexpr std::chrono::milliseconds STALL_PERIOD{60'000};
// The whole of one OCR or workspace model call, retries and waits included (see
// ScopedCallLimit); the agent sets it around those calls.
inline constexpr std::chrono::milliseconds MODEL_CALL_BUDGET{15 * 60'000};

// One attempt. A transport failure throws AiError with a text holding "Connection error".
[[nodiscard]] Response perform(const Request& request);

// Up to MAX_RETRIES more attempts on transport errors, 408, 409, 429 (but not a 429 that
// says insufficient_quota or names a daily quota), 5xx, honouring Retry-After; an answer that
// asks for a longer wait than MAX_RETRY_AFTER ends the call at once. Returns the last HTTP answer
// of any status; a transport failure on the last attempt throws (retries_exhausted set).
[[nodiscard]] Outcome send(const Request& request);

[[nodiscard]] bool is_retryable(const Response& response);
// The server's wish in retry-after-ms / Retry-After (seconds or HTTP date), whatever its length.
[[nodiscard]] std::optional<std::chrono::milliseconds> requested_wait(const Response& response);
// The same wish, if within 60 s.
[[nodiscard]] std::optional<std::chrono::milliseconds> retry_after(const Response& response);
// A 429 whose quota resets only the next day (Gemini names it "...PerDay..." or "per day").
[[nodiscard]] bool is_daily_quota(const Response& response);
// min(base * 2^retry, 8 s), cut by up to 25 % at random.
[[nodiscard]] std::chrono::milliseconds backoff_delay(int retry_index);

// The back-off base: 500 ms, or KELVORA_RETRY_BASE_MS, or what a test sets here.
void set_retry_base_delay(std::chrono::milliseconds base);
// A proxy chosen for one request; an empty address leaves libcurl to the *_proxy environment.
struct Proxy {
    std::string address;  // "host:port" or "scheme://host:port"
    std::string bypass;   // libcurl's no-proxy list: "localhost,127.0.0.1,.example.org"
};
using ProxyResolver = std::function<Proxy(const std::string& url)>;
// Asked before every attempt with the request's URL, on the calling thread; it must not throw.
// Empty (the default) asks nothing. The program installs the system's settings here (the
// platform layer reads them).
void set_proxy_resolver(ProxyResolver resolver);

// A time limit for every request made on the calling thread while an instance lives (nested
// ones end at the nearest deadline): the whole call, retries and waits included, ends after
// `budget` with AiError holding DEADLINE_TEXT. Calls without one (the report calls) keep
// REQUEST_TIMEOUT_S per attempt.
class ScopedCallLimit {
  public:
    explicit ScopedCallLimit(std::chrono::milliseconds budget);
    ~ScopedCallLimit();
    ScopedCallLimit(const ScopedCallLimit&) = delete;
    ScopedCallLimit& operator=(const ScopedCallLimit&) = delete;

  private:
    std::chrono::steady_clock::time_point deadline_;
    const ScopedCallLimit* previous_;
    friend std::optional<std::chrono::milliseconds> time_left();
};
// What the calling thread's innermost limit leaves (possibly zero or less); none without one.
[[nodiscard]] std::optional<std::chrono::milliseconds> time_left();

inline constexpr std::string_view DEADLINE_TEXT =
    "Timeout: no complete answer within the time limit";
inline constexpr std::string_view STALL_TEXT = "Timeout: the server stopped sending its answer";
// A deadline or a stall: the texts the Polish timeout message stands for.
[[nodiscard]] bool is_timeout_text(std::string_view error_text);

// Tests shorten the stall window and the model call budget; the program keeps the defaults.
void set_stall_limit(long bytes_per_second, std::chrono::milliseconds period);
void set_model_call_budget(std::chrono::milliseconds budget);
[[nodiscard]] std::chrono::milliseconds model_call_budget();
// Named in a provider's error text when its answer asked for a longer wait than MAX_RETRY_AFTER.
inline constexpr std::string_view REFUSED_WAIT_NOTE = "Retry-After: ";

// Tests replace the sleep between attempts (to record the delays); empty restores sleeping.
void set_retry_sleeper(std::function<void(std::chrono::milliseconds)> sleeper);

}  // namespace kelvora::ai::http

/*
 * Sends HTTP requests through libcurl and repeats those whose failure may pass. send loops over
 * attempt, which configures one easy handle, lets the callbacks fill the Response and returns a
 * curl failure as a value; is_retryable then judges HTTP answers, and the pause comes from the
 * server's hint or backoff_delay. perform is a single attempt without that loop. A thread-local
 * chain of ScopedCallLimit objects bounds both the transfers and the pauses, so a limit must be
 * created on the thread that sends.
 */
#include "ai/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

#include "ai/ai_error.h"
#include "ai/text_util.h"

namespace kelvora::ai::http {
namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The environment is read once, on first use; set_retry_base_delay overwrites the value
// afterwards.
std::atomic<long long>& base_delay_ms() {
    static std::atomic<long long> value = [] {
        if (const char* env = std::getenv("KELVORA_RETRY_BASE_MS")) {
            long long v = 0;
            const std::string_view s(env);
            // Leading digits are enough: "250ms" gives 250. Negative, empty or out-of-range text
            // falls through to 500, while 0 is accepted and means no pause.
            if (std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc() && v >= 0)
                return v;
        }
        return 500LL;
    }();
    return value;
}

std::mutex& sleeper_mutex() {
    static std::mutex m;
    return m;
}
std::function<void(std::chrono::milliseconds)>& sleeper() {
    static std::function<void(std::chrono::milliseconds)> s;
    return s;
}

// Innermost limit of this thread, not owned; the ScopedCallLimit constructor and destructor keep
// it pointing at a living object.
thread_local const ScopedCallLimit* current_limit = nullptr;

// Sleeps between attempts. False when the call's time limit leaves no room for another attempt.
bool wait_for(std::chrono::milliseconds delay) {
    // Equality also refuses: a 500 ms delay with 500 ms left would leave nothing for the attempt
    // itself.
    if (const auto left = time_left(); left && delay >= *left) return false;
    std::function<void(std::chrono::milliseconds)> s;
    {
        std::lock_guard lock(sleeper_mutex());
        // Copied under the lock and called outside it, so a long pause does not block other
        // threads or set_retry_sleeper.
        s = sleeper();
    }
    if (s)
        s(delay);
    else
        std::this_thread::sleep_for(delay);
    return true;
}

std::atomic<long> stall_bytes_per_s{STALL_BYTES_PER_S};
std::atomic<long long> stall_period_ms{STALL_PERIOD.count()};
std::atomic<long long> call_budget_ms{MODEL_CALL_BUDGET.count()};

// Bytes of the answer (headers and body) as they come, for the stall check.
struct Progress {
    // The limits are copied when an attempt starts, so a later set_stall_limit leaves it alone and
    // the error text quotes the values that applied.
    long bytes_per_s = stall_bytes_per_s.load();
    std::chrono::milliseconds period{stall_period_ms.load()};
    bool started = false;
    long long bytes = 0;
    std::chrono::steady_clock::time_point window_start;
    // Value of bytes when the current window opened; the difference is what arrived within the
    // window.
    long long window_bytes = 0;
    bool stalled = false;

    void received(std::size_t n) {
        if (!started) {
            started = true;
            window_start = std::chrono::steady_clock::now();
        }
        bytes += static_cast<long long>(n);
    }
};

// Called by curl at least once a second while a transfer runs; non-zero ends it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* p = static_cast<Progress*>(user);
    if (!p->started) return 0;
    const auto now = std::chrono::steady_clock::now();
    // Windows follow one another rather than slide. With 60 s and 1 B/s, a burst at second 1
    // followed by silence passes the check at 60 s and is ended at about 120 s.
    if (now - p->window_start < p->period) return 0;
    // The defaults need 1 * 60000 / 1000 = 60 bytes per window. Short windows can round down to 0
    // (1 B/s over 500 ms), so at least one byte is demanded below.
    const long long needed = p->bytes_per_s * p->period.count() / 1000;
    if (p->bytes - p->window_bytes < std::max(needed, 1LL)) {
        // Tells attempt why curl reports an aborted callback.
        p->stalled = true;
        return 1;
    }
    p->window_start = now;
    p->window_bytes = p->bytes;
    return 0;
}

struct Sink {
    std::string* body;
    Progress* progress;
    bool overflow = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    sink->progress->received(n);
    // Checked before appending, so the body never grows past the limit. Returning 0 makes curl
    // stop with a write error, and the flag lets attempt report the real cause.
    if (sink->body->size() + n > MAX_RESPONSE_BYTES) {
        sink->overflow = true;
        return 0;
    }
    sink->body->append(data, n);
    return n;
}

struct HeaderSink {
    Headers* headers;
    Progress* progress;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<HeaderSink*>(user);
    Headers* headers = sink->headers;
    const size_t n = size * count;
    sink->progress->received(n);
    std::string_view line(data, n);
    // A new status line (after 100 Continue or a proxy's CONNECT) starts a new header set.
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear();
        return n;
    }
    const auto colon = line.find(':');
    // The blank line that ends the headers lands here too. It must still be reported as consumed,
    // because any other count makes curl abort the transfer.
    if (colon == std::string_view::npos) return n;
    // Names are lower-cased because Response::header compares exactly. Repeated headers are all
    // kept, in order of arrival.
    headers->emplace_back(ascii_lower(py_strip(line.substr(0, colon))),
                          py_strip(line.substr(colon + 1)));
    return n;
}

// Each header becomes one "name: value" line, so a line break inside it would start another
// header.
bool has_line_break(std::string_view s) {
    return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

std::mutex& resolver_mutex() {
    static std::mutex m;
    return m;
}
ProxyResolver& resolver() {
    static ProxyResolver r;
    return r;
}

// No resolver, or an empty answer, sets nothing: libcurl then reads the *_proxy environment.
Proxy proxy_for(const std::string& url) {
    ProxyResolver r;
    {
        std::lock_guard lock(resolver_mutex());
        // The resolver runs on a copy outside the lock, so several threads may be inside it at
        // once.
        r = resolver();
    }
    return r ? r(url) : Proxy{};
}

std::string transport_error_text(CURLcode code, const char* errbuf, bool overflow,
                                 bool in_headers) {
    std::string text = "Connection error: ";
    if (overflow) return text + "response larger than the allowed size";
    // curl refuses a header line over 100 kB as "Out of memory", which it is not.
    if (code == CURLE_OUT_OF_MEMORY && in_headers)
        return text + "the server sent a response header larger than the allowed size (" +
               std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " kB)";
    text += curl_easy_strerror(code);
    if (errbuf && *errbuf) text += std::string(" (") + errbuf + ")";
    return text;
}

// The listed errors would recur with the same request or setup. Everything else, such as a failed
// connection or an ordinary timeout, counts as passing.
bool transport_error_retryable(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_WRITE_ERROR:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return false;
        default:
            return true;
    }
}

struct TransportFailure {
    std::string text;
    bool retryable;
};

// One attempt; the failure comes back instead of being thrown, so `send` can decide.
std::optional<TransportFailure> attempt(const Request& request, Response& out) {
    global_init();
    for (const auto& [name, value] : request.headers)
        if (has_line_break(name) || has_line_break(value))
            return TransportFailure{
                "Nieprawidłowy nagłówek żądania (znak nowej linii w kluczu "
                "API lub ustawieniach).",
                false};

    const auto left = time_left();
    long timeout_ms = REQUEST_TIMEOUT_S * 1000;
    if (left) {
        // A spent limit must end here: curl takes a timeout of 0 as no timeout at all.
        if (left->count() <= 0) return TransportFailure{std::string(DEADLINE_TEXT), false};
        timeout_ms = static_cast<long>(std::min<long long>(timeout_ms, left->count()));
    }

    const Proxy proxy = proxy_for(request.url);
    CURL* h = curl_easy_init();
    if (!h) return TransportFailure{"Connection error: cannot create an HTTP handle", false};
    char errbuf[CURL_ERROR_SIZE] = {0};
    Progress progress;
    // Both sinks share one Progress, so headers and body count towards the same stall window.
    Sink sink{&out.body, &progress};
    HeaderSink header_sink{&out.headers, &progress};
    // curl copies each appended string, so the temporaries may go, but the list itself must live
    // until the transfer ends.
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers)
        list = curl_slist_append(list, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip for large bodies (images).
    list = curl_slist_append(list, "Expect:");

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for timeouts, which would not work with requests on several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Connecting gets 10 s at most, and less when the whole attempt has less: with 3000 ms left,
    // both timeouts are 3000.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(CONNECT_TIMEOUT_S * 1000, timeout_ms));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    if (!proxy.address.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.address.c_str());
        if (!proxy.bypass.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.bypass.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &header_sink);
    // curl calls the progress function only with this switched off; without it there is no stall
    // check.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // curl does not copy the body, so the request must stay unchanged until perform returns.
        // The explicit size below lets it contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else {
        // Any method other than "POST" is sent as GET, without the body.
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(h);
    std::optional<TransportFailure> failure;
    // curl's timer may end the call a millisecond or two before this clock reaches the limit
    // (seen: 1 ms left); that is the limit too, not a connection fault.
    constexpr long long DEADLINE_SLACK_MS = 50;
    // The limit is tested first. A curl timeout with more than 50 ms left on it, or with no limit
    // set, goes to the general branch below and may be retried.
    if (const auto after = time_left();
        code == CURLE_OPERATION_TIMEDOUT && after && after->count() <= DEADLINE_SLACK_MS) {
        failure = TransportFailure{std::string(DEADLINE_TEXT), false};
    } else if (code == CURLE_ABORTED_BY_CALLBACK && progress.stalled) {
        // Appended piece by piece: GCC 12 warns falsely on a chain of temporaries here.
        std::string text(STALL_TEXT);
        text += " (under ";
        text += std::to_string(progress.bytes_per_s);
        text += " B/s for ";
        text += std::to_string(progress.period.count() / 1000);
        text += " s)";
        // A stall is final, unlike an ordinary curl timeout.
        failure = TransportFailure{std::move(text), false};
    } else if (code != CURLE_OK) {
        // The answer had begun, but no byte of its body came.
        const bool in_headers = progress.started && out.body.empty();
        failure = TransportFailure{transport_error_text(code, errbuf, sink.overflow, in_headers),
                                   !sink.overflow && transport_error_retryable(code)};
    } else {
        // Only a completed transfer sets the status; after a failure it stays 0 although body and
        // headers may hold a partial answer.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(h);
    return failure;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return value;
    return std::nullopt;
}

// An HTTP error status is returned like any other answer; only a transport failure throws.
Response perform(const Request& request) {
    Response out;
    if (auto failure = attempt(request, out)) throw AiError(failure->text);
    return out;
}

namespace {

// The comparison is strict: a wish of exactly 60 s is still honoured.
bool wants_long_wait(const Response& response) {
    const auto wish = requested_wait(response);
    return wish && *wish > MAX_RETRY_AFTER;
}

// The status alone (and the server's hint) would have the request repeated.
bool worth_repeating(const Response& response) {
    const long s = response.status;
    if (s < 400) return false;
    // Never worth repeating, whatever the server hints: the request itself is wrong.
    if (s == 400 || s == 401 || s == 403 || s == 404 || s == 413) return false;
    // An exhausted quota does not come back by waiting, whatever the server hints.
    if (s == 429 && ascii_lower(response.body).find("insufficient_quota") != std::string::npos)
        return false;
    if (is_daily_quota(response)) return false;
    // The hint overrides only the default list below, not the refusals above: a 422 with "true" is
    // repeated, a 400 with "true" is not, and a 503 with "false" is not.
    if (auto should = response.header("x-should-retry")) {
        if (*should == "true") return true;
        if (*should == "false") return false;
    }
    return s == 408 || s == 409 || s == 429 || s >= 500;
}

}  // namespace

// A server that wants a long pause is neither kept waiting on nor asked again at once.
bool is_retryable(const Response& response) {
    return worth_repeating(response) && !wants_long_wait(response);
}

bool is_daily_quota(const Response& response) {
    if (response.status != 429) return false;
    // Lower-casing first lets "PerDay" match "perday".
    const std::string body = ascii_lower(response.body);
    for (const std::string_view mark : {"perday", "per day", "per_day", "daily"})
        if (body.find(mark) != std::string::npos) return true;
    return false;
}

// The millisecond header wins; retry-after is read only when the first is missing or not a number.
// A zero wait or a date already past counts as no wish.
std::optional<std::chrono::milliseconds> requested_wait(const Response& response) {
    std::optional<double> ms;
    if (auto v = response.header("retry-after-ms")) {
        double d = 0;
        const std::string s = py_strip(*v);
        if (std::from_chars(s.data(), s.data() + s.size(), d).ec == std::errc()) ms = d;
    }
    if (!ms) {
        if (auto v = response.header("retry-after")) {
            const std::string s = py_strip(*v);
            double d = 0;
            const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
            // The whole text must be a number, otherwise a date starting with its day, such as "06
            // Nov", would be read as 6 seconds.
            if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
                ms = d * 1000.0;
            } else {
                // curl_getdate gives -1 for text it cannot read. A valid date is turned into a
                // wait by the local clock.
                const time_t when = curl_getdate(s.c_str(), nullptr);
                if (when >= 0) ms = std::difftime(when, std::time(nullptr)) * 1000.0;
            }
        }
    }
    if (!ms || *ms <= 0) return std::nullopt;
    // Clamped before the cast: a far HTTP date must not overflow.
    return std::chrono::milliseconds(static_cast<long long>(std::min(*ms, 1e15)));
}

// A wish that is too long looks the same as none here; requested_wait tells them apart.
std::optional<std::chrono::milliseconds> retry_after(const Response& response) {
    const auto wish = requested_wait(response);
    if (!wish || *wish > MAX_RETRY_AFTER) return std::nullopt;
    return wish;
}

std::chrono::milliseconds backoff_delay(int retry_index) {
    const double base = static_cast<double>(base_delay_ms().load());
    // With a base of 500 the steps are 500, 1000, 2000, 4000, then 8000 at most; the first pause
    // thus falls between 375 and 500 ms. The clamp keeps the shift within range for any index.
    const double full =
        std::min(base * static_cast<double>(1LL << std::clamp(retry_index, 0, 20)), 8000.0);
    // One generator per thread, so drawing needs no lock.
    thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_real_distribution<double> cut(0.0, 0.25);
    return std::chrono::milliseconds(static_cast<long long>(full * (1.0 - cut(rng))));
}

Outcome send(const Request& request) {
    Outcome outcome;
    for (int retry = 0;; ++retry) {
        // Fresh for each round, so part of a broken answer cannot leak into the next one.
        Response response;
        outcome.attempts = retry + 1;
        const auto failure = attempt(request, response);
        const bool last = retry >= MAX_RETRIES;
        if (failure) {
            if (!failure->retryable) throw AiError(failure->text);
            // wait_for does the sleeping, so last is tested first: nothing is slept after the
            // final attempt.
            if (last || !wait_for(backoff_delay(retry))) throw AiError(failure->text, 0, true);
            continue;
        }
        const bool retryable = is_retryable(response);
        if (!retryable || last || !wait_for(retry_after(response).value_or(backoff_delay(retry)))) {
            // Also true when the time limit, not the attempt count, prevented another try.
            outcome.retries_exhausted = retryable;
            // A 429 with "Retry-After: 120" returns after its first attempt with refused_wait at
            // 120000 ms and retries_exhausted false.
            if (worth_repeating(response) && wants_long_wait(response))
                outcome.refused_wait = requested_wait(response);
            outcome.response = std::move(response);
            return outcome;
        }
    }
}

ScopedCallLimit::ScopedCallLimit(std::chrono::milliseconds budget)
    : deadline_(std::chrono::steady_clock::now() + budget), previous_(current_limit) {
    // A call made inside a shorter limit (the settings window's) keeps that one.
    if (previous_) deadline_ = std::min(deadline_, previous_->deadline_);
    current_limit = this;
}

// Restoring the outer limit is right only if instances end in reverse order on the thread that
// made them, as local variables do.
ScopedCallLimit::~ScopedCallLimit() { current_limit = previous_; }

// Rounded towards zero: with under a millisecond left this gives 0, which attempt treats as spent.
std::optional<std::chrono::milliseconds> time_left() {
    if (!current_limit) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(current_limit->deadline_ -
                                                                 std::chrono::steady_clock::now());
}

void set_retry_base_delay(std::chrono::milliseconds base) { base_delay_ms() = base.count(); }

// Searches for a substring, so the stall text is still recognised with its figures appended.
bool is_timeout_text(std::string_view error_text) {
    return error_text.find(DEADLINE_TEXT) != std::string_view::npos ||
           error_text.find(STALL_TEXT) != std::string_view::npos;
}

void set_stall_limit(long bytes_per_second, std::chrono::milliseconds period) {
    stall_bytes_per_s = bytes_per_second;
    stall_period_ms = period.count();
}

void set_model_call_budget(std::chrono::milliseconds budget) { call_budget_ms = budget.count(); }

// The budget is only stored here; it takes effect when a caller hands it to a ScopedCallLimit.
std::chrono::milliseconds model_call_budget() {
    return std::chrono::milliseconds(call_budget_ms.load());
}

// An attempt that has already copied the old resolver finishes with it.
void set_proxy_resolver(ProxyResolver resolver_fn) {
    std::lock_guard lock(resolver_mutex());
    resolver() = std::move(resolver_fn);
}

void set_retry_sleeper(std::function<void(std::chrono::milliseconds)> s) {
    std::lock_guard lock(sleeper_mutex());
    sleeper() = std::move(s);
}

}  // namespace kelvora::ai::http

/*
 * Picks the base address for each provider and warns about unencrypted ones. The public getters
 * pass a constant pairing a variable with its default to one resolver, which reads the environment
 * on every call, so a changed variable counts from the next call on. Both kinds of warning go
 * through one mutex-guarded set of texts already logged, shared by all threads.
 */
#include "ai/base_urls.h"

#include <cstdlib>
#include <mutex>
#include <set>

#include "ai/text_util.h"
#include "core/log.h"

namespace kelvora::ai {
namespace {

struct Override {
    const char* env;
    const char* fallback;
};

constexpr Override GEMINI{"KELVORA_GEMINI_BASE_URL", GEMINI_DEFAULT_BASE_URL};
constexpr Override OPENAI{"KELVORA_OPENAI_BASE_URL", OPENAI_DEFAULT_BASE_URL};
constexpr Override ANTHROPIC{"KELVORA_ANTHROPIC_BASE_URL", ANTHROPIC_DEFAULT_BASE_URL};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Each warning once per process and text; a handful of addresses at most are ever in use.
bool first_time(const std::string& what) {
    static std::mutex mutex;
    static std::set<std::string> seen;
    std::lock_guard lock(mutex);
    // Keeps the set bounded: after 64 different texts, new ones are no longer logged either.
    if (seen.size() >= 64) return false;
    return seen.insert(what).second;
}

std::string resolve(const Override& o) {
    if (const char* v = std::getenv(o.env)) {
        // A value of slashes alone ends up empty here and counts as unset, so the default applies.
        std::string url = strip_trailing_slashes(py_strip(v));
        if (!url.empty()) {
            if (first_time(std::string(o.env) + "=" + url))
                kelvora::log::entry(
                    "WARN", std::string("Adres API zmieniony zmienną środowiskową ") + o.env +
                                ": " + url + " (zamiast " + o.fallback + ").");
            return url;
        }
    }
    return o.fallback;
}

}  // namespace

bool is_unencrypted_remote(std::string_view url) {
    const std::string text = lower(url);
    if (text.rfind("http://", 0) != 0) return false;
    std::string_view rest = std::string_view(text).substr(7);
    if (const auto at = rest.find('@');
        at != std::string_view::npos && at < rest.find_first_of("/?#"))
        rest.remove_prefix(at + 1);
    std::string_view host;
    if (!rest.empty() && rest.front() == '[') {
        // An IPv6 host has colons of its own, so it ends at the bracket, which is kept for the
        // comparison below. With no closing bracket, npos + 1 wraps to 0: the host is empty and
        // the address counts as remote.
        host = rest.substr(0, rest.find(']') + 1);
    } else {
        host = rest.substr(0, rest.find_first_of(":/?#"));
    }
    // Nothing sent to this machine itself crosses a network.
    const bool numeric = host.find_first_not_of("0123456789.") == std::string_view::npos;
    // The digits-and-dots test keeps out a DNS name that merely begins with "127.", which may
    // belong to another machine.
    const bool loopback =
        host == "localhost" || host == "[::1]" || (numeric && host.rfind("127.", 0) == 0);
    return !loopback;
}

void warn_if_unencrypted(std::string_view url) {
    // The address is checked first, so only unencrypted remote ones take a place in the set.
    if (!is_unencrypted_remote(url) || !first_time("http " + std::string(url))) return;
    kelvora::log::entry("WARN", "Połączenie z " + std::string(url) +
                                    " nie jest szyfrowane (http://): klucz API i wysyłane "
                                    "dane przechodzą przez sieć jawnym tekstem.");
}

std::string strip_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string gemini_base_url() { return resolve(GEMINI); }
std::string openai_base_url() { return resolve(OPENAI); }
std::string anthropic_base_url() { return resolve(ANTHROPIC); }

void announce_base_url_overrides() {
    for (const Override* o : {&GEMINI, &OPENAI, &ANTHROPIC}) (void)resolve(*o);
}

}  // namespace kelvora::ai

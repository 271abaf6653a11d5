/*
 * Works out each provider's base URL: an environment variable wins if anything is left after
 * trimming, otherwise the built-in default applies. Nothing is cached, so every getter reads the
 * environment again, and the console notice goes through the same resolution.
 */
#include "ai/base_urls.h"

#include <cstdlib>
#include <mutex>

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

std::string resolve(const Override& o) {
    if (const char* v = std::getenv(o.env)) {
        // Blanks go before slashes, so "host/v1/ " still loses its slash and gives "host/v1"; a
        // value of "/" ends up empty and falls back to the default.
        std::string url = strip_trailing_slashes(py_strip(v));
        if (!url.empty()) return url;
    }
    return o.fallback;
}

}  // namespace

std::string strip_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string gemini_base_url() { return resolve(GEMINI); }
std::string openai_base_url() { return resolve(OPENAI); }
std::string anthropic_base_url() { return resolve(ANTHROPIC); }

void announce_base_url_overrides() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Override* o : {&GEMINI, &OPENAI, &ANTHROPIC}) {
            const std::string url = resolve(*o);
            if (url != o->fallback)
                kelvora::log::print(std::string("[INIT] Adres API zmieniony przez ") + o->env +
                                    ": " + url);
        }
    });
}

}  // namespace kelvora::ai

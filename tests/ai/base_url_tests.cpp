// Where the providers are reached: an address changed by the environment, or a plain http://
// address of another machine, was taken without a word.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/base_urls.h"
#include "ai/providers.h"
#include "core/log.h"
#include "test_env.h"

namespace kelvora::ai {
namespace {

// Collects log entries as "LEVEL|text" while it lives and drops what the first sink gets. lines is
// declared before scope so that it is built first and destroyed last, as the sink writes to it
// through this.
struct Entries {
    std::vector<std::string> lines;
    kelvora::log::ScopedSinks scope{{[](const std::string&) {},
                                     [this](const std::string& level, const std::string& text) {
                                         lines.push_back(level + "|" + text);
                                     }}};
};

TEST(BaseUrls, UnencryptedRemoteAddresses) {
    struct Case {
        const char* url;
        bool unencrypted;
    } cases[] = {
        {"http://192.0.2.7:8080/v1", true},
        {"HTTP://gateway.przychodnia.local/v1", true},
        {"http://127.0.0.1.evil.example/v1", true},
        {"http://user@localhost.example/v1", true},
        {"http://[2001:db8::1]:8080/v1", true},
        {"https://api.openai.com/v1", false},
        {"http://localhost:11434/v1", false},
        {"http://127.0.0.1:5000", false},
        {"http://[::1]:8080/v1", false},
        {"ftp://example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_unencrypted_remote(c.url), c.unencrypted) << c.url;
}

TEST(BaseUrls, PlainHttpEndpointIsWarnedOnceNamingIt) {
    // Must stand before the clients, since constructing them is all that can log here.
    Entries log;
    OpenAIClient first("k", "http://192.0.2.7:8080/v1/");
    // Differs from the first address only by the closing slash, so both count as one and give one
    // warning.
    OpenAIClient again("k", "http://192.0.2.7:8080/v1");
    ClaudeClient secure("k", "https://api.anthropic.com");
    GeminiClient local("k", "http://127.0.0.1:9/");
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "WARN|Połączenie z http://192.0.2.7:8080/v1 nie jest szyfrowane "
                             "(http://): klucz API i wysyłane dane przechodzą przez sieć jawnym "
                             "tekstem."});
}

TEST(BaseUrls, EnvironmentOverrideIsWarnedOnceNamingTheVariable) {
    Entries log;
    const char* old = std::getenv("KELVORA_ANTHROPIC_BASE_URL");
    // Copied before the variable is changed, as the pointer from getenv may not survive that; a
    // null pointer becomes an empty string.
    const std::string saved = old ? old : "";
    // A loopback address keeps the warning about unencrypted connections out of the log, so the
    // override is the one entry expected.
    testing::set_env("KELVORA_ANTHROPIC_BASE_URL", "http://127.0.0.1:7/brama/");
    EXPECT_EQ(anthropic_base_url(), "http://127.0.0.1:7/brama");
    ClaudeClient client("k");
    // The client above and this call both meet the override, yet the comparison of the whole
    // vector allows a single line.
    announce_base_url_overrides();
    // Blank counts as unset.
    testing::set_env("KELVORA_ANTHROPIC_BASE_URL", saved.empty() ? " " : saved.c_str());
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "WARN|Adres API zmieniony zmienną środowiskową "
                             "KELVORA_ANTHROPIC_BASE_URL: http://127.0.0.1:7/brama (zamiast "
                             "https://api.anthropic.com)."});
}

}  // namespace
}  // namespace kelvora::ai

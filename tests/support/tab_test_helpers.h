#pragma once
// What the workspace tabs' tests read and build alike: the items of a combo or list box, the
// context's log, the prompt and temperature of a recorded Gemini request, the personal data
// planted in their texts, and an agent whose every route goes to the fake provider.
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "ai/local_data_agent.h"
#include "fake_provider.h"
#include "gui/app_context.h"
#include "tab_test_context.h"
#include "test_env.h"
#include "test_sync.h"

namespace kelvora::test {

inline QStringList combo_items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

inline QStringList list_items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

inline QStringList qlist(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdString(s);
    return out;
}

inline bool logged(const TabTestContext& ctx, const QString& message, const QString& level) {
    for (const auto& [m, l] : ctx.logs)
        if (m == message && l == level) return true;
    return false;
}

inline std::string prompt_of(const testing::RecordedRequest& r) {
    const auto body = r.json();
    return body["contents"][0]["parts"][0]["text"].get<std::string>();
}

inline double temperature_of(const testing::RecordedRequest& r) {
    return r.json()["generationConfig"]["temperature"].get<double>();
}

// Names, a PESEL and phone numbers the tabs' texts carry; none may reach the provider.
inline const char* const PLANTED[] = {"Kowalski", "Nowak", "44051401458", "601 234 567",
                                      "501-222-333"};

// A real agent on keys for all three providers; Gemini answers both routes.
inline gui::AgentPtr fake_provider_agent() {
    const Json settings{{"active_ocr_provider", "gemini"},
                        {"active_report_provider", "gemini"},
                        {"gemini", {{"key", "g-key"}}},
                        {"openai", {{"key", "o-key"}}},
                        {"claude", {{"key", "c-key"}}}};
    return std::make_shared<LocalDataAgent>(LocalDataAgent::FromDocument{},
                                            Json{{"ai_config", settings}});
}

// The loopback provider a tab's tests talk to, with every provider pointed at it and retries
// made quick; emptied of scripts and requests before each test function.
inline std::unique_ptr<testing::FakeProvider> start_fake_provider() {
    auto server = std::make_unique<testing::FakeProvider>();
    server->start();
    server->point_providers_here();
    testing::set_env("KELVORA_RETRY_BASE_MS", "1");
    return server;
}

inline void reset_fake_provider(testing::FakeProvider& server) {
    server.set_script(Json::object());
    server.set_request_listener({});
    server.clear_requests();
}

// Why the recorded requests fail the privacy check: no request at all, or the first planted
// identifier one of them holds. Empty when they pass.
inline QString planted_leak(const testing::FakeProvider& server) {
    const auto requests = server.requests();
    if (requests.empty()) return QStringLiteral("no request recorded");
    for (const auto& r : requests)
        for (const char* leak : PLANTED)
            if (r.body.find(leak) != std::string::npos) return QString::fromUtf8(leak);
    return {};
}

// A failed check returns early: the server thread must not stay parked on the gate.
struct OpenAtExit {
    Gate& gate;
    ~OpenAtExit() { gate.open(); }
};

}  // namespace kelvora::test

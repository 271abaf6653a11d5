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

// A failed check returns early: the server thread must not stay parked on the gate.
struct OpenAtExit {
    Gate& gate;
    ~OpenAtExit() { gate.open(); }
};

}  // namespace kelvora::test

/*
 * Makes sure an agent built for the current report key exists before an AI action starts, and
 * hands a changed AI section to an agent already running. Both paths use the same order: the
 * settings first, then the OCR and report routes that route_of picks from them, and the route
 * providers last. Key, settings and agent live in the host, so nothing is remembered here between
 * calls.
 */
#include "key_gate.h"

#include <cstdio>
#include <iostream>

#include "ai/local_data_agent.h"
#include "gui/dialogs.h"

namespace kelvora {

namespace {

// Falls back from the named route to active_provider and then to "gemini", so the result is never
// empty. A section that is no object, or a value that is no string, counts as missing:
// {"active_provider": "openai"} gives "openai" for both routes.
std::string route_of(const Json& settings, const char* key) {
    auto text = [&](const char* k) -> std::string {
        if (!settings.is_object()) return {};
        auto it = settings.find(k);
        return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string v = text(key);
    if (v.empty()) v = text("active_provider");
    if (v.empty()) v = "gemini";
    return v;
}

}  // namespace

AgentFactory default_agent_factory() {
    return [] { return std::make_shared<LocalDataAgent>(); };
}

bool _validate_api_key(KeyGateHost& host, const AgentFactory& make_agent) {
    QString key = host.api_key_field().trimmed();
    // A very short key triggers one profile reload and a second look at the field; after that only
    // an empty key is refused.
    if (key.size() < 5) {
        host.reload_profile();
        key = host.api_key_field().trimmed();
        if (key.isEmpty()) {
            ui::error(
                host.dialog_parent(), QStringLiteral("Błąd"),
                QStringLiteral("Brak klucza API! Wejdź w Ustawienia AI (⚙️) i wpisz klucz."));
            return false;
        }
    }
    const std::string key_text = key.toStdString();
    try {
        auto current = host.agent();
        // An agent that already holds this key is kept as it is, so new settings do not reach it
        // here; reload_agent_settings is the way for those.
        if (current && current->api_key() == key_text) return true;
        host.log(QStringLiteral("Inicjalizuję silnik AI..."), QStringLiteral("INFO"));
        std::shared_ptr<LocalDataAgent> agent = make_agent();
        if (!agent) throw std::runtime_error("nie utworzono agenta");
        const Json settings = host.ai_settings();
        if (settings.is_object() && !settings.empty()) {
            agent->set_ai_settings(settings);
            agent->set_ocr_provider(route_of(settings, "active_ocr_provider"));
            agent->set_report_provider(route_of(settings, "active_report_provider"));
            agent->set_api_key(key_text);
            agent->init_route_providers();
        } else {
            agent->set_api_key(key_text);
        }
        // Handed over only after every step above succeeded, so an exception leaves the host with
        // the agent it had.
        host.set_agent(std::move(agent));
    } catch (const std::exception& e) {
        ui::error(host.dialog_parent(), QStringLiteral("Błąd API"),
                  QStringLiteral("Nie można połączyć z AI:\n") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void reload_agent_settings(LocalDataAgent& agent, const Json& section) {
    try {
        agent.set_ai_settings(section);
        agent.set_ocr_provider(route_of(section, "active_ocr_provider"));
        agent.set_report_provider(route_of(section, "active_report_provider"));
        agent.init_route_providers();
    } catch (const std::exception& e) {
        std::printf("Agent reload error: %s\n", e.what());
        std::fflush(stdout);
    }
}

}  // namespace kelvora

#pragma once
// The gate every AI action passes first: a report key must be configured and the window's
// agent must exist and be built for that key.
#include <QString>
#include <functional>
#include <memory>

#include "core/json.h"

class QWidget;

namespace kelvora {

class LocalDataAgent;

// What the gate needs of the main window.
class KeyGateHost {
  public:
    virtual ~KeyGateHost() = default;
    [[nodiscard]] virtual QString api_key_field() const = 0;  // the hidden report-key field
    virtual void reload_profile() = 0;                        // load_gui_config, not silent
    [[nodiscard]] virtual std::shared_ptr<LocalDataAgent> agent() const = 0;
    virtual void set_agent(std::shared_ptr<LocalDataAgent> agent) = 0;
    [[nodiscard]] virtual Json ai_settings() const = 0;  // null when none
    virtual void log(const QString& message, const QString& level) = 0;
    [[nodiscard]] virtual QWidget* dialog_parent() = 0;
};

using AgentFactory = std::function<std::shared_ptr<LocalDataAgent>()>;
// The agent the program builds: from config.json beside the executable.
[[nodiscard]] AgentFactory default_agent_factory();

// True when the action may start; false after the user was told why.
[[nodiscard]] bool _validate_api_key(KeyGateHost& host,
                                     const AgentFactory& make_agent = default_agent_factory());

// Gives a running agent a new AI section and both routes, and initialises the route
// providers; a failure is a console line and nothing more.
void reload_agent_settings(LocalDataAgent& agent, const Json& section);

}  // namespace kelvora

#pragma once
// How the window knows a workspace: its registration (captions, how to build the tab) and the
// record role a tab may hold. Apart from the tab base class (gui/workspace_tab.h), so that the
// window's and the OCR run's interfaces, which hold tabs by pointer only, do not rebuild with it.
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

#include "core/json.h"

class QWidget;

namespace kelvora::gui {

class AppContext;
class WorkspaceTab;

// The role of the tab that holds the verified record (the IPZ verification panel), beside its
// tab: the OCR run fills it with the record and sends its notes as context, and every workspace
// reads the record through the context. Its registration names it.
class RecordRole {
  public:
    virtual ~RecordRole() = default;
    virtual void accept_ocr_record(const Json& record) = 0;
    // Context sent with the OCR request (the interview notes).
    [[nodiscard]] virtual QString ocr_context() const = 0;
    [[nodiscard]] virtual std::optional<Record> validated_data() const = 0;
};

// How the window makes a workspace tab.
using WorkspaceFactory = std::function<WorkspaceTab*(AppContext& context, QWidget* parent)>;
// The record role of a tab its registration made.
using RecordRoleOf = std::function<RecordRole*(WorkspaceTab& tab)>;

// One workspace as the window knows it: the routing table row and how to build the tab.
struct WorkspaceRegistration {
    QString tab_id;
    QString caption;          // notebook caption, e.g. " IPZ Moje Zdrowie "
    QString routing_caption;  // its button in the routing window, e.g. "➡ Historia Choroby"
    QString log_name;         // named in the log after automatic pasting; empty: none pasted
    WorkspaceFactory make;
    // Set where the tab holds the verified record; empty for every other tab.
    RecordRoleOf record_role = {};
};

// `reg`, whose factory makes a `Tab`, with that tab's record role named. (Where it is used, `Tab`
// is complete, and with it the tab base class.)
template <class Tab>
[[nodiscard]] WorkspaceRegistration holding_record(WorkspaceRegistration reg) {
    static_assert(std::is_base_of_v<RecordRole, Tab> && std::is_base_of_v<WorkspaceTab, Tab>);
    reg.record_role = [](WorkspaceTab& tab) -> RecordRole* { return &static_cast<Tab&>(tab); };
    return reg;
}

}  // namespace kelvora::gui

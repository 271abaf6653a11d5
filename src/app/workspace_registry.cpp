// The workspace tabs of this build. Adding a workspace is one class derived from WorkspaceTab
// and one line here, e.g.
//     {"ipz", [](AppContext& c, QWidget* p) { return new workspaces::IpzTab(c, p); }},
// A tab identifier without a line is skipped by the notebook but kept in the saved tab order.
#include "main_window.h"

namespace kelvora::app {

std::vector<WorkspaceRegistration> builtin_workspaces() { return {}; }

}  // namespace kelvora::app

// The workspace tabs of this build, in the default tab order. Each tab's library gives its own
// registration (identifier, captions, log name, factory); adding a workspace is one line here.
// A tab identifier without a registration is skipped by the notebook but kept in the saved
// tab order. The IPZ tab holds the verified record: its registration names that role.
#include "app/main_window.h"
#include "workspaces/diagnoses/diagnoses_tab.h"
#include "workspaces/education/education_tab.h"
#include "workspaces/ipz/ipz_tab.h"
#include "workspaces/passport/passport_tab.h"
#include "workspaces/physio/physio_tab.h"
#include "workspaces/visit/quick_ocr_tab.h"

namespace kelvora::app {

std::vector<gui::WorkspaceRegistration> builtin_workspaces() {
    // One registration per line.
    // clang-format off
    return {
        gui::holding_record<workspaces::IpzTab>(workspaces::ipz_registration()),
        workspaces::passport_registration(),
        workspaces::quick_ocr_registration(),
        workspaces::diagnoses_registration(),
        workspaces::education_registration(),
        workspaces::physio_registration(),
    };
    // clang-format on
}

}  // namespace kelvora::app

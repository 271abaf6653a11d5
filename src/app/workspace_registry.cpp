// The workspace tabs of this build. Adding a workspace is one class derived from WorkspaceTab in
// its own library under src/workspaces/<id>/ and one registration here, e.g.
//     {"passport", " Ogólna historia choroby ", "➡ Historia Choroby", "Historia",
//      [](gui::AppContext& c, QWidget* p) { return new workspaces::PassportTab(c, p); }},
// A tab identifier without a registration is skipped by the notebook but kept in the saved
// tab order.
#include "app/main_window.h"
#include "workspaces/diagnoses/diagnoses_tab.h"
#include "workspaces/ipz/ipz_tab.h"
#include "workspaces/passport/passport_tab.h"
#include "workspaces/visit/quick_ocr_tab.h"

namespace kelvora::app {

std::vector<gui::WorkspaceRegistration> builtin_workspaces() {
    return {
        {"ipz", " IPZ Moje Zdrowie ", "⭐ Wypełnij IPZ", "",
         [](gui::AppContext& c, QWidget* p) { return new workspaces::IpzTab(c, p); }},
        workspaces::passport_registration(),
        {"ocr", " Szybki OCR / Wizyta ", "➡ Szybki OCR", "Wizyta",
         [](gui::AppContext& c, QWidget* p) { return new workspaces::QuickOcrTab(c, p); }},
        workspaces::diagnoses_registration(),
    };
}

}  // namespace kelvora::app

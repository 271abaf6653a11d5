/*
 * Builds the physiotherapy planner and list manager entirely from their shared base classes: each
 * constructor picks the matching text set and moves its by-value list and callbacks onward,
 * leaving the window logic to the bases.
 */
#include "workspaces/physio/physio_windows.h"

#include <utility>

namespace kelvora::workspaces {

PhysioPlannerPopup::PhysioPlannerPopup(QWidget* main_window, std::vector<std::string> procedures,
                                       AddCallback on_add, ManageCallback on_manage)
    : TopicPlannerWindow(main_window, gui::physio_planner_texts(), std::move(procedures),
                         std::move(on_add), std::move(on_manage)) {}

PhysioTemplateManager::PhysioTemplateManager(QWidget* main_window,
                                             std::vector<std::string> procedures, Hooks hooks)
    : TemplateListManagerWindow(main_window, gui::physio_manager_texts(), std::move(procedures),
                                std::move(hooks)) {}

}  // namespace kelvora::workspaces

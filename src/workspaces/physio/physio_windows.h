#pragma once
// The procedure list's two small windows: the planner that adds many procedures at once and the
// manager of the stored list ("physio_templates"). Both are the shared topic-list windows with
// the physiotherapy texts; each works on its own copy of the list.
#include <string>
#include <vector>

#include "gui/widgets/topic_list_windows.h"

namespace kelvora::workspaces {

// "Planer Fizjoterapii - Dodaj Wiele": one unticked box per procedure of the profile's list.
class PhysioPlannerPopup final : public gui::TopicPlannerWindow {
    Q_OBJECT
  public:
    PhysioPlannerPopup(QWidget* main_window, std::vector<std::string> procedures,
                       AddCallback on_add, ManageCallback on_manage);
};

// "Baza Zabiegów - Edycja": adds and deletes procedures and saves the list into the profile.
class PhysioTemplateManager final : public gui::TemplateListManagerWindow {
    Q_OBJECT
  public:
    PhysioTemplateManager(QWidget* main_window, std::vector<std::string> procedures, Hooks hooks);
};

}  // namespace kelvora::workspaces

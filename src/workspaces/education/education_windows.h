#pragma once
// The education planner and template manager: the shared topic-list windows with the
// education texts ("Planer Edukacji - Dodaj Wiele", "Menedżer Szablonów Edukacji").
#include <string>
#include <vector>

#include "gui/widgets/topic_list_windows.h"

namespace kelvora::workspaces {

class EducationPlannerPopup final : public gui::TopicPlannerWindow {
    Q_OBJECT
  public:
    EducationPlannerPopup(QWidget* main_window, std::vector<std::string> templates,
                          AddCallback on_add, ManageCallback on_manage)
        : TopicPlannerWindow(main_window, gui::education_planner_texts(), std::move(templates),
                             std::move(on_add), std::move(on_manage)) {}
};

class EducationTemplateManager final : public gui::TemplateListManagerWindow {
    Q_OBJECT
  public:
    EducationTemplateManager(QWidget* main_window, std::vector<std::string> templates, Hooks hooks)
        : TemplateListManagerWindow(main_window, gui::education_manager_texts(),
                                    std::move(templates), std::move(hooks)) {}
};

}  // namespace kelvora::workspaces

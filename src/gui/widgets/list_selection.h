#pragma once
// Removing what the user selected in a list. After a removal Qt makes the next row current and
// selects it, so a second press of a remove button took an entry nobody had chosen.
#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace kelvora::gui {

// Takes the selected entries out of the list, in list order, and leaves nothing selected.
std::vector<std::unique_ptr<QListWidgetItem>> take_selected_items(QListWidget* list);

}  // namespace kelvora::gui

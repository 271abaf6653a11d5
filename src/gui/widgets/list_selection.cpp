#include "gui/widgets/list_selection.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <algorithm>

namespace kelvora::gui {

std::vector<std::unique_ptr<QListWidgetItem>> take_selected_items(QListWidget* list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<std::unique_ptr<QListWidgetItem>> taken(rows.size());
    // From the bottom up, so the rows still to take keep their numbers.
    for (std::size_t i = rows.size(); i-- > 0;) taken[i].reset(list->takeItem(rows[i]));
    list->clearSelection();
    return taken;
}

}  // namespace kelvora::gui

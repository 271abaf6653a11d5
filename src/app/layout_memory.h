#pragma once
// Splitter positions and tab order kept across sessions: the pure rules, free of widgets.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"

class QSplitter;

namespace kelvora::app {

// A stored position counts only when it is an integer strictly between 50 and width - 50;
// anything else (a fraction such as 400.0, text, out of bounds) gives the default.
[[nodiscard]] int bounded_sash_position(const Json& config, const std::string& key, int default_pos,
                                        int window_width);

// The tab order after the visible tabs were dragged into `visible_order`: identifiers of tabs
// that are not in this build keep their places in `previous`; the visible ones fill the other
// places in their new order.
[[nodiscard]] std::vector<std::string> merge_dragged_order(
    const std::vector<std::string>& previous, const std::vector<std::string>& visible_order);

// Position of handle `index` (0 = first) of a splitter, in pixels from its left/top edge;
// nullopt when the pane has no such handle.
[[nodiscard]] std::optional<int> splitter_position(const QSplitter* splitter, int index = 0);
// Moves handle `index` to `pos`, keeping the other handles where they are.
bool set_splitter_position(QSplitter* splitter, int index, int pos);

}  // namespace kelvora::app

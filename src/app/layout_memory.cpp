#include "layout_memory.h"

#include <QList>
#include <QSplitter>
#include <QSplitterHandle>
#include <algorithm>

namespace kelvora::app {

int bounded_sash_position(const Json& config, const std::string& key, int default_pos,
                          int window_width) {
    if (!config.is_object()) return default_pos;
    const auto it = config.find(key);
    if (it == config.end() || !it->is_number_integer()) return default_pos;
    const long long v = it->get<long long>();
    if (v > 50 && v < static_cast<long long>(window_width) - 50) return static_cast<int>(v);
    return default_pos;
}

std::vector<std::string> merge_dragged_order(const std::vector<std::string>& previous,
                                             const std::vector<std::string>& visible_order) {
    auto visible = [&](const std::string& id) {
        return std::find(visible_order.begin(), visible_order.end(), id) != visible_order.end();
    };
    std::vector<std::string> out;
    size_t next = 0;
    for (const auto& id : previous) {
        if (visible(id)) {
            if (next < visible_order.size()) out.push_back(visible_order[next++]);
        } else {
            out.push_back(id);
        }
    }
    // Visible tabs the previous order did not know go last.
    for (; next < visible_order.size(); ++next)
        if (std::find(out.begin(), out.end(), visible_order[next]) == out.end())
            out.push_back(visible_order[next]);
    return out;
}

std::optional<int> splitter_position(const QSplitter* splitter, int index) {
    if (!splitter || index < 0 || index + 1 >= splitter->count()) return std::nullopt;
    const QList<int> sizes = splitter->sizes();
    int pos = 0;
    for (int i = 0; i <= index; ++i) pos += sizes.value(i);
    return pos + index * splitter->handleWidth();
}

bool set_splitter_position(QSplitter* splitter, int index, int pos) {
    if (!splitter || index < 0 || index + 1 >= splitter->count()) return false;
    QList<int> sizes = splitter->sizes();
    const int current = *splitter_position(splitter, index);
    int delta = pos - current;
    // The pane after the handle gives what the one before it takes, and the reverse.
    delta = std::clamp(delta, -sizes[index], sizes[index + 1]);
    const int total = [&] {
        int t = 0;
        for (int s : sizes) t += s;
        return t;
    }();
    if (total == 0) {
        // Not laid out yet: sizes act as proportions once it is.
        sizes[index] = std::max(pos - index * splitter->handleWidth(), 0);
        sizes[index + 1] = std::max(1000 - pos, 1);
    } else {
        sizes[index] += delta;
        sizes[index + 1] -= delta;
    }
    splitter->setSizes(sizes);
    return true;
}

}  // namespace kelvora::app

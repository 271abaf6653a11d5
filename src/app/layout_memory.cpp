/*
 * Keeps the window layout across runs: the order of the tabs and the positions of the splitter
 * handles. Free functions do the arithmetic on plain values, and LayoutMemory applies it to the
 * live widgets. attach comes first, then a restore reads the saved positions, sets the two main
 * splitters at once and leaves those inside tabs pending until their tab is current. collect
 * writes everything back, preferring a restored value over the measured one until the user drags
 * that handle.
 */
#include "app/layout_memory.h"

#include <QCoreApplication>
#include <QList>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

#include "app/config/config_defaults.h"
#include "core/log.h"
#include "gui/log_format.h"
#include "gui/scheduler.h"
#include "gui/workspace_tab.h"

namespace kelvora::app {

// Accepts only an integer strictly more than 50 from both ends. In a window 1000 wide, 51 to 949
// pass, while 50, 950, a fraction or a string give the default, which is returned unchecked.
int bounded_sash_position(const Json& config, const std::string& key, int default_pos,
                          int window_width) {
    if (!config.is_object()) return default_pos;
    const auto it = config.find(key);
    if (it == config.end() || !it->is_number_integer()) return default_pos;
    // Read as 64 bits and narrowed only after the range check; otherwise 4294967396 could wrap to
    // a plausible 100.
    const long long v = it->get<long long>();
    if (v > 50 && v < static_cast<long long>(window_width) - 50) return static_cast<int>(v);
    return default_pos;
}

// Refills the places of visible tabs in their new order and leaves hidden ids where they were.
// With previous a, b, c, d and visible c, a, d, the hidden b keeps second place and the result is
// c, b, a, d.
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

QRect fit_to_screens(const QRect& geometry, const QList<QRect>& screens) {
    if (screens.isEmpty() || geometry.isEmpty()) return geometry;
    // Multiplied as 64 bits because the product of two int sides can overflow.
    auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    // Screens do not overlap one another, so their overlaps add up to the part that shows.
    qint64 shown = 0;
    qsizetype best = 0;
    // Starts below zero so that the first screen is chosen even when the window overlaps none.
    qint64 best_overlap = -1;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const qint64 overlap = area(screens[i].intersected(geometry));
        shown += overlap;
        if (overlap > best_overlap) best_overlap = overlap, best = i;
    }
    // A window that is fully visible stays put, even when it spans two screens.
    if (shown >= area(geometry)) return geometry;
    const QRect& screen = screens[best];
    // Shrinking comes first: std::clamp needs its lower bound not above its upper one, which holds
    // only if the window fits the screen.
    QRect out(geometry.topLeft(), geometry.size().boundedTo(screen.size()));
    // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919, a window 800
    // wide at 1800 moves to 1120.
    out.moveLeft(std::clamp(out.left(), screen.left(), screen.right() - out.width() + 1));
    out.moveTop(std::clamp(out.top(), screen.top(), screen.bottom() - out.height() + 1));
    return out;
}

// The index counts handles from 0, handle 0 lying between panes 0 and 1. The position adds the
// panes up to the handle and the handles before it: sizes 200, 300, 400 with handles 5 wide give
// 505 for index 1.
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
        // The proportions are taken out of 1000, so 300 gives 300 to 700. The floor of 1 keeps the
        // second pane from weighing nothing.
        sizes[index + 1] = std::max(1000 - pos, 1);
    } else {
        sizes[index] += delta;
        sizes[index + 1] -= delta;
    }
    splitter->setSizes(sizes);
    return true;
}

}  // namespace kelvora::app

namespace kelvora::app {

// Tabs and their splitters must already exist, since the drag connections are made only here. The
// vector is kept by pointer and has to outlive its use.
void LayoutMemory::attach(QTabWidget* notebook, QSplitter* main_pane, QSplitter* left_v_pane,
                          const std::vector<QPointer<gui::WorkspaceTab>>* tabs) {
    notebook_ = notebook;
    main_pane_ = main_pane;
    left_v_pane_ = left_v_pane;
    tabs_ = tabs;
    watch_user_moves(main_pane, {{"main_pane_sash_pos", 0}});
    watch_user_moves(left_v_pane, {{"left_v_sash_pos", 0}});
    if (!tabs_) return;
    std::map<QSplitter*, std::vector<std::pair<std::string, int>>> by_pane;
    for (const auto& tab : *tabs_)
        if (tab)
            for (const auto& slot : tab->splitter_slots())
                if (slot.pane) by_pane[slot.pane].emplace_back(slot.key.toStdString(), slot.handle);
    for (const auto& [pane, keys] : by_pane) watch_user_moves(pane, keys);
}

void LayoutMemory::watch_user_moves(QSplitter* pane,
                                    const std::vector<std::pair<std::string, int>>& keys) {
    if (!pane) return;
    // splitterMoved comes from the handle being dragged, never from setSizes.
    QObject::connect(pane, &QSplitter::splitterMoved, &window_, [this, keys](int, int index) {
        // Qt numbers the handle between panes 0 and 1 as 1, hence the + 1. Forgetting the restored
        // value makes collect save the dragged position.
        for (const auto& [key, handle] : keys)
            if (handle + 1 == index) restored_.erase(key);
    });
}

std::optional<int> LayoutMemory::pending_position(const QString& key) const {
    const auto it = pending_.find(key.toStdString());
    return it == pending_.end() ? std::nullopt : it->second;
}

QString LayoutMemory::current_tab_id() const {
    auto* tab = notebook_ ? qobject_cast<gui::WorkspaceTab*>(notebook_->currentWidget()) : nullptr;
    return tab ? tab->tab_id() : QString();
}

// Waits until the window is visible and at least 200 wide, since bounds checked against an early
// width would reject good positions. From attempt 20 on it proceeds regardless.
void LayoutMemory::_restore_sash_positions(const Json& config, int attempt) {
    try {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int w = window_.width();
        if ((w < 200 || !window_.isVisible()) && attempt < 20) {
            // The retry runs after this call returns, when the caller's config may be gone, so it
            // takes a copy.
            const Json copy = config;
            scheduler_.single_shot(50, &window_, [this, copy, attempt] {
                _restore_sash_positions(copy, attempt + 1);
            });
            return;
        }
        for (const auto& k : config::SASH_KEYS) {
            const std::string key(k.key);
            const int pos = bounded_sash_position(config, key, k.restore_default, w);
            restored_[key] = pos;
            if (key == "main_pane_sash_pos") {
                if (main_pane_) set_splitter_position(main_pane_, 0, pos);
            } else if (key == "left_v_sash_pos") {
                if (left_v_pane_) set_splitter_position(left_v_pane_, 0, pos);
            } else {
                pending_[key] = pos;
            }
        }
        on_tab_changed();
    } catch (const std::exception& e) {
        kelvora::log::print(std::string("Błąd przywracania układu: ") + e.what());
    }
}

void LayoutMemory::on_tab_changed() {
    const QString id = current_tab_id();
    if (id.isEmpty()) return;
    // The id is captured now, so the delayed call serves this tab even if the user has switched
    // again.
    scheduler_.single_shot(10, &window_, [this, id] { _apply_sashes_for_tab(id); });
}

void LayoutMemory::_apply_sashes_for_tab(const QString& tab_id) {
    if (!tabs_) return;
    for (const auto& tab : *tabs_) {
        if (!tab || tab->tab_id() != tab_id) continue;
        for (const auto& slot : tab->splitter_slots()) {
            auto it = pending_.find(slot.key.toStdString());
            if (it == pending_.end() || !it->second) continue;
            if (slot.pane) set_splitter_position(slot.pane, slot.handle, *it->second);
            // Cleared so that coming back to the tab does not undo a later drag.
            it->second.reset();
        }
    }
}

// Sends each listed tab to the end in turn, so tabs missing from the list finish in front: A, B, C
// with order C, A becomes B, C, A.
void LayoutMemory::_apply_visual_tab_order() {
    if (!notebook_ || tab_order.empty()) return;
    try {
        // moveTab signals every move; with the flag up, on_tab_moved ignores it and tab_order is
        // not replaced while the loop walks it.
        reordering_tabs_ = true;
        QTabBar* bar = notebook_->tabBar();
        for (const auto& id : tab_order) {
            for (int i = 0; i < notebook_->count(); ++i) {
                auto* tab = qobject_cast<gui::WorkspaceTab*>(notebook_->widget(i));
                if (tab && tab->tab_id() == QString::fromStdString(id)) {
                    bar->moveTab(i, notebook_->count() - 1);
                    break;
                }
            }
        }
        reordering_tabs_ = false;
        kelvora::log::entry(gui::LOG_GUI, "Zaktualizowano kolejność zakładek.");
    } catch (const std::exception& e) {
        // Lowered here too, or later drags would go unrecorded.
        reordering_tabs_ = false;
        kelvora::log::print(std::string("Błąd sortowania zakładek: ") + e.what());
    }
}

void LayoutMemory::on_tab_moved() {
    if (!reordering_tabs_) _update_tab_order_memory();
}

void LayoutMemory::_update_tab_order_memory() {
    if (!notebook_) return;
    std::vector<std::string> visible;
    for (int i = 0; i < notebook_->count(); ++i)
        if (auto* tab = qobject_cast<gui::WorkspaceTab*>(notebook_->widget(i)))
            visible.push_back(tab->tab_id().toStdString());
    tab_order = merge_dragged_order(tab_order, visible);
}

void LayoutMemory::collect(config::GuiConfigOut& out) const {
    out.tab_order = tab_order;
    auto put = [&](const std::string& key, const QSplitter* pane, int handle) {
        // A splitter that exists at all has a position to keep.
        const std::optional<int> shown = splitter_position(pane, handle);
        if (!shown) return;
        const auto restored = restored_.find(key);
        // A saved position the splitter could not reach, or whose tab was never opened, is thus
        // written back unchanged.
        out.sash_positions[key] = restored != restored_.end() ? restored->second : *shown;
    };
    put("main_pane_sash_pos", main_pane_, 0);
    put("left_v_sash_pos", left_v_pane_, 0);
    if (!tabs_) return;
    for (const auto& tab : *tabs_) {
        if (!tab) continue;
        for (const auto& slot : tab->splitter_slots())
            put(slot.key.toStdString(), slot.pane, slot.handle);
    }
}

}  // namespace kelvora::app

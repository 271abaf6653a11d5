#pragma once
// Splitter positions and tab order kept across sessions: the pure rules, free of widgets.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/config/config_store.h"
#include "core/json.h"

class QSplitter;
class QTabWidget;
class QWidget;

namespace kelvora::gui {
class Scheduler;
class WorkspaceTab;
}  // namespace kelvora::gui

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

// A saved window geometry placed on the screens there are now (their available areas, without
// task bars): unchanged when the screens cover it whole; otherwise moved onto the screen it
// overlaps most (the first when it overlaps none), shrunk only where it is larger than that
// screen. No screens at all: unchanged.
[[nodiscard]] QRect fit_to_screens(const QRect& geometry, const QList<QRect>& screens);

// Position of handle `index` (0 = first) of a splitter, in pixels from its left/top edge;
// nullopt when the pane has no such handle.
[[nodiscard]] std::optional<int> splitter_position(const QSplitter* splitter, int index = 0);
// Moves handle `index` to `pos`, keeping the other handles where they are.
bool set_splitter_position(QSplitter* splitter, int index, int pos);

// The window's splitters and tab order across sessions: positions waiting for their tab to be
// shown, the order the notebook keeps, and what a save writes of both.
class LayoutMemory {
  public:
    LayoutMemory(QWidget& window, gui::Scheduler& scheduler)
        : window_(window), scheduler_(scheduler) {}

    void attach(QTabWidget* notebook, QSplitter* main_pane, QSplitter* left_v_pane,
                const std::vector<QPointer<gui::WorkspaceTab>>* tabs);

    // Tab identifiers in the saved order, tabs this build lacks included.
    std::vector<std::string> tab_order;

    // Retries (up to 20 times, 50 ms apart) while the window is too narrow or hidden.
    void _restore_sash_positions(const Json& config, int attempt = 0);
    void on_tab_changed();
    void _apply_sashes_for_tab(const QString& tab_id);
    void _apply_visual_tab_order();
    void _update_tab_order_memory();
    [[nodiscard]] std::optional<int> pending_position(const QString& key) const;
    void clear_pending() {
        pending_.clear();
        restored_.clear();
    }
    // A tab moved by the user, not by _apply_visual_tab_order.
    void on_tab_moved();
    // Tab order and every splitter into a save: what the user dragged, otherwise the position
    // restored from the profile (even where the panes' minimums would not let the splitter reach
    // it, and for tabs never shown, whose splitters were never laid out).
    void collect(config::GuiConfigOut& out) const;

  private:
    [[nodiscard]] QString current_tab_id() const;
    // The keys of the splitter handles the user drags from now on stop following the profile.
    void watch_user_moves(QSplitter* pane, const std::vector<std::pair<std::string, int>>& keys);

    QWidget& window_;
    gui::Scheduler& scheduler_;
    QPointer<QTabWidget> notebook_;
    QPointer<QSplitter> main_pane_, left_v_pane_;
    const std::vector<QPointer<gui::WorkspaceTab>>* tabs_ = nullptr;
    // Pending splitter positions by key, applied when their tab is shown.
    std::map<std::string, std::optional<int>> pending_;
    // Positions from the last restore by key, until the user drags that handle.
    std::map<std::string, int> restored_;
    bool reordering_tabs_ = false;
};

}  // namespace kelvora::app

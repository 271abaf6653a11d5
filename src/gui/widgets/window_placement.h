#pragma once
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QScreen;

namespace kelvora {

// The screen a window opens on: its parent window's, else its own, else the primary one.
[[nodiscard]] QScreen* opening_screen(const QWidget* window);

// The frame the window manager adds around a window: the real one once the window is shown,
// otherwise a title bar and borders of a usual size (the window is placed before it is shown).
[[nodiscard]] QMargins frame_margins(const QWidget* window);

// A window's frame placed inside `area`: moved in where it sticks out, shrunk only where it is
// larger than the area.
[[nodiscard]] QRect clamp_into(const QRect& frame, const QRect& area);

// Centres a secondary window over its parent window (or the screen when it has none), wholly
// inside the available area (without task bars) of the screen it opens on.
void center_over_parent(QWidget* window);

// Sizes a window to `wanted`, but never beyond the available area of the screen it opens on
// (frame included), and centres it over its parent inside that area. What the window holds
// must then fit or scroll: its minimum size is the caller's to keep within a laptop screen.
void fit_to_screen(QWidget* window, QSize wanted);

// One window of a kind per tab: the open one comes forward, otherwise `make()` builds one, which
// `slot` then follows (it empties when the window is gone) and which is shown and activated.
template <class Window, class Make>
void raise_or_open(QPointer<Window>& slot, Make make) {
    if (slot) {
        slot->raise();
        return;
    }
    Window* window = make();
    slot = window;
    window->show();
    window->activateWindow();
}

}  // namespace kelvora

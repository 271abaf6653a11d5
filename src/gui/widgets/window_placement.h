#pragma once
#include <QWidget>

namespace kelvora {

// Centres a secondary window over its parent window (or the screen when it has none).
inline void center_over_parent(QWidget* window) {
    QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect area = parent ? parent->frameGeometry() : QRect();
    if (area.isValid() && area.width() > 0) {
        QRect g = window->frameGeometry();
        g.moveCenter(area.center());
        window->move(g.topLeft());
    }
}

}  // namespace kelvora

#pragma once
// The shared hover hint must reach screen readers too: a hint only drawn on hover is lost to
// a user who cannot see it.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

#include "gui/widgets/tool_tip.h"

namespace kelvora::test {

// The hover hints under `root` whose widget does not describe them to the accessibility bus,
// each as "caption: hint". Empty when every hint is told.
inline QStringList hints_not_told(QWidget* root) {
    QStringList untold;
    for (const ToolTip* hint : root->findChildren<ToolTip*>()) {
        auto* widget = qobject_cast<QWidget*>(hint->parent());
        QAccessibleInterface* bus =
            widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        if (bus && bus->text(QAccessible::Description) == hint->text()) continue;
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        untold << (button   ? button->text()
                   : widget ? widget->objectName()
                            : QString()) +
                      ": " + hint->text();
    }
    return untold;
}

}  // namespace kelvora::test

#pragma once
// What makes a tab hard to read at a given size, for the screenshot tests.
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <algorithm>

namespace kelvora::test {

// Buttons, labels or text boxes outside `root` or over one another, or a button or label
// narrower than its text. What sits inside a scroll area is reached by scrolling and is left
// out. Empty when there is nothing.
inline QString layout_faults(QWidget* root) {
    auto scrolled = [root](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<const QScrollArea*>(p)) return true;
        return false;
    };
    auto is_text_box = [](const QWidget* w) {
        if (qobject_cast<const QLineEdit*>(w))
            return w->parentWidget() == nullptr ||
                   !w->parentWidget()->inherits("QComboBox");  // a combo's own editor
        return qobject_cast<const QAbstractScrollArea*>(w) != nullptr &&
               !qobject_cast<const QScrollArea*>(w);
    };
    QList<QWidget*> parts;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisibleTo(root) && !scrolled(w) &&
            (qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w) || is_text_box(w)))
            parts << w;
    auto name_of = [](const QWidget* w) {
        if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
        if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
        return w->accessibleName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                             : w->accessibleName();
    };
    auto has_text = [](const QWidget* w) {
        return qobject_cast<const QPushButton*>(w) || qobject_cast<const QLabel*>(w);
    };
    auto rect_of = [&](const QWidget* w) { return QRect(w->mapTo(root, QPoint()), w->size()); };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRect r = rect_of(parts[i]);
        if (!root->rect().contains(r)) return name_of(parts[i]) + " wystaje poza zakładkę";
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            if (r.intersects(rect_of(parts[j])))
                return name_of(parts[i]) + " nachodzi na " + name_of(parts[j]);
        int text_width = 0;  // of the widest line: a text of several lines is that wide
        for (const QString& line : name_of(parts[i]).split(QLatin1Char('\n')))
            text_width = std::max(text_width, parts[i]->fontMetrics().horizontalAdvance(line));
        if (has_text(parts[i]) && parts[i]->width() < text_width)
            return "ucięty tekst " + name_of(parts[i]);
    }
    return {};
}

}  // namespace kelvora::test

#pragma once
// Reaching widgets the way a user does: a modal window once it is up, a button by its caption,
// a splitter handle dragged with the mouse.
#include <QApplication>
#include <QMouseEvent>
#include <QObject>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QString>
#include <QTimer>
#include <functional>

namespace kelvora::test {

// Runs `act` on the modal window once it is up (a real dialog blocks in exec()).
inline void when_modal_shows(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(10);
}

// The first button under `root` with exactly this caption; nullptr when there is none.
inline QPushButton* button(QWidget* root, const QString& caption) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

// Drags handle `index` (0 = first) of a splitter with the mouse until it stands `to` pixels
// from the splitter's edge, as the user does (the splitter reports the move as the user's).
inline void drag_splitter_handle(QSplitter* splitter, int index, int to) {
    QSplitterHandle* handle = splitter->handle(index + 1);
    const bool across = splitter->orientation() == Qt::Horizontal;
    const int from = across ? handle->x() : handle->y();
    const QPoint start = handle->rect().center();
    const QPoint end = start + (across ? QPoint(to - from, 0) : QPoint(0, to - from));
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

}  // namespace kelvora::test

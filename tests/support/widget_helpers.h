#pragma once
// Reaching widgets the way a user does: a modal window once it is up, a button by its caption.
#include <QApplication>
#include <QObject>
#include <QPushButton>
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

}  // namespace kelvora::test

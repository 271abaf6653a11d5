#include "ui_poster.h"

#include <QMetaObject>

namespace kelvora::app {

UiPoster::UiPoster(QObject* receiver) {
    handle_.state_ = std::make_shared<Handle::State>();
    handle_.state_->receiver = receiver;
}

UiPoster::~UiPoster() { detach(); }

void UiPoster::detach() {
    std::lock_guard lock(handle_.state_->mutex);
    handle_.state_->receiver = nullptr;
}

bool UiPoster::Handle::post(std::function<void()> fn) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver) return false;
    // Queued events of an object are discarded when it is destroyed, so holding the lock only
    // while queuing is enough.
    return QMetaObject::invokeMethod(state_->receiver, std::move(fn), Qt::QueuedConnection);
}

}  // namespace kelvora::app

#include "ui_poster.h"

#include <QMetaObject>
#include <cstdio>
#include <exception>

namespace kelvora::gui {

namespace {
void report_failure(const char* what) {
    std::fprintf(stderr, "Błąd w wywołaniu zwrotnym: %s\n", what);
    std::fflush(stderr);
}

// A wake-up enters the receiving thread's list of posted events, which Qt guards with a lock of
// its own that the thread sanitizer cannot see. Workers of different posters post under this one
// lock of ours as well, so their turns are ordered where the sanitizer can see it.
std::mutex& wake_up_mutex() {
    static std::mutex m;
    return m;
}
}  // namespace

UiPoster::UiPoster(QObject* receiver) {
    handle_.state_ = std::make_shared<State>();
    handle_.state_->drainer = new PostDrainer(handle_.state_, receiver);
}

UiPoster::~UiPoster() { detach(); }

UiPoster::Handle UiPoster::for_receiver(QObject* receiver) {
    static const QString name = QStringLiteral("kelvora_receiver_drainer");
    Handle handle;
    auto* drainer = receiver->findChild<PostDrainer*>(name, Qt::FindDirectChildrenOnly);
    if (drainer && drainer->kept_) {
        handle.state_ = drainer->kept_;
        return handle;
    }
    handle.state_ = std::make_shared<State>();
    drainer = new PostDrainer(handle.state_, receiver, true);  // owned by receiver
    drainer->setObjectName(name);
    handle.state_->drainer = drainer;
    return handle;
}

void UiPoster::detach() {
    PostDrainer* drainer = nullptr;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(handle_.state_->mutex);
        drainer = handle_.state_->drainer;
        handle_.state_->drainer = nullptr;
        dropped.swap(handle_.state_->queue);
    }
    // Later, not now: detach may be called from inside one of the drainer's own calls.
    // Wake-ups still queued for it are discarded with it.
    if (drainer) drainer->deleteLater();
}

PostDrainer::~PostDrainer() {
    // Gone with its parent before the poster detached: stop posting to it.
    if (auto state = state_.lock()) {
        std::lock_guard lock(state->mutex);
        if (state->drainer == this) state->drainer = nullptr;
    }
}

bool UiPoster::Handle::post(std::function<void()> fn) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->drainer) return false;
    const bool wake = state_->queue.empty();
    state_->queue.push_back(std::move(fn));
    // One wake-up drains everything queued before it runs.
    if (wake) {
        std::lock_guard wake_lock(wake_up_mutex());
        QMetaObject::invokeMethod(state_->drainer, "drain", Qt::QueuedConnection);
    }
    return true;
}

void PostDrainer::drain() {
    auto state = state_.lock();
    if (!state) return;
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(state->mutex);
        calls.swap(state->queue);
    }
    for (auto& call : calls) {
        // A call may detach the poster (its owner closing): the rest are dropped then.
        {
            std::lock_guard lock(state->mutex);
            if (!state->drainer) return;
        }
        if (!call) continue;
        // An exception must not unwind through the event loop, nor cost the calls after it.
        try {
            call();
        } catch (const std::exception& e) {
            report_failure(e.what());
        } catch (...) {
            report_failure("nieznany błąd");
        }
    }
}

}  // namespace kelvora::gui

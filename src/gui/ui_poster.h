#pragma once
// Hands a call from any thread to the user-interface thread. Calls wait in a queue guarded by
// a standard mutex and a wake-up without data is queued on the receiver's thread, so the
// hand-over is ordered by a lock the sanitizers can see. Once detached, posts are dropped.
#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kelvora::gui {

class PostDrainer;

class UiPoster {
  public:
    // Calls run on the thread of `receiver` (which must outlive this poster or be its parent).
    explicit UiPoster(QObject* receiver);
    ~UiPoster();
    UiPoster(const UiPoster&) = delete;
    UiPoster& operator=(const UiPoster&) = delete;

    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> queue;
        PostDrainer* drainer = nullptr;  // null once detached
    };

    // A handle workers keep; it outlives the poster safely.
    class Handle {
      public:
        // Queues fn for the receiver's thread; false when the poster is gone.
        bool post(std::function<void()> fn) const;

      private:
        friend class UiPoster;
        std::shared_ptr<State> state_;
    };

    [[nodiscard]] Handle handle() const { return handle_; }
    // A handle with no poster behind it: its calls run on receiver's thread for as long as
    // receiver lives and are dropped after. The handles of one receiver share one drainer, a
    // child of it. Callable from receiver's thread only.
    [[nodiscard]] static Handle for_receiver(QObject* receiver);
    bool post(std::function<void()> fn) const { return handle_.post(std::move(fn)); }
    // Stops delivery and drops what is queued; called by the owner before it goes away.
    void detach();

  private:
    Handle handle_;
};

// Runs the queued calls on its thread.
class PostDrainer : public QObject {
    Q_OBJECT
  public:
    // A drainer serving handles without a poster keeps their state itself.
    PostDrainer(std::shared_ptr<UiPoster::State> state, QObject* parent, bool keep_state = false)
        : QObject(parent), state_(state), kept_(keep_state ? std::move(state) : nullptr) {}
    ~PostDrainer() override;
  public slots:
    void drain();

  private:
    friend class UiPoster;
    std::weak_ptr<UiPoster::State> state_;
    std::shared_ptr<UiPoster::State> kept_;
};

}  // namespace kelvora::gui

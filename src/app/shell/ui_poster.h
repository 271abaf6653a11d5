#pragma once
// Hands a call from any thread to the user-interface thread. Once the receiver is gone,
// posts are dropped instead of reaching a destroyed object.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace kelvora::app {

class UiPoster {
  public:
    explicit UiPoster(QObject* receiver);
    ~UiPoster();
    UiPoster(const UiPoster&) = delete;
    UiPoster& operator=(const UiPoster&) = delete;

    // A handle workers keep; it outlives the poster safely.
    class Handle {
      public:
        // Queues fn on the receiver's thread; false when the receiver is gone.
        bool post(std::function<void()> fn) const;

      private:
        friend class UiPoster;
        struct State {
            std::mutex mutex;
            QObject* receiver = nullptr;
        };
        std::shared_ptr<State> state_;
    };

    [[nodiscard]] Handle handle() const { return handle_; }
    bool post(std::function<void()> fn) const { return handle_.post(std::move(fn)); }
    // Stops delivery; called by the owner before it goes away.
    void detach();

  private:
    Handle handle_;
};

}  // namespace kelvora::app

#pragma once
// Ordering a test with worker threads without sleeping on time: a gate a worker waits on, and an
// event-loop spin until a condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelvora::test {

// A one-shot gate a worker waits on, so the test decides when it goes on.
class Gate {
  public:
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Runs the event loop until the condition holds (or a generous limit passes). The limit only
// ends a hang: a 2 MB answer scrubbed under AddressSanitizer on a busy two-core machine took
// longer than 10 s.
template <class Cond>
bool spin_until(Cond cond) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kelvora::test

#pragma once
// Holds every request the fake provider receives until the test lets them go, counting them as
// they arrive; let go (and the listener removed) at the latest when it leaves scope, so a failed
// check never leaves a worker waiting.
#include <atomic>

#include "fake_provider.h"
#include "test_sync.h"

namespace kelvora::test {

class HeldRequests {
  public:
    explicit HeldRequests(testing::FakeProvider& server) : server_(server) {
        server_.set_request_listener([this](const testing::RecordedRequest&) {
            ++arrived_;
            gate_.wait();
        });
    }
    ~HeldRequests() {
        gate_.open();
        server_.set_request_listener({});
    }
    HeldRequests(const HeldRequests&) = delete;
    HeldRequests& operator=(const HeldRequests&) = delete;

    [[nodiscard]] int arrived() const { return arrived_.load(); }
    void let_go() { gate_.open(); }

  private:
    testing::FakeProvider& server_;
    Gate gate_;
    std::atomic<int> arrived_{0};
};

}  // namespace kelvora::test

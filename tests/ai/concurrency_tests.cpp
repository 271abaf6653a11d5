// Calls in flight keep their client and model while another thread re-initialises the agent
// or replaces it; run under ThreadSanitizer too.
#include <atomic>
#include <mutex>
#include <thread>

#include "gateway_fixture.h"

// Debian's cpp-httplib (the fake server) is a prebuilt, uninstrumented library: its internal
// synchronisation is invisible to ThreadSanitizer. Our own code stays fully checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\nrace:libcpp-httplib.so\n";
}

namespace kelvora::ai {
namespace {

class Concurrency : public GatewayFixture {};

TEST_F(Concurrency, TenCallsThroughOneAgentWhileItIsReinitialisedAndReplaced) {
    server.set_script({{"responses", Json::array({{{"delay_ms", 5}, {"text", "OK"}}})}});
    // The main window's holder: replaced on one thread, copied by the workers.
    struct Holder {
        std::mutex mutex;
        std::shared_ptr<LocalDataAgent> agent;
        std::shared_ptr<LocalDataAgent> load() {
            std::lock_guard lock(mutex);
            return agent;
        }
        void store(std::shared_ptr<LocalDataAgent> a) {
            std::lock_guard lock(mutex);
            agent = std::move(a);
        }
    } holder;
    holder.store(make_agent(settings("gemini", "gemini")));
    const auto shared = holder.load();
    shared->init_provider(
        kelvora::ai::Provider::OpenAI);  // both clients exist before the routes start switching

    std::atomic<bool> done{false};
    std::thread reinit([&] {
        for (int i = 0; !done; ++i) {
            Json s = settings("openai", i % 2 ? "gemini" : "openai");
            s["gemini"]["key"] = "g-" + std::to_string(i);
            s["gemini"]["report_model"] = "m-" + std::to_string(i);
            shared->set_ai_settings(s);
            shared->set_report_provider(i % 2 ? "gemini" : "openai");
            shared->init_route_providers();
            shared->set_api_key("g-" + std::to_string(i));
            if (i % 10 == 0) holder.store(std::shared_ptr<LocalDataAgent>(make_agent(s)));
        }
    });

    constexpr int THREADS = 10, CALLS = 5;
    std::vector<std::vector<std::string>> answers(THREADS);
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            for (int c = 0; c < CALLS; ++c) {
                auto agent = t % 2 ? shared : holder.load();
                try {
                    answers[t].push_back(agent->generate_text(ai::Prompt("Powiedz OK"), 0.2));
                } catch (const std::exception& e) {
                    answers[t].push_back(e.what());
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    done = true;
    reinit.join();

    for (const auto& per_thread : answers) {
        ASSERT_EQ(per_thread.size(), static_cast<size_t>(CALLS));
        for (const auto& a : per_thread) EXPECT_EQ(a, "OK");
    }
    // Every Gemini request went out with a key and model of one and the same set-up.
    for (const auto& r : server.requests()) {
        if (r.api != "gemini") continue;
        if (r.key == "g-key") {
            EXPECT_EQ(r.model, "gemini-pro-latest");
        } else {
            ASSERT_EQ(r.key.rfind("g-", 0), 0u);
            EXPECT_EQ(r.model, "m-" + r.key.substr(2));
        }
    }
}

}  // namespace
}  // namespace kelvora::ai

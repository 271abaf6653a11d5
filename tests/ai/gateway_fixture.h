#pragma once
// A fake provider server on loopback with the three fixed providers' base URLs pointed at it,
// retry waits recorded instead of slept, and console lines captured.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/http.h"
#include "ai/local_data_agent.h"
#include "ai/providers.h"
#include "core/log.h"
#include "fake_provider.h"
#include "test_env.h"

namespace kelvora::ai {

class GatewayFixture : public ::testing::Test {
  protected:
    testing::FakeProvider server;
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::string> console;

    void SetUp() override {
        server.start();
        server.point_providers_here();
        http::set_retry_sleeper([this](std::chrono::milliseconds d) {
            std::lock_guard lock(mutex);
            delays.push_back(d);
        });
        kelvora::log::set_sinks({[this](const std::string& line) {
                                     std::lock_guard lock(mutex);
                                     console.push_back(line);
                                 },
                                 {}});
        ClaudeClient::forget_temperature_refusals();
    }

    void TearDown() override {
        http::set_retry_sleeper({});
        http::set_proxy_resolver({});
        kelvora::log::set_sinks({});
        http::set_retry_base_delay(std::chrono::milliseconds(500));
    }

    // An agent whose two routes use `ocr` and `report`, with a key for every fixed provider.
    static Json settings(const std::string& ocr, const std::string& report) {
        return Json{{"active_ocr_provider", ocr},
                    {"active_report_provider", report},
                    {"gemini", {{"key", "g-key"}}},
                    {"openai", {{"key", "o-key"}}},
                    {"claude", {{"key", "c-key"}}}};
    }

    static std::unique_ptr<LocalDataAgent> make_agent(const Json& ai_config) {
        return std::make_unique<LocalDataAgent>(LocalDataAgent::FromDocument{},
                                                Json{{"ai_config", ai_config}});
    }

    [[nodiscard]] testing::RecordedRequest only_request() {
        const auto r = server.requests();
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? testing::RecordedRequest{} : r.front();
    }
};

}  // namespace kelvora::ai

// Several threads scrub at once from a cold start: the word sets are built by whichever
// thread comes first while the others wait, and every thread gets the same answer.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "privacy/utils_rodo.h"

namespace kelvora {
namespace {

TEST(ScrubberThreads, ColdStartFromManyThreads) {
    constexpr int THREADS = 8;
    const std::string text =
        "Pacjent Jan Kowalski, PESEL 85010112345, tel. 600-100-200. Kowalska, Anna.\n";
    const std::string expected =
        "Pacjent [DANE_OSOBOWE], PESEL [USUNIĘTO_PESEL], tel. [TEL]. [DANE_OSOBOWE].\n";
    const nlohmann::ordered_json record = {{"imie", "Anna"}, {"uwagi", text}};

    std::vector<std::string> texts(THREADS);
    std::vector<nlohmann::ordered_json> records(THREADS);
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Alternate the entry point so both reach the word sets first somewhere.
            if (t % 2) {
                records[t] = anonymize_structure(record);
                texts[t] = clean_text(text);
            } else {
                texts[t] = clean_text(text);
                records[t] = anonymize_structure(record);
            }
            for (int k = 0; k < 50; ++k) texts[t] = clean_text(text);
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(texts[t], expected) << t;
        EXPECT_EQ(records[t]["imie"], "[DANE_OSOBOWE]") << t;
        EXPECT_EQ(records[t]["uwagi"], expected) << t;
    }
}

}  // namespace
}  // namespace kelvora

#pragma once
// A model stand-in for the workspace logic tests: records every request and answers from a
// script (a text, a std::exception or a non-standard throw).
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/text_generator.h"

namespace kelvora::testing {

class FakeTextGenerator : public TextGenerator {
  public:
    struct Call {
        std::string prompt;
        double temperature;
    };
    enum class Kind { Answer, Error, OddThrow };

    FakeTextGenerator() = default;
    explicit FakeTextGenerator(std::string answer) { reply(std::move(answer)); }

    FakeTextGenerator& reply(std::string answer) {
        script_.push_back({Kind::Answer, std::move(answer)});
        return *this;
    }
    FakeTextGenerator& fail(std::string error) {
        script_.push_back({Kind::Error, std::move(error)});
        return *this;
    }
    // Throws something that is not a std::exception.
    FakeTextGenerator& throw_odd() {
        script_.push_back({Kind::OddThrow, {}});
        return *this;
    }

    std::string generate_text(const ai::Prompt& prompt, double temperature) override {
        calls.push_back({prompt.text(), temperature});
        if (script_.empty()) return {};
        const Step step = script_.front();
        if (script_.size() > 1) script_.pop_front();
        switch (step.kind) {
            case Kind::Error:
                throw std::runtime_error(step.text);
            case Kind::OddThrow:
                throw 42;
            case Kind::Answer:
                break;
        }
        return step.text;
    }

    [[nodiscard]] const std::string& last_prompt() const { return calls.back().prompt; }

    std::vector<Call> calls;

  private:
    struct Step {
        Kind kind;
        std::string text;
    };
    std::deque<Step> script_;
};

}  // namespace kelvora::testing

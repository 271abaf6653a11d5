#pragma once
// The one call every workspace makes to the model: a prompt in, text out, or an exception.
#include <string>

#include "ai/prompt.h"

namespace kelvora {

class TextGenerator {
  public:
    virtual ~TextGenerator() = default;
    // Blocks until the model answers; throws std::exception with a text that carries
    // the provider's HTTP status and error body.
    virtual std::string generate_text(const ai::Prompt& prompt, double temperature = 0.5) = 0;
};

}  // namespace kelvora

#pragma once
// The one call every workspace makes to the model: text in, text out, or an exception.
#include <string>

namespace kelvora {

class TextGenerator {
  public:
    virtual ~TextGenerator() = default;
    // Blocks until the model answers; throws std::exception with a text that carries
    // the provider's HTTP status and error body.
    virtual std::string generate_text(const std::string& prompt, double temperature = 0.5) = 0;
};

}  // namespace kelvora

#pragma once
// The one exception type of the gateway: its text carries the HTTP status and the provider's
// error body, so callers can classify it by searching the text.
#include <stdexcept>
#include <string>

namespace kelvora::ai {

class AiError : public std::runtime_error {
  public:
    explicit AiError(const std::string& text, int http_status = 0, bool retries_exhausted = false)
        : std::runtime_error(text),
          http_status_(http_status),
          retries_exhausted_(retries_exhausted) {}

    // 0 when no HTTP answer arrived (connection failure, missing client, bad answer).
    [[nodiscard]] int http_status() const { return http_status_; }
    // True when the request failed on every allowed attempt.
    [[nodiscard]] bool retries_exhausted() const { return retries_exhausted_; }

  private:
    int http_status_;
    bool retries_exhausted_;
};

}  // namespace kelvora::ai

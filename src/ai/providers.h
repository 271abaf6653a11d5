#pragma once
// The provider clients. Each is immutable after construction and shared by std::shared_ptr,
// so a call in flight keeps its client even when the agent replaces it.
#include <QImage>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvora::ai {

// One element of a request: a text or a decoded image.
using ContentItem = std::variant<std::string, QImage>;
using ContentItems = std::vector<ContentItem>;

// generateContent on <base>/v1beta/models/{model}; the key travels in x-goog-api-key.
class GeminiClient {
  public:
    explicit GeminiClient(std::string api_key, std::string base_url = {});
    // Texts as text parts and images as JPEG parts, in list order. An answer without text
    // (blocked prompt, no candidates) is an error naming the reason.
    [[nodiscard]] std::string generate(const std::string& model, const ContentItems& items,
                                       std::optional<double> temperature) const;
    // Models that support generateContent, without the "models/" prefix, every page.
    [[nodiscard]] std::vector<std::string> list_models() const;
    [[nodiscard]] const std::string& base_url() const { return base_url_; }

  private:
    std::string api_key_;
    std::string base_url_;
};

// chat/completions under the base URL (OpenAI's or a custom compatible endpoint).
class OpenAIClient {
  public:
    explicit OpenAIClient(std::string api_key, std::string base_url = {});
    // One text part (each text followed by "\n") and then one image part per image.
    [[nodiscard]] std::string generate(const std::string& model, const ContentItems& items) const;
    [[nodiscard]] std::vector<std::string> list_models() const;
    [[nodiscard]] const std::string& base_url() const { return base_url_; }

  private:
    std::string api_key_;
    std::string base_url_;
};

// messages under <base>/v1, with x-api-key and anthropic-version.
class ClaudeClient {
  public:
    explicit ClaudeClient(std::string api_key, std::string base_url = {});
    // One text block (texts joined directly) and then one block per image. Sends the
    // temperature unless the model is known to refuse sampling parameters; a 400 that names
    // `temperature` is answered by one resend without it, remembered for the run.
    [[nodiscard]] std::string generate(const std::string& model, const ContentItems& items,
                                       std::optional<double> temperature) const;
    [[nodiscard]] std::vector<std::string> list_models() const;
    [[nodiscard]] const std::string& base_url() const { return base_url_; }

    [[nodiscard]] static bool model_refuses_temperature(const std::string& model);
    static void forget_temperature_refusals();  // for tests

  private:
    std::string api_key_;
    std::string base_url_;
};

// "Error code: <status> - <body as received>", the classification texts' source.
[[nodiscard]] std::string http_error_text(long status, const std::string& body);

}  // namespace kelvora::ai

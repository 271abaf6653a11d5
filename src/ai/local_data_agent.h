#pragma once
// The gateway object: one client per provider, two routes (OCR and report), the OCR and
// report protocol, and file text extraction. Calls block; run them on worker threads.
//
// The fields of the agent sit behind accessors and one short lock: a call copies the client
// and model name it needs and releases the lock before the request, so a call in flight keeps
// its client (shared ownership) while another thread re-initialises or replaces the agent.
#include <QImage>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/extraction/extract.h"
#include "ai/ocr_protocol.h"
#include "ai/provider.h"
#include "ai/providers.h"
#include "ai/text_generator.h"
#include "core/json.h"

namespace kelvora {

// Every provider speaks HTTP through libcurl, which is always part of the build.
inline constexpr bool GEMINI_AVAILABLE = true;
inline constexpr bool OPENAI_AVAILABLE = true;
inline constexpr bool CLAUDE_AVAILABLE = true;

// Sent by the custom provider when its section has no `key` member at all.
inline constexpr const char* CUSTOM_PLACEHOLDER_KEY = "kelvora-no-key";
inline constexpr const char* CUSTOM_DEFAULT_MODEL = "model";

class LocalDataAgent : public TextGenerator {
  public:
    // Reads config_path_beside_executable().
    LocalDataAgent();
    explicit LocalDataAgent(const std::filesystem::path& config_file);
    struct FromDocument {};
    // The document as the constructor would have read it (tests, the settings window).
    LocalDataAgent(FromDocument, const Json& config_document);

    LocalDataAgent(const LocalDataAgent&) = delete;
    LocalDataAgent& operator=(const LocalDataAgent&) = delete;

    // "config.json" in executable_dir() (core/executable_dir.h), set by the program at start-up.
    [[nodiscard]] static std::filesystem::path config_path_beside_executable();

    // --- fields
    [[nodiscard]] Json config() const;
    [[nodiscard]] Json ai_settings() const;
    void set_ai_settings(Json settings);
    [[nodiscard]] std::string ocr_provider() const;
    void set_ocr_provider(std::string provider);
    [[nodiscard]] std::string report_provider() const;
    void set_report_provider(std::string provider);
    [[nodiscard]] std::string api_key() const;
    void set_api_key(std::string key);

    [[nodiscard]] std::shared_ptr<const ai::GeminiClient> gemini_client() const;
    [[nodiscard]] std::shared_ptr<const ai::OpenAIClient> openai_client() const;
    [[nodiscard]] std::shared_ptr<const ai::ClaudeClient> claude_client() const;
    [[nodiscard]] std::shared_ptr<const ai::OpenAIClient> custom_client() const;

    [[nodiscard]] std::string gemini_ocr_model() const;
    [[nodiscard]] std::string gemini_report_model() const;
    [[nodiscard]] std::string openai_ocr_model() const;
    [[nodiscard]] std::string openai_report_model() const;
    [[nodiscard]] std::string claude_ocr_model() const;
    [[nodiscard]] std::string claude_report_model() const;
    [[nodiscard]] std::string custom_ocr_model() const;
    [[nodiscard]] std::string custom_report_model() const;

    // --- provider initialisation from the current ai_settings
    // Builds the provider's client and model names from its section; a section without its key
    // (the custom one: without its base URL) leaves the provider as it was.
    void init_provider(ai::Provider provider);
    // Initialises the providers of the two routes, in the order gemini, openai, claude, custom.
    void init_route_providers();

    // --- calls
    // Each call takes only fixed texts and scrubbed pieces, and writes the console line of what
    // the scrubber replaced in them ("[RODO] Zanonimizowano: ...").
    // One prompt on the report route. Throws ai::AiError "Błąd Generowania (<provider>): ...".
    std::string generate_text(const ai::Prompt& prompt, double temperature = 0.5) override;
    // Never throws: a failure comes back as raw_text "[BŁĄD KRYTYCZNY OCR]: ...".
    [[nodiscard]] ai::OcrResult run_ocr_extraction(const std::vector<QImage>& images,
                                                   const Scrubbed& kbz_text);
    // (block A, block B) for the payload of ai::build_report_payload. Throws ai::AiError
    // "Błąd Raportu (<provider>): ...".
    [[nodiscard]] std::pair<std::string, std::string> run_report_generation(
        const Scrubbed& validated_data_json);
    // Text, first-page image or nothing; calls no model and never throws.
    [[nodiscard]] extraction::ExtractResult extract_text_from_file(const std::string& file_path);

    [[nodiscard]] std::string _call_gemini(const std::string& model, const ai::ContentItems& items,
                                           std::optional<double> temperature);
    [[nodiscard]] std::string _call_claude(const std::string& model, const ai::ContentItems& items);
    [[nodiscard]] std::string _call_openai_generic(
        const std::shared_ptr<const ai::OpenAIClient>& client, const std::string& model,
        const ai::ContentItems& items);
    [[nodiscard]] static std::string _encode_image_to_base64(const QImage& image);

  private:
    enum class Route { Ocr, Report };
    struct Models {
        std::string ocr;
        std::string report;
    };
    // Sends on the route's provider with the client and model taken in one snapshot.
    std::string call_route(const std::string& provider, Route route, const ai::ContentItems& items,
                           double gemini_temperature);
    void construct(Json document);
    [[nodiscard]] Models models_from_section(const Json& section, const char* provider) const;

    mutable std::mutex mutex_;
    Json config_ = Json::object();
    Json ai_settings_ = Json::object();
    std::string ocr_provider_ = "gemini";
    std::string report_provider_ = "gemini";
    std::string api_key_;
    std::shared_ptr<const ai::GeminiClient> gemini_client_;
    std::shared_ptr<const ai::OpenAIClient> openai_client_;
    std::shared_ptr<const ai::ClaudeClient> claude_client_;
    std::shared_ptr<const ai::OpenAIClient> custom_client_;
    Models gemini_models_, openai_models_, claude_models_, custom_models_;
};

}  // namespace kelvora

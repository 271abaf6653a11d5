#pragma once
// Text that has passed the scrubber, as a type: only this library makes one, so whatever takes a
// Scrubbed cannot be handed patient text that skipped the scrubber.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "privacy/utils_rodo.h"

namespace kelvora {

class Scrubbed {
  public:
    // The empty text, which holds nothing to scrub.
    Scrubbed() = default;

    [[nodiscard]] const std::string& str() const { return text_; }
    [[nodiscard]] bool empty() const { return text_.empty(); }
    // What the scrubber replaced in it, per kind.
    [[nodiscard]] const ScrubCounts& counts() const { return counts_; }

  private:
    Scrubbed(std::string text, ScrubCounts counts)
        : text_(std::move(text)), counts_(std::move(counts)) {}
    friend Scrubbed scrub(std::string_view text, const ScrubContext& patient);
    friend class ScrubbedJson;

    std::string text_;
    ScrubCounts counts_;
};

// clean_text as a Scrubbed, with the replacements counted.
[[nodiscard]] Scrubbed scrub(std::string_view text, const ScrubContext& patient = {});

// A JSON value that has passed anonymize_structure.
class ScrubbedJson {
  public:
    [[nodiscard]] const nlohmann::ordered_json& value() const { return value_; }
    [[nodiscard]] const ScrubCounts& counts() const { return counts_; }

    // The value written as text by a writer that sees nothing but the value: a plain function,
    // so it can carry no other text in with it.
    using Writer = std::string (*)(const nlohmann::ordered_json&);
    [[nodiscard]] Scrubbed write(Writer writer) const { return Scrubbed(writer(value_), counts_); }

  private:
    ScrubbedJson(nlohmann::ordered_json value, ScrubCounts counts)
        : value_(std::move(value)), counts_(std::move(counts)) {}
    friend ScrubbedJson anonymize(const nlohmann::ordered_json& value, const ScrubContext& patient);

    nlohmann::ordered_json value_;
    ScrubCounts counts_;
};

// anonymize_structure as a ScrubbedJson, with the replacements counted.
[[nodiscard]] ScrubbedJson anonymize(const nlohmann::ordered_json& value,
                                     const ScrubContext& patient = {});

}  // namespace kelvora

#include "privacy/scrubbed.h"

#include <vector>

namespace kelvora {
namespace {

// Replacements made: the tokens in the result that were not in the input already.
ScrubCounts made(const ScrubCounts& in, ScrubCounts out) {
    for (std::size_t k = 0; k < ScrubCounts::KINDS; ++k)
        out.n[k] = out.n[k] > in.n[k] ? out.n[k] - in.n[k] : 0;
    return out;
}

// The tokens in every text of a value, walked without recursion (records may nest deeply).
ScrubCounts tokens_in(const nlohmann::ordered_json& value) {
    ScrubCounts counts;
    std::vector<const nlohmann::ordered_json*> stack{&value};
    while (!stack.empty()) {
        const nlohmann::ordered_json* v = stack.back();
        stack.pop_back();
        if (v->is_string()) {
            counts += ScrubCounts::of_tokens(v->get_ref<const std::string&>());
        } else if (v->is_structured()) {
            for (const auto& child : *v) stack.push_back(&child);
        }
    }
    return counts;
}

}  // namespace

Scrubbed scrub(std::string_view text, const ScrubContext& patient) {
    std::string out = clean_text(text, patient);
    ScrubCounts counts = made(ScrubCounts::of_tokens(text), ScrubCounts::of_tokens(out));
    return Scrubbed(std::move(out), counts);
}

ScrubbedJson anonymize(const nlohmann::ordered_json& value, const ScrubContext& patient) {
    nlohmann::ordered_json out = anonymize_structure(value, patient);
    ScrubCounts counts = made(tokens_in(value), tokens_in(out));
    return ScrubbedJson(std::move(out), counts);
}

}  // namespace kelvora

#pragma once
// What may go to a model: the program's own fixed texts and pieces that passed the scrubber.
// A fixed text can only be made from a constant (its constructor runs at compile time), a
// piece of user, document or model text only by the privacy library (Scrubbed); a prompt is
// built from nothing else, and the gateway takes nothing but a prompt.
#include <string>
#include <string_view>

#include "privacy/scrubbed.h"

namespace kelvora::ai {

class FixedText {
  public:
    consteval FixedText(const char* text) : text_(text) {}
    consteval FixedText(std::string_view text) : text_(text) {}

    [[nodiscard]] constexpr std::string_view view() const { return text_; }

  private:
    std::string_view text_;
};

class Prompt {
  public:
    explicit Prompt(FixedText base) : text_(base.view()) {}

    Prompt& operator<<(FixedText text) {
        text_ += text.view();
        return *this;
    }
    Prompt& operator<<(const Prompt& other) {
        text_ += other.text_;
        counts_ += other.counts_;
        return *this;
    }
    Prompt& operator<<(const Scrubbed& piece) {
        text_ += piece.str();
        counts_ += piece.counts();
        return *this;
    }

    // Every occurrence of the placeholder, in the text built so far.
    Prompt& fill(FixedText placeholder, const Scrubbed& value) {
        if (replace(placeholder.view(), value.str())) counts_ += value.counts();
        return *this;
    }
    Prompt& fill(FixedText placeholder, FixedText value) {
        replace(placeholder.view(), value.view());
        return *this;
    }
    Prompt& fill(FixedText placeholder, long long number) {
        replace(placeholder.view(), std::to_string(number));
        return *this;
    }

    [[nodiscard]] const std::string& text() const { return text_; }
    // What the scrubber replaced in the pieces it holds.
    [[nodiscard]] const ScrubCounts& counts() const { return counts_; }

  private:
    bool replace(std::string_view from, std::string_view to) {
        if (from.empty()) return false;
        std::string out;
        bool any = false;
        std::size_t last = 0;
        for (std::size_t at = text_.find(from); at != std::string::npos;
             at = text_.find(from, at + from.size())) {
            out.append(text_, last, at - last);
            out.append(to);
            last = at + from.size();
            any = true;
        }
        if (!any) return false;
        out.append(text_, last);
        text_ = std::move(out);
        return true;
    }

    std::string text_;
    ScrubCounts counts_;
};

// The console line of a request: "[RODO] Zanonimizowano: 2 × PESEL, 1 × TEL".
[[nodiscard]] inline std::string rodo_line(const ScrubCounts& counts) {
    return "[RODO] Zanonimizowano: " + counts.summary();
}

}  // namespace kelvora::ai

#pragma once
// Identifiers in OCR text: the text is built from the words of an image, so that every byte
// of it leads back to the word box it came from, and span finders mark what is to be covered.
#include <QRect>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/tokens.h"
#include "redaction/ocr.h"

namespace kelvora::redaction {

// Kinds of identifiers, as the console and the tool name them: the scrubber's own names, and
// one that only images carry.
inline constexpr std::string_view KIND_PESEL = token_kind(TOKEN_PESEL);
inline constexpr std::string_view KIND_PHONE = token_kind(TOKEN_PHONE);
inline constexpr std::string_view KIND_PERSONAL = token_kind(TOKEN_PERSONAL);
inline constexpr std::string_view KIND_BIRTH_DATE = "DATA_UR";
inline constexpr std::string_view KIND_ADDRESS = token_kind(TOKEN_ADDRESS);
inline constexpr std::string_view KIND_EMAIL = token_kind(TOKEN_EMAIL);

// A byte range [begin, end) of a text that holds an identifier.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string kind;
    bool operator==(const Span&) const = default;
};

// The words of an image as one text: blanks between the words of a line, a line break
// between lines; word_at holds, for every byte, the index of its word or -1 for a separator.
struct WordText {
    std::string text;
    std::vector<int> word_at;
    std::vector<std::size_t> word_begin;
};

[[nodiscard]] WordText build_word_text(const std::vector<OcrWord>& words);
// Indexes of the words that a span touches, in order, each once. A span that covers only a
// separator touches no word.
[[nodiscard]] std::vector<int> words_of_span(const WordText& text, const Span& span);

// Finds identifier spans in a text.
class SpanFinder {
  public:
    virtual ~SpanFinder() = default;
    [[nodiscard]] virtual std::vector<Span> find(std::string_view text) const = 0;
};

using ScrubFunction = std::function<std::string(std::string_view)>;

// Whatever the text scrubber would replace. The scrubber replaces spans with bracketed tokens
// and leaves the rest (blank runs may shrink), so aligning its output with the input tells
// the spans, for any version of the scrubber and any token it adds.
class ScrubberSpanFinder final : public SpanFinder {
  public:
    explicit ScrubberSpanFinder(ScrubFunction scrub = {});
    [[nodiscard]] std::vector<Span> find(std::string_view text) const override;

  private:
    ScrubFunction scrub_;
};

// The spans of input that a scrubber replaced to give output, each of its token's kind
// (token_kind: "[USUNIĘTO_PESEL]" gives PESEL).
[[nodiscard]] std::vector<Span> align_scrubbed(std::string_view input, std::string_view output);

// What images carry and texts rarely do: e-mails, street addresses with postal codes, names
// after a label, dates of birth (after "ur.", "data urodzenia", next to a PESEL, or the date a
// PESEL encodes), digits written one per box, PESEL numbers split by a blank or a line break.
class ImageTextRules final : public SpanFinder {
  public:
    [[nodiscard]] std::vector<Span> find(std::string_view text) const override;
};

// Rules that need the layout: the cells below a column heading such as "Data ur.", "PESEL",
// "Nazwisko i imię" or "Telefon". Returns the indexes of the words to cover with their kind.
struct WordMark {
    int word = 0;
    std::string kind;
};
[[nodiscard]] std::vector<WordMark> column_rules(const std::vector<OcrWord>& words);

// True for an 11-digit PESEL whose check digit is right.
[[nodiscard]] bool valid_pesel(std::string_view digits);

}  // namespace kelvora::redaction

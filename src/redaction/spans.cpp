/*
 * Finds the byte ranges of identifiers in text by two routes that both end in a list of spans. One
 * compares the text with what the scrubber returned and works out which input bytes each
 * replacement token stands for; the other splits the text into words and applies rules that allow
 * for OCR misreadings. The OCR words are first laid out as one string with a byte-to-word table,
 * and the same table leads from a span back to its words. The column rules need no string: they
 * read the word boxes and mark single words. Offsets count UTF-8 bytes, with the end exclusive.
 */
#include "redaction/spans.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "privacy/utils_rodo.h"

namespace kelvora::redaction {

namespace {

// A fixed ASCII set that ignores the locale; the bytes of a multi-byte UTF-8 character never count
// as blank, so no letter is cut in two.
bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || is_ascii_upper(c); }

// Lower case of ASCII and of the Polish letters; other bytes as they are.
std::string fold(std::string_view s) {
    // Folding replaces bytes in place and keeps the length, so an offset or prefix length in the
    // folded text is valid in the original too.
    std::string out(s);
    for (std::size_t k = 0; k < out.size(); ++k) {
        // Compared as unsigned, because plain char may be signed and would then never equal 0xC3.
        auto b = static_cast<unsigned char>(out[k]);
        if (b >= 'A' && b <= 'Z') {
            out[k] = static_cast<char>(b | 0x20);
        } else if (k + 1 < out.size() && (b == 0xC3 || b == 0xC4 || b == 0xC5)) {
            auto& n = reinterpret_cast<unsigned char&>(out[k + 1]);
            // Ó and ó lie 0x20 apart, while the other Polish capitals are directly followed by
            // their small letter: Ł is C5 81 and ł is C5 82, hence the + 1 below.
            if (b == 0xC3 && n == 0x93) {
                n = 0xB3;  // Ó
            } else if ((b == 0xC4 && (n == 0x84 || n == 0x86 || n == 0x98)) ||
                       (b == 0xC5 &&
                        (n == 0x81 || n == 0x83 || n == 0x9A || n == 0xB9 || n == 0xBB))) {
                n = static_cast<unsigned char>(n + 1);
            }
            // The second byte belongs to the character just handled and must not be looked at as
            // one of its own.
            ++k;
        }
    }
    return out;
}

// The first character is an upper-case letter (ASCII or Polish).
bool starts_upper(std::string_view w) {
    if (w.empty()) return false;
    if (is_ascii_upper(w[0])) return true;
    if (w.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(w[0]);
    const auto b1 = static_cast<unsigned char>(w[1]);
    // The same byte pairs as in fold; a capital added to one has to be added to the other.
    return (b0 == 0xC3 && b1 == 0x93) || (b0 == 0xC4 && (b1 == 0x84 || b1 == 0x86 || b1 == 0x98)) ||
           (b0 == 0xC5 && (b1 == 0x81 || b1 == 0x83 || b1 == 0x9A || b1 == 0xB9 || b1 == 0xBB));
}

// Letters only (ASCII, any non-ASCII character, hyphens inside).
bool letters_only(std::string_view w) {
    if (w.empty()) return false;
    for (char c : w) {
        if (!(is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80 || c == '-'))
            return false;
    }
    return true;
}

// Returns a view into the same characters, so it lives no longer than they do. "(22)," becomes
// "22"; a word of nothing but such marks becomes empty, which callers have to expect.
std::string_view trim_punct(std::string_view w) {
    while (!w.empty() && (w.back() == ',' || w.back() == ';' || w.back() == ':' ||
                          w.back() == '.' || w.back() == ')' || w.back() == '|')) {
        w.remove_suffix(1);
    }
    while (!w.empty() && (w.front() == '(' || w.front() == '|' || w.front() == '"')) {
        w.remove_prefix(1);
    }
    return w;
}

// ----------------------------------------------------------------------------------------
// Alignment of the scrubber's output with its input.

struct Item {
    // True for a replacement token, false for a run of text copied from the input.
    bool token = false;
    std::size_t begin = 0;  // in the output
    std::size_t end = 0;
    // Empty for a literal.
    std::string kind;
    bool labelled = false;  // "PESEL: [USUNIĘTO_PESEL]": the label is part of the token
};

// Expects '[' at j and returns the offset just after the matching ']', or 0 when this is no token.
// Zero cannot be mistaken for an end, since a token has at least two characters between its
// brackets: "[AB]" at 0 gives 4, "[A]" gives 0. The limit of 48 bytes keeps a stray bracket from
// starting a long scan.
std::size_t token_end(std::string_view out, std::size_t j) {
    std::size_t k = j + 1;
    while (k < out.size() && k - j < 48) {
        const char c = out[k];
        if (!(is_ascii_upper(c) || c == '_' || is_digit(c) ||
              static_cast<unsigned char>(c) >= 0x80))
            break;
        ++k;
    }
    if (k < out.size() && out[k] == ']' && k - j >= 3) return k + 1;
    return 0;
}

// Cuts the output into items that cover it without gaps. Tokens may touch each other, but two
// literals never do, because neighbouring characters are merged into one; the aligner can
// therefore take whatever follows a literal for a token.
std::vector<Item> parse_output(std::string_view out) {
    std::vector<Item> items;
    auto add_literal = [&](std::size_t j) {
        if (!items.empty() && !items.back().token && items.back().end == j) {
            items.back().end = j + 1;
        } else {
            items.push_back({false, j, j + 1, {}, false});
        }
    };
    std::size_t j = 0;
    while (j < out.size()) {
        // Tested before the bare bracket: otherwise the label would be parsed as a literal and
        // would have to occur in the input letter for letter.
        if (out.substr(j).starts_with(TOKEN_PESEL_LABELLED)) {
            items.push_back(
                {true, j, j + TOKEN_PESEL_LABELLED.size(), std::string(KIND_PESEL), true});
            j += TOKEN_PESEL_LABELLED.size();
            continue;
        }
        if (out[j] == '[') {
            if (const std::size_t e = token_end(out, j)) {
                items.push_back({true, j, e, std::string(token_kind(out.substr(j, e - j))), false});
                j = e;
                continue;
            }
        }
        add_literal(j);
        ++j;
    }
    return items;
}

// A backtracking matcher. solve() walks the items and the input side by side; literal() checks
// copied text, fits() judges a guess for a token, and spans is the stack of guesses on the current
// path, which becomes the answer when the walk reaches the end.
struct Aligner {
    std::string_view in;
    std::string_view out;
    std::vector<Item> items;
    std::vector<Span> spans;
    // Pairs of item and input position known to lead nowhere. They hold for one value of strict,
    // since fits() narrows the choices, so the set must be cleared when strict changes.
    std::unordered_set<std::uint64_t> failed;
    bool strict = true;  // only spans that look like their token; the second try takes any
    // The longest input, in bytes, that the search lets one token stand for; it bounds the ends
    // tried per token.
    static constexpr std::size_t MAX_SPAN = 240;

    // Matches a literal; a blank run of the output matches any blank run of the input.
    bool literal(std::size_t pos, const Item& item, std::size_t& next) const {
        std::size_t i = pos;
        std::size_t j = item.begin;
        while (j < item.end) {
            if (is_space(out[j])) {
                // Both runs are skipped whole, so one blank in the output matches a line break
                // with indentation in the input, and a token after a blank starts on a visible
                // character.
                if (i >= in.size() || !is_space(in[i])) return false;
                while (j < item.end && is_space(out[j])) ++j;
                while (i < in.size() && is_space(in[i])) ++i;
            } else {
                if (i >= in.size() || in[i] != out[j]) return false;
                ++i;
                ++j;
            }
        }
        // Written on success alone; after a failed match next keeps its old value.
        next = i;
        return true;
    }

    // Whether an input span looks like what the token names; unknown kinds take anything.
    bool fits(const Item& item, std::size_t b, std::size_t e) const {
        std::string_view s = in.substr(b, e - b);
        if (item.labelled) {
            if (!fold(s.substr(0, std::min<std::size_t>(5, s.size()))).starts_with("pesel"))
                return false;
            // At least five bytes are there: a shorter span cannot start with "pesel" and has
            // already been turned down.
            s.remove_prefix(5);
        }
        // Letters are counted by bytes, so "ł" counts twice; it does no harm, as the tests below
        // ask just whether there are any.
        int digits = 0, letters = 0;
        for (char c : s) {
            if (is_digit(c)) ++digits;
            if (is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80) ++letters;
        }
        if (item.kind == KIND_PESEL) return digits == 11 && letters == 0;
        // "600 100 200" has 9 digits and "+48 600 100 200" has 11; the range leaves room for
        // longer prefixes.
        if (item.kind == KIND_PHONE) return digits >= 9 && digits <= 13 && letters == 0;
        if (item.kind == KIND_PERSONAL) return digits == 0 && letters > 0;
        return true;
    }

    // Blanks left at the end of the input need no counterpart in the output.
    bool at_end(std::size_t pos) const {
        while (pos < in.size() && is_space(in[pos])) ++pos;
        return pos == in.size();
    }

    // True when the items from k on can explain the input from pos on. On success spans holds one
    // entry for each replaced token, in input order; on failure it is as it was at the call. Each
    // item costs one level of recursion, which is why align_scrubbed limits their number.
    bool solve(std::size_t k, std::size_t pos) {
        if (k == items.size()) return at_end(pos);
        // Item index in the upper 32 bits, input position in the lower: item 2 at byte 5 is 2 *
        // 2^32 + 5. Without this memory the same tail would be tried again for every way of
        // reaching it, and the time could grow exponentially.
        const std::uint64_t key = (static_cast<std::uint64_t>(k) << 32) | pos;
        if (failed.count(key)) return false;
        const Item& item = items[k];
        if (!item.token) {
            std::size_t next = 0;
            if (literal(pos, item, next) && solve(k + 1, next)) return true;
            failed.insert(key);
            return false;
        }
        // A token that stood in the input as it is replaced nothing.
        const std::string_view token = out.substr(item.begin, item.end - item.begin);
        if (in.substr(pos).starts_with(token) && solve(k + 1, pos + token.size())) return true;

        std::vector<std::size_t> ends;
        // Ends start at pos + 1, so a token stands for at least one byte.
        const std::size_t last = std::min(in.size(), pos + MAX_SPAN);
        const bool next_literal = k + 1 < items.size() && !items[k + 1].token;
        for (std::size_t e = pos + 1; e <= last; ++e) {
            // The last token may leave nothing but blanks behind it.
            if (k + 1 == items.size()) {
                if (!at_end(e)) continue;
            } else if (next_literal) {
                // A literal has at least one character, so it cannot start at the end of the
                // input; this also keeps in[e] below within bounds.
                if (e == in.size()) continue;
                const char first = out[items[k + 1].begin];
                // A cheap look at the literal's first character; the whole literal is compared in
                // the next level of solve().
                if (is_space(first) ? !is_space(in[e]) : in[e] != first) continue;
            }
            ends.push_back(e);
        }
        if (strict) {
            std::erase_if(ends, [&](std::size_t e) { return !fits(item, pos, e); });
        }
        // The shortest end is tried first. For "Jan Nowak ma" with a token followed by " ma", byte
        // 3 passes the first-character test but fails on the whole literal, and byte 9 then gives
        // the span 0 to 9.
        for (const std::size_t e : ends) {
            spans.push_back(span_of(item, pos, e));
            if (solve(k + 1, e)) return true;
            // The guess has to go before the next one is pushed, or spans would keep ranges from
            // abandoned paths.
            spans.pop_back();
        }
        failed.insert(key);
        return false;
    }

    Span span_of(const Item& item, std::size_t b, std::size_t e) const {
        // The label stays readable: for "PESEL: 85010112345" the begin moves from 0 past the label
        // to 5 and then past the colon and blank to 7.
        if (item.labelled && fold(in.substr(b, std::min<std::size_t>(5, e - b))) == "pesel") {
            b += 5;
            while (b < e && !is_digit(in[b])) ++b;
        }
        return {b, e, item.kind};
    }
};

// Literals and tokens together, so some 750 tokens where the two alternate.
constexpr std::size_t MAX_SEARCH_ITEMS = 1500;

// A rough alignment for outputs the search cannot explain: each token takes the input up to
// the next place where the following literal appears.
std::vector<Span> align_greedy(Aligner& a) {
    // The first place at or after from where the literal matches (blank runs alike).
    auto find_literal = [&](const Item& lit, std::size_t from, std::size_t& next) {
        for (std::size_t p = from; p <= a.in.size(); ++p)
            if (a.literal(p, lit, next)) return p;
        return std::string_view::npos;
    };
    std::vector<Span> spans;
    // Moves forward and never back, so the spans come out in input order without overlaps.
    std::size_t pos = 0;
    for (std::size_t k = 0; k < a.items.size(); ++k) {
        const Item& item = a.items[k];
        std::size_t next = 0;
        if (!item.token) {
            // A literal that is not found leaves pos where it was, so that one mismatch does not
            // cost the literals after it.
            if (find_literal(item, pos, next) != std::string_view::npos) pos = next;
            continue;
        }
        // The token ends where the next literal starts, preferring a span that looks like it.
        std::size_t end = a.in.size();
        // With no literal right behind it, a token takes the rest of the input; tokens after that
        // find nothing left and add no span.
        if (k + 1 < a.items.size() && !a.items[k + 1].token) {
            std::size_t first = std::string_view::npos;
            for (std::size_t p = pos + 1; p <= std::min(a.in.size(), pos + Aligner::MAX_SPAN);
                 ++p) {
                if (!a.literal(p, a.items[k + 1], next)) continue;
                // The first match is kept as a fallback while the scan goes on for one that fits.
                // For a phone followed by a single blank, "600 100 200 Jan" matches at bytes 3 and
                // 7 with 3 and 6 digits, then at 11 with 9 digits, which fits.
                if (first == std::string_view::npos) first = p;
                if (a.fits(item, pos, p)) {
                    first = p;
                    break;
                }
            }
            // A token longer than the window: the literal further on.
            if (first == std::string_view::npos)
                first = find_literal(a.items[k + 1], pos + 1, next);
            if (first != std::string_view::npos) end = first;
        }
        if (end > pos) spans.push_back(a.span_of(item, pos, end));
        pos = end;
    }
    return spans;
}

}  // namespace

// Tries three readings in turn: the search with spans that look like their token, the same search
// with any span, and the rough walk, which gives an answer for any pair of texts. The spans are
// offsets into the input, in ascending order and without overlaps.
std::vector<Span> align_scrubbed(std::string_view input, std::string_view output) {
    if (input == output) return {};
    Aligner aligner{input, output, parse_output(output), {}, {}};
    // The search recurses once per item: an output longer than any one image's text takes the
    // rough alignment, so that a worker's stack is never at risk.
    if (aligner.items.size() > MAX_SEARCH_ITEMS) return align_greedy(aligner);
    if (aligner.solve(0, 0)) return aligner.spans;
    aligner.strict = false;
    // States that failed under the strict test may succeed now, so the memory of the first try has
    // to go with its spans.
    aligner.failed.clear();
    aligner.spans.clear();
    if (aligner.solve(0, 0)) return aligner.spans;
    return align_greedy(aligner);
}

ScrubberSpanFinder::ScrubberSpanFinder(ScrubFunction scrub) : scrub_(std::move(scrub)) {
    // find() calls the function without a check, so an empty one is replaced here by the program's
    // own scrubber.
    if (!scrub_) scrub_ = [](std::string_view text) { return kelvora::clean_text(text); };
}

std::vector<Span> ScrubberSpanFinder::find(std::string_view text) const {
    // A long text goes to the scrubber in pieces of whole lines, so that each alignment stays
    // small enough for the exact search.
    constexpr std::size_t PIECE = 4000;
    // Up to 8000 bytes go in one call; from 8001 on the text is cut into pieces of about 4000.
    if (text.size() <= 2 * PIECE) return align_scrubbed(text, scrub_(text));
    std::vector<Span> spans;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.size(), start + PIECE);
        if (end < text.size()) {
            const std::size_t line = text.rfind('\n', end);
            const std::size_t blank = text.rfind(' ', end);
            // The cut falls just after the last line break in reach, or after the last blank, or
            // at 4000 bytes sharp when there is neither. Asking for a place beyond start makes
            // every piece non-empty, so the loop moves on.
            if (line != std::string_view::npos && line > start) {
                end = line + 1;
            } else if (blank != std::string_view::npos && blank > start) {
                end = blank + 1;
            }
        }
        const std::string_view piece = text.substr(start, end - start);
        for (Span span : align_scrubbed(piece, scrub_(piece))) {
            // The alignment counted from the start of the piece; the caller's offsets count from
            // the start of the whole text.
            span.begin += start;
            span.end += start;
            spans.push_back(std::move(span));
        }
        start = end;
    }
    return spans;
}

// ----------------------------------------------------------------------------------------

WordText build_word_text(const std::vector<OcrWord>& words) {
    WordText out;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k > 0) {
            // The line break is what later tells split_words that a new line begins, so the line
            // rules rest on the numbers OCR gave.
            out.text += words[k].line == words[k - 1].line ? ' ' : '\n';
            out.word_at.push_back(-1);
        }
        out.word_begin.push_back(out.text.size());
        out.text += words[k].text;
        // resize fills just the bytes added for this word; the earlier entries stay.
        out.word_at.resize(out.text.size(), static_cast<int>(k));
    }
    return out;
}

// One shared byte is enough to take a whole word: in "Jan\nul." the span from 2 to 5 touches words
// 0 and 1, and both are returned.
std::vector<int> words_of_span(const WordText& text, const Span& span) {
    std::vector<int> out;
    const std::size_t end = std::min(span.end, text.word_at.size());
    for (std::size_t b = span.begin; b < end; ++b) {
        const int w = text.word_at[b];
        // Word numbers rise along the text, so a comparison with the last one taken is enough to
        // avoid duplicates.
        if (w >= 0 && (out.empty() || out.back() != w)) out.push_back(w);
    }
    return out;
}

bool valid_pesel(std::string_view d) {
    if (d.size() != 11) return false;
    static constexpr std::array<int, 10> WEIGHTS = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (std::size_t k = 0; k < 11; ++k) {
        if (!is_digit(d[k])) return false;
        if (k < 10) sum += WEIGHTS[k] * (d[k] - '0');
    }
    // For "85010112345" the weighted sum is 75, so the check digit must be 10 - 5 = 5, as it is.
    // The outer % 10 turns the 10 that comes from a sum ending in zero into 0.
    if ((10 - sum % 10) % 10 != d[10] - '0') return false;
    const int month = (d[2] - '0') * 10 + (d[3] - '0');
    const int day = (d[4] - '0') * 10 + (d[5] - '0');
    // The month field carries the century in steps of 20: 25 stands for May, since 25 % 20 is 5,
    // while 13 to 20 match no month. The day is held to 31 whatever the month.
    return month % 20 >= 1 && month % 20 <= 12 && day >= 1 && day <= 31;
}

namespace {

struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};

// Expects eleven digits that have passed valid_pesel.
Date pesel_date(std::string_view d) {
    int month = (d[2] - '0') * 10 + (d[3] - '0');
    // Months 01 to 12 give index 0 and the 1900s, 21 to 32 give index 1 and the 2000s, and 81 to
    // 92 give index 4 and the 1800s. Two digits divided by 20 never exceed 4, so the index stays
    // inside the array.
    const int century = std::array<int, 5>{1900, 2000, 2100, 2200, 1800}[month / 20];
    month %= 20;
    return {century + (d[0] - '0') * 10 + (d[1] - '0'), month, (d[4] - '0') * 10 + (d[5] - '0')};
}

struct Word {
    std::size_t begin = 0, end = 0;
    int line = 0;
    std::string_view raw;
    std::string folded;  // lower case, without the punctuation around it
};

// The words keep views into text, which must outlive them. Every line break counts, so an empty
// line puts the words around it two lines apart, and rules that allow one line break do not join
// them.
std::vector<Word> split_words(std::string_view text) {
    std::vector<Word> words;
    int line = 0;
    std::size_t k = 0;
    while (k < text.size()) {
        if (is_space(text[k])) {
            if (text[k] == '\n') ++line;
            ++k;
            continue;
        }
        const std::size_t b = k;
        while (k < text.size() && !is_space(text[k])) ++k;
        Word w;
        w.begin = b;
        w.end = k;
        w.line = line;
        w.raw = text.substr(b, k - b);
        // Punctuation stays in: some rules look for "pacjent:" or "e-mail:" with the colon, and
        // the others call trim_punct themselves.
        w.folded = fold(w.raw);
        words.push_back(std::move(w));
    }
    return words;
}

// The digits of a word that is made of digits and separators only ("85010112345",
// "6|1|1", "+48", "(22)", "600-100-200"); O and l read for 0 and 1 count when most of it
// are digits. Empty for anything else; decimal marks make it no digit word.
std::string digit_word(std::string_view w, int* groups = nullptr) {
    std::string digits;
    int real = 0, other = 0, group_count = 0;
    bool in_group = false;
    for (std::size_t k = 0; k < w.size(); ++k) {
        const char c = w[k];
        if (is_digit(c)) {
            digits += c;
            ++real;
            // Groups are runs of digits between separators: "600-100-200" has 9 digits in 3
            // groups, while "6|1|1" has 3 digits in 3 groups, the mark of one digit per box.
            if (!in_group) ++group_count;
            in_group = true;
        } else if (c == 'O' || c == 'o') {
            digits += '0';
            ++other;
            in_group = true;
        } else if (c == 'l' || c == 'I') {
            digits += '1';
            ++other;
            in_group = true;
        } else if (c == '|' || c == '-' || c == '+' || c == '(' || c == ')' || c == ':' ||
                   c == '!' || c == '[' || c == ']') {
            in_group = false;
        } else if (static_cast<unsigned char>(c) == 0xC2 && k + 1 < w.size() &&
                   static_cast<unsigned char>(w[k + 1]) == 0xA6) {  // ¦
            // The broken bar takes two bytes in UTF-8; the second is skipped here.
            ++k;
            in_group = false;
        } else {
            return {};
        }
    }
    // "85O10ll2345" has 8 real digits and 3 read as letters, and 6 is not above 8, so it counts as
    // "85010112345". "1O" has one of each and is turned down.
    if (real == 0 || other * 2 > real) return {};
    // Written on success alone, so the caller has to start from a value of its own.
    if (groups) *groups = group_count;
    return digits;
}

bool parse_int(std::string_view s, int& out) {
    // Four digits at most keep the sum far from overflow. After a failure out may hold part of the
    // number and must not be used.
    if (s.empty() || s.size() > 4) return false;
    out = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// A date written as one word: 12.01.1985, 12-01-1985, 12/01/1985, 1985-01-12 (a trailing
// "r." taken off).
bool parse_date_word(std::string_view w, Date& date) {
    // Trimmed on both sides of taking off the "r": "1985r." first loses its point, then the
    // letter, then a point that stood before it.
    w = trim_punct(w);
    if (w.ends_with("r")) w.remove_suffix(1);
    w = trim_punct(w);
    std::array<std::string_view, 3> parts;
    std::size_t n = 0, start = 0;
    for (std::size_t k = 0; k <= w.size(); ++k) {
        // Going one step past the last character closes the third part as a separator would.
        if (k == w.size() || w[k] == '.' || w[k] == '-' || w[k] == '/') {
            if (n == 3) return false;
            parts[n++] = w.substr(start, k - start);
            start = k + 1;
        }
    }
    if (n != 3) return false;
    int a = 0, b = 0, c = 0;
    if (!parse_int(parts[0], a) || !parse_int(parts[1], b) || !parse_int(parts[2], c)) return false;
    // The four-digit part tells which end is the year; the middle is the month in both orders, so
    // 12/01/1985 is 12 January. Dates with a two-digit year are turned down.
    if (parts[0].size() == 4 && parts[2].size() <= 2) {
        date = {a, b, c};
    } else if (parts[2].size() == 4 && parts[0].size() <= 2) {
        date = {c, b, a};
    } else {
        return false;
    }
    return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31 &&
           date.year >= 1880 && date.year <= 2200;
}

// The forms used after a day number, in lower case because they are compared with folded words.
// Their order is the month's number: parse_date_at adds 1 to the index.
constexpr std::array<std::string_view, 12> MONTHS = {
    "stycznia", "lutego",   "marca",    "kwietnia",     "maja",      "czerwca",
    "lipca",    "sierpnia", "września", "października", "listopada", "grudnia"};

// A date at word k, one word or three ("12 stycznia 1985"); returns the words it takes.
int parse_date_at(const std::vector<Word>& words, std::size_t k, Date& date) {
    if (parse_date_word(words[k].raw, date)) return 1;
    if (k + 2 >= words.size()) return 0;
    int day = 0, year = 0;
    if (!parse_int(trim_punct(words[k].raw), day) || day < 1 || day > 31) return 0;
    const std::string month = std::string(trim_punct(words[k + 1].folded));
    const auto it = std::find(MONTHS.begin(), MONTHS.end(), month);
    if (it == MONTHS.end()) return 0;
    std::string_view y = trim_punct(words[k + 2].raw);
    if (y.ends_with("r")) y = trim_punct(y.substr(0, y.size() - 1));
    if (!parse_int(y, year) || year < 1880) return 0;
    // "12 marca 1985" finds "marca" at index 2, so the month is 3.
    date = {year, static_cast<int>(it - MONTHS.begin()) + 1, day};
    return 3;
}

// "Nowak-Kowalska," passes without its comma; an initial such as "J." is too short once the point
// is gone.
bool name_like(const Word& w) {
    const std::string_view t = trim_punct(w.raw);
    return t.size() >= 2 && starts_upper(t) && letters_only(t);
}

bool one_of(std::string_view w, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), w) != set.end();
}

// Words that end a run of name words: the labels of a records program.
bool label_word(const Word& w) {
    if (w.raw.ends_with(":")) return true;
    const std::string t(trim_punct(w.folded));
    return one_of(t, {"pesel",       "data",        "ur",      "tel",     "telefon", "adres",
                      "wiek",        "płeć",        "lekarz",  "nr",      "dr",      "lek",
                      "doktor",      "mgr",         "ul",      "e-mail",  "email",   "wizyta",
                      "rozpoznanie", "skierowanie", "badanie", "oddział", "pacjent", "pacjentka"});
}

// One scan over one text. Each rule walks the same word list and adds spans without looking at
// those of others, so a piece of text may be marked several times; run() sorts that out at the
// end. The two PESEL lists are the link between rules: digit_runs fills them and birth_dates reads
// them.
class RuleScan {
  public:
    explicit RuleScan(std::string_view text) : text_(text), words_(split_words(text)) {}

    std::vector<Span> run() {
        emails();
        // Has to come before birth_dates, which recognises a date by the PESEL numbers found here.
        digit_runs();
        boxed_runs();
        labelled_pesel();
        birth_dates();
        addresses();
        names();
        // A span inside another (the phone inside "+48 600 100 200") adds nothing.
        std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) {
            // Of spans with the same begin the longest comes first, so the loop below meets the
            // wider one before those inside it.
            return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
        });
        std::vector<Span> kept;
        for (Span& s : spans_) {
            // Begins ascend, so an end not beyond the last kept one means the span lies inside it.
            // After 0 to 11, the span 4 to 11 goes, while 4 to 15 stays because it reaches
            // further.
            if (!kept.empty() && s.end <= kept.back().end) continue;
            kept.push_back(std::move(s));
        }
        return kept;
    }

  private:
    std::string_view text_;
    std::vector<Word> words_;
    std::vector<Span> spans_;
    std::vector<std::pair<std::size_t, std::size_t>> pesel_words_;  // [first, last]
    std::vector<Date> pesel_dates_;

    // Both word numbers are inclusive, and the span takes whole words with their punctuation.
    void mark(std::size_t first, std::size_t last, std::string_view kind) {
        spans_.push_back({words_[first].begin, words_[last].end, std::string(kind)});
    }

    bool same_or_next_line(std::size_t a, std::size_t b) const {
        // Expects a not to come after b.
        return words_[b].line - words_[a].line <= 1;
    }

    // A domain's ending: "poczta.pl", "gmail.com".
    static bool domain_end(std::string_view w) {
        // At least two characters must stand before the ending: "wp.pl" passes, "x.pl" does not.
        for (std::string_view tld : {".pl", ".com", ".eu", ".net", ".org", ".info", ".de"})
            if (w.size() > tld.size() + 1 && w.ends_with(tld)) return true;
        return false;
    }
    static bool mail_char(char c) {
        // Capitals are no mail characters here, so a Q or G read for the at sign stops the scans
        // in emails().
        return (c >= 'a' && c <= 'z') || is_digit(c) || c == '.' || c == '-' || c == '_';
    }

    // OCR reads the at sign as "@", "©", "®", "Q", "G" or "(Q©", and now and then cuts the
    // address after it.
    void emails() {
        for (std::size_t k = 0; k < words_.size(); ++k) {
            const std::string_view w = trim_punct(words_[k].raw);
            const bool same_line_next =
                k + 1 < words_.size() && words_[k + 1].line == words_[k].line;
            std::size_t at = w.find('@');
            if (at == std::string_view::npos) {
                // The at sign misread: a lower-case name, something else, a lower-case domain.
                std::size_t b = 0;
                while (b < w.size() && mail_char(w[b])) ++b;
                // Scans from both ends close in on the misread sign: in "jan.nowakQgmail.com" b
                // stops at 9 and e at 10, leaving one byte between and "gmail.com" behind. A plain
                // domain has no such gap, since b runs to its end, and is not marked.
                std::size_t e = w.size();
                while (e > b && mail_char(w[e - 1])) --e;
                const bool name = b >= 2 && w[0] >= 'a' && w[0] <= 'z';
                // The gap is counted in bytes: "(Q©" takes 4, as © alone takes 2.
                if (name && b < w.size() && e < w.size() && e - b <= 4 && domain_end(w.substr(e))) {
                    mark(k, k, KIND_EMAIL);
                    continue;
                }
                if (name && b < w.size() && e == w.size() && w.size() - b <= 4 && same_line_next &&
                    domain_end(trim_punct(words_[k + 1].raw))) {
                    mark(k, k + 1, KIND_EMAIL);  // "jan.nowakQ© gmail.com"
                    continue;
                }
            } else if (at > 0) {
                if (w.find('.', at) != std::string_view::npos) {
                    mark(k, k, KIND_EMAIL);
                } else if (at + 1 == w.size() && same_line_next &&
                           words_[k + 1].raw.find('.') != std::string_view::npos) {
                    mark(k, k + 1, KIND_EMAIL);
                }
            }
            // "e-mail:" is followed by the address in whatever shape OCR gave it: up to the
            // word with the domain.
            if (one_of(words_[k].folded, {"e-mail:", "email:", "mail:", "e-mail"}) &&
                same_line_next) {
                // Without a domain among the three words after the label, just the first of them
                // is marked.
                std::size_t last = k + 1;
                for (std::size_t j = k + 1;
                     j < words_.size() && j <= k + 3 && words_[j].line == words_[k].line; ++j) {
                    if (domain_end(trim_punct(words_[j].folded))) {
                        last = j;
                        break;
                    }
                }
                mark(k + 1, last, KIND_EMAIL);
            }
        }
    }

    void digit_runs() {
        std::vector<std::string> digits(words_.size());
        std::vector<int> groups(words_.size(), 0);
        for (std::size_t k = 0; k < words_.size(); ++k)
            digits[k] = digit_word(words_[k].raw, &groups[k]);
        for (std::size_t k = 0; k < words_.size(); ++k) {
            // Any 11 digits inside a word ("PESEL:85010112345") with a right check digit.
            const std::string_view raw = words_[k].raw;
            // Looks at whole digit sequences, so eleven digits within a longer number, such as
            // that of an account, are not taken for a PESEL.
            for (std::size_t b = 0; b < raw.size();) {
                if (!is_digit(raw[b])) {
                    ++b;
                    continue;
                }
                std::size_t e = b;
                while (e < raw.size() && is_digit(raw[e])) ++e;
                if (e - b == 11 && valid_pesel(raw.substr(b, 11)))
                    add_pesel(k, k, raw.substr(b, 11));
                b = e;
            }
        }
        // Runs of digit words that follow each other, across at most one line break.
        std::size_t start = 0;
        while (start < words_.size()) {
            if (digits[start].empty()) {
                ++start;
                continue;
            }
            std::size_t end = start + 1;
            while (end < words_.size() && !digits[end].empty() && same_or_next_line(end - 1, end))
                ++end;
            run(start, end, digits, groups);
            start = end;
        }
    }

    // Digits in boxes read as "[8]5|0[1T0I1]...": digits among bars, brackets and the letters
    // OCR makes of box edges. A run of such words on one line with nine digits or more.
    static bool boxed_word(std::string_view w, int& digits) {
        // A word needs at least one separator and at most two digits per separator plus two:
        // "[8]5|0" has 3 digits beside 3 marks and passes, "12345/6" has 6 beside 1 and fails.
        int seps = 0;
        digits = 0;
        for (char c : w) {
            if (is_digit(c) || c == 'o' || c == 'O') {
                ++digits;
            } else if (c == '[' || c == ']' || c == '|' || c == '/' || c == '\\' || c == '!' ||
                       c == 'I' || c == 'T' || c == 'l' || c == 'i' || c == '(' || c == ')' ||
                       c == '{' || c == '}') {
                ++seps;
            } else if (c != 'A' && c != ':' && c != '.' && c != ',') {
                return false;
            }
        }
        // A box whose digit OCR lost ("[A") keeps the run going.
        return seps >= 1 && digits <= 2 * seps + 2 && (digits >= 1 || w.size() <= 3);
    }

    void boxed_runs() {
        std::size_t k = 0;
        while (k < words_.size()) {
            int d = 0;
            // A run must start on a word with a digit; words without one may carry it on but not
            // open it.
            if (!boxed_word(words_[k].raw, d) || d == 0) {
                ++k;
                continue;
            }
            std::size_t e = k;
            int total = 0;
            while (e < words_.size() && words_[e].line == words_[k].line &&
                   boxed_word(words_[e].raw, d)) {
                total += d;
                ++e;
            }
            // Nine digits count as a phone and ten or more as a PESEL, so one that lost a digit in
            // reading is still covered. No check digit is asked for, as the digits themselves may
            // be misread.
            if (total >= 9) mark(k, e - 1, total >= 10 ? KIND_PESEL : KIND_PHONE);
            k = e;
        }
    }

    // After the word PESEL, the next words with digits are the number, however OCR misread it.
    void labelled_pesel() {
        for (std::size_t k = 0; k + 1 < words_.size(); ++k) {
            if (trim_punct(words_[k].folded) != "pesel") continue;
            std::size_t last = k;
            int digits = 0;
            for (std::size_t j = k + 1;
                 j < words_.size() && j <= k + 4 && words_[j].line == words_[k].line; ++j) {
                const int d = static_cast<int>(
                    std::count_if(words_[j].raw.begin(), words_[j].raw.end(), is_digit));
                // A word less than half digits ends the number. In "PESEL 850101 l2345" the words
                // give 6 of 6 and 4 of 5, so both are marked with 10 digits in all.
                if (d * 2 < static_cast<int>(words_[j].raw.size())) break;
                digits += d;
                last = j;
                if (digits >= 11) break;
            }
            if (digits >= 6) mark(k + 1, last, KIND_PESEL);
        }
    }

    // Besides marking the words, remembers them for near_pesel and, if the number checks out, its
    // birth date. A single word of eleven digits may arrive here with a wrong check digit, hence
    // the test before pesel_date.
    void add_pesel(std::size_t first, std::size_t last, std::string_view d) {
        mark(first, last, KIND_PESEL);
        pesel_words_.push_back({first, last});
        if (valid_pesel(d)) pesel_dates_.push_back(pesel_date(d));
    }

    void run(std::size_t start, std::size_t end, const std::vector<std::string>& digits,
             const std::vector<int>& groups) {
        // Every word of the run is tried as a start, since a house number or a date may stand
        // before the number; adding words stops once eleven digits are reached.
        for (std::size_t i = start; i < end; ++i) {
            std::string joined;
            for (std::size_t j = i; j < end && joined.size() < 11; ++j) {
                joined += digits[j];
                // One word of 11 digits is a PESEL as the scrubber sees it, check digit or not.
                if (joined.size() == 11 && (valid_pesel(joined) || i == j)) add_pesel(i, j, joined);
                // Phone numbers in groups on one line: 600 100 200, +48 600 100 200, (22) 123 45 67
                const bool one_line = words_[j].line == words_[i].line;
                // Asks for two words or more, the last with at least two digits: "(22) 123 45 67"
                // gives 2 + 3 + 2 + 2 = 9.
                if (j > i && one_line && digits[j].size() >= 2 &&
                    (joined.size() == 9 || (joined.size() == 11 && joined.starts_with("48")))) {
                    bool groups_ok = true;
                    // A word of more than four digits passes if it has groups of its own, as in
                    // "+48 600-100-200"; "850101 123" also has nine digits but is no phone,
                    // because its first word is one block of six.
                    for (std::size_t g = i; g <= j; ++g)
                        if (digits[g].size() > 4 && groups[g] < 2) groups_ok = false;
                    if (groups_ok) mark(i, j, KIND_PHONE);
                }
            }
        }
        // Digits written one per box: 6|1|1|1|2|8... read as single-digit words or one word.
        std::size_t k = start;
        while (k < end) {
            const bool single =
                digits[k].size() == 1 || groups[k] == static_cast<int>(digits[k].size());
            if (!single) {
                ++k;
                continue;
            }
            std::size_t e = k;
            std::string joined;
            while (e < end &&
                   (digits[e].size() == 1 || groups[e] == static_cast<int>(digits[e].size()))) {
                joined += digits[e];
                ++e;
            }
            // Nine single digits count as a phone, ten as a PESEL with one lost; eleven go through
            // add_pesel so that birth_dates learns of them. Shorter rows are left alone.
            if (joined.size() >= 9) {
                if (joined.size() == 11) {
                    add_pesel(k, e - 1, joined);
                } else {
                    mark(k, e - 1, joined.size() == 9 ? KIND_PHONE : KIND_PESEL);
                }
            }
            k = e;
        }
    }

    bool near_pesel(std::size_t first, std::size_t last) const {
        for (const auto& [pf, pl] : pesel_words_) {
            // The two must share a line at their first words or at their last ones.
            if (words_[pf].line != words_[first].line && words_[pl].line != words_[last].line)
                continue;
            // At most one word may stand between them: with the PESEL at word 3, a date at word 5
            // is near and one at word 6 is not.
            if ((pl < first && first - pl <= 2) || (pf > last && pf - last <= 2)) return true;
        }
        return false;
    }

    void birth_dates() {
        for (std::size_t k = 0; k < words_.size(); ++k) {
            Date date;
            const int n = parse_date_at(words_, k, date);
            if (n == 0) continue;
            const std::size_t last = k + static_cast<std::size_t>(n) - 1;
            // A date counts as one of birth if it equals the date inside a PESEL found in the
            // text, stands beside a PESEL, or follows a label of birth.
            bool birth =
                std::find(pesel_dates_.begin(), pesel_dates_.end(), date) != pesel_dates_.end() ||
                near_pesel(k, last);
            // A label of birth among the few words before, with no other date or label between.
            for (std::size_t back = 1; !birth && back <= 4 && back <= k; ++back) {
                const Word& w = words_[k - back];
                if (words_[k].line - w.line > 1) break;
                Date other;
                // In "ur. 12.01.1985, wizyta 03.02.2020" the walk back from the second date stops
                // at the first, so the label is not used twice.
                if (parse_date_word(w.raw, other)) break;
                const std::string t(trim_punct(w.folded));
                if (one_of(t, {"ur", "urodz", "urodzony", "urodzona", "urodzenia", "urodzin",
                               "urodzony/a", "ur.:", "dob"}))
                    birth = true;
                // Directly before the date these words name another event, as in "data wizyty
                // 03.02.2020"; further back they do not stop the walk.
                if (one_of(t, {"wizyty", "badania", "przyjęcia", "wypisu", "zlecenia", "pobrania",
                               "wydania", "wystawienia", "dnia", "dn", "data"}) &&
                    back == 1)
                    break;
            }
            if (birth) mark(k, last, KIND_BIRTH_DATE);
            // Steps over all words of the date, so the year of "12 stycznia 1985" is not looked at
            // again.
            k = last;
        }
    }

    static bool house_number(std::string_view w) {
        w = trim_punct(w);
        // A digit first and eight bytes at most: "12A", "5/7" and "12-14" pass.
        return !w.empty() && w.size() <= 8 && is_digit(w[0]);
    }

    static bool postal_code(std::string_view w) {
        w = trim_punct(w);
        // The length is tested first, which keeps the fixed positions after it within the word.
        return w.size() == 6 && is_digit(w[0]) && is_digit(w[1]) && w[2] == '-' && is_digit(w[3]) &&
               is_digit(w[4]) && is_digit(w[5]);
    }

    void addresses() {
        for (std::size_t k = 0; k < words_.size(); ++k) {
            const std::string t(trim_punct(words_[k].folded));
            const int line = words_[k].line;
            // Every look ahead goes through this, so an address ends with its line.
            auto on_line = [&](std::size_t j) {
                return j < words_.size() && words_[j].line == line;
            };
            if (one_of(t, {"ul", "al", "os", "pl", "ulica", "ulicy", "aleja", "alei", "osiedle",
                           "plac"})) {
                // The street's name (words with a capital or a number, "3 Maja"), then the
                // house and flat numbers.
                std::size_t j = k + 1;
                std::size_t last = k;
                int name_words = 0;
                // "ul. Jana Pawła 12 m. 5" takes two name words, then "12" as the house number
                // below, then "m." with "5" as the flat, and the span runs from "ul." to "5".
                while (on_line(j) && name_words < 4 && !house_number(words_[j].raw) &&
                       starts_upper(trim_punct(words_[j].raw))) {
                    last = j++;
                    ++name_words;
                    if (words_[last].raw.ends_with(",")) break;
                }
                if (name_words == 0 && on_line(j) && house_number(words_[j].raw) &&
                    on_line(j + 1) && starts_upper(words_[j + 1].raw)) {
                    // The number belongs to the name here; j ends on the word after "Maja", where
                    // the house number is looked for next.
                    last = ++j;  // "ul. 3 Maja 5"
                    ++j;
                    ++name_words;
                }
                // An abbreviation with no street name after it is no address.
                if (name_words == 0) continue;
                if (on_line(j) && house_number(words_[j].raw)) {
                    last = j++;
                    if (on_line(j + 1) &&
                        one_of(trim_punct(words_[j].folded), {"m", "lok", "m.", "/"}) &&
                        house_number(words_[j + 1].raw))
                        last = j + 1;
                }
                mark(k, last, KIND_ADDRESS);
            } else if (postal_code(words_[k].raw)) {
                std::size_t last = k;
                for (std::size_t j = k + 1; on_line(j) && j <= k + 3; ++j) {
                    // The town takes up to three capitalised words; a label such as "Tel." is
                    // capitalised too and has to be stopped by name.
                    if (!starts_upper(trim_punct(words_[j].raw)) || label_word(words_[j])) break;
                    last = j;
                    if (words_[j].raw.ends_with(",")) break;
                }
                mark(k, last, KIND_ADDRESS);
            } else if (one_of(words_[k].folded,
                              {"adres:", "zam.", "zam:", "zamieszkały:", "zamieszkała:",
                               "zamieszkania:", "zamieszkały", "zamieszkała", "zam.:"})) {
                std::size_t last = k;
                for (std::size_t j = k + 1; on_line(j) && j <= k + 8; ++j) {
                    // The first word after the label is taken in any case, because an address
                    // often begins with "ul.", which label_word counts as a label.
                    if (j > k + 1 && label_word(words_[j])) break;
                    last = j;
                }
                if (last > k) mark(k + 1, last, KIND_ADDRESS);
            }
        }
    }

    void names() {
        for (std::size_t k = 0; k < words_.size(); ++k) {
            // Compared with its punctuation: "pacjent:" heads a name, while "pacjent" within a
            // sentence does not.
            const std::string& t = words_[k].folded;
            std::size_t max_words = 0;
            bool title = false;
            if (one_of(t, {"pacjent:", "pacjentka:", "pacjent(ka):", "pacjenta:", "chory:",
                           "chora:", "dane:", "osoba:", "pacjent/ka:"})) {
                max_words = 3;
            } else if (one_of(t, {"nazwisko:", "imię:", "imiona:", "imie:"})) {
                max_words = 2;
                // "Imię i nazwisko:", "Nazwisko i imię:" end on the same word.
            } else if (one_of(t, {"pan", "pani", "panu", "panią", "pana"})) {
                max_words = 2;
                // A courtesy form stands in running text, so its name has to be on the same line
                // and must not be an office.
                title = true;
            } else {
                continue;
            }
            std::size_t last = k;
            for (std::size_t j = k + 1; j < words_.size() && j <= k + max_words; ++j) {
                if (words_[j].line != words_[k].line && j == k + 1 && !title) {
                    // A label at the end of a line names the first words of the next.
                } else if (words_[j].line != words_[last].line) {
                    // Later words are compared with the last one taken, not with the label, so a
                    // name that began on the next line stays on that line.
                    break;
                }
                if (!name_like(words_[j]) || label_word(words_[j])) break;
                // In "Pani Dyrektor" the second word is an office; the loop ends with nothing
                // taken and nothing is marked.
                if (title && one_of(trim_punct(words_[j].folded),
                                    {"doktor", "profesor", "magister", "dyrektor", "kierownik",
                                     "prezes", "minister", "pielęgniarka", "lekarz", "redaktor"}))
                    break;
                last = j;
                if (words_[j].raw.ends_with(",")) break;
            }
            if (last > k) mark(k + 1, last, KIND_PERSONAL);
        }
    }
};

}  // namespace

// Each call builds a scan of its own, so the finder keeps no state between texts.
std::vector<Span> ImageTextRules::find(std::string_view text) const { return RuleScan(text).run(); }

// ----------------------------------------------------------------------------------------
// Columns.

namespace {

std::string column_kind(const std::string& heading) {
    // Expects folded text and gives an empty string for no heading. The order decides mixed
    // headings: "data ur. pacjenta" is a birth date and "pesel pacjenta" a PESEL, though both
    // contain "pacjent".
    if (heading.find("ur.") != std::string::npos || heading.find("urodz") != std::string::npos)
        return std::string(KIND_BIRTH_DATE);
    if (heading.find("pesel") != std::string::npos) return std::string(KIND_PESEL);
    if (heading.find("nazwisko") != std::string::npos ||
        heading.find("pacjent") != std::string::npos || heading.find("imię") != std::string::npos)
        return std::string(KIND_PERSONAL);
    if (heading.find("telefon") != std::string::npos || heading.starts_with("tel"))
        return std::string(KIND_PHONE);
    if (heading.find("adres") != std::string::npos) return std::string(KIND_ADDRESS);
    if (heading.find("mail") != std::string::npos) return std::string(KIND_EMAIL);
    return {};
}

// The heading of another table below ends nothing, but is itself no name.
bool heading_word(const std::string& text) { return !column_kind(fold(text)).empty(); }

}  // namespace

std::vector<WordMark> column_rules(const std::vector<OcrWord>& words) {
    std::vector<WordMark> marks;
    const int n = static_cast<int>(words.size());
    // Cells: words side by side on one band, closer than a letter height. Built pairwise, not
    // from whole rows, because the panels of a screenshot put unrelated lines at any height.
    std::vector<int> parent(words.size());
    for (int k = 0; k < n; ++k) parent[k] = k;
    auto find = [&](int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        // Finds the word that stands for a's group and shortens the path on the way, so that long
        // rows stay quick to follow.
        return a;
    };
    auto same_band = [&](const QRect& a, const QRect& b) {
        const int h = std::max(1, std::min(a.height(), b.height()));
        // The centres may differ by less than half the lower height: with heights 20 and 10, a
        // difference of 4 pixels is one band and 5 is not.
        return std::abs(a.center().y() - b.center().y()) * 2 < h;
    };
    std::vector<int> by_x(words.size());
    for (int k = 0; k < n; ++k) by_x[k] = k;
    std::sort(by_x.begin(), by_x.end(),
              [&](int a, int b) { return words[a].box.left() < words[b].box.left(); });
    for (int i = 0; i < n; ++i) {
        const QRect& a = words[by_x[i]].box;
        for (int j = i + 1; j < n; ++j) {
            const QRect& b = words[by_x[j]].box;
            // Words come by left edge, so the scan ends at the first one that starts farther right
            // than the larger height of the pair. Words of a longer cell are joined link by link,
            // each to its neighbour.
            if (b.left() - a.right() > std::max(a.height(), b.height())) break;
            if (same_band(a, b)) parent[find(by_x[j])] = find(by_x[i]);
        }
    }
    struct Cell {
        std::string text;
        QRect box;
        std::vector<int> words;
    };
    std::vector<Cell> cells;
    // Filled just for the word that stands for its group; the other words reach their cell through
    // find().
    std::vector<int> cell_of(words.size(), -1);
    // Going from left to right puts the texts of a cell together in reading order.
    for (int k : by_x) {
        const int root = find(k);
        if (cell_of[root] < 0) {
            cell_of[root] = static_cast<int>(cells.size());
            cells.push_back({fold(words[k].text), words[k].box, {k}});
        } else {
            Cell& c = cells[cell_of[root]];
            c.text += " " + fold(words[k].text);
            c.box |= words[k].box;
            c.words.push_back(k);
        }
    }
    // Heading cells are short, without numbers and without a colon (a label with a colon heads
    // its own value: "Imię i nazwisko: Jan Kowalski"); a column heading has another heading
    // beside it on its band.
    auto heading = [&](const Cell& c) {
        return c.text.size() <= 24 && c.text.find(':') == std::string::npos &&
               std::none_of(c.text.begin(), c.text.end(), is_digit);
    };
    for (const Cell& head : cells) {
        const std::string kind = column_kind(head.text);
        if (kind.empty() || !heading(head)) continue;
        // The heading's height is the unit for all distances below, so the rules work at any font
        // size.
        const int h = std::max(1, head.box.height());
        // The column reaches four heights to each side unless a neighbour on the band is nearer;
        // then it ends halfway. A heading from 100 to 160 of height 10 would reach 200, but a
        // neighbour starting at 200 sets the edge at 180.
        int left = std::max(0, head.box.left() - 4 * h), right = head.box.right() + 4 * h;
        bool beside = false;
        for (const Cell& other : cells) {
            if (&other == &head || !same_band(other.box, head.box)) continue;
            if (other.box.right() < head.box.left()) {
                left = std::max(left, (other.box.right() + head.box.left()) / 2);
                // The neighbour has to look like a heading but need not be of a known kind, so
                // "Lp." beside "Nazwisko" is enough.
                beside |= heading(other) && head.box.left() - other.box.right() < 30 * h;
            } else if (other.box.left() > head.box.right()) {
                right = std::min(right, (head.box.right() + other.box.left()) / 2);
                beside |= heading(other) && other.box.left() - head.box.right() < 30 * h;
            }
        }
        // A word like "pacjent" standing alone on its band heads no column.
        if (!beside) continue;
        // Down the column while its cells follow each other.
        std::vector<int> below;
        for (int k = 0; k < n; ++k) {
            const QRect& b = words[k].box;
            if (b.top() > head.box.bottom() && b.center().x() >= left && b.center().x() <= right)
                below.push_back(k);
        }
        std::sort(below.begin(), below.end(),
                  [&](int a, int b) { return words[a].box.top() < words[b].box.top(); });
        int last = head.box.bottom();
        for (int k : below) {
            const QRect& b = words[k].box;
            // With a height of 10, a gap of 31 pixels below the lowest word so far ends the
            // column.
            if (b.top() - last > 3 * h) break;
            // Moved on before the word is judged, so a row whose text is not taken does not break
            // the column.
            last = std::max(last, b.bottom());
            const std::string& text = words[k].text;
            bool take = false;
            if (kind == KIND_BIRTH_DATE || kind == KIND_PESEL || kind == KIND_PHONE) {
                // Four digits let "1985-01-12" through and keep out row numbers such as "12".
                take = std::count_if(text.begin(), text.end(), is_digit) >= 4;
            } else if (kind == KIND_PERSONAL) {
                // A name has letters: the row numbers of the column beside it are no names.
                take = text.size() >= 2 && !heading_word(text) &&
                       std::any_of(text.begin(), text.end(), [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c & 0x80);
                       });
            } else {
                // Addresses and e-mails come in too many shapes for more than a length test.
                take = text.size() >= 2 && !heading_word(text);
            }
            // Two headings may mark the same word; fields_for_words gives it to the first field
            // that names it.
            if (take) marks.push_back({k, kind});
        }
    }
    return marks;
}

}  // namespace kelvora::redaction

#include "privacy/utils_rodo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "privacy/text_classes.h"

namespace kelvora {
namespace {

using rodo::char_at;
using rodo::CharInfo;
using rodo::flags_at;
using Json = nlohmann::ordered_json;

constexpr std::size_t NPOS = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eight bytes at a time: the digit and label passes skip text that cannot start a match.
constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

std::uint64_t load8(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

// Whether some byte b of x has m < b < n (m, n at most 127; bytes from 128 up never count).
bool has_between(std::uint64_t x, std::uint64_t m, std::uint64_t n) {
    return ((ONES * (127 + n) - (x & ONES * 127)) & ~x & ((x & ONES * 127) + ONES * (127 - m)) &
            HIGHS) != 0;
}

bool has_byte(std::uint64_t x, unsigned char b) {
    const std::uint64_t v = x ^ (ONES * b);
    return ((v - ONES) & ~v & HIGHS) != 0;
}

// Case-folded words of at most 16 bytes kept in an open-addressing table as two machine words:
// a lookup is one fold, one multiply and, mostly, one compare, which is what keeps the name
// passes fast on word-dense text.
class FoldedSet {
  public:
    static constexpr std::size_t MAX_KEY = 16;

    explicit FoldedSet(const std::vector<std::string>& keys) {
        std::vector<std::pair<std::string, std::uint32_t>> flagged;
        for (const std::string& k : keys) flagged.emplace_back(k, 1);
        build(flagged);
    }
    // Each key with the kinds of word it is; a key given twice has the kinds of both.
    explicit FoldedSet(const std::vector<std::pair<std::string, std::uint32_t>>& keys) {
        build(keys);
    }

    [[nodiscard]] std::size_t max_len() const { return max_len_; }

    // Whether the run of LETTER characters text[begin, end) is in the set, ignoring case.
    [[nodiscard]] bool contains_run(std::string_view text, std::size_t begin,
                                    std::size_t end) const {
        return kinds_of_run(text, begin, end) != 0;
    }

    // The kinds of the run of LETTER characters text[begin, end), ignoring case; 0 when it is
    // no key.
    [[nodiscard]] std::uint32_t kinds_of_run(std::string_view text, std::size_t begin,
                                             std::size_t end) const {
        if (end - begin > max_len_ || end - begin < min_len_) return 0;
        Key key{};
        std::size_t len = 0;
        // Most words are rejected by their first two folded bytes before the whole is folded.
        len += rodo::fold_letter(text, begin, rodo::letter_len(text, begin), key.bytes);
        if (len == 1) {
            const auto b = static_cast<unsigned char>(text[begin + 1]);
            key.bytes[1] = static_cast<char>(b < 0x80 ? b | 0x20 : b);
        }
        const unsigned start = start_index(key.bytes[0], key.bytes[1]);
        if (!(starts_[start / 64] >> (start % 64) & 1)) return 0;
        for (std::size_t pos = begin + len; pos < end;) {
            const std::size_t clen = rodo::letter_len(text, pos);
            len += rodo::fold_letter(text, pos, clen, key.bytes + len);
            pos += clen;
        }
        key.len = static_cast<std::uint32_t>(len);
        for (std::size_t slot = hash(key) & mask_; slots_[slot].len != 0;
             slot = (slot + 1) & mask_) {
            if (same(slots_[slot], key)) return kinds_[slot];
        }
        return 0;
    }

  private:
    void build(const std::vector<std::pair<std::string, std::uint32_t>>& keys) {
        std::size_t size = 16;
        while (size < keys.size() * 4) size *= 2;
        mask_ = size - 1;
        slots_.assign(size, Key{});
        kinds_.assign(size, 0);
        starts_.assign(65536 / 64, 0);
        for (const auto& [k, kinds] : keys) {
            if (k.size() > MAX_KEY || k.size() < 2) throw std::length_error("word list entry size");
            max_len_ = std::max(max_len_, k.size());
            min_len_ = std::min(min_len_, k.size());
            const unsigned start = start_index(k[0], k[1]);
            starts_[start / 64] |= std::uint64_t{1} << (start % 64);
            Key key{};
            std::memcpy(key.bytes, k.data(), k.size());
            key.len = static_cast<std::uint32_t>(k.size());
            std::size_t slot = hash(key) & mask_;
            while (slots_[slot].len != 0 && !same(slots_[slot], key)) slot = (slot + 1) & mask_;
            slots_[slot] = key;
            kinds_[slot] |= kinds;
        }
    }

  public:
    struct Probe {
        std::size_t end;  // the run's end when found; otherwise where the scan gave up
        bool found;
    };

    // Scans the run of LETTER characters at begin, folding as it goes, and tells whether the
    // run is in the set. Gives up as soon as the run is too long or starts like no member.
    [[nodiscard]] Probe probe(std::string_view text, std::size_t begin) const {
        Key key{};
        std::size_t len = 0;
        std::size_t pos = begin;
        while (pos < text.size()) {
            const std::size_t clen = rodo::letter_len(text, pos);
            if (clen == 0) break;
            if (len + clen > max_len_) return {pos, false};
            rodo::fold_letter(text, pos, clen, key.bytes + len);
            len += clen;
            pos += clen;
            if (len >= 2 && len - clen < 2) {
                const unsigned start = start_index(key.bytes[0], key.bytes[1]);
                if (!(starts_[start / 64] >> (start % 64) & 1)) return {pos, false};
            }
        }
        if (len < min_len_) return {pos, false};
        key.len = static_cast<std::uint32_t>(len);
        for (std::size_t slot = hash(key) & mask_; slots_[slot].len != 0;
             slot = (slot + 1) & mask_) {
            if (same(slots_[slot], key)) return {pos, true};
        }
        return {pos, false};
    }

  private:
    static unsigned start_index(char a, char b) {
        return static_cast<unsigned>(static_cast<unsigned char>(a)) << 8 |
               static_cast<unsigned char>(b);
    }

    struct Key {
        char bytes[MAX_KEY];
        std::uint32_t len;
    };

    static std::pair<std::uint64_t, std::uint64_t> words(const Key& k) {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, k.bytes, 8);
        std::memcpy(&b, k.bytes + 8, 8);
        return {a, b};
    }
    static bool same(const Key& x, const Key& y) { return x.len == y.len && words(x) == words(y); }
    static std::size_t hash(const Key& k) {
        const auto [a, b] = words(k);
        const std::uint64_t h = (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ k.len;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }

    std::vector<Key> slots_;
    std::vector<std::uint32_t> kinds_;   // beside each slot
    std::vector<std::uint64_t> starts_;  // bit set of the keys' first two bytes
    std::size_t mask_ = 0;
    std::size_t max_len_ = 0;
    std::size_t min_len_ = MAX_KEY;
};

std::string fold_word(std::string_view word) {
    std::string out(word.size(), '\0');
    std::size_t len = 0;
    for (std::size_t pos = 0; pos < word.size();) {
        const CharInfo c = char_at(word, pos);
        if (c.flags & rodo::LETTER) {
            len += rodo::fold_letter(word, pos, c.len, out.data() + len);
        } else {
            out.replace(len, c.len, word.substr(pos, c.len));
            len += c.len;
        }
        pos += c.len;
    }
    out.resize(len);
    return out;
}

struct Tables {
    FoldedSet names;
    FoldedSet safe;
    FoldedSet roles;
    FoldedSet not_first;
    FoldedSet not_surname;
    FoldedSet patron_marks;
    FoldedSet abbreviations;
    FoldedSet number_labels;
    FoldedSet units;
    FoldedSet town_first;
    FoldedSet street_marks;
    // The words the context rules ask about, each with its kinds: one lookup per word.
    FoldedSet words;
};

enum WordKind : std::uint32_t {
    K_SAFE = 1,
    K_NOT_FIRST = 2,
    K_ROLE = 4,
    K_NAME = 8,
    K_NOT_SURNAME = 16,
    K_LABEL = 32,
};

FoldedSet word_kinds() {
    std::vector<std::pair<std::string, std::uint32_t>> keys;
    auto add = [&keys](const auto& list, std::uint32_t kind) {
        for (const auto& w : list) keys.emplace_back(fold_word(w), kind);
    };
    add(SAFE_PREFIXES, K_SAFE);
    add(NOT_A_FIRST_NAME, K_NOT_FIRST);
    add(ROLE_WORDS, K_ROLE);
    add(SCANNED_NAMES_DB(), K_NAME);
    add(NOT_A_SURNAME, K_NOT_SURNAME);
    add(NUMBER_LABELS, K_LABEL);
    return FoldedSet(keys);
}

FoldedSet folded_set_of(auto begin, auto end) {
    std::vector<std::string> keys;
    for (auto it = begin; it != end; ++it) keys.push_back(fold_word(*it));
    return FoldedSet(keys);
}

const Tables& tables() {
    // A function-local static: built once, and every caller waits for the first build.
    static const std::array<std::string_view, 4> STREET_MARKS = {"ul", "al", "os", "pl"};
    auto of = [](const auto& list) { return folded_set_of(list.begin(), list.end()); };
    static const Tables t{of(SCANNED_NAMES_DB()), of(SAFE_PREFIXES), of(ROLE_WORDS),
                          of(NOT_A_FIRST_NAME),   of(NOT_A_SURNAME), of(PATRON_MARKS),
                          of(NAME_ABBREVIATIONS), of(NUMBER_LABELS), of(READING_UNITS),
                          of(TOWN_FIRST_WORDS),   of(STREET_MARKS),  word_kinds()};
    return t;
}

// Writes a pass's result into a buffer of the caller's, only once the pass finds something:
// a pass that finds nothing leaves its input to be read on. Two buffers take turns, so a long
// text costs two allocations, not one per pass.
class Rewriter {
  public:
    Rewriter(std::string_view in, std::string& out) : in_(in), out_(out) {}

    void replace(std::size_t begin, std::size_t end, std::string_view with) {
        if (!started_) {
            out_.clear();
            // Tokens may be longer than what they replace; reserved pages never written cost
            // nothing, a reallocation of a long text does.
            out_.reserve(in_.size() + in_.size() / 4 + 64);
            started_ = true;
        }
        out_.append(in_.substr(last_, begin - last_));
        out_.append(with);
        last_ = end;
    }

    // Whether the output buffer now holds the result.
    bool finish() {
        if (started_) out_.append(in_.substr(last_));
        return started_;
    }

  private:
    std::string_view in_;
    std::string& out_;
    std::size_t last_ = 0;
    bool started_ = false;
};

std::size_t letter_run_end(std::string_view s, std::size_t pos, std::size_t cap = NPOS) {
    const std::size_t limit = cap == NPOS ? s.size() : std::min(s.size(), pos + cap);
    while (pos < limit) {
        const std::size_t len = rodo::letter_len(s, pos);
        if (len == 0) break;
        pos += len;
    }
    return pos;
}

std::size_t run_end(std::string_view s, std::size_t pos, std::uint8_t flags) {
    while (pos < s.size()) {
        const CharInfo c = char_at(s, pos);
        if (!(c.flags & flags)) break;
        pos += c.len;
    }
    return pos;
}

// Pass 1: a free-standing run of exactly 11 digits.
bool scrub_pesel(std::string_view s, std::string& out) {
    Rewriter rw(s, out);
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size() && !has_between(load8(s.data() + i), '0' - 1, '9' + 1)) {
            i += 8;
            continue;
        }
        if (!is_digit(s[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && is_digit(s[j])) ++j;
        if (j - i == 11) rw.replace(i, j, TOKEN_PESEL);
        i = j;
    }
    return rw.finish();
}

// The PESEL check digit: weights 1 3 7 9 1 3 7 9 1 3 over the first ten digits.
bool pesel_check_digit_valid(const char (&d)[11]) {
    static constexpr int WEIGHTS[10] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int k = 0; k < 10; ++k) sum += (d[k] - '0') * WEIGHTS[k];
    return (10 - sum % 10) % 10 == d[10] - '0';
}

bool group_gap(char c) { return c == ' ' || c == '-'; }

// A number already replaced still stands where it stood: a group next to it goes on from it, as
// it did before, so that scrubbing a scrubbed text changes nothing.
bool number_token_at(std::string_view s, std::size_t pos) {
    const std::string_view rest = s.substr(std::min(pos, s.size()));
    return rest.starts_with(TOKEN_PHONE) || rest.starts_with(TOKEN_PESEL);
}
bool number_token_before(std::string_view s, std::size_t pos) {
    const std::string_view head = s.substr(0, pos);
    return head.ends_with(TOKEN_PHONE) || head.ends_with(TOKEN_PESEL);
}

// No digit at pos, and no gap there followed by a digit: the number does not go on.
bool number_ends_at(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return true;
    if (is_digit(s[pos])) return false;
    return !(group_gap(s[pos]) && pos + 1 < s.size() &&
             (is_digit(s[pos + 1]) || number_token_at(s, pos + 1)));
}

// Same, looking back from pos.
bool number_starts_at(std::string_view s, std::size_t pos) {
    if (pos == 0) return true;
    if (is_digit(s[pos - 1])) return false;
    return !(group_gap(s[pos - 1]) && pos >= 2 &&
             (is_digit(s[pos - 2]) || number_token_before(s, pos - 1)));
}

// Eleven digits from pos in groups of the lengths given, each gap one blank or hyphen, the
// number going on neither before nor after and its check digit valid. The end, or NPOS.
std::size_t grouped_pesel_end(std::string_view s, std::size_t pos, const int* shape, int groups) {
    char d[11];
    int n = 0;
    for (int g = 0; g < groups; ++g) {
        if (g > 0) {
            if (pos >= s.size() || !group_gap(s[pos])) return NPOS;
            ++pos;
        }
        for (int k = 0; k < shape[g]; ++k, ++pos) {
            if (pos >= s.size() || !is_digit(s[pos])) return NPOS;
            d[n++] = s[pos];
        }
        if (pos < s.size() && is_digit(s[pos])) return NPOS;
    }
    if (!number_ends_at(s, pos) || !pesel_check_digit_valid(d)) return NPOS;
    return pos;
}

// Pass 2b: an unlabelled PESEL written in groups (6-5, 2-2-2-5, 3-3-3-2).
bool scrub_grouped_pesel(std::string_view s, std::string& out) {
    static constexpr int SHAPES[3][4] = {{6, 5, 0, 0}, {2, 2, 2, 5}, {3, 3, 3, 2}};
    static constexpr int GROUPS[3] = {2, 4, 4};
    Rewriter rw(s, out);
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size() && !has_between(load8(s.data() + i), '0' - 1, '9' + 1)) {
            i += 8;
            continue;
        }
        if (!is_digit(s[i])) {
            ++i;
            continue;
        }
        std::size_t end = NPOS;
        if (number_starts_at(s, i)) {
            for (int k = 0; k < 3 && end == NPOS; ++k)
                end = grouped_pesel_end(s, i, SHAPES[k], GROUPS[k]);
        }
        if (end != NPOS) {
            rw.replace(i, end, TOKEN_PESEL);
            i = end;
            continue;
        }
        while (i < s.size() && is_digit(s[i])) ++i;
    }
    return rw.finish();
}

// After the label and its separator: eleven digits one blank apart with a valid check digit,
// the number not going on. The end, or NPOS.
std::size_t spaced_pesel_end(std::string_view s, std::size_t pos) {
    while (pos < s.size()) {
        const CharInfo c = char_at(s, pos);
        if (s[pos] != ':' && !(c.flags & rodo::SPACE)) break;
        pos += c.len;
    }
    char d[11];
    for (int k = 0; k < 11; ++k) {
        if (k > 0) {
            if (pos >= s.size() || s[pos] != ' ') return NPOS;
            ++pos;
        }
        if (pos >= s.size() || !is_digit(s[pos])) return NPOS;
        d[k] = s[pos++];
    }
    if (pos < s.size() && is_digit(s[pos])) return NPOS;
    if (pos + 1 < s.size() && s[pos] == ' ' && is_digit(s[pos + 1])) return NPOS;
    return pesel_check_digit_valid(d) ? pos : NPOS;
}

bool is_pesel_word(std::string_view s, std::size_t i) {
    static constexpr char WORD[] = "pesel";
    if (i + 5 > s.size()) return false;
    for (std::size_t k = 0; k < 5; ++k) {
        if ((s[i + k] | 0x20) != WORD[k]) return false;
    }
    return true;
}

// End of a labelled number whose label ends at pos, or NPOS. The number is up to 15
// characters of digits, white space and hyphens (at least 11, borrowing white space from
// the label's separator when short). It must hold a digit, and white space after its last
// digit or hyphen stays in the text: a blank field or a line break is not a number.
std::size_t labelled_number_end(std::string_view s, std::size_t pos) {
    std::size_t trailing_space = 0;
    while (pos < s.size()) {
        const CharInfo c = char_at(s, pos);
        if (s[pos] == ':') {
            trailing_space = 0;
        } else if (c.flags & rodo::SPACE) {
            ++trailing_space;
        } else {
            break;
        }
        pos += c.len;
    }
    std::size_t count = 0;
    std::size_t last_solid_end = NPOS;
    bool has_digit = false;
    while (pos < s.size() && count < 15) {
        const CharInfo c = char_at(s, pos);
        if (c.flags & rodo::DIGIT) {
            has_digit = true;
        } else if (!(c.flags & rodo::SPACE) && s[pos] != '-') {
            break;
        }
        pos += c.len;
        ++count;
        if (!(c.flags & rodo::SPACE)) last_solid_end = pos;
    }
    if (count + trailing_space < 11 || !has_digit) return NPOS;
    return last_solid_end;
}

// Pass 2: the word PESEL, case ignored, with the number after it.
bool scrub_labelled_pesel(std::string_view s, std::string& out) {
    Rewriter rw(s, out);
    std::size_t i = 0;
    while (i + 5 <= s.size()) {
        if (i + 8 <= s.size() && !has_byte(load8(s.data() + i) | ONES * 0x20, 'p')) {
            i += 8;
            continue;
        }
        if ((s[i] | 0x20) == 'p' && is_pesel_word(s, i)) {
            std::size_t end = spaced_pesel_end(s, i + 5);
            if (end == NPOS) end = labelled_number_end(s, i + 5);
            if (end != NPOS) {
                rw.replace(i, end, TOKEN_PESEL_LABELLED);
                i = end;
                continue;
            }
        }
        ++i;
    }
    return rw.finish();
}

bool three_digits(std::string_view s, std::size_t at) {
    return at + 3 <= s.size() && is_digit(s[at]) && is_digit(s[at + 1]) && is_digit(s[at + 2]);
}

std::size_t space_len(std::string_view s, std::size_t at) {
    if (at >= s.size()) return 0;
    const CharInfo c = char_at(s, at);
    return (c.flags & rodo::SPACE) ? c.len : 0;
}

// Three groups of three digits, each of the two gaps at most one hyphen or white space, with
// no digit after the last group. Returns the end, or NPOS.
std::size_t phone_digits_end(std::string_view s, std::size_t q) {
    if (!three_digits(s, q)) return NPOS;
    q += 3;
    for (int gap = 0; gap < 2; ++gap) {
        std::size_t sep = q < s.size() && s[q] == '-' ? 1 : space_len(s, q);
        if (sep == 0 || !three_digits(s, q + sep)) sep = 0;
        if (!three_digits(s, q + sep)) return NPOS;
        q += sep + 3;
    }
    if (q < s.size() && is_digit(s[q])) return NPOS;
    return q;
}

bool labelled_number(std::string_view s, std::size_t pos, const Tables& t);
bool readings_with_unit(std::string_view s, std::size_t begin, std::size_t end, const Tables& t);

// Pass 3: a phone number, with or without +48, unless a label or a unit says what it is.
bool scrub_phone(std::string_view s, std::string& out, const Tables& t) {
    Rewriter rw(s, out);
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size() && !has_between(load8(s.data() + i), '+' - 1, '9' + 1)) {
            i += 8;
            continue;
        }
        const char c = s[i];
        if ((c == '+' || is_digit(c)) && (i == 0 || !is_digit(s[i - 1]))) {
            std::size_t end = NPOS;
            if (c != '+') {
                end = phone_digits_end(s, i);
            } else if (s.substr(i + 1, 2) == "48") {
                const std::size_t sp = space_len(s, i + 3);
                if (sp != 0) end = phone_digits_end(s, i + 3 + sp);
                if (end == NPOS) end = phone_digits_end(s, i + 3);
            }
            if (end != NPOS) {
                if (!labelled_number(s, i, t) && !readings_with_unit(s, i, end, t))
                    rw.replace(i, end, TOKEN_PHONE);
                i = end;
                continue;
            }
        }
        ++i;
    }
    return rw.finish();
}

// A name form standing as a whole run of letters at a word boundary.
struct NameAt {
    std::size_t begin;
    std::size_t end;
};

// Every name pair contains a name form, so both name passes start from one list of them,
// found by a single scan, and only look around those places.
bool patron_mark(std::string_view s, std::size_t begin, std::size_t end, const Tables& t);
std::size_t patron_end(std::string_view s, std::size_t pos, const Tables& t);

bool upper_letter_at(std::string_view s, std::size_t pos);

// "maja" and "mają" in lower case (or capitals, as dates are written) are the month and the
// verb; only "Maja" and "Mają" with an initial capital are the name.
bool month_or_verb(std::string_view s, std::size_t begin, std::size_t end) {
    if (end - begin != 4 && end - begin != 5) return false;
    if ((s[begin] | 0x20) != 'm') return false;
    const std::string folded = fold_word(s.substr(begin, end - begin));
    if (folded != "maja" && folded != "mają") return false;
    const bool capitalised =
        s[begin] == 'M' && !upper_letter_at(s, begin + 1) && !upper_letter_at(s, begin + 2);
    return !capitalised;
}

// Every name pair contains a name form, so both name passes start from one list of them,
// found by a single scan, and only look around those places. A patron's name is no person's.
std::vector<NameAt> find_names(std::string_view s, const Tables& t) {
    std::vector<NameAt> found;
    std::size_t i = 0;
    std::size_t patron_until = 0;
    bool prev_word = false;
    while (i < s.size()) {
        const CharInfo c = char_at(s, i);
        if (!(c.flags & rodo::LETTER) || prev_word) {
            prev_word = c.flags & rodo::WORD;
            i += c.len;
            continue;
        }
        const auto name = t.names.probe(s, i);
        if (name.found && i >= patron_until && !month_or_verb(s, i, name.end))
            found.push_back({i, name.end});
        const std::size_t word_end = letter_run_end(s, name.end);
        if (patron_mark(s, i, word_end, t))
            patron_until = std::max(patron_until, patron_end(s, word_end + 1, t));
        i = word_end;
        prev_word = true;
    }
    return found;
}

bool upper_letter_at(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return false;
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return b0 >= 'A' && b0 <= 'Z';
    if (pos + 1 >= s.size()) return false;
    const auto b1 = static_cast<unsigned char>(s[pos + 1]);
    switch (b0) {
        case 0xC3:  // Ó
            return b1 == 0x93;
        case 0xC4:  // Ą Ć Ę
            return b1 == 0x84 || b1 == 0x86 || b1 == 0x98;
        case 0xC5:  // Ł Ń Ś Ź Ż
            return b1 == 0x81 || b1 == 0x83 || b1 == 0x9A || b1 == 0xB9 || b1 == 0xBB;
        default:
            return false;
    }
}

// Bytes of the white-space character at pos that does not break the line, or 0.
std::size_t blank_len(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return 0;
    const CharInfo c = char_at(s, pos);
    if (!(c.flags & rodo::SPACE)) return 0;
    const auto b = static_cast<unsigned char>(s[pos]);
    if ((b >= '\n' && b <= '\r') || (b >= 0x1C && b <= 0x1F)) return 0;
    const std::string_view ch = s.substr(pos, c.len);
    if (ch == "\xC2\x85" || ch == "\xE2\x80\xA8" || ch == "\xE2\x80\xA9") return 0;
    return c.len;
}

// A word the name passes never take as a surname: a safe prefix, a label that explains the
// number after it ("NIP"), a patron mark with its full stop. Taking them would leave that
// number or that patron free for a second scrubbing to find.
bool kept_word(std::string_view s, std::size_t begin, std::size_t end, const Tables& t) {
    return (t.words.kinds_of_run(s, begin, end) & (K_SAFE | K_LABEL)) ||
           patron_mark(s, begin, end, t);
}

// End of the span a replaced surname-and-name match takes: after its first name, when written
// with a capital, blanks and a capitalised word ending at a word boundary that is no safe prefix
// are the surname; after a second first name, once more. A lower-case form is mostly a common
// word ("marka") and takes nothing more.
std::size_t with_surname(std::string_view s, const NameAt& name, const Tables& t) {
    std::size_t end = name.end;
    if (!upper_letter_at(s, name.begin)) return end;
    for (;;) {
        std::size_t w = end;
        for (std::size_t len; (len = blank_len(s, w)) != 0;) w += len;
        if (w == end || w >= s.size() || !upper_letter_at(s, w)) return end;
        const std::size_t w_end = letter_run_end(s, w);
        if ((flags_at(s, w_end) & rodo::WORD) || kept_word(s, w, w_end, t)) return end;
        end = w_end;
        if (!t.names.contains_run(s, w, w_end)) return end;
    }
}

// Pass 4a: a word, white space or commas, then a name form ending at a word boundary. Taken
// left to right without overlap; a match consumes its text even when it is kept. The list of
// names is carried over to the new text, without the names that were replaced.
bool scrub_surname_then_name(std::string_view s, std::string& out, std::vector<NameAt>& names,
                             const Tables& t) {
    Rewriter rw(s, out);
    std::vector<NameAt> carried;
    carried.reserve(names.size());
    std::size_t consumed = 0;    // end of the last match
    std::size_t gone_until = 0;  // end of the last replaced match
    std::size_t growth = 0;      // output bytes added so far (modulo 2^N: a shrink wraps around)
    for (const NameAt& f : names) {
        if (f.begin < gone_until) continue;  // a second first name taken with a surname
        if (f.begin >= consumed && !(flags_at(s, f.end) & rodo::WORD)) {
            std::size_t sep_start = f.begin;
            while (sep_start > consumed) {
                const CharInfo b = rodo::char_before(s, sep_start);
                if (!(b.flags & (rodo::SPACE | rodo::COMMA))) break;
                sep_start -= b.len;
            }
            std::size_t w_start = sep_start;
            while (w_start > consumed) {
                const CharInfo b = rodo::char_before(s, w_start);
                if (!(b.flags & rodo::LETTER)) break;
                w_start -= b.len;
            }
            if (sep_start < f.begin && w_start < sep_start &&
                !(rodo::flags_before(s, w_start) & rodo::WORD)) {
                consumed = f.end;
                if (!t.safe.contains_run(s, w_start, sep_start)) {
                    const std::size_t end = with_surname(s, f, t);
                    consumed = gone_until = end;
                    rw.replace(w_start, end, TOKEN_PERSONAL);
                    // The word before may itself have been a name; it is gone now.
                    while (!carried.empty() && carried.back().begin >= w_start + growth) {
                        carried.pop_back();
                    }
                    growth += TOKEN_PERSONAL.size() - (end - w_start);
                    continue;
                }
            }
        }
        carried.push_back({f.begin + growth, f.end + growth});
    }
    names = std::move(carried);
    return rw.finish();
}

// Pass 4b: a name form, white space, then a word ending at a word boundary.
bool scrub_name_then_surname(std::string_view s, std::string& out, const std::vector<NameAt>& names,
                             const Tables& t) {
    Rewriter rw(s, out);
    std::size_t consumed = 0;
    for (const NameAt& f : names) {
        if (f.begin < consumed || !(flags_at(s, f.end) & rodo::SPACE)) continue;
        const std::size_t ws_end = run_end(s, f.end, rodo::SPACE);
        const std::size_t w_end = letter_run_end(s, ws_end);
        if (w_end == ws_end || (flags_at(s, w_end) & rodo::WORD)) continue;
        if (!kept_word(s, ws_end, w_end, t)) {
            rw.replace(f.begin, w_end, TOKEN_PERSONAL);
        } else if (s.substr(f.end, ws_end - f.end) != " ") {
            std::string kept(s.substr(f.begin, f.end - f.begin));
            kept += ' ';
            kept += s.substr(ws_end, w_end - ws_end);
            rw.replace(f.begin, w_end, kept);
        }
        consumed = w_end;
    }
    return rw.finish();
}

// ------------------------------------------------------------------ kinds beyond the names list

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alnum(char c) { return ascii_letter(c) || is_digit(c); }
bool email_local_char(char c) {
    return ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

// End of the domain after the '@' at `at`, or NPOS: labels of letters, digits and hyphens one
// full stop apart, the first starting with a letter or digit, as many as end in a label of at
// least two letters (what follows belongs to the sentence).
std::size_t email_domain_end(std::string_view s, std::size_t at) {
    if (at + 1 >= s.size() || !ascii_alnum(s[at + 1])) return NPOS;
    std::size_t best = NPOS;
    std::size_t pos = at + 1;
    for (int label = 0;; ++label) {
        const std::size_t begin = pos;
        bool letters_only = true;
        while (pos < s.size() && (ascii_alnum(s[pos]) || s[pos] == '-')) {
            letters_only = letters_only && ascii_letter(s[pos]);
            ++pos;
        }
        if (pos == begin) break;
        if (label > 0 && letters_only && pos - begin >= 2) best = pos;
        // Digits written on after the last label belong to the next number, not the domain.
        std::size_t letters_end = begin;
        while (letters_end < pos && ascii_letter(s[letters_end])) ++letters_end;
        if (label > 0 && !letters_only && letters_end - begin >= 2 && is_digit(s[letters_end]))
            best = letters_end;
        if (pos >= s.size() || s[pos] != '.') break;
        ++pos;
    }
    return best;
}

// An e-mail address: the run of address characters before an '@' and a valid domain after it.
bool scrub_email(std::string_view s, std::string& out) {
    Rewriter rw(s, out);
    std::size_t consumed = 0;
    for (std::size_t at = s.find('@'); at != std::string_view::npos; at = s.find('@', at + 1)) {
        if (at < consumed) continue;
        std::size_t begin = at;
        while (begin > consumed && email_local_char(s[begin - 1])) --begin;
        if (begin == at) continue;
        const std::size_t end = email_domain_end(s, at);
        if (end == NPOS) continue;
        rw.replace(begin, end, TOKEN_EMAIL);
        consumed = end;
    }
    return rw.finish();
}

// The run of letters at pos with the letter runs joined to it by single hyphens
// ("Skłodowskiej-Curie").
std::size_t hyphenated_end(std::string_view s, std::size_t pos) {
    std::size_t end = letter_run_end(s, pos);
    while (end + 1 < s.size() && s[end] == '-' && rodo::letter_len(s, end + 1) != 0)
        end = letter_run_end(s, end + 1);
    return end;
}

// End of the run of blanks (white space that does not break the line) at pos.
std::size_t blanks_end(std::string_view s, std::size_t pos) {
    for (std::size_t len; (len = blank_len(s, pos)) != 0;) pos += len;
    return pos;
}

bool boundary_at(std::string_view s, std::size_t pos) { return !(flags_at(s, pos) & rodo::WORD); }
bool boundary_before(std::string_view s, std::size_t pos) {
    return !(rodo::flags_before(s, pos) & rodo::WORD);
}

// One item of a patron's or a street's name at pos: an abbreviation with its full stop, an
// initial, or a capitalised word (numerals "II" included). Its end, or NPOS.
std::size_t name_item_end(std::string_view s, std::size_t pos, const Tables& t) {
    if (pos >= s.size() || rodo::letter_len(s, pos) == 0) return NPOS;
    const std::size_t end = letter_run_end(s, pos);
    if (end < s.size() && s[end] == '.' &&
        (t.abbreviations.contains_run(s, pos, end) ||
         (upper_letter_at(s, pos) && end == pos + rodo::letter_len(s, pos))))
        return end + 1;
    if (!upper_letter_at(s, pos)) return NPOS;
    const std::size_t word_end = hyphenated_end(s, pos);
    return boundary_at(s, word_end) ? word_end : NPOS;
}

// End of the patron's name that follows a patron mark's full stop at pos (up to six items one
// blank apart); pos itself when there is none.
std::size_t patron_end(std::string_view s, std::size_t pos, const Tables& t) {
    std::size_t end = pos;
    for (int items = 0; items < 6; ++items) {
        const std::size_t at = blanks_end(s, end);
        const std::size_t item = name_item_end(s, at, t);
        if (item == NPOS) break;
        end = item;
    }
    return end;
}

// A patron mark ("im", "św", "bł") as the whole word [begin, end) followed by its full stop.
bool patron_mark(std::string_view s, std::size_t begin, std::size_t end, const Tables& t) {
    return end < s.size() && s[end] == '.' && end - begin <= 3 &&
           t.patron_marks.contains_run(s, begin, end);
}

std::size_t digit_run_end(std::string_view s, std::size_t pos) {
    while (pos < s.size() && is_digit(s[pos])) ++pos;
    return pos;
}

// The house number at pos: digits, a letter, "/" and a flat, " m. 3" or " lok. 3". Its end, or
// NPOS.
std::size_t house_number_end(std::string_view s, std::size_t pos) {
    if (pos >= s.size() || !is_digit(s[pos])) return NPOS;
    std::size_t end = digit_run_end(s, pos);
    auto letter_suffix = [&](std::size_t at) {
        return at < s.size() && ascii_letter(s[at]) &&
                       (at + 1 == s.size() ||
                        (rodo::letter_len(s, at + 1) == 0 && !is_digit(s[at + 1])))
                   ? at + 1
                   : at;
    };
    end = letter_suffix(end);
    if (end + 1 < s.size() && s[end] == '/' && is_digit(s[end + 1]))
        end = letter_suffix(digit_run_end(s, end + 1));
    for (const std::string_view flat : {" m. ", " m ", " lok. ", " lok "}) {
        if (s.substr(end, flat.size()) == flat && end + flat.size() < s.size() &&
            is_digit(s[end + flat.size()])) {
            end = digit_run_end(s, end + flat.size());
            break;
        }
    }
    if (end < s.size() && is_digit(s[end])) return NPOS;
    return end;
}

// "ul." (al., os., pl.) with a street name of up to six items one blank apart, a leading number
// as in "3 Maja" allowed, then a house number. "ul." and "al." are an address without a number
// too; "os." and "pl." are common abbreviations without one.
std::size_t street_end(std::string_view s, std::size_t begin, std::size_t mark_end,
                       const Tables& t) {
    std::size_t pos = blanks_end(s, mark_end + 1);
    std::size_t end = NPOS;
    if (pos < s.size() && is_digit(s[pos])) {
        const std::size_t digits_end = digit_run_end(s, pos);
        const std::size_t word = digits_end + blank_len(s, digits_end);
        if (word > digits_end && name_item_end(s, word, t) != NPOS) pos = word;
    }
    for (int items = 0; items < 6; ++items) {
        const std::size_t at = end == NPOS ? pos : end + blank_len(s, end);
        if (end != NPOS && at == end) break;
        const std::size_t item = name_item_end(s, at, t);
        if (item == NPOS) break;
        end = item;
    }
    if (end == NPOS) return NPOS;
    const std::size_t gap = blank_len(s, end);
    if (gap != 0) {
        const std::size_t number = house_number_end(s, end + gap);
        if (number != NPOS) return number;
    }
    const auto mark = s.substr(begin, 2);
    const bool street = (mark[0] | 0x20) == 'u' || (mark[0] | 0x20) == 'a';
    return street ? end : NPOS;
}

// A postal code with its town: "00-950 Warszawa", "65-001 Zielona Góra", "Frankfurt nad Odrą".
std::size_t postal_end(std::string_view s, std::size_t pos, const Tables& t) {
    if (pos + 6 > s.size() || !is_digit(s[pos]) || !is_digit(s[pos + 1]) || s[pos + 2] != '-')
        return NPOS;
    if (digit_run_end(s, pos + 3) != pos + 6) return NPOS;
    const std::size_t town = pos + 6 + blank_len(s, pos + 6);
    if (town == pos + 6 || town >= s.size() || !upper_letter_at(s, town)) return NPOS;
    std::size_t end = hyphenated_end(s, town);
    if (!boundary_at(s, end)) return NPOS;
    const std::size_t next = end + blank_len(s, end);
    if (next > end && next < s.size()) {
        const std::size_t next_end = letter_run_end(s, next);
        const std::string_view word = s.substr(next, next_end - next);
        if ((word == "nad" || word == "pod") && blank_len(s, next_end) != 0 &&
            upper_letter_at(s, next_end + blank_len(s, next_end))) {
            const std::size_t last = hyphenated_end(s, next_end + blank_len(s, next_end));
            if (boundary_at(s, last)) end = last;
        } else if (upper_letter_at(s, next) &&
                   t.town_first.contains_run(s, town, letter_run_end(s, town)) &&
                   boundary_at(s, hyphenated_end(s, next))) {
            end = hyphenated_end(s, next);
        }
    }
    return end;
}

// Street addresses and postal codes with their towns.
// Both kinds are found from their punctuation: the full stop of "ul." and the hyphen of the
// postal code, two bytes after the start of the match.
bool scrub_address(std::string_view s, std::string& out, const Tables& t) {
    Rewriter rw(s, out);
    std::size_t consumed = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        if (i + 8 <= s.size()) {
            const std::uint64_t x = load8(s.data() + i);
            if (!has_byte(x, '.') && !has_byte(x, '-')) {
                i += 7;
                continue;
            }
        }
        const std::size_t begin = i - 2;
        if (begin < consumed || !boundary_before(s, begin)) continue;
        std::size_t end = NPOS;
        if (s[i] == '.' && ascii_letter(s[begin]) && ascii_letter(s[begin + 1]) &&
            t.street_marks.contains_run(s, begin, i)) {
            end = street_end(s, begin, i, t);
        } else if (s[i] == '-' && is_digit(s[begin]) && is_digit(s[begin + 1])) {
            end = postal_end(s, begin, t);
        }
        if (end == NPOS) continue;
        rw.replace(begin, end, TOKEN_ADDRESS);
        consumed = end;
        i = end;  // the next match starts two bytes after its punctuation at the earliest
    }
    return rw.finish();
}

bool digits_at(std::string_view s, std::size_t at, int n) {
    for (int k = 0; k < n; ++k)
        if (at + k >= s.size() || !is_digit(s[at + k])) return false;
    return true;
}

// A landline from pos: an area code of two digits (not starting with 0), bare or in brackets,
// then three, two and two digits, each gap one blank or hyphen. The end, or NPOS.
std::size_t landline_from(std::string_view s, std::size_t pos) {
    std::size_t p = pos;
    if (p < s.size() && s[p] == '(') {
        if (!digits_at(s, p + 1, 2) || p + 3 >= s.size() || s[p + 3] != ')' || s[p + 1] == '0')
            return NPOS;
        p += 4;
        if (p < s.size() && s[p] == ' ') ++p;
    } else {
        if (!digits_at(s, p, 2) || s[p] == '0' || p + 2 >= s.size() || !group_gap(s[p + 2]))
            return NPOS;
        p += 3;
    }
    for (const int group : {3, 2, 2}) {
        if (group != 3) {
            if (p >= s.size() || !group_gap(s[p])) return NPOS;
            ++p;
        }
        if (!digits_at(s, p, group)) return NPOS;
        p += group;
    }
    return number_ends_at(s, p) ? p : NPOS;
}

bool scrub_landline(std::string_view s, std::string& out) {
    Rewriter rw(s, out);
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size()) {
            const std::uint64_t x = load8(s.data() + i);
            if (!has_between(x, '0' - 1, '9' + 1) && !has_byte(x, '(') && !has_byte(x, '+')) {
                i += 8;
                continue;
            }
        }
        const char c = s[i];
        std::size_t end = NPOS;
        if (c == '+' && s.substr(i + 1, 2) == "48" && (i == 0 || !is_digit(s[i - 1]))) {
            const std::size_t at = i + 3 + (i + 3 < s.size() && s[i + 3] == ' ' ? 1 : 0);
            end = landline_from(s, at);
        }
        if (end == NPOS && (c == '(' || is_digit(c)) && number_starts_at(s, i) &&
            (c != '(' || i == 0 || !is_digit(s[i - 1])))
            end = landline_from(s, i);
        if (end != NPOS) {
            rw.replace(i, end, TOKEN_PHONE);
            i = end;
            continue;
        }
        i = is_digit(c) ? digit_run_end(s, i) : i + 1;
    }
    return rw.finish();
}

// A label that says what a nine-digit number starting at pos is ("REGON:", "Nr zlecenia:").
bool labelled_number(std::string_view s, std::size_t pos, const Tables& t) {
    std::size_t p = pos;
    for (int k = 0; k < 3 && p > 0 && (s[p - 1] == ' ' || s[p - 1] == ':' || s[p - 1] == '.'); ++k)
        --p;
    const std::size_t end = p;
    std::size_t begin = p;
    for (int k = 0; k < 16 && begin > 0; ++k) {
        const CharInfo b = rodo::char_before(s, begin);
        if (!(b.flags & rodo::LETTER)) break;
        begin -= b.len;
    }
    return begin < end && boundary_before(s, begin) && t.number_labels.contains_run(s, begin, end);
}

// Three numbers one blank apart followed by a unit are readings ("135 142 128 mmHg").
bool readings_with_unit(std::string_view s, std::size_t begin, std::size_t end, const Tables& t) {
    if (end - begin != 11 || s[begin + 3] != ' ' || s[begin + 7] != ' ') return false;
    std::size_t p = end < s.size() && s[end] == ' ' ? end + 1 : end;
    if (p >= s.size()) return false;
    if (s[p] == '%' || s[p] == '/') return true;
    const std::size_t unit_end = letter_run_end(s, p);
    return unit_end > p && !(flags_at(s, unit_end) & rodo::LETTER) &&
           t.units.contains_run(s, p, unit_end);
}

// The folded letters of [begin, end) end with one of the usual surname endings.
bool surname_shaped(std::string_view s, std::size_t begin, std::size_t end, const Tables& t) {
    const std::size_t first_end = letter_run_end(s, begin);
    if (first_end > end) return false;
    // Folded on the stack: this runs for every capitalised pair of words.
    char buffer[64];
    if (first_end - begin > sizeof buffer) return false;
    std::size_t len = 0, letters = 0;
    for (std::size_t pos = begin; pos < first_end; ++letters) {
        const std::size_t clen = rodo::letter_len(s, pos);
        len += rodo::fold_letter(s, pos, clen, buffer + len);
        pos += clen;
    }
    const std::string_view folded(buffer, len);
    // Most words end in two bytes that no ending ends in.
    static const std::vector<bool> TAILS = [] {
        std::vector<bool> tails(65536, false);
        for (const std::string_view e : SURNAME_ENDINGS)
            tails[static_cast<unsigned char>(e[e.size() - 2]) << 8 |
                  static_cast<unsigned char>(e.back())] = true;
        return tails;
    }();
    if (len < 2 || !TAILS[static_cast<unsigned char>(folded[len - 2]) << 8 |
                          static_cast<unsigned char>(folded[len - 1])])
        return false;
    for (const std::string_view ending : SURNAME_ENDINGS) {
        if (folded.size() > ending.size() &&
            folded.compare(folded.size() - ending.size(), ending.size(), ending) == 0) {
            // "ak" is short: "Nowak" and "Pawlak", not "Brak" or "Smak".
            if (ending.size() <= 5 && ending[0] == 'a' && letters < 5) continue;
            return !(t.words.kinds_of_run(s, begin, first_end) & K_NOT_SURNAME);
        }
    }
    return false;
}

// A capitalised word at pos that may be a first name: two letters at least, a boundary after
// it, no safe prefix and nothing that begins an institution's or a disease's name.
std::size_t first_name_end(std::string_view s, std::size_t pos, const Tables& t) {
    if (pos >= s.size() || !upper_letter_at(s, pos)) return NPOS;
    const std::size_t end = letter_run_end(s, pos);
    if (end - pos < 2 || end == pos + rodo::letter_len(s, pos) || !boundary_at(s, end)) return NPOS;
    if (t.words.kinds_of_run(s, pos, end) & (K_SAFE | K_NOT_FIRST)) return NPOS;
    return end;
}

// A capitalised word at pos that may be a surname: a boundary after it (hyphenated parts
// joined), no safe prefix, no word that begins a name of something else.
std::size_t surname_end(std::string_view s, std::size_t pos, const Tables& t) {
    if (pos >= s.size() || !upper_letter_at(s, pos)) return NPOS;
    const std::size_t end = hyphenated_end(s, pos);
    const std::size_t first = letter_run_end(s, pos);
    if (first - pos < 2 || first == pos + rodo::letter_len(s, pos) || !boundary_at(s, end))
        return NPOS;
    if (t.words.kinds_of_run(s, pos, first) & (K_SAFE | K_NOT_FIRST)) return NPOS;
    return end;
}

// Names found by their context rather than by the list, at a word that starts at i:
// - an initial and a surname ("J. Kowalski") or a surname and an initial ("Kowalski J.");
// - a role word and a capitalised word that is no listed first name, with a capitalised word
//   after it ("córka Bogumiła Kamińska", "pani Genowefa");
// - a capitalised word that is no listed name and a surname-shaped one ("Zdzisława Kamińska").
// Patrons ("im. Jana Pawła II") are skipped whole. The replaced span, or {NPOS, NPOS}.
struct Span {
    std::size_t begin = NPOS;
    std::size_t end = NPOS;
};

// Whether a capitalised word follows the blanks at pos: every context rule needs one.
bool capital_follows(std::string_view s, std::size_t pos) {
    const std::size_t next = blanks_end(s, pos);
    return next > pos && next < s.size() && upper_letter_at(s, next);
}

Span context_name_at(std::string_view s, std::size_t i, std::size_t word_end, const Tables& t) {
    const std::size_t first_letter = rodo::letter_len(s, i);
    const bool single = word_end == i + first_letter;
    const bool initial = single && word_end < s.size() && s[word_end] == '.';
    const std::size_t whole_end = initial ? word_end + 1 : hyphenated_end(s, i);
    if (!capital_follows(s, whole_end)) return {};
    const bool upper = upper_letter_at(s, i);
    // An initial, then a surname.
    if (initial) {
        if (!upper || blank_len(s, whole_end) == 0) return {};
        const std::size_t w = whole_end + blank_len(s, whole_end);
        const std::size_t end = surname_end(s, w, t);
        if (end != NPOS && surname_shaped(s, w, end, t)) return {i, end};
        return {};
    }
    if (!upper || single) {
        if (upper || !(t.words.kinds_of_run(s, i, word_end) & K_ROLE)) return {};
    }
    const std::uint32_t kinds = t.words.kinds_of_run(s, i, word_end);
    // The word itself, looked up once: what it may be decides the rules left.
    const bool word_ok =
        upper && !single && boundary_at(s, whole_end) && !(kinds & (K_SAFE | K_NOT_FIRST));
    if (word_ok && surname_shaped(s, i, whole_end, t)) {
        // A surname, then an initial that is no word's first letter.
        const std::size_t at = whole_end + blank_len(s, whole_end);
        const std::size_t dot = at < s.size() ? at + rodo::letter_len(s, at) : at;
        if (dot > at && dot < s.size() && s[dot] == '.' && !(flags_at(s, dot + 1) & rodo::LETTER))
            return {i, dot + 1};
    }
    if (kinds & K_ROLE) {
        const std::size_t w1 = blanks_end(s, word_end);
        const std::size_t e1 = first_name_end(s, w1, t);
        // A listed name keeps its own rules; a second role word ("żona Pacjenta") is no name.
        if (e1 == NPOS || (t.words.kinds_of_run(s, w1, e1) & (K_NAME | K_ROLE))) return {};
        std::size_t end = e1;
        const std::size_t w2 = blanks_end(s, e1);
        if (w2 > e1) {
            const std::size_t e2 = surname_end(s, w2, t);
            if (e2 != NPOS) end = e2;
        }
        return {w1, end};
    }
    // A first name outside the list, then a surname-shaped word.
    if (!word_ok || whole_end != word_end || word_end - i < 3 || (kinds & K_NAME)) return {};
    const std::size_t w2 = blanks_end(s, word_end);
    const std::size_t e2 = surname_end(s, w2, t);
    if (e2 == NPOS || !surname_shaped(s, w2, e2, t)) return {};
    return {i, e2};
}

bool scrub_context_names(std::string_view s, std::string& out, const Tables& t) {
    Rewriter rw(s, out);
    std::size_t i = 0;
    bool prev_word = false;
    while (i < s.size()) {
        const CharInfo c = char_at(s, i);
        if (!(c.flags & rodo::LETTER) || prev_word) {
            prev_word = c.flags & rodo::WORD;
            i += c.len;
            continue;
        }
        const std::size_t word_end = letter_run_end(s, i);
        if (patron_mark(s, i, word_end, t)) {
            i = patron_end(s, word_end + 1, t);
            prev_word = rodo::flags_before(s, i) & rodo::WORD;
            continue;
        }
        const Span span = context_name_at(s, i, word_end, t);
        if (span.begin != NPOS) {
            rw.replace(span.begin, span.end, TOKEN_PERSONAL);
            i = span.end;
        } else {
            i = word_end;
        }
        prev_word = rodo::flags_before(s, i) & rodo::WORD;
    }
    return rw.finish();
}

// The patient of the "Pacjent" box: the PESEL's digits, in groups or not (`digits`), or else the
// capitalised forms of the name and the surname (one token for a run of them one blank apart).
bool scrub_patient(std::string_view s, std::string& out, const ScrubContext& patient, bool digits) {
    const auto& forms = patient.folded_forms();
    const std::string& pesel = patient.pesel_digits();
    std::size_t longest = 0;
    for (const std::string& f : forms) longest = std::max(longest, f.size());
    auto is_form = [&](std::size_t begin, std::size_t end) {
        if (forms.empty() || !upper_letter_at(s, begin) || end - begin > longest ||
            !boundary_at(s, end))
            return false;
        return std::binary_search(forms.begin(), forms.end(),
                                  fold_word(s.substr(begin, end - begin)));
    };
    auto pesel_end = [&](std::size_t pos) {
        std::size_t k = 0;
        while (k < pesel.size() && pos < s.size()) {
            if (s[pos] != pesel[k]) {
                if (k == 0 || !group_gap(s[pos]) || pos + 1 >= s.size() || s[pos + 1] != pesel[k] ||
                    group_gap(s[pos - 1]))
                    return NPOS;
                ++pos;
                continue;
            }
            ++pos;
            ++k;
        }
        return k == pesel.size() && number_ends_at(s, pos) ? pos : NPOS;
    };
    Rewriter rw(s, out);
    std::size_t i = 0;
    bool prev_word = false;
    while (i < s.size()) {
        const CharInfo c = char_at(s, i);
        if (prev_word || !(c.flags & (rodo::LETTER | rodo::DIGIT))) {
            prev_word = c.flags & rodo::WORD;
            i += c.len;
            continue;
        }
        if (c.flags & rodo::DIGIT) {
            const std::size_t end =
                digits && !pesel.empty() && number_starts_at(s, i) ? pesel_end(i) : NPOS;
            if (end != NPOS) {
                rw.replace(i, end, TOKEN_PESEL);
                i = end;
                prev_word = false;
                continue;
            }
            i = digit_run_end(s, i);
            prev_word = rodo::flags_before(s, i) & rodo::WORD;
            continue;
        }
        const std::size_t word_end = letter_run_end(s, i);
        if (digits || !is_form(i, word_end)) {
            i = word_end;
            prev_word = true;
            continue;
        }
        std::size_t end = word_end;
        for (;;) {
            const std::size_t next = blanks_end(s, end);
            if (next == end || next >= s.size()) break;
            const std::size_t next_end = letter_run_end(s, next);
            if (next_end == next || !is_form(next, next_end)) break;
            end = next_end;
        }
        rw.replace(i, end, TOKEN_PERSONAL);
        i = end;
        prev_word = false;
    }
    return rw.finish();
}

bool is_personal_key(const std::string& key) {
    std::string lower = key;
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch | 0x20);
    }
    return std::any_of(PERSONAL_KEY_FRAGMENTS.begin(), PERSONAL_KEY_FRAGMENTS.end(),
                       [&](std::string_view f) { return lower.find(f) != std::string::npos; });
}

Json empty_like(const Json& value) { return value.is_object() ? Json::object() : Json::array(); }

bool scrub_email(std::string_view s, std::string& out);
bool scrub_address(std::string_view s, std::string& out, const Tables& t);
bool scrub_landline(std::string_view s, std::string& out);
bool scrub_context_names(std::string_view s, std::string& out, const Tables& t);
bool scrub_patient(std::string_view s, std::string& out, const ScrubContext& patient, bool digits);

// All passes over one piece of text.
std::string scrub_piece(std::string_view text, const ScrubContext& patient) {
    std::string buffers[2];
    std::string* current = nullptr;  // the buffer holding the text so far; none while unchanged
    std::string_view s = text;
    auto run = [&](auto&& pass) {
        std::string& out = current == &buffers[0] ? buffers[1] : buffers[0];
        if (pass(s, out)) {
            current = &out;
            s = out;
        }
    };
    const Tables& t = tables();
    // Addresses hold names and digits the later passes would take in part.
    run(scrub_email);
    run(scrub_pesel);
    run(scrub_labelled_pesel);
    // Labelled numbers are the labelled pass's; a group of three left to the phone pass would
    // take nine of the eleven digits.
    run(scrub_grouped_pesel);
    const auto patient_pass = [&](bool digits) {
        if (patient.empty()) return;
        run([&](std::string_view in, std::string& out) {
            return scrub_patient(in, out, patient, digits);
        });
    };
    patient_pass(true);
    run(scrub_landline);
    run([&](std::string_view in, std::string& out) { return scrub_phone(in, out, t); });
    // Word passes come after every number pass: a number replaced next to a word leaves the
    // word standing free, and a second scrubbing must find nothing new there.
    // The one name known for certain goes before any name rule takes part of it.
    patient_pass(false);
    run([&](std::string_view in, std::string& out) { return scrub_address(in, out, t); });
    run([&](std::string_view in, std::string& out) { return scrub_context_names(in, out, t); });
    std::vector<NameAt> names = find_names(s, t);
    if (!names.empty()) {
        run([&](std::string_view in, std::string& out) {
            return scrub_surname_then_name(in, out, names, t);
        });
        run([&](std::string_view in, std::string& out) {
            return scrub_name_then_surname(in, out, names, t);
        });
    }
    return current ? std::move(*current) : std::string(text);
}

// Long texts are scrubbed piece by piece, each cut after a cut byte, so that all passes run
// over a piece while it is still in the cache.
constexpr std::size_t PIECE = 64 * 1024;

// A byte that no pass can match or look through: no letter, digit, white space, comma, colon,
// hyphen, plus, full stop, '@', bracket, slash or per cent, and no word character. Nothing matched
// spans it, and to every pass the text after it begins exactly as a text of its own would.
constexpr std::array<bool, 256> CUT_BYTES = [] {
    std::array<bool, 256> cut{};
    for (int c = 0; c < 0x80; ++c) {
        const bool word =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool space = c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
        cut[c] = !word && !space && c != ',' && c != ':' && c != '-' && c != '+' && c != '.' &&
                 c != '@' && c != '(' && c != ')' && c != '/' && c != '%';
    }
    return cut;
}();

// End of the piece that starts at start: the first cut byte at or after start + PIECE, or the
// end of the text.
std::size_t piece_end(std::string_view text, std::size_t start) {
    if (text.size() - start <= PIECE) return text.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = start + PIECE - 1; i < text.size(); ++i) {
        if (CUT_BYTES[p[i]]) return i + 1;
    }
    return text.size();
}

}  // namespace

std::string clean_text(std::string_view text) { return clean_text(text, ScrubContext{}); }

std::string clean_text(std::string_view text, const ScrubContext& patient) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = piece_end(text, start);
        if (start == 0 && end == text.size()) return scrub_piece(text, patient);
        if (start == 0) out.reserve(text.size() + text.size() / 8);
        out += scrub_piece(text.substr(start, end - start), patient);
        start = end;
    }
    return out;
}

Json anonymize_structure(const Json& value) { return anonymize_structure(value, ScrubContext{}); }

Json anonymize_structure(const Json& value, const ScrubContext& patient) {
    const auto scrub_leaf = [&patient](const Json& leaf) {
        if (leaf.is_string()) return Json(clean_text(leaf.get_ref<const std::string&>(), patient));
        return leaf;
    };
    if (!value.is_structured()) return scrub_leaf(value);
    // Walked with an explicit stack: a deeply nested record must not exhaust the call stack.
    // Children are reserved up front, so pointers to them stay valid while siblings are added.
    struct Frame {
        const Json* src;
        Json* dst;
        std::size_t next;
    };
    Json root = empty_like(value);
    std::vector<Frame> stack;
    auto open = [&stack](const Json& src, Json& dst) {
        if (src.is_object()) {
            static_cast<Json::object_t::Container&>(dst.get_ref<Json::object_t&>())
                .reserve(src.size());
        } else {
            dst.get_ref<Json::array_t&>().reserve(src.size());
        }
        stack.push_back({&src, &dst, 0});
    };
    open(value, root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.src->size()) {
            stack.pop_back();
            continue;
        }
        const std::size_t index = frame.next++;
        if (frame.src->is_array()) {
            const Json& child = (*frame.src)[index];
            auto& out = frame.dst->get_ref<Json::array_t&>();
            if (child.is_structured()) {
                out.push_back(empty_like(child));
                open(child, out.back());
            } else {
                out.push_back(scrub_leaf(child));
            }
            continue;
        }
        const auto& member = *(frame.src->get_ref<const Json::object_t&>().begin() +
                               static_cast<std::ptrdiff_t>(index));
        // Keys are unique already; appending directly avoids the map's linear key search.
        auto& out = static_cast<Json::object_t::Container&>(frame.dst->get_ref<Json::object_t&>());
        if (is_personal_key(member.first)) {
            out.emplace_back(member.first, Json(std::string(TOKEN_PERSONAL)));
        } else if (member.second.is_structured()) {
            out.emplace_back(member.first, empty_like(member.second));
            open(member.second, out.back().second);
        } else {
            out.emplace_back(member.first, scrub_leaf(member.second));
        }
    }
    return root;
}

}  // namespace kelvora

namespace kelvora {

ScrubContext ScrubContext::for_patient(std::string_view name, std::string_view surname,
                                       std::string_view pesel) {
    ScrubContext c;
    std::set<std::string> forms;
    auto words_of = [](std::string_view text, auto&& each) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t len = rodo::letter_len(text, i);
            if (len == 0) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && rodo::letter_len(text, end) != 0)
                end += rodo::letter_len(text, end);
            // One letter is an initial, not a name to hunt for in every text.
            if (end - i > len) each(std::string(text.substr(i, end - i)));
            i = end;
        }
    };
    words_of(name, [&](const std::string& w) {
        for (const std::string& f : _expand_polish_names({w})) forms.insert(fold_word(f));
    });
    words_of(surname, [&](const std::string& w) {
        for (const std::string& f : surname_forms(w)) forms.insert(fold_word(f));
    });
    c.forms_.assign(forms.begin(), forms.end());
    std::string digits;
    for (const char ch : pesel)
        if (is_digit(ch)) digits.push_back(ch);
    if (digits.size() == 11) c.pesel_ = std::move(digits);
    return c;
}

ScrubCounts& ScrubCounts::operator+=(const ScrubCounts& other) {
    for (std::size_t k = 0; k < KINDS; ++k) n[k] += other.n[k];
    return *this;
}

std::size_t ScrubCounts::total() const {
    std::size_t sum = 0;
    for (const std::size_t v : n) sum += v;
    return sum;
}

std::string ScrubCounts::summary() const {
    std::string out;
    for (std::size_t k = 0; k < KINDS; ++k) {
        if (n[k] == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(n[k]) + " × ";
        out += token_kind(SCRUB_TOKENS[k]);
    }
    return out.empty() ? "brak" : out;
}

ScrubCounts ScrubCounts::of_tokens(std::string_view text) {
    ScrubCounts c;
    for (std::size_t k = 0; k < KINDS; ++k) {
        const std::string_view token = SCRUB_TOKENS[k];
        for (std::size_t at = text.find(token); at != std::string_view::npos;
             at = text.find(token, at + token.size()))
            ++c.n[k];
    }
    return c;
}

}  // namespace kelvora

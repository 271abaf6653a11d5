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
        std::size_t size = 16;
        while (size < keys.size() * 4) size *= 2;
        mask_ = size - 1;
        slots_.assign(size, Key{});
        starts_.assign(65536 / 64, 0);
        for (const std::string& k : keys) {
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
        }
    }

    [[nodiscard]] std::size_t max_len() const { return max_len_; }

    // Whether the run of LETTER characters text[begin, end) is in the set, ignoring case.
    [[nodiscard]] bool contains_run(std::string_view text, std::size_t begin,
                                    std::size_t end) const {
        if (end - begin > max_len_ || end - begin < min_len_) return false;
        Key key{};
        std::size_t len = 0;
        // Most words are rejected by their first two folded bytes before the whole is folded.
        len += rodo::fold_letter(text, begin, rodo::letter_len(text, begin), key.bytes);
        if (len == 1) {
            const auto b = static_cast<unsigned char>(text[begin + 1]);
            key.bytes[1] = static_cast<char>(b < 0x80 ? b | 0x20 : b);
        }
        const unsigned start = start_index(key.bytes[0], key.bytes[1]);
        if (!(starts_[start / 64] >> (start % 64) & 1)) return false;
        for (std::size_t pos = begin + len; pos < end;) {
            const std::size_t clen = rodo::letter_len(text, pos);
            len += rodo::fold_letter(text, pos, clen, key.bytes + len);
            pos += clen;
        }
        key.len = static_cast<std::uint32_t>(len);
        for (std::size_t slot = hash(key) & mask_; slots_[slot].len != 0;
             slot = (slot + 1) & mask_) {
            if (same(slots_[slot], key)) return true;
        }
        return false;
    }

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
};

FoldedSet folded_set_of(auto begin, auto end) {
    std::vector<std::string> keys;
    for (auto it = begin; it != end; ++it) keys.push_back(fold_word(*it));
    return FoldedSet(keys);
}

const Tables& tables() {
    // A function-local static: built once, and every caller waits for the first build.
    static const Tables t{folded_set_of(FULL_NAMES_DB().begin(), FULL_NAMES_DB().end()),
                          folded_set_of(SAFE_PREFIXES.begin(), SAFE_PREFIXES.end())};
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

// No digit at pos, and no gap there followed by a digit: the number does not go on.
bool number_ends_at(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return true;
    if (is_digit(s[pos])) return false;
    return !(group_gap(s[pos]) && pos + 1 < s.size() && is_digit(s[pos + 1]));
}

// Same, looking back from pos.
bool number_starts_at(std::string_view s, std::size_t pos) {
    if (pos == 0) return true;
    if (is_digit(s[pos - 1])) return false;
    return !(group_gap(s[pos - 1]) && pos >= 2 && is_digit(s[pos - 2]));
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

// Pass 3: a phone number, with or without +48.
bool scrub_phone(std::string_view s, std::string& out) {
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
std::vector<NameAt> find_names(std::string_view s, const FoldedSet& names) {
    std::vector<NameAt> found;
    std::size_t i = 0;
    bool prev_word = false;
    while (i < s.size()) {
        const CharInfo c = char_at(s, i);
        if (!(c.flags & rodo::LETTER) || prev_word) {
            prev_word = c.flags & rodo::WORD;
            i += c.len;
            continue;
        }
        const auto name = names.probe(s, i);
        if (name.found) found.push_back({i, name.end});
        i = letter_run_end(s, name.end);
        prev_word = true;
    }
    return found;
}

bool upper_letter_at(std::string_view s, std::size_t pos) {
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
        if ((flags_at(s, w_end) & rodo::WORD) || t.safe.contains_run(s, w, w_end)) return end;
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
        if (!t.safe.contains_run(s, ws_end, w_end)) {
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

bool is_personal_key(const std::string& key) {
    std::string lower = key;
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch | 0x20);
    }
    return std::any_of(PERSONAL_KEY_FRAGMENTS.begin(), PERSONAL_KEY_FRAGMENTS.end(),
                       [&](std::string_view f) { return lower.find(f) != std::string::npos; });
}

Json scrub_leaf(const Json& value) {
    if (value.is_string()) return Json(clean_text(value.get_ref<const std::string&>()));
    return value;
}

Json empty_like(const Json& value) { return value.is_object() ? Json::object() : Json::array(); }

// All six passes over one piece of text.
std::string scrub_piece(std::string_view text) {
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
    run(scrub_pesel);
    run(scrub_labelled_pesel);
    // Labelled numbers are the labelled pass's; a group of three left to the phone pass would
    // take nine of the eleven digits.
    run(scrub_grouped_pesel);
    run(scrub_phone);
    const Tables& t = tables();
    std::vector<NameAt> names = find_names(s, t.names);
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
// hyphen or plus, and no word character. Nothing matched spans it, and to every pass the text
// after it begins exactly as a text of its own would.
constexpr std::array<bool, 256> CUT_BYTES = [] {
    std::array<bool, 256> cut{};
    for (int c = 0; c < 0x80; ++c) {
        const bool word =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool space = c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
        cut[c] = !word && !space && c != ',' && c != ':' && c != '-' && c != '+';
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

std::string clean_text(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = piece_end(text, start);
        if (start == 0 && end == text.size()) return scrub_piece(text);
        if (start == 0) out.reserve(text.size() + text.size() / 8);
        out += scrub_piece(text.substr(start, end - start));
        start = end;
    }
    return out;
}

Json anonymize_structure(const Json& value) {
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

/*
 * Cleans a text in six passes, first four for numbers and then two for names. The text is split
 * into characters with class flags, and scan() walks them left to right, asking one matcher at
 * each position for the end of a match and its replacement. Replacements are split into characters
 * again, so a later pass sees them as ordinary text. Names and safe words are compared whole and
 * case-folded against two sets built on first use. The passes depend on their order.
 */
#include "reference_scrubber.h"

#include <set>
#include <vector>

#include "privacy/text_classes.h"
#include "privacy/utils_rodo.h"

namespace kelvora::testing {
namespace {

struct Char {
    std::string bytes;
    std::uint8_t flags;
};
using Text = std::vector<Char>;

// Joining the pieces gives back the exact input bytes. The loop relies on char_at() returning a
// length of at least 1.
Text decode(std::string_view s) {
    Text out;
    for (std::size_t pos = 0; pos < s.size();) {
        const rodo::CharInfo c = rodo::char_at(s, pos);
        out.push_back({std::string(s.substr(pos, c.len)), c.flags});
        pos += c.len;
    }
    return out;
}

std::string encode(const Text& t) {
    std::string out;
    for (const Char& c : t) out += c.bytes;
    return out;
}

void append(Text& out, std::string_view s) {
    for (Char& c : decode(s)) out.push_back(std::move(c));
}

// Past the end the answer is false, here and in digit() and is(), so matchers can look ahead
// without checking the length. Given several flags, one of them is enough.
bool has(const Text& t, std::size_t i, std::uint8_t flag) {
    return i < t.size() && (t[i].flags & flag);
}
bool digit(const Text& t, std::size_t i) {
    return i < t.size() && t[i].bytes.size() == 1 && t[i].bytes[0] >= '0' && t[i].bytes[0] <= '9';
}
bool is(const Text& t, std::size_t i, char c) {
    return i < t.size() && t[i].bytes.size() == 1 && t[i].bytes[0] == c;
}
bool word_before(const Text& t, std::size_t i) { return i > 0 && (t[i - 1].flags & rodo::WORD); }

std::size_t run(const Text& t, std::size_t i, std::uint8_t flags) {
    while (has(t, i, flags)) ++i;
    return i;
}
std::size_t digit_run(const Text& t, std::size_t i) {
    while (digit(t, i)) ++i;
    return i;
}

const char* const POLISH_UPPER[] = {"Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
const char* const POLISH_LOWER[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż"};

// Folds A to Z and the nine Polish letters only; another letter, such as "É", stays as it is. The
// two tables pair up by index, so they must keep the same order.
std::string fold(const std::string& c) {
    if (c.size() == 1) return std::string(1, c[0] >= 'A' && c[0] <= 'Z' ? char(c[0] + 32) : c[0]);
    for (int k = 0; k < 9; ++k)
        if (c == POLISH_UPPER[k]) return POLISH_LOWER[k];
    return c;
}
bool upper(const Text& t, std::size_t i) {
    if (i >= t.size()) return false;
    const std::string& c = t[i].bytes;
    if (c.size() == 1) return c[0] >= 'A' && c[0] <= 'Z';
    for (const char* u : POLISH_UPPER)
        if (c == u) return true;
    return false;
}

std::string folded(const Text& t, std::size_t b, std::size_t e) {
    std::string out;
    for (std::size_t i = b; i < e; ++i) out += fold(t[i].bytes);
    return out;
}
std::string folded(std::string_view s) {
    const Text t = decode(s);
    return folded(t, 0, t.size());
}

const std::set<std::string>& names() {
    static const std::set<std::string> set = [] {
        std::set<std::string> out;
        for (const std::string& n : FULL_NAMES_DB()) out.insert(folded(n));
        return out;
    }();
    return set;
}
const std::set<std::string>& safe() {
    static const std::set<std::string> set = [] {
        std::set<std::string> out;
        for (std::string_view p : SAFE_PREFIXES) out.insert(folded(p));
        return out;
    }();
    return set;
}
bool is_name(const Text& t, std::size_t b, std::size_t e) { return names().count(folded(t, b, e)); }
bool is_safe(const Text& t, std::size_t b, std::size_t e) { return safe().count(folded(t, b, e)); }

bool check_digit_valid(const std::string& d) {
    const int w[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int k = 0; k < 10; ++k) sum += (d[k] - '0') * w[k];
    return (10 - sum % 10) % 10 == d[10] - '0';
}

// One pass: at each position `match` gives the end of a match and its replacement, or 0.
template <typename Match>
Text scan(const Text& t, Match&& match) {
    Text out;
    for (std::size_t i = 0; i < t.size();) {
        std::string with;
        // The matcher looks at the old list, so a look behind sees the original characters and not
        // a replacement just written. After a match the scan resumes at its end, so matches never
        // overlap. A replacement set along with a result of 0 is ignored.
        const std::size_t end = match(t, i, with);
        if (end > i) {
            append(out, with);
            i = end;
        } else {
            out.push_back(t[i++]);
        }
    }
    return out;
}

std::size_t pesel_run(const Text& t, std::size_t i, std::string& with) {
    // Without the look behind, a run of twelve digits would match from its second digit.
    if (!digit(t, i) || (i > 0 && digit(t, i - 1))) return 0;
    const std::size_t end = digit_run(t, i);
    if (end - i != 11) return 0;
    with = TOKEN_PESEL;
    return end;
}

bool is_pesel_label(const Text& t, std::size_t i) {
    static const char* const LETTERS[] = {"p", "e", "s", "e", "l"};
    for (int k = 0; k < 5; ++k)
        if (i + k >= t.size() || fold(t[i + k].bytes) != LETTERS[k]) return false;
    return true;
}

std::size_t labelled(const Text& t, std::size_t i, std::string& with) {
    if (!is_pesel_label(t, i)) return 0;
    std::size_t j = i + 5, trailing_space = 0;
    while (is(t, j, ':') || has(t, j, rodo::SPACE)) {
        trailing_space = is(t, j, ':') ? 0 : trailing_space + 1;
        ++j;
    }
    with = TOKEN_PESEL_LABELLED;
    // Eleven digits one blank apart with a valid check digit.
    {
        std::string d;
        std::size_t k = j;
        for (int n = 0; n < 11; ++n) {
            if (n > 0 && !is(t, k++, ' ')) break;
            if (!digit(t, k)) break;
            d += t[k++].bytes;
        }
        // A twelfth digit, directly or one blank later, means a longer number and rules out this
        // strict form.
        if (d.size() == 11 && !digit(t, k) && !(is(t, k, ' ') && digit(t, k + 1)) &&
            check_digit_valid(d))
            return k;
    }
    std::size_t count = 0, last_solid = 0;
    bool any_digit = false;
    for (std::size_t k = j; k < t.size() && count < 15; ++k, ++count) {
        if (digit(t, k))
            any_digit = true;
        else if (!has(t, k, rodo::SPACE) && !is(t, k, '-'))
            break;
        if (!has(t, k, rodo::SPACE)) last_solid = k + 1;
    }
    // Blanks after the last colon count towards the eleven characters: "PESEL 1234567890" has ten
    // digits plus one blank and matches, "PESEL:1234567890" does not. The match ends after the
    // last digit or hyphen, so blanks behind the number stay in the text.
    if (count + trailing_space < 11 || !any_digit) return 0;
    return last_solid;
}

bool gap(const Text& t, std::size_t i) { return is(t, i, ' ') || is(t, i, '-'); }

std::size_t grouped(const Text& t, std::size_t i, std::string& with) {
    // A number may not start inside a longer chain: in "12-690102-19462" the 6 has a gap and a
    // digit before it, so nothing matches there.
    if (!digit(t, i) || (i > 0 && digit(t, i - 1)) || (i > 1 && gap(t, i - 1) && digit(t, i - 2)))
        return 0;
    const std::vector<std::vector<int>> shapes = {{6, 5}, {2, 2, 2, 5}, {3, 3, 3, 2}};
    for (const auto& shape : shapes) {
        std::size_t k = i;
        std::string d;
        bool ok = true;
        for (std::size_t g = 0; g < shape.size() && ok; ++g) {
            if (g > 0) ok = gap(t, k++);
            const std::size_t e = digit_run(t, k);
            ok = ok && e - k == std::size_t(shape[g]);
            if (ok) {
                d += encode(Text(t.begin() + k, t.begin() + e));
                k = e;
            }
        }
        if (!ok || digit(t, k) || (gap(t, k) && digit(t, k + 1)) || !check_digit_valid(d)) continue;
        with = TOKEN_PESEL;
        return k;
    }
    return 0;
}

bool three_digits(const Text& t, std::size_t i) {
    return digit(t, i) && digit(t, i + 1) && digit(t, i + 2);
}

// Nine digits in three groups, each gap at most one hyphen or white space; no digit after.
std::size_t phone_from(const Text& t, std::size_t q) {
    if (!three_digits(t, q)) return 0;
    q += 3;
    for (int g = 0; g < 2; ++g) {
        if ((is(t, q, '-') || has(t, q, rodo::SPACE)) && three_digits(t, q + 1)) ++q;
        if (!three_digits(t, q)) return 0;
        q += 3;
    }
    return digit(t, q) ? 0 : q;
}

std::size_t phone(const Text& t, std::size_t i, std::string& with) {
    if (i > 0 && digit(t, i - 1)) return 0;
    std::size_t end = 0;
    // The prefix may be followed by one white space or none. With "+48-600-100-200" this branch
    // finds nothing, and the scan later matches from the 6, leaving "+48-" in front of the token.
    if (is(t, i, '+') && is(t, i + 1, '4') && is(t, i + 2, '8')) {
        if (has(t, i + 3, rodo::SPACE)) end = phone_from(t, i + 4);
        if (!end) end = phone_from(t, i + 3);
    } else if (digit(t, i)) {
        end = phone_from(t, i);
    }
    with = TOKEN_PHONE;
    return end;
}

std::size_t letters(const Text& t, std::size_t i) { return run(t, i, rodo::LETTER); }

std::size_t surname_then_name(const Text& t, std::size_t i, std::string& with) {
    if (!has(t, i, rodo::LETTER) || word_before(t, i)) return 0;
    const std::size_t w_end = letters(t, i);
    const std::size_t f = run(t, w_end, rodo::SPACE | rodo::COMMA);
    if (f == w_end || !has(t, f, rodo::LETTER)) return 0;
    const std::size_t f_end = letters(t, f);
    if (has(t, f_end, rodo::WORD) || !is_name(t, f, f_end)) return 0;
    // A safe word and the first name are copied unchanged, and the scan goes on after them. In
    // "Pacjent Jan Kowalski" that leaves "Jan Kowalski" for name_then_surname().
    if (is_safe(t, i, w_end)) {
        with = encode(Text(t.begin() + i, t.begin() + f_end));
        return f_end;
    }
    // A capitalised first name takes the capitalised word after it, and after a second first
    // name the next.
    std::size_t end = f_end, name = f;
    // In "pacjenta Jan Kowalski" the capitalised Jan takes Kowalski, which is no first name, so
    // the loop ends there. Had it been one, the next capitalised word would be tried too. A safe
    // word stops the loop and stays in the text.
    while (upper(t, name)) {
        std::size_t w = end;
        // These further words must stand on the same line, while the gap before the first name may
        // be any run of white space and commas.
        while (has(t, w, rodo::SPACE) && t[w].bytes != "\n" && t[w].bytes != "\r" &&
               t[w].bytes != "\v" && t[w].bytes != "\f" && t[w].bytes != "\x1c" &&
               t[w].bytes != "\x1d" && t[w].bytes != "\x1e" && t[w].bytes != "\x1f" &&
               t[w].bytes != "\xc2\x85" && t[w].bytes != "\xe2\x80\xa8" &&
               t[w].bytes != "\xe2\x80\xa9")
            ++w;
        if (w == end || !upper(t, w)) break;
        const std::size_t e = letters(t, w);
        if (has(t, e, rodo::WORD) || is_safe(t, w, e)) break;
        end = e;
        if (!is_name(t, w, e)) break;
        name = w;
    }
    with = TOKEN_PERSONAL;
    return end;
}

std::size_t name_then_surname(const Text& t, std::size_t i, std::string& with) {
    if (!has(t, i, rodo::LETTER) || word_before(t, i)) return 0;
    const std::size_t f_end = letters(t, i);
    if (!has(t, f_end, rodo::SPACE) || !is_name(t, i, f_end)) return 0;
    const std::size_t w = run(t, f_end, rodo::SPACE);
    const std::size_t w_end = letters(t, w);
    if (w_end == w || has(t, w_end, rodo::WORD)) return 0;
    // Both words are kept, but the gap shrinks to one blank: "Anna  Pacjentka" becomes "Anna
    // Pacjentka".
    if (is_safe(t, w, w_end))
        with = encode(Text(t.begin() + i, t.begin() + f_end)) + " " +
               encode(Text(t.begin() + w, t.begin() + w_end));
    else
        with = TOKEN_PERSONAL;
    return w_end;
}

}  // namespace

std::string reference_clean_text(std::string_view text) {
    Text t = decode(text);
    t = scan(t, pesel_run);
    t = scan(t, labelled);
    t = scan(t, grouped);
    // Must follow the grouped pass: in "123 456 789 01" it would take the first nine digits as a
    // phone number and leave "01".
    t = scan(t, phone);
    // Must come before the last pass, which would pair Jan with the wrong word in "Kowalski Jan
    // mieszka" and leave the surname standing.
    t = scan(t, surname_then_name);
    t = scan(t, name_then_surname);
    return encode(t);
}

}  // namespace kelvora::testing

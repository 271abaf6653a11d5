/*
 * Replaces personal data in a text with tokens, by a chain of plain passes in a fixed order. The
 * text is decoded into characters with class flags; scan() offers positions to one matcher, which
 * returns the end of a match and its replacement, and the result feeds the next pass until
 * encode() joins the bytes again. A matcher may also give back the matched text itself, which
 * keeps that stretch and steps over it whole. Numbers are handled before addresses and names. The
 * only lasting state is constant word sets, folded to lower case and built at first use.
 */
#include "reference_scrubber.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "privacy/text_classes.h"
#include "privacy/utils_rodo.h"

namespace kelvora::testing {
namespace {

// One character of the text: its bytes and its class bits. Positions in a Text therefore count
// characters, so Żak has three of them though it takes four bytes.
struct Char {
    std::string bytes;
    std::uint8_t flags;
};
using Text = std::vector<Char>;

// Cuts the text by the lengths char_at() gives, so joining the pieces gives back exactly the same
// bytes. The loop relies on each length being at least 1.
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

// True if the character has at least one bit of the mask, so a call may ask for SPACE | COMMA.
// Past the end the answer is false, as in digit() and is(), and the matchers look ahead on the
// strength of that without checking the length first.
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

// Lower-cases A to Z and the nine Polish capitals and leaves other characters as they are. The
// byte length stays the same, which the length test in patient_pass() depends on.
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
        for (const std::string& n : SCANNED_NAMES_DB()) out.insert(folded(n));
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

std::set<std::string> folded_set(const std::vector<std::string_view>& list) {
    std::set<std::string> out;
    for (std::string_view w : list) out.insert(folded(w));
    return out;
}
// Defines a test of one whole word against a list, each with a set of its own. The street marks
// need parentheses around their vector, because the commas in its braces would otherwise split it
// into more macro arguments.
#define KELVORA_LIST(fn, list)                                     \
    bool fn(const Text& t, std::size_t b, std::size_t e) {         \
        static const std::set<std::string> set = folded_set(list); \
        return set.count(folded(t, b, e)) != 0;                    \
    }
KELVORA_LIST(is_role, ROLE_WORDS)
KELVORA_LIST(is_not_first, NOT_A_FIRST_NAME)
KELVORA_LIST(is_not_surname, NOT_A_SURNAME)
KELVORA_LIST(is_patron_mark, PATRON_MARKS)
KELVORA_LIST(is_abbreviation, NAME_ABBREVIATIONS)
KELVORA_LIST(is_number_label, NUMBER_LABELS)
KELVORA_LIST(is_unit, READING_UNITS)
KELVORA_LIST(is_town_first, TOWN_FIRST_WORDS)
KELVORA_LIST(is_street_mark, (std::vector<std::string_view>{"ul", "al", "os", "pl"}))
#undef KELVORA_LIST

bool check_digit_valid(const std::string& d) {
    // Reads d[10], so d must hold eleven digits: labelled() checks the size, and the shapes in
    // grouped() add up to it. For 69010219462 the first ten give 158, and (10 - 8) % 10 = 2 equals
    // the last digit.
    const int w[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int k = 0; k < 10; ++k) sum += (d[k] - '0') * w[k];
    return (10 - sum % 10) % 10 == d[10] - '0';
}

// One pass: at each position `match` gives the end of a match and its replacement, or 0.
template <typename Match>
Text scan(const Text& t, Match&& match) {
    // Matchers look at t, the text as it was before this pass, so what they see to the left is
    // never a token written in the same pass.
    Text out;
    for (std::size_t i = 0; i < t.size();) {
        std::string with;
        const std::size_t end = match(t, i, with);
        // Only an end beyond i counts, which keeps the loop moving. A matcher may therefore fill
        // in the replacement early and still return 0.
        if (end > i) {
            append(out, with);
            i = end;
        } else {
            out.push_back(t[i++]);
        }
    }
    return out;
}

// Takes a run of exactly eleven digits, whatever its check digit. The look to the left prevents a
// match inside a longer run, so twelve digits in a row stay.
std::size_t pesel_run(const Text& t, std::size_t i, std::string& with) {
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
    // trailing_space counts the blanks after the last colon and starts again at each colon. These
    // blanks count towards the eleven characters asked for below.
    std::size_t j = i + 5, trailing_space = 0;
    while (is(t, j, ':') || has(t, j, rodo::SPACE)) {
        trailing_space = is(t, j, ':') ? 0 : trailing_space + 1;
        ++j;
    }
    with = TOKEN_PESEL_LABELLED;
    // Eleven digits one blank apart with a valid check digit.
    {
        // Needed besides the window below because eleven digits one blank apart take 21
        // characters, more than its 15. In 4 4 0 9 0 3 3 2 3 0 2 the sum is 148 and the last digit
        // 2 fits, so the whole number goes.
        std::string d;
        std::size_t k = j;
        for (int n = 0; n < 11; ++n) {
            if (n > 0 && !is(t, k++, ' ')) break;
            if (!digit(t, k)) break;
            d += t[k++].bytes;
        }
        if (d.size() == 11 && !digit(t, k) && !(is(t, k, ' ') && digit(t, k + 1)) &&
            check_digit_valid(d))
            return k;
    }
    // A looser reading when the strict one fails: up to 15 digits, blanks and hyphens, with at
    // least one digit among them. PESEL: 123 456 has 7 such characters and one blank before them,
    // 8 in all and short of 11, so there is no match. last_solid leaves trailing blanks in the
    // text.
    std::size_t count = 0, last_solid = 0;
    bool any_digit = false;
    for (std::size_t k = j; k < t.size() && count < 15; ++k, ++count) {
        if (digit(t, k))
            any_digit = true;
        else if (!has(t, k, rodo::SPACE) && !is(t, k, '-'))
            break;
        if (!has(t, k, rodo::SPACE)) last_solid = k + 1;
    }
    if (count + trailing_space < 11 || !any_digit) return 0;
    return last_solid;
}

bool gap(const Text& t, std::size_t i) { return is(t, i, ' ') || is(t, i, '-'); }

// A replaced number still goes on like the digits it replaced.
bool token_at(const Text& t, std::size_t i) {
    // The min() keeps the start iterator inside the text when i lies past the end. Comparing
    // rfind(token, 0) with 0 asks whether the rest begins with the token.
    const std::string rest = encode(Text(t.begin() + std::min(i, t.size()), t.end()));
    return rest.rfind(TOKEN_PHONE, 0) == 0 || rest.rfind(TOKEN_PESEL, 0) == 0;
}
bool token_before(const Text& t, std::size_t i) {
    const std::string head = encode(Text(t.begin(), t.begin() + i));
    auto ends = [&](std::string_view tok) {
        return head.size() >= tok.size() &&
               head.compare(head.size() - tok.size(), tok.size(), tok) == 0;
    };
    return ends(TOKEN_PHONE) || ends(TOKEN_PESEL);
}
// A number does not start right behind a digit, nor one blank or hyphen after a digit or a token.
// Otherwise the tail of a longer number would pass as a number of its own. ends_number() asks the
// same to the right.
bool starts_number(const Text& t, std::size_t i) {
    return i == 0 || (!digit(t, i - 1) &&
                      !(gap(t, i - 1) && i >= 2 && (digit(t, i - 2) || token_before(t, i - 1))));
}
bool ends_number(const Text& t, std::size_t i) {
    return !digit(t, i) && !(gap(t, i) && (digit(t, i + 1) || token_at(t, i + 1)));
}

// Takes eleven digits in one of three groupings, with one blank or hyphen between groups. Unlike a
// solid run, these need a valid check digit. The digit run has to match the group length exactly,
// so 6901021-9462 fits no shape.
std::size_t grouped(const Text& t, std::size_t i, std::string& with) {
    if (!digit(t, i) || !starts_number(t, i)) return 0;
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
        if (!ok || !ends_number(t, k) || !check_digit_valid(d)) continue;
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
        // The gap is optional and is skipped only if three digits follow it, so 600100200,
        // 600-100-200 and 600 100200 are all read.
        if ((is(t, q, '-') || has(t, q, rodo::SPACE)) && three_digits(t, q + 1)) ++q;
        if (!three_digits(t, q)) return 0;
        q += 3;
    }
    return digit(t, q) ? 0 : q;
}

bool labelled_number(const Text& t, std::size_t pos);
bool readings(const Text& t, std::size_t b, std::size_t e);
Text kept(const Text& t, std::size_t b, std::size_t e);

std::size_t phone(const Text& t, std::size_t i, std::string& with) {
    if (i > 0 && digit(t, i - 1)) return 0;
    std::size_t end = 0;
    if (is(t, i, '+') && is(t, i + 1, '4') && is(t, i + 2, '8')) {
        if (has(t, i + 3, rodo::SPACE)) end = phone_from(t, i + 4);
        if (!end) end = phone_from(t, i + 3);
    } else if (digit(t, i)) {
        end = phone_from(t, i);
    }
    // A labelled number or a series of readings is returned as a match with its own text. With 0,
    // scan() would try again further on: in REGON: 600 100 200 300 it would then take 100 200 300
    // as a phone number.
    with = end && (labelled_number(t, i) || readings(t, i, end)) ? encode(kept(t, i, end))
                                                                 : std::string(TOKEN_PHONE);
    return end;
}

std::size_t letters(const Text& t, std::size_t i) { return run(t, i, rodo::LETTER); }

bool patron_mark(const Text& t, std::size_t b, std::size_t e);
std::size_t patron_end(const Text& t, std::size_t pos);

// A name form that is a name here: not the month or the verb, not inside a patron's name.
bool month_or_verb(const Text& t, std::size_t b, std::size_t e) {
    // Of the spellings of these two words, only a capital M followed by small letters still counts
    // as a name: Maja does, while maja and MAJA do not.
    const std::string f = folded(t, b, e);
    if (f != "maja" && f != "mają") return false;
    return !(t[b].bytes == "M" && !upper(t, b + 1) && !upper(t, b + 2));
}
// Looks from the start of the text for a patron mark whose name reaches past this position. For
// Jana in im. Jana Pawła, the mark is im. and the name behind it ends after Pawła, so Jana is left
// alone.
bool in_patron(const Text& t, std::size_t at) {
    for (std::size_t i = 0; i < at; ++i) {
        if (!has(t, i, rodo::LETTER) || word_before(t, i)) continue;
        const std::size_t we = letters(t, i);
        if (patron_mark(t, i, we) && patron_end(t, we + 1) > at) return true;
    }
    return false;
}
bool is_name_here(const Text& t, std::size_t b, std::size_t e) {
    return is_name(t, b, e) && !month_or_verb(t, b, e) && !in_patron(t, b);
}

// Never taken as a surname: a safe prefix, a number's label, a patron mark with its stop.
bool kept_word(const Text& t, std::size_t b, std::size_t e) {
    return is_safe(t, b, e) || is_number_label(t, b, e) || patron_mark(t, b, e);
}

// Takes a word, blanks or commas, and a name, as in Kowalska, Anna. The first word needs no
// capital: in pacjenta Jan Kowalski it goes into the token with the name.
std::size_t surname_then_name(const Text& t, std::size_t i, std::string& with) {
    if (!has(t, i, rodo::LETTER) || word_before(t, i)) return 0;
    const std::size_t w_end = letters(t, i);
    const std::size_t f = run(t, w_end, rodo::SPACE | rodo::COMMA);
    if (f == w_end || !has(t, f, rodo::LETTER)) return 0;
    const std::size_t f_end = letters(t, f);
    if (has(t, f_end, rodo::WORD) || !is_name_here(t, f, f_end)) return 0;
    // A safe word is written back together with the name, and the match ends there, so that
    // name_then_surname() can pair the name with what follows. Pacjent Jan Kowalski thus becomes
    // Pacjent and one token in the next pass.
    if (is_safe(t, i, w_end)) {
        with = encode(Text(t.begin() + i, t.begin() + f_end));
        return f_end;
    }
    // A capitalised first name takes the capitalised word after it, and after a second first
    // name the next.
    std::size_t end = f_end, name = f;
    // A lower-case name ends the match at once: nowa marka Holter loses only its first two words.
    // Behind a capitalised name the next capitalised word is taken, and the loop goes on only
    // while that word is itself a listed name.
    while (upper(t, name)) {
        std::size_t w = end;
        while (has(t, w, rodo::SPACE) && t[w].bytes != "\n" && t[w].bytes != "\r" &&
               t[w].bytes != "\v" && t[w].bytes != "\f" && t[w].bytes != "\x1c" &&
               t[w].bytes != "\x1d" && t[w].bytes != "\x1e" && t[w].bytes != "\x1f" &&
               t[w].bytes != "\xc2\x85" && t[w].bytes != "\xe2\x80\xa8" &&
               t[w].bytes != "\xe2\x80\xa9")
            ++w;
        if (w == end || !upper(t, w)) break;
        const std::size_t e = letters(t, w);
        if (has(t, e, rodo::WORD) || kept_word(t, w, e)) break;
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
    if (!has(t, f_end, rodo::SPACE) || !is_name_here(t, i, f_end)) return 0;
    const std::size_t w = run(t, f_end, rodo::SPACE);
    const std::size_t w_end = letters(t, w);
    if (w_end == w || has(t, w_end, rodo::WORD)) return 0;
    // A kept word saves the name before it too. The two are joined by a single blank, so Anna
    // Pacjentka loses its second blank.
    if (kept_word(t, w, w_end))
        with = encode(Text(t.begin() + i, t.begin() + f_end)) + " " +
               encode(Text(t.begin() + w, t.begin() + w_end));
    else
        with = TOKEN_PERSONAL;
    return w_end;
}

// ---- the kinds beyond the names list, each a plain scan like the passes above

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

bool one_byte(const Text& t, std::size_t i) { return i < t.size() && t[i].bytes.size() == 1; }
bool ascii_letter(const Text& t, std::size_t i) {
    if (!one_byte(t, i)) return false;
    const char c = t[i].bytes[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_alnum(const Text& t, std::size_t i) { return ascii_letter(t, i) || digit(t, i); }
bool local_char(const Text& t, std::size_t i) {
    return ascii_alnum(t, i) || is(t, i, '.') || is(t, i, '_') || is(t, i, '%') || is(t, i, '+') ||
           is(t, i, '-');
}
bool domain_char(const Text& t, std::size_t i) {
    return ascii_alnum(t, i) || is(t, i, '.') || is(t, i, '-');
}
bool blank(const Text& t, std::size_t i) {
    if (!has(t, i, rodo::SPACE)) return false;
    for (const char* b : {"\n", "\r", "\v", "\f", "\x1c", "\x1d", "\x1e", "\x1f", "\xc2\x85",
                          "\xe2\x80\xa8", "\xe2\x80\xa9"})
        if (t[i].bytes == b) return false;
    return true;
}
std::size_t blanks(const Text& t, std::size_t i) {
    while (blank(t, i)) ++i;
    return i;
}
bool boundary_at(const Text& t, std::size_t i) { return !has(t, i, rodo::WORD); }
std::size_t hyphenated(const Text& t, std::size_t i) {
    std::size_t e = letters(t, i);
    while (is(t, e, '-') && has(t, e + 1, rodo::LETTER)) e = letters(t, e + 1);
    return e;
}
// The limits in patron_mark(), context() and patient_pass() are in UTF-8 bytes, while positions
// count characters: św is two characters but three bytes.
std::size_t bytes_of(const Text& t, std::size_t b, std::size_t e) {
    std::size_t n = 0;
    for (std::size_t i = b; i < e; ++i) n += t[i].bytes.size();
    return n;
}
Text kept(const Text& t, std::size_t b, std::size_t e) {
    return Text(t.begin() + b, t.begin() + e);
}

std::size_t email(const Text& t, std::size_t i, std::string& with) {
    std::size_t at = i;
    while (local_char(t, at)) ++at;
    if (at == i || !is(t, at, '@') || !ascii_alnum(t, at + 1)) return 0;
    // Split the run of domain characters at its full stops; the domain ends after the last
    // label of two letters or more that follows another label.
    std::size_t end = at + 1;
    while (domain_char(t, end)) ++end;
    // best moves on with each label that can end the domain. In a-b@c-d.com.pl. it stands after
    // com, then after pl; the empty label behind the last full stop ends the loop, so that stop
    // stays in the text.
    std::size_t best = 0, begin = at + 1;
    for (std::size_t k = at + 1, label = 0; k <= end; ++k) {
        if (k < end && !is(t, k, '.')) continue;
        if (k == begin) break;
        bool letters_only = k - begin >= 2;
        for (std::size_t j = begin; j < k; ++j) letters_only = letters_only && ascii_letter(t, j);
        if (label > 0 && letters_only) best = k;
        std::size_t le = begin;
        while (le < k && ascii_letter(t, le)) ++le;
        if (label > 0 && !letters_only && le - begin >= 2 && digit(t, le)) best = le;
        ++label;
        begin = k + 1;
    }
    if (!best) return 0;
    with = TOKEN_EMAIL;
    return best;
}

// Gives the end of one part of a proper name: a listed abbreviation or a single capital with its
// full stop, or a capitalised word with its hyphenated parts. NONE means that no such part begins
// here.
std::size_t name_item(const Text& t, std::size_t at) {
    if (!has(t, at, rodo::LETTER)) return NONE;
    const std::size_t e = letters(t, at);
    if (is(t, e, '.') && (is_abbreviation(t, at, e) || (upper(t, at) && e == at + 1))) return e + 1;
    if (!upper(t, at)) return NONE;
    const std::size_t we = hyphenated(t, at);
    return boundary_at(t, we) ? we : NONE;
}

std::size_t patron_end(const Text& t, std::size_t pos) {
    std::size_t end = pos;
    for (int k = 0; k < 6; ++k) {
        const std::size_t item = name_item(t, blanks(t, end));
        if (item == NONE) break;
        end = item;
    }
    return end;
}

bool patron_mark(const Text& t, std::size_t b, std::size_t e) {
    return is(t, e, '.') && bytes_of(t, b, e) <= 3 && is_patron_mark(t, b, e);
}

std::size_t house(const Text& t, std::size_t pos) {
    if (!digit(t, pos)) return NONE;
    // A letter belongs to the number only if it stands alone, so 7b is read whole, while of 5mg
    // only the 5 is. The same holds after the slash, as in 12a/2.
    auto suffix = [&](std::size_t at) {
        return ascii_letter(t, at) && !has(t, at + 1, rodo::LETTER) && !digit(t, at + 1) ? at + 1
                                                                                         : at;
    };
    std::size_t end = suffix(digit_run(t, pos));
    if (is(t, end, '/') && digit(t, end + 1)) end = suffix(digit_run(t, end + 1));
    for (const std::string flat : {" m. ", " m ", " lok. ", " lok "}) {
        if (encode(kept(t, end, std::min(t.size(), end + flat.size()))) == flat &&
            digit(t, end + flat.size())) {
            end = digit_run(t, end + flat.size());
            break;
        }
    }
    return digit(t, end) ? NONE : end;
}

std::size_t address(const Text& t, std::size_t i, std::string& with) {
    if (word_before(t, i)) return 0;
    with = TOKEN_ADDRESS;
    if (ascii_letter(t, i) && ascii_letter(t, i + 1) && is(t, i + 2, '.') &&
        is_street_mark(t, i, i + 2)) {
        std::size_t pos = blanks(t, i + 3), end = NONE;
        // A street can begin with a number, as in ul. 3 Maja. The digits are skipped only if a
        // name part follows after one blank.
        if (digit(t, pos)) {
            const std::size_t de = digit_run(t, pos);
            const std::size_t word = de + (blank(t, de) ? 1 : 0);
            if (word > de && name_item(t, word) != NONE) pos = word;
        }
        for (int k = 0; k < 6; ++k) {
            const std::size_t at = end == NONE ? pos : end + (blank(t, end) ? 1 : 0);
            if (end != NONE && at == end) break;
            const std::size_t item = name_item(t, at);
            if (item == NONE) break;
            end = item;
        }
        if (end == NONE) return 0;
        if (blank(t, end)) {
            const std::size_t number = house(t, end + 1);
            if (number != NONE) return number;
        }
        // ul. and al. mark a street even without a house number; the other two marks need one, so
        // os. Zielona alone stays.
        const std::string mark = fold(t[i].bytes);
        return mark == "u" || mark == "a" ? end : 0;
    }
    // The digit run after the hyphen must be exactly three long: 00-950 passes, 00-9501 does not.
    if (!digit(t, i) || !digit(t, i + 1) || !is(t, i + 2, '-') || digit_run(t, i + 3) != i + 6)
        return 0;
    const std::size_t town = i + 6 + (blank(t, i + 6) ? 1 : 0);
    if (town == i + 6 || !upper(t, town)) return 0;
    std::size_t end = hyphenated(t, town);
    if (!boundary_at(t, end)) return 0;
    const std::size_t next = end + (blank(t, end) ? 1 : 0);
    if (next > end && next < t.size()) {
        const std::size_t ne = letters(t, next);
        const std::string word = encode(kept(t, next, ne));
        if ((word == "nad" || word == "pod") && blank(t, ne) && upper(t, ne + 1)) {
            const std::size_t last = hyphenated(t, ne + 1);
            if (boundary_at(t, last)) end = last;
        } else if (upper(t, next) && is_town_first(t, town, letters(t, town)) &&
                   boundary_at(t, hyphenated(t, next))) {
            end = hyphenated(t, next);
        }
    }
    return end;
}

// Reads a two-digit area code, in brackets or followed by a gap, and then groups of 3, 2 and 2
// digits. In (22) 123 45 67 the groups start at 5, 9 and 12 and the number ends at 14. An area
// code that begins with 0 is refused.
std::size_t landline_from(const Text& t, std::size_t p) {
    if (is(t, p, '(')) {
        if (!digit(t, p + 1) || !digit(t, p + 2) || !is(t, p + 3, ')') || is(t, p + 1, '0'))
            return NONE;
        p += 4;
        if (is(t, p, ' ')) ++p;
    } else {
        if (!digit(t, p) || !digit(t, p + 1) || is(t, p, '0') || !gap(t, p + 2)) return NONE;
        p += 3;
    }
    for (const int group : {3, 2, 2}) {
        if (group != 3 && !gap(t, p++)) return NONE;
        for (int k = 0; k < group; ++k)
            if (!digit(t, p++)) return NONE;
    }
    return ends_number(t, p) ? p : NONE;
}

std::size_t landline(const Text& t, std::size_t i, std::string& with) {
    std::size_t end = NONE;
    if (is(t, i, '+') && is(t, i + 1, '4') && is(t, i + 2, '8') && !(i > 0 && digit(t, i - 1)))
        end = landline_from(t, i + 3 + (is(t, i + 3, ' ') ? 1 : 0));
    if (end == NONE && (is(t, i, '(') || digit(t, i)) && starts_number(t, i))
        end = landline_from(t, i);
    if (end == NONE) return 0;
    with = TOKEN_PHONE;
    return end;
}

// Walks back over at most three blanks, colons or full stops and then over at most 16 letters. If
// the word is longer, word_before() still sees a letter, and the word is no label.
bool labelled_number(const Text& t, std::size_t pos) {
    std::size_t p = pos;
    for (int k = 0; k < 3 && p > 0 && (is(t, p - 1, ' ') || is(t, p - 1, ':') || is(t, p - 1, '.'));
         ++k)
        --p;
    std::size_t b = p;
    for (int k = 0; k < 16 && b > 0 && has(t, b - 1, rodo::LETTER); ++k) --b;
    return b < p && !word_before(t, b) && is_number_label(t, b, p);
}

// Three groups of three digits with single blanks take 11 characters, as in 135 142 128. Followed
// by a unit such as mmHg, by % or by a slash, they are measurements and no phone number.
bool readings(const Text& t, std::size_t b, std::size_t e) {
    if (e - b != 11 || !is(t, b + 3, ' ') || !is(t, b + 7, ' ')) return false;
    const std::size_t p = is(t, e, ' ') ? e + 1 : e;
    if (p >= t.size()) return false;
    if (is(t, p, '%') || is(t, p, '/')) return true;
    const std::size_t ue = letters(t, p);
    return ue > p && !has(t, ue, rodo::LETTER) && is_unit(t, p, ue);
}

// Judges only the part before the first hyphen, so Kowalska-Nowak depends on Kowalska. The word
// must be longer than the ending, and short endings that begin with a also ask for five
// characters. The first ending that passes decides, and the list of exceptions can still refuse
// the word.
bool surname_shaped(const Text& t, std::size_t b, std::size_t e) {
    const std::size_t first = letters(t, b);
    if (first > e) return false;
    const std::string f = folded(t, b, first);
    for (std::string_view ending : SURNAME_ENDINGS) {
        if (f.size() <= ending.size() ||
            f.compare(f.size() - ending.size(), ending.size(), ending) != 0)
            continue;
        if (ending.size() <= 5 && ending[0] == 'a' && first - b < 5) continue;
        return !is_not_surname(t, b, first);
    }
    return false;
}

std::size_t first_name(const Text& t, std::size_t p) {
    if (!upper(t, p)) return NONE;
    const std::size_t e = letters(t, p);
    if (e - p < 2 || !boundary_at(t, e) || is_safe(t, p, e) || is_not_first(t, p, e)) return NONE;
    return e;
}

std::size_t surname(const Text& t, std::size_t p) {
    if (!upper(t, p)) return NONE;
    const std::size_t e = hyphenated(t, p), first = letters(t, p);
    if (first - p < 2 || !boundary_at(t, e) || is_safe(t, p, first) || is_not_first(t, p, first))
        return NONE;
    return e;
}

std::size_t context(const Text& t, std::size_t i, std::string& with) {
    if (!has(t, i, rodo::LETTER) || word_before(t, i)) return 0;
    const std::size_t we = letters(t, i);
    if (patron_mark(t, i, we)) {
        const std::size_t end = patron_end(t, we + 1);
        with = encode(kept(t, i, end));
        return end;
    }
    // Keeps the text from i up to b and puts one token in place of b to e. That is how córka
    // Bogumiła Kamińska keeps its first word, while J. Kowalski goes as a whole.
    auto replaced = [&](std::size_t b, std::size_t e) {
        with = encode(kept(t, i, b)) + std::string(TOKEN_PERSONAL);
        return e;
    };
    const bool single = we == i + 1;
    const bool initial = single && is(t, we, '.');
    const std::size_t whole = initial ? we + 1 : hyphenated(t, i);
    const std::size_t next = blanks(t, whole);
    if (next == whole || !upper(t, next)) return 0;
    if (initial) {
        if (!upper(t, i)) return 0;
        const std::size_t w = whole + 1, e = surname(t, w);
        return e != NONE && surname_shaped(t, w, e) ? replaced(i, e) : 0;
    }
    // An upper-case single letter without its full stop is no word of any rule.
    if (!upper(t, i) && !is_role(t, i, we)) return 0;
    if (upper(t, i) && single) return 0;
    const bool ok =
        upper(t, i) && boundary_at(t, whole) && !is_safe(t, i, we) && !is_not_first(t, i, we);
    if (ok && surname_shaped(t, i, whole)) {
        // A surname with an initial behind it, as in Kowalski J. The test for a letter after the
        // full stop leaves Kowalski S.A. alone.
        const std::size_t at = whole + (blank(t, whole) ? 1 : 0);
        if (at > whole && upper(t, at) && is(t, at + 1, '.') && !has(t, at + 2, rodo::LETTER))
            return replaced(i, at + 2);
    }
    if (is_role(t, i, we)) {
        const std::size_t w1 = blanks(t, we), e1 = first_name(t, w1);
        // A listed name is left to the two name passes, which run later and look for its surname
        // themselves.
        if (e1 == NONE || is_name(t, w1, e1) || is_role(t, w1, e1)) return 0;
        std::size_t end = e1;
        const std::size_t w2 = blanks(t, e1);
        if (w2 > e1) {
            const std::size_t e2 = surname(t, w2);
            if (e2 != NONE) end = e2;
        }
        return replaced(w1, end);
    }
    // The last rule takes two capitalised words of which the second has the shape of a surname.
    // The first must not be hyphenated or on the names list, where the later passes would find it.
    if (!ok || whole != we || bytes_of(t, i, we) < 3 || is_name(t, i, we)) return 0;
    const std::size_t w2 = blanks(t, we), e2 = surname(t, w2);
    if (e2 == NONE || !surname_shaped(t, w2, e2)) return 0;
    return replaced(i, e2);
}

// The box patient: capitalised forms (a run of them one blank apart is one token) and the PESEL.
Text patient_pass(const Text& t, const ScrubContext& who, bool digits_only) {
    const auto& forms = who.folded_forms();
    const std::string& pesel = who.pesel_digits();
    std::size_t longest = 0;
    for (const std::string& f : forms) longest = std::max(longest, f.size());
    auto form = [&](std::size_t b, std::size_t e) {
        return upper(t, b) && bytes_of(t, b, e) <= longest && boundary_at(t, e) &&
               std::count(forms.begin(), forms.end(), folded(t, b, e)) != 0;
    };
    return scan(t, [&](const Text& x, std::size_t i, std::string& with) -> std::size_t {
        if (word_before(x, i)) return 0;
        if (digit(x, i)) {
            if (!digits_only || pesel.empty() || !starts_number(x, i)) return 0;
            std::size_t pos = i, k = 0;
            while (k < pesel.size() && pos < x.size()) {
                if (!is(x, pos, pesel[k])) {
                    // One blank or hyphen may stand between any two digits but not before the
                    // first, and the next digit must follow at once. The check digit plays no
                    // part, since the number is already known.
                    if (k == 0 || !gap(x, pos) || !is(x, pos + 1, pesel[k]) || gap(x, pos - 1))
                        return 0;
                    ++pos;
                    continue;
                }
                ++pos;
                ++k;
            }
            if (k != pesel.size() || !ends_number(x, pos)) return 0;
            with = TOKEN_PESEL;
            return pos;
        }
        if (digits_only || !has(x, i, rodo::LETTER)) return 0;
        std::size_t end = letters(x, i);
        if (!form(i, end)) return 0;
        for (;;) {
            const std::size_t next = blanks(x, end);
            if (next == end || next >= x.size()) break;
            const std::size_t ne = letters(x, next);
            if (ne == next || !form(next, ne)) break;
            end = ne;
        }
        with = TOKEN_PERSONAL;
        return end;
    });
}

}  // namespace

std::string reference_clean_text(std::string_view text) {
    return reference_clean_text(text, ScrubContext{});
}

std::string reference_clean_text(std::string_view text, const ScrubContext& patient) {
    Text t = decode(text);
    // E-mail comes first, because a number replaced inside an address would break the run of
    // characters that email() reads.
    t = scan(t, email);
    t = scan(t, pesel_run);
    t = scan(t, labelled);
    t = scan(t, grouped);
    // The patient's digits must go before phone(). If they are 12345678901, the text
    // 123-456-789-01 has no valid check digit for grouped(), and phone() would take the first nine
    // digits and leave -01 behind.
    if (!patient.empty()) t = patient_pass(t, patient, true);
    t = scan(t, landline);
    t = scan(t, phone);
    if (!patient.empty()) t = patient_pass(t, patient, false);
    // Addresses go before the name passes, which could otherwise replace a person's name inside a
    // street name and leave the house number in the text.
    t = scan(t, address);
    t = scan(t, context);
    t = scan(t, surname_then_name);
    t = scan(t, name_then_surname);
    return encode(t);
}

}  // namespace kelvora::testing

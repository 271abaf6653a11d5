/*
 * Asks a language model for patient education texts and turns its answers into plain text. Each
 * generator scrubs the patient data, fills the placeholders of a fixed prompt, appends the data
 * under a heading and sends the answer through _clean_markdown. A failure at any step comes back
 * as a Polish error sentence in the returned string, so the caller receives text either way. The
 * cleaning passes are small scanners over UTF-8 that share no state, but each works on the output
 * of the one before, so their order matters.
 */
#include "workspaces/education/logika_edukacja.h"

#include "core/pyfmt.h"
#include "privacy/scrubbed.h"
#include "workspaces/common/py_json.h"
#include "workspaces/common/text_util.h"

namespace kelvora::logika_edukacja {

using namespace workspaces::detail;

namespace {

// Marks of a schedule answer that echoed the patient data we sent: the heading, and the start
// of the one-line record when "plec" is its first key.
constexpr std::string_view RECORD_ECHO = "{\"plec\":";

// Only '\n' opens a new line here, a narrower rule than that of is_line_break.
[[nodiscard]] bool at_line_start(std::string_view text, std::size_t pos) noexcept {
    return pos == 0 || text[pos - 1] == '\n';
}

// The line boundaries of Python's str.splitlines().
[[nodiscard]] bool is_line_break(char32_t cp) noexcept {
    // Takes a decoded code point, because the last three values span several bytes in UTF-8.
    return cp == U'\n' || cp == U'\r' || cp == U'\v' || cp == U'\f' || cp == 0x1C || cp == 0x1D ||
           cp == 0x1E || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// End of the run of white space starting at `pos`.
[[nodiscard]] std::size_t skip_spaces(std::string_view text, std::size_t pos) noexcept {
    while (pos < text.size()) {
        // Moves by whole code points, so the result never lands inside a multi-byte character.
        const Decoded d = decode_at(text, pos);
        if (!is_py_space(d.cp)) break;
        pos += d.size;
    }
    return pos;
}

[[nodiscard]] bool is_ascii_letter(char32_t cp) noexcept {
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
}

// Lines starting with "#", "##", ...: the marks and the white space after them go.
[[nodiscard]] std::string drop_heading_marks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A mark inside a line is text: "# Dieta" becomes "Dieta", while "punkt #3" stays.
        if (text[i] == '#' && at_line_start(text, i)) {
            std::size_t j = i;
            while (j < text.size() && text[j] == '#') ++j;
            // The skip crosses line breaks too, so a line of bare marks vanishes together with the
            // blank lines after it: "##\n\nDieta" gives "Dieta".
            i = skip_spaces(text, j);
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// "* item" bullets, with the white space (blank lines too) before the star, become "- item".
[[nodiscard]] std::string star_bullets_to_dashes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!at_line_start(text, i)) {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t star = skip_spaces(text, i);
        if (star < text.size() && text[star] == '*') {
            const std::size_t end = skip_spaces(text, star + 1);
            // A bullet needs white space after its star: "* woda" becomes "- woda", but "*woda*"
            // keeps both stars.
            if (end > star + 1) {
                out += "- ";
                i = end;
                continue;
            }
        }
        // Every line start inside this run of white space fails the same way, so go past it
        // and the character that ended it.
        out.append(text.substr(i, star - i));
        // This may be the first byte of a longer character; its other bytes do not follow a '\n',
        // so the copying branch above takes them. At the end of the text star + 1 passes the size
        // and the loop stops.
        if (star < text.size()) out.push_back(text[star]);
        i = star + 1;
    }
    return out;
}

[[nodiscard]] std::string squeeze_blank_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\n') {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] == '\n') ++j;
        // Three or more breaks shrink to two, which is one blank line: "a\n\n\n\nb" gives
        // "a\n\nb". A line holding a space splits the run, so its parts are counted apart.
        out.append(j - i >= 3 ? 2 : j - i, '\n');
        i = j;
    }
    return out;
}

// A missing key and an explicit null differ here, yet both end in the standard text, since
// style_text finds no known word in an empty name.
[[nodiscard]] std::string style_of(const Json& paczka) {
    if (!paczka.is_object()) return "Standardowy";
    const auto it = paczka.find("styl_edukacji");
    if (it == paczka.end()) return "Standardowy";
    if (it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : py_str(*it);
}

[[nodiscard]] std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.append(sep);
        out += items[i];
    }
    return out;
}

// Looks for a part of the name, the simplified style first: a name with both "Senior" and
// "Ekspercki" gets the simplified text.
[[nodiscard]] ai::FixedText style_text(std::string_view styl) {
    if (contains(styl, "Uproszczony") || contains(styl, "Senior")) return STYLE_SENIOR;
    if (contains(styl, "Ekspercki") || contains(styl, "Szczegółowy")) return STYLE_EXPERT;
    return STYLE_STANDARD;
}

std::string indented(const Json& value) { return py_json_dumps(value, 2); }
std::string one_line(const Json& value) { return py_json_dumps(value); }

// Without the mark the text comes back untouched, not even trimmed; a mark at the very start
// leaves an empty string.
[[nodiscard]] std::string cut_before(std::string text, std::string_view mark) {
    const std::size_t at = text.find(mark);
    if (at == std::string::npos) return text;
    return std::string(py_strip_view(std::string_view(text).substr(0, at)));
}

}  // namespace

std::string_view _get_style_instruction(std::string_view styl) noexcept {
    return style_text(styl).view();
}

// Bold marks go first, so that "* **Cel**" is a plain star bullet by the time bullets are
// replaced. The [START] and [KONIEC] marks go before the squeeze, because removing one can join
// two runs of breaks: "a\n\n[KONIEC]\n\nb" is left with four, which then become two.
std::string _clean_markdown(std::string_view text) {
    if (text.empty()) return {};
    std::string out = replace_all(text, "**", "");
    out = replace_all(out, "__", "");
    out = replace_all(out, "~~", "");
    out = drop_heading_marks(out);
    out = star_bullets_to_dashes(out);
    out = replace_all(out, "[KONIEC]", "");
    out = replace_all(out, "[START]", "");
    out = squeeze_blank_lines(out);
    return std::string(py_strip_view(out));
}

std::string remove_line_labels(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!at_line_start(text, i)) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t j = i;
        while (j < text.size()) {
            const Decoded d = decode_at(text, j);
            // A label never reaches back over a line break: the heading above it stays.
            if (!is_ascii_letter(d.cp) && (!is_py_space(d.cp) || is_line_break(d.cp))) break;
            j += d.size;
        }
        // Spaces may stand inside a label, digits and accented letters may not: "Cel wizyty: ruch"
        // gives " ruch", while "WIZYTA 1: ruch" and "Ważne: ruch" stay whole. A line that begins
        // with the colon has no label and is kept.
        if (j > i && j < text.size() && text[j] == ':') {
            i = j + 1;
            continue;
        }
        // Line starts inside the run end at the same character, so they fail alike.
        out.append(text.substr(i, j - i));
        if (j < text.size()) out.push_back(text[j]);
        i = j + 1;
    }
    return out;
}

std::string generuj_edukacje(TextGenerator& agent, const Json& paczka_danych,
                             const ScrubContext& patient) {
    try {
        const Scrubbed data = anonymize(paczka_danych, patient).write(indented);
        ai::Prompt message(EDUCATION_PROMPT);
        // The style name is read from the unscrubbed package, but it only selects one of three
        // fixed texts and does not enter the prompt itself.
        message.fill("[STYLE_INSTRUCTION]", style_text(style_of(paczka_danych)));
        message << "\n" << PATIENT_DATA_HEADING << "\n" << data;
        return _clean_markdown(agent.generate_text(message, 0.4));
    } catch (...) {
        return "Błąd generowania edukacji: " + current_exception_text();
    }
}

std::string generuj_akcje_dynamiczna(TextGenerator& agent, std::string_view instrukcja,
                                     const Json& paczka_danych, const ScrubContext& patient) {
    try {
        const Scrubbed data = anonymize(paczka_danych, patient).write(indented);
        ai::Prompt message(QUICK_ACTION_PROMPT);
        message.fill("[STYLE_INSTRUCTION]", style_text(style_of(paczka_danych)));
        // The instruction is typed in the topic box: "Ulotka dla Jan Kowalski, tel. ..." happens.
        message.fill("[USER_PROMPT]", scrub(instrukcja, patient));
        message << "\n" << PATIENT_CARD_HEADING << "\n" << data;
        const std::string answer = agent.generate_text(message, 0.5);
        // Labels are removed while the Markdown is still there, so "Cel: poprawa" loses its label,
        // but "**Cel:** poprawa" begins with a star and ends as "Cel: poprawa".
        return _clean_markdown(remove_line_labels(answer));
    } catch (...) {
        return "Błąd generowania dynamicznego: " + current_exception_text();
    }
}

std::string generuj_harmonogram_ipom(TextGenerator& agent, const std::vector<std::string>& tematy,
                                     long long liczba_wizyt, std::string_view kontekst,
                                     const Record& metryczka, const ScrubContext& patient) {
    try {
        // Written on one line because RECORD_ECHO expects the first key right after the brace; the
        // indented form puts a line break there.
        const Scrubbed data = anonymize(metryczka, patient).write(one_line);
        ai::Prompt message(SCHEDULE_PROMPT);
        // The plan's topics are typed by the user, as the materials' are.
        message.fill("[TEMATY]", scrub(join(tematy, ", "), patient));
        message.fill("[LICZBA_WIZYT]", liczba_wizyt);
        message.fill("[KONTEKST]", scrub(kontekst, patient));
        message << "\n" << PATIENT_DATA_HEADING << "\n" << data;
        std::string answer = agent.generate_text(message, 0.4);
        // Two cuts, since the model may repeat the record with or without its heading. What is
        // left is the text before the earlier mark, and an answer that opens with one becomes
        // empty.
        answer = cut_before(std::move(answer), PATIENT_DATA_HEADING);
        answer = cut_before(std::move(answer), RECORD_ECHO);
        return _clean_markdown(answer);
    } catch (...) {
        return "Błąd generowania harmonogramu: " + current_exception_text();
    }
}

}  // namespace kelvora::logika_edukacja

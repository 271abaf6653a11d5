/*
 * Sends OCR text to the language model and tidies what comes back, either as a corrected copy or
 * as a pair of facts and synthesis. Both entry points scrub the patient's data, then pass through
 * _call_ai, which adds the fixed prompt and turns a failed call into an ordinary error string. For
 * the pair, the answer is cut at SPLIT_MARKER and echoed titles and stock phrases are removed.
 * Nothing is kept between calls.
 */
#include "workspaces/visit/logika_ocr_wizyta.h"

#include <vector>

#include "privacy/scrubbed.h"
#include "workspaces/common/text_util.h"

namespace kelvora::logika_ocr_wizyta {

using namespace workspaces::detail;

namespace {

// Kept in lower case because is_header_line compares them with a lowered line; an entry with a
// capital would never match.
constexpr std::string_view HEADER_PHRASES[] = {
    "część 1",
    "część 2",
    "część pierwsza",
    "część druga",
    "streszczenie dokumentacji",
    "wnioski i synteza",
    "ekstrakcja faktów",
    "analiza:",
    "oto podsumowanie",
};
// A header line that runs on into a real sentence is content, not a title.
constexpr std::size_t HEADER_MAX_CHARS = 60;

// Each phrase is cut out wherever it stands, mid-sentence too, so a common expression added here
// would eat real content.
constexpr std::string_view META_PHRASES[] = {
    "brak notatek lekarza uniemożliwia",
    "brak dodatkowych informacji utrudnia",
    "w oparciu o dostarczone dane",
    "interpretacja kliniczna opisu",
    "interpretacja wyniku wskazuje na",
    "analiza dokumentacji wykazuje",
    "w nawiązaniu do powyższego",
    "podsumowanie problemu:",
    "wnioski:",
    "wnioski kliniczne:",
    "syntetyczna notatka:",
    "interpretacja:",
};

// Length is counted in code points because Polish letters take two bytes in UTF-8. "CZĘŚĆ 1
// (GÓRA): STRESZCZENIE FAKTÓW" has 35 characters and begins with "część 1" once lowered, so it is
// a title; a line of 60 or more is content whatever it begins with.
[[nodiscard]] bool is_header_line(std::string_view line) {
    const std::string low = to_lower(py_strip_view(line));
    if (count_code_points(low) >= HEADER_MAX_CHARS) return false;
    for (const std::string_view phrase : HEADER_PHRASES) {
        if (low.starts_with(phrase)) return true;
    }
    return false;
}

}  // namespace

// The first match wins, so a name holding two of the phrases gets the earlier prompt. A typed-in
// or empty type that matches none gets AUTO_PROMPT.
ai::FixedText select_task_prompt(std::string_view visit_type) noexcept {
    if (contains(visit_type, "WIELE DOKUMENTÓW")) return MULTI_DOCUMENT_PROMPT;
    if (contains(visit_type, "SKLEJ FRAGMENTY")) return GLUE_PROMPT;
    if (contains(visit_type, "TYLKO ODCHYLENIA")) return PATHOLOGY_PROMPT;
    return AUTO_PROMPT;
}

std::string clean_ai_output(std::string_view text) { return strip_bold_and_headings(text); }

std::string _call_ai(TextGenerator& agent, ai::FixedText prompt, const ai::Prompt& content,
                     double temp) {
    // Assembling the message is inside the try as well, so a failure there also comes back as
    // "Błąd AI: ...". Callers can tell an error from an answer only by its text.
    try {
        ai::Prompt message(prompt);
        message << "\n\nDANE WEJŚCIOWE:\n" << content;
        return clean_ai_output(agent.generate_text(message, temp));
    } catch (...) {
        return "Błąd AI: " + current_exception_text();
    }
}

std::string _call_ai(TextGenerator& agent, ai::FixedText prompt, const Scrubbed& content,
                     double temp) {
    ai::Prompt body("");
    body << content;
    return _call_ai(agent, prompt, body, temp);
}

std::string generuj_korekte_ocr(TextGenerator& agent, std::string_view text,
                                const ScrubContext& patient) {
    return _call_ai(agent, CORRECTION_PROMPT, scrub(text, patient), 0.1);
}

std::pair<std::string, std::string> generuj_analize_dual(TextGenerator& agent,
                                                         std::string_view ocr_text,
                                                         std::string_view context_text,
                                                         std::string_view visit_type,
                                                         const ScrubContext& patient) {
    // Each part scrubbed on its own: a name at the end of one must not take the next heading.
    ai::Prompt content("OCR:\n");
    content << scrub(ocr_text, patient) << "\n\nKONTEKST:\n" << scrub(context_text, patient);

    // Bold marks are already gone here, so a marker the model wrote as "**--- PODZIAŁ ANALIZY
    // ---**" still matches. An error text without the marker falls through to the fallbacks below
    // and lands in the facts.
    const std::string answer = _call_ai(agent, select_task_prompt(visit_type), content, 0.3);
    if (contains(answer, SPLIT_MARKER)) {
        // The pieces are views into answer, which must stay alive until both are cleaned. With a
        // second marker in the answer, whatever follows it is dropped.
        const std::vector<std::string_view> pieces = split(answer, SPLIT_MARKER);
        return {clean_fragment_headers(pieces[0]),
                clean_synthesis_logic(clean_fragment_headers(pieces[1]))};
    }
    // Shorter than the phrase that picks the glue prompt, so a user type named "SKLEJ" gets
    // this fallback too.
    if (contains(visit_type, "SKLEJ")) return {answer, std::string(GLUED_NO_SUMMARY_TEXT)};
    return {answer, std::string(NO_SYNTHESIS_TEXT)};
}

// Titles are dropped at any position, blank lines only before the first kept line: "CZĘŚĆ
// 1\n\nA\n\nB" becomes "A\n\nB".
std::string clean_fragment_headers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool kept_any = false;
    for (const std::string_view line : split(text, "\n")) {
        if (is_header_line(line)) continue;
        if (!kept_any && py_strip_view(line).empty()) continue;
        if (kept_any) out.push_back('\n');
        out.append(line);
        kept_any = true;
    }
    return std::string(py_strip_view(out));
}

std::string clean_synthesis_logic(std::string_view text) {
    std::string out(text);
    for (const std::string_view phrase : META_PHRASES) {
        if (contains_ignoring_case(out, phrase)) out = erase_ignoring_case(out, phrase);
    }
    std::string_view rest = py_strip_view(out);
    // Erasing a phrase can leave its punctuation behind: "W oparciu o dostarczone dane,
    // pacjent..." is now ", pacjent..." and ends as "Pacjent...". Stripping again after each mark
    // also clears runs such as "- , ". Bullets on later lines stay.
    while (!rest.empty() && (rest.front() == '.' || rest.front() == ',' || rest.front() == '-' ||
                             rest.front() == '*')) {
        rest = py_strip_view(rest.substr(1));
    }
    return upper_first(rest);
}

}  // namespace kelvora::logika_ocr_wizyta

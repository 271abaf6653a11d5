// Call sites that hand the gateway text that skipped the scrubber. Built once per CASE by
// check.cmake: case 0 is the sound call site and must build, every other case must not.
#include <QImage>
#include <string>
#include <vector>

#include "ai/local_data_agent.h"
#include "ai/ocr_protocol.h"
#include "privacy/scrubbed.h"

namespace kelvora {

std::string call_site(LocalDataAgent& agent, const std::string& typed) {
    std::string answer;
#if CASE == 0
    ai::Prompt prompt("INSTRUKCJA: ");
    prompt << scrub(typed);
    prompt.fill("[X]", scrub(typed));
    answer = agent.generate_text(prompt);
    answer += agent.run_ocr_extraction({}, scrub(typed)).raw_text;
    answer += agent.run_report_generation(ai::build_report_payload(typed)).first;
    answer += anonymize(Json::object()).write([](const Json& v) { return v.dump(); }).str();
#elif CASE == 1
    // The typed text straight to the model.
    answer = agent.generate_text(typed);
#elif CASE == 2
    // A prompt whose fixed part is not fixed at all.
    answer = agent.generate_text(ai::Prompt(typed));
#elif CASE == 3
    ai::Prompt prompt("INSTRUKCJA: ");
    prompt << typed;
    answer = agent.generate_text(prompt);
#elif CASE == 4
    ai::Prompt prompt("INSTRUKCJA: [USER_PROMPT]");
    prompt.fill("[USER_PROMPT]", typed);
    answer = agent.generate_text(prompt);
#elif CASE == 5
    // A Scrubbed made outside the scrubber.
    const Scrubbed forged{typed, ScrubCounts{}};
    answer = forged.str();
#elif CASE == 6
    answer = agent.run_ocr_extraction({}, typed).raw_text;
#elif CASE == 7
    answer = agent.run_report_generation(typed).first;
#elif CASE == 8
    // A writer that carries other text in with the scrubbed record.
    answer =
        anonymize(Json::object()).write([&typed](const Json& v) { return v.dump() + typed; }).str();
#endif
    return answer;
}

}  // namespace kelvora

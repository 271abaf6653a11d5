#pragma once
// Reads the free interview text for the clinical criteria: cardiovascular and cancer terms
// matched as words (Polish inflections, spellings without diacritics, abbreviations), each
// placed in its context within its clause: negated, experienced by a relative or someone else,
// or hypothetical (a risk, a suspicion, a planned test). Pure; no state between calls.
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

enum class InterviewTopic {
    cardiovascular,         // established atherosclerotic disease (own or a relative's)
    family_cardiovascular,  // words that mean cardiovascular disease only of a relative
    cancer,
};

enum class Experiencer { patient, relative, other_person };

struct InterviewMention {
    InterviewTopic topic;
    std::string phrase;  // as written (lower-cased by the caller), with a leading "st. po" etc.
    Experiencer experiencer = Experiencer::patient;
    bool negated = false;
    bool hypothetical = false;
    bool bowel = false;   // cancer of the colon or rectum
    bool breast = false;  // breast cancer

    [[nodiscard]] bool affirmed() const { return !negated && !hypothetical; }
};

// Every term of the table found in the text, in text order.
std::vector<InterviewMention> interview_mentions(std::string_view text);

struct InterviewReading {
    bool own_cvd = false;
    std::string own_cvd_phrase;  // the first affirmed own cardiovascular mention
    bool family_cvd = false;
    bool family_bowel_cancer = false;
    bool family_breast_cancer = false;
    bool family_cancer = false;  // any cancer of a relative, bowel and breast included
};

InterviewReading read_interview(std::string_view text);

}  // namespace kelvora

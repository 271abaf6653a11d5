// The interview reader's mechanisms: words rather than substrings, the diacritic rule, the
// sentence and clause splitter, the phrase it reports, and odd input.
#include <gtest/gtest.h>

#include <string>

#include "core/interview_context.h"

namespace kelvora {
namespace {

std::string flags(const InterviewReading& r) {
    std::string out;
    if (r.own_cvd) out += 'C';
    if (r.family_cvd) out += 'F';
    if (r.family_bowel_cancer) out += 'J';
    if (r.family_breast_cancer) out += 'P';
    if (r.family_cancer) out += 'N';
    return out;
}

TEST(InterviewContext, ReadsWordsInTheirClauses) {
    const struct {
        const char* text;
        const char* flags;  // C own CVD, F family CVD, J/P family bowel/breast, N family cancer
    } cases[] = {
        // Terms are words, not substrings.
        {"wyniki badań dostępne w systemie.", ""},
        {"przyszła z asystentką, objawy persystentne.", ""},
        {"brak w trakcie, charakter bólu inny, pacjent z krakowa.", ""},
        {"ból klatki piersiowej, dławienie w gardle.", ""},
        {"ojca boli serce, matka ca 5 kg lżejsza.", ""},
        // Diacritics: missing ones are tolerated, a wrong one is another word.
        {"zawal serca 2010", "C"},
        {"udaru mozgu nie przebyl", ""},
        {"ojciec - rak jelita", "JN"},
        {"ojciec - drętwienie rąk i jelita", ""},
        // A full stop after "r.ż." or "r." ends the sentence, one inside "t. szyjnej" does not.
        {"ojciec - zawał w 55 r.ż. st. po zawale 2015.", "CF"},
        {"ojciec - zawał w 2001 r. po pci 2019.", "CF"},
        {"neguje zwężenie t. szyjnej.", ""},
        // Clause ends: ";", line breaks, "ale", "natomiast", "a".
        {"neguje zawał; udar 2019", "C"},
        {"neguje zawał\nudar 2019", "C"},
        {"nie przebył zawału, ale miał tia", "C"},
        {"ojciec po zawale, a pacjent po pci", "CF"},
        // A family section opened by a header line ends at a blank line.
        {"wywiad rodzinny:\nzawał serca\n\nchoroby przewlekłe:\nzawał serca", "CF"},
        {"wywiad rodzinny:\nzawał serca\nudar", "F"},
        // Nurses and family doctors are not relatives; a spouse is not a blood relative.
        {"siostra środowiskowa: pacjent po udarze", "C"},
        {"lekarz rodzinny skierował po zawale", "C"},
        {"żona po zawale", ""},
        // Hypothetical and planned, except a revascularisation that is planned.
        {"ryzyko zawału, profilaktyka udaru", ""},
        {"planowana koronarografia", ""},
        {"planowane cabg", "C"},
        {"ewentualne pci", ""},
        {"zawał?", ""},
        {"po zawale? tak, 2015.", "C"},
        // The patient's own past survives a negation it is not part of.
        {"neguje dolegliwości po zawale", "C"},
        {"neguje przebyty zawał", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(flags(read_interview(c.text)), c.flags) << c.text;
}

TEST(InterviewContext, PhraseIsTheOwnMentionAsWritten) {
    const struct {
        const char* text;
        const char* phrase;
    } cases[] = {
        {"ojciec - zawał. st. po zawale serca 2015", "st. po zawale serca"},
        {"s/p pci lad", "s/p pci"},
        {"po przebytym rozległym zawale", "po przebytym rozległym zawale"},
        {"przebyty udar niedokrwienny mózgu", "przebyty udar niedokrwienny mózgu"},
        {"zawal m. sercowego", "zawal m. sercowego"},
        {"neguje zawał", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_interview(c.text).own_cvd_phrase, c.phrase) << c.text;
}

TEST(InterviewContext, MentionsCarryTheirContext) {
    const auto m = interview_mentions("matka - udar, neguje zawał. podejrzenie tia");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].phrase, "udar");
    EXPECT_EQ(m[0].experiencer, Experiencer::relative);
    EXPECT_TRUE(m[0].affirmed());
    EXPECT_EQ(m[1].phrase, "zawał");
    EXPECT_TRUE(m[1].negated);
    EXPECT_EQ(m[2].phrase, "tia");
    EXPECT_TRUE(m[2].hypothetical);
    EXPECT_EQ(m[2].experiencer, Experiencer::patient);
}

TEST(InterviewContext, OddInputIsReadWithoutHarm) {
    const std::string cases[] = {
        "",
        "\xc5",  // a cut UTF-8 sequence
        std::string("zawał\0serca", 11),
        std::string(100000, 'a'),  // one long word
        std::string(20000, '.'),
        std::string(5000, '-') + "zawał",
        "st. po",  // a marker with no term
        "ca",
    };
    for (const std::string& text : cases) {
        const InterviewReading r = read_interview(text);
        EXPECT_LE(r.own_cvd_phrase.size(), text.size());
    }
    EXPECT_TRUE(read_interview(std::string(5000, '-') + "zawał").own_cvd);
    EXPECT_TRUE(read_interview("\xc5"
                               "zawał")
                    .own_cvd);  // a stray byte separates words
}

}  // namespace
}  // namespace kelvora

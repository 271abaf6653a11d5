// The interview rules over a corpus of clinic notes labelled by hand (data/interview_corpus.txt):
// every flag of the tuning part as labelled, no own cardiovascular disease missed anywhere, and
// the accuracy, recall and precision of each flag printed for both parts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/clinical_rules.h"
#include "core/text.h"

namespace kelvora {
namespace {

// Measures the interview rules against a hand-labelled corpus. Each corpus line becomes one of
// these records; the wanted flags come from its labels, the actual ones from running the clinical
// criteria on its text. Set 'd' must match on every flag, while set 'h' is only printed as
// figures, except that a missed own cardiovascular disease fails in any set.
struct Snippet {
    int line = 0;
    char set = 'd';
    std::string labels;
    std::string text;
};

// Only a backslash followed by "n" is translated, which lets a note with line breaks sit on one
// corpus line. Other backslashes, including a final one, are kept.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<Snippet> read_corpus() {
    std::ifstream in(KELVORA_INTERVIEW_CORPUS, std::ios::binary);
    std::vector<Snippet> out;
    std::string line;
    // Comments and blank lines are counted too, so n is the line's real position in the corpus
    // file.
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t a = line.find(" | ");
        // Only the first two separators split the line, so the text may contain " | " itself. For
        // "d | C | po zawale", a is 1 and b is 5, giving the label "C" and the text from position
        // 8. A missing first separator carries over into b, so one check covers both.
        const std::size_t b = a == std::string::npos ? a : line.find(" | ", a + 3);
        if (b == std::string::npos) {
            ADD_FAILURE() << "corpus line " << n << " has no three columns";
            continue;
        }
        out.push_back(
            {n, line[0], py_strip(line.substr(a + 3, b - a - 3)), unescape(line.substr(b + 3))});
    }
    return out;
}

struct Flag {
    const char* key;
    const char* labels;  // any of these labels sets the flag
};
// One label can set several flags: "J" expects both is_fam_jelito and is_family_neo_risk.
constexpr std::array<Flag, 5> FLAGS{{{"is_cvd", "C"},
                                     {"is_family_cvd_risk", "F"},
                                     {"is_fam_jelito", "J"},
                                     {"is_fam_piers", "P"},
                                     {"is_family_neo_risk", "NJP"}}};

bool expected(const Snippet& s, const Flag& f) {
    return s.labels.find_first_of(f.labels) != std::string::npos;
}

// The record is empty, so whatever flags are set come from the text alone.
Json criteria_of(const Snippet& s) {
    // As the report flow passes it: trimmed and lower-cased.
    return get_clinical_criteria(Json::object(), py_lower(py_strip(s.text)));
}

void print_figures(const std::vector<Snippet>& corpus, char set, const char* title) {
    std::printf("%s\n", title);
    for (const Flag& f : FLAGS) {
        int tp = 0, fp = 0, fn = 0, tn = 0;
        for (const Snippet& s : corpus) {
            if (s.set != set) continue;
            const bool want = expected(s, f);
            const bool got = criteria_of(s)[f.key].get<bool>();
            (want ? (got ? tp : fn) : (got ? fp : tn))++;
        }
        const int n = tp + fp + fn + tn;
        // An empty denominator gives 1.0, so a flag with no labelled cases counts as full recall
        // instead of dividing by zero.
        const auto ratio = [](int a, int b) { return b == 0 ? 1.0 : double(a) / b; };
        std::printf("  %-20s n=%3d accuracy %.3f recall %.3f (%d/%d) precision %.3f (%d/%d)\n",
                    f.key, n, ratio(tp + tn, n), ratio(tp, tp + fn), tp, tp + fn,
                    ratio(tp, tp + fp), tp, tp + fp);
    }
}

TEST(InterviewCorpus, TuningPartAsLabelled) {
    const std::vector<Snippet> corpus = read_corpus();
    // Without this check an unreadable or empty corpus would pass, since the loops would run zero
    // times.
    ASSERT_FALSE(corpus.empty()) << KELVORA_INTERVIEW_CORPUS;
    for (const Snippet& s : corpus) {
        if (s.set != 'd') continue;
        const Json c = criteria_of(s);
        for (const Flag& f : FLAGS)
            EXPECT_EQ(c[f.key].get<bool>(), expected(s, f))
                << f.key << " at corpus line " << s.line << ": " << s.text;
    }
    print_figures(corpus, 'd', "Tuning part:");
    print_figures(corpus, 'h', "Held-out part:");
}

TEST(InterviewCorpus, NoOwnCardiovascularDiseaseIsMissed) {
    for (const Snippet& s : read_corpus()) {
        if (s.labels.find('C') == std::string::npos) continue;
        const Json c = criteria_of(s);
        EXPECT_TRUE(c["is_cvd"].get<bool>()) << "corpus line " << s.line << ": " << s.text;
    }
}

}  // namespace
}  // namespace kelvora

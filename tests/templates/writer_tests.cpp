// The bytes of printout files; writing them into files is tested with the platform layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/utf8_path.h"
#include "templates/html_writer.h"

namespace kelvora::templates {
namespace {

// The expected text is raw code page bytes, one for each kept character.
struct Cp1250Case {
    const char* name;
    std::string utf8;
    std::string expected;
};

// In the broken row C3 lacks its second byte and is dropped while the "(" after it stays, FF
// cannot start a character, and the final E2 82 is cut short. Some literals are split because a
// hex escape would swallow a following "c" as one more digit.
TEST(Windows1250, KeepsPolishLettersAndDropsWhatTheCodePageLacks) {
    const Cp1250Case cases[] = {
        {"ascii", "abc <p> 123", "abc <p> 123"},
        {"lower", "ąćęłńóśźż", "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF"},
        {"upper", "ĄĆĘŁŃÓŚŹŻ", "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"},
        {"typography", "„cytat” – myślnik",
         "\x84"
         "cytat\x94 \x96 my\x9Clnik"},
        {"greater or equal dropped", "LDL ≥ 115", "LDL  115"},
        {"emoji dropped", "ok 🚀✅ koniec", "ok  koniec"},
        {"cyrillic and cjk dropped", "aЖb中c", "abc"},
        {"broken utf-8 dropped",
         "a\xC3(b\xFF"
         "c\xE2\x82",
         "a(bc"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(to_windows_1250(c.utf8), c.expected) << c.name;
}

TEST(Windows1250, LongTextConvertsWhole) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "Żółć≥";
    const std::string out = to_windows_1250(text);
    // Of the five characters in each round "≥" is dropped, so 5000 rounds leave 20000 bytes.
    EXPECT_EQ(out.size(), 5000u * 4);
    EXPECT_EQ(out.substr(0, 4), "\xAF\xF3\xB3\xE6");
}

struct UrlCase {
    const char* path;
    const char* url;
};

// Slashes stay as separators. The percent sign must itself become %25, or a reader would take it
// for the start of an escape.
TEST(FileUrl, PercentEncodesTheAbsolutePath) {
    const UrlCase cases[] = {
        {"/tmp/a.html", "file:///tmp/a.html"},
        {"/tmp/dir with space/x#1?.html", "file:///tmp/dir%20with%20space/x%231%3F.html"},
        {"/tmp/łódź/100%.html", "file:///tmp/%C5%82%C3%B3d%C5%BA/100%25.html"},
        {"/tmp/a\"b<c>.png", "file:///tmp/a%22b%3Cc%3E.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_url(path_from_utf8(c.path)), c.url) << c.path;
}

}  // namespace
}  // namespace kelvora::templates

/*
 * Checks plain-text extraction twice over: through files on disk, then through the UTF-8 and
 * extension helpers by themselves. The file tests write bytes into a TempDir, hand the path to
 * extract_file and read the result as either text or nothing, while a Console sink collects
 * whatever the extractor reports. The helper tests call the detail functions directly, so a
 * failure there points at the helper and not at file handling. SCOPED_TRACE puts the name of the
 * table row into a failure message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ai/extraction/extract.h"
#include "ai/extraction/text_utils.h"
#include "fixtures.h"

namespace kelvora::extraction::testing {
namespace {

// The content has leading blanks and two trailing newlines, so each name also proves the trimming.
// In the name with several dots just the last one decides the type.
TEST(TextFileExtraction, ReadsKnownTextTypesInAnyLetterCase) {
    TempDir dir;
    for (const char* name :
         {"notatka.txt", "NOTATKA.TXT", "opis.md", "skrypt.py", "dane.json", "dane.XML",
          "praca.log", "ustawienia.ini", "wiele.kropek.w.nazwie.txt"}) {
        SCOPED_TRACE(name);
        const ExtractResult result =
            extract_file(dir.put(name, "  Wywiad: ból głowy od 3 dni\n\n"));
        ASSERT_TRUE(result.has_text());
        EXPECT_EQ(result.text, "Wywiad: ból głowy od 3 dni");
    }
}

TEST(TextFileExtraction, OtherTypesAndUnreadableFilesGiveNothingQuietly) {
    TempDir dir;
    Console console;
    for (const char* name :
         {"stary.doc", "arkusz.xlsx", "bez_rozszerzenia", ".txt", "obraz.png", "notatka.txt.bak"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(
            extract_file(dir.put(name, "Treść, która nie zostanie odczytana"), console.sink())
                .is_nothing());
    }
    EXPECT_TRUE(extract_file(dir.file("brak.txt").string(), console.sink()).is_nothing());
    // A directory whose name ends in .txt passes a check of the extension alone, so it needs a
    // refusal of its own.
    std::filesystem::create_directory(dir.file("katalog.txt"));
    EXPECT_TRUE(extract_file(dir.file("katalog.txt").string(), console.sink()).is_nothing());
    EXPECT_TRUE(console.lines.empty());
}

TEST(TextFileExtraction, ContentIsCleanedToTrimmedUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;  // empty: nothing
    };
    // In the first row \xF3 reads as a lead byte without its continuation and \xB3 as a
    // continuation without a lead; those bytes go and the ASCII around them stays. The white-space
    // row ends in a no-break and an ideographic space, so trimming has to know more than ASCII.
    const std::vector<Case> cases = {
        // "Pacjent: ból głowy, łzawienie" in Windows-1250: Polish letters are dropped.
        {"Windows-1250", "Pacjent: b\xF3l g\xB3owy, \xB3zawienie", "Pacjent: bl gowy, zawienie"},
        {"empty", "", ""},
        {"white space only", " \t\r\n\xC2\xA0\xE3\x80\x80 ", ""},
        {"only invalid bytes", "\xFF\xFE\xC0\x80", ""},
        {"Windows line ends", "wiersz 1\r\nwiersz 2\rwiersz 3", "wiersz 1\nwiersz 2\nwiersz 3"},
        {"byte-order mark", "\xEF\xBB\xBFTemperatura 38,5", "Temperatura 38,5"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExtractResult result = extract_file(dir.put("plik.txt", c.bytes));
        if (c.expected.empty()) {
            EXPECT_TRUE(result.is_nothing());
        } else {
            ASSERT_TRUE(result.has_text());
            EXPECT_EQ(result.text, c.expected);
        }
    }
}

// A log of gigabytes copied by mistake: only the head is read, and the console says so.
TEST(TextFileExtraction, LargeFileIsReadOnlyUpToTheCapAndSaysSo) {
    TempDir dir;
    Console console;
    // The two bytes of "ł" straddle the cap; the rest of the 64 MB is a hole in the file.
    std::string head(MAX_TEXT_FILE_BYTES - 1, 'a');
    head += "\xC5\x82 dalej";
    const std::string path = dir.put("ogromny.log", head);
    std::filesystem::resize_file(dir.file("ogromny.log"), 64u * 1024u * 1024u);

    const ExtractResult result = extract_file(path, console.sink());
    ASSERT_TRUE(result.has_text());
    // The cut leaves the first byte of the split letter at the end. That lone lead byte is
    // ill-formed and is dropped, so the size is the cap minus one.
    EXPECT_EQ(result.text.size(), MAX_TEXT_FILE_BYTES - 1);
    EXPECT_EQ(result.text.back(), 'a');
    EXPECT_EQ(console.lines,
              std::vector<std::string>{
                  "[DATA AGENT] Plik tekstowy ma 64 MB; odczytano tylko pierwsze 8 MB."});

    // A file of exactly the cap is whole and quiet.
    Console quiet;
    // The last byte differs from the others, so finding it shows that the byte right at the cap
    // was read.
    std::string exact(MAX_TEXT_FILE_BYTES - 1, 'b');
    exact += 'c';
    const ExtractResult whole = extract_file(dir.put("rowny.txt", exact), quiet.sink());
    ASSERT_TRUE(whole.has_text());
    EXPECT_EQ(whole.text.back(), 'c');
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(Utf8Cleaning, IllFormedSequencesAreDroppedAndDecodingResumes) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    // Literals are split before a letter such as b because a hex escape swallows every hex digit
    // after it. In the last row the first \xC5 is dropped while the second still opens a valid
    // letter.
    const std::vector<Case> cases = {
        {"valid mix", "zażółć \xF0\x9F\x9A\x80 \xE2\x82\xAC",
         "zażółć \xF0\x9F\x9A\x80 \xE2\x82\xAC"},
        {"stray continuation",
         "a\x80\xBF"
         "b",
         "ab"},
        {"overlong slash",
         "a\xC0\xAF"
         "b\xE0\x80\xAF"
         "c",
         "abc"},
        {"surrogate half",
         "a\xED\xA0\x80"
         "b",
         "ab"},
        {"beyond U+10FFFF",
         "a\xF4\x90\x80\x80"
         "b\xF5\x80"
         "c",
         "abc"},
        {"truncated at end", "ab\xE2\x82", "ab"},
        {"lead followed by ASCII keeps it",
         "\xC5"
         "a\xE2\x82"
         "b",
         "ab"},
        {"lead followed by a lead", "\xC5\xC5\x82", "\xC5\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detail::drop_invalid_utf8(c.in), c.out);
    }
}

// Six letters in ten bytes: z and a take one each, the other four take two.
TEST(Utf8Cleaning, CountsCodePoints) { EXPECT_EQ(detail::count_code_points("zażółć"), 6u); }

TEST(Extension, LastDotOfTheFileNameInLowerCase) {
    struct Case {
        const char* path;
        const char* ext;
    };
    // A dot in a directory name does not count, nor do dots that open the file name, while a
    // closing dot is an extension of its own.
    for (const Case c : {Case{"/a/b/Raport.PDF", ".pdf"}, Case{"C:\\Dane\\wypis.DocX", ".docx"},
                         Case{"/a.b/plik", ""}, Case{"/x/.txt", ""}, Case{"/x/..ini", ""},
                         Case{"archiwum.tar.gz", ".gz"}, Case{"koniec.", "."}, Case{"", ""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(detail::lower_extension(c.path), c.ext);
    }
}

}  // namespace
}  // namespace kelvora::extraction::testing

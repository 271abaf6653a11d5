/*
 * Writes a PDF, a DOCX and a text file into a folder with Polish letters and spaces in its name,
 * then hands each path to extract_file as UTF-8. The files are created through native filesystem
 * paths but read back through a byte string, so a wrong conversion in a reader shows up as absent
 * text. A console line also fails the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ai/extraction/extract.h"
#include "fixtures.h"

namespace kelvora::extraction::testing {
namespace {

// u8string gives UTF-8 on every platform, whereas string() on Windows converts to the active code
// page. The char8_t units are copied one by one because std::string holds char.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Paths come in as UTF-8; on Windows each reader must open them through the wide-character
// file functions, or a folder named with Polish letters reads as missing.
TEST(ExtractionPaths, PolishLettersAndSpacesInFolderAndFileNames) {
    TempDir dir;
    const std::filesystem::path folder = dir.file("x").parent_path() / u8"Dokumenty pacjentów ŻÓŁĆ";
    std::filesystem::create_directory(folder);
    struct Case {
        std::u8string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {u8"wypis źródłowy.pdf",
         "Wypis ze szpitala: nadcisnienie tetnicze, kontrola za trzy miesiace"},
        {u8"skierowanie ąę.docx", "Skierowanie do poradni"},
        {u8"notatka łóżko.txt", "Notatka: pacjentka zgłasza ból"},
    };
    write_bytes(folder / cases[0].name, PdfBuilder().text_page({cases[0].expected}).bytes());
    write_zip(folder / cases[1].name, docx_entries(docx_paragraph(cases[1].expected)));
    write_bytes(folder / cases[2].name, cases[2].expected);
    for (const Case& c : cases) {
        Console console;
        const ExtractResult result = extract_file(utf8(folder / c.name), console.sink());
        EXPECT_EQ(result.text, c.expected) << utf8(c.name);
        // The message calls front() on a vector expected to be empty; googletest evaluates it only
        // when the check fails, and then a line exists.
        EXPECT_TRUE(console.lines.empty()) << utf8(c.name) << ": " << console.lines.front();
    }
}

}  // namespace
}  // namespace kelvora::extraction::testing

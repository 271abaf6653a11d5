/*
 * Tests extract_file on DOCX packages built at run time. A test passes body XML to docx_entries,
 * which wraps it into a three-entry package; write_zip stores that in a scratch folder, and the
 * path goes to extract_file together with a console sink. The checks then read the returned text,
 * the kind of result and the collected console lines. Damaged archives are mostly made by reading
 * a valid package back, changing its bytes in memory and storing them through TempDir::put, so the
 * valid package has to be written first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/extraction/extract.h"
#include "ai/extraction/internal.h"
#include "fixtures.h"

namespace kelvora::extraction::testing {
namespace {

class DocxExtraction : public ::testing::Test {
  protected:
    // A second call with the same name replaces the earlier package, because write_zip truncates.
    // Loops can therefore reuse one name, as long as the file is extracted before the next call.
    std::string docx(const std::string& name, const std::string& body,
                     const std::string& part = "word/document.xml") {
        write_zip(dir.file(name), docx_entries(body, part));
        return dir.file(name).string();
    }
    TempDir dir;
    Console console;
};

TEST_F(DocxExtraction, BodyParagraphsInOrderEachOnItsLine) {
    // Each fragment covers one rule. Runs of one paragraph join without a gap, w:tab gives a tab,
    // w:br a line break, and an empty w:p an empty line. Hyperlink and inserted text is kept,
    // deleted text is dropped, and the table cell and the text box are left out.
    const std::string body =
        docx_paragraph("Skierowanie do poradni kardiologicznej") +
        "<w:p><w:r><w:t>Ciśnienie </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>150/95</w:t></w:r>"
        "<w:r><w:tab/><w:t>mmHg</w:t><w:br/><w:t>powtórzyć &amp; zapisać</w:t></w:r></w:p>"
        "<w:p/>"
        "<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>link do zaleceń</w:t></w:r></w:hyperlink>"
        "<w:ins w:id=\"1\"><w:r><w:t> (dopisane)</w:t></w:r></w:ins>"
        "<w:del w:id=\"2\"><w:r><w:delText>usunięte</w:delText></w:r></w:del></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>komórka tabeli</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>Ostatni akapit</w:t></w:r><w:r><w:drawing><wp:inline><w:txbxContent>"
        "<w:p><w:r><w:t>pole tekstowe</w:t></w:r></w:p></w:txbxContent></wp:inline></w:drawing>"
        "</w:r></w:p>";
    const ExtractResult result = extract_file(docx("list.docx", body), console.sink());
    ASSERT_TRUE(result.has_text());
    // The table leaves no empty line behind: the last paragraph follows the link paragraph
    // directly. No line break ends the text.
    EXPECT_EQ(result.text,
              "Skierowanie do poradni kardiologicznej\n"
              "Ciśnienie 150/95\tmmHg\npowtórzyć & zapisać\n"
              "\n"
              "link do zaleceń (dopisane)\n"
              "Ostatni akapit");
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(DocxExtraction, MainPartIsFoundThroughPackageRelationships) {
    // The document sits at word/main.xml, and docx_entries writes that path as the relationship
    // target, so a reader that assumed word/document.xml would find nothing. The upper-case
    // extension also has to be recognised.
    const ExtractResult result = extract_file(
        docx("inny.DOCX", docx_paragraph("Treść w nietypowej części"), "word/main.xml"),
        console.sink());
    ASSERT_TRUE(result.has_text());
    EXPECT_EQ(result.text, "Treść w nietypowej części");
}

TEST_F(DocxExtraction, DamagedXmlKeepsTheParagraphsBeforeTheDamage) {
    // The third paragraph closes w:r while w:t is still open, so the XML stops being well formed
    // there, after two complete paragraphs.
    const std::string body = docx_paragraph("Pierwszy") + docx_paragraph("Drugi") +
                             "<w:p><w:r><w:t>Trzeci</w:r></w:p>" + docx_paragraph("Czwarty");
    const ExtractResult result = extract_file(docx("uszk.docx", body), console.sink());
    ASSERT_TRUE(result.has_text());
    // A prefix check leaves open whether the text of the broken paragraph comes back; the
    // paragraph after it must not.
    EXPECT_TRUE(result.text.starts_with("Pierwszy\nDrugi")) << result.text;
    EXPECT_EQ(result.text.find("Czwarty"), std::string::npos);
}

TEST_F(DocxExtraction, UnreadablePackagesGiveNothing) {
    // This package is only raw material for the case that keeps the first half of the archive. ZIP
    // stores its central directory at the end, so that half has lost the list of entries.
    write_zip(dir.file("valid.docx"), docx_entries(docx_paragraph("Akapit testowy")));
    const std::string valid = read_bytes(dir.file("valid.docx"));
    write_zip(dir.file("bez_dok.docx"), {{"[Content_Types].xml", "<Types/>"}});

    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"not a zip", "Zwykły tekst zamiast archiwum"},
        {"half of the archive", valid.substr(0, valid.size() / 2)},
        {"no document part", read_bytes(dir.file("bez_dok.docx"))},
        {"old Word format",
         std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console lines;
        EXPECT_TRUE(extract_file(dir.put("zly.docx", c.bytes), lines.sink()).is_nothing());
    }
    // This name was never written, so the path leads to no file.
    EXPECT_TRUE(extract_file(dir.file("brak.docx").string(), console.sink()).is_nothing());
}

// Flipped bytes inside the compressed stream and cuts at every length must never crash.
TEST_F(DocxExtraction, CorruptedArchiveBytesNeverCrash) {
    std::string body;
    for (int i = 0; i < 40; ++i) body += docx_paragraph("Akapit numer " + std::to_string(i));
    write_zip(dir.file("valid.docx"), docx_entries(body));
    const std::string valid = read_bytes(dir.file("valid.docx"));
    // One offset serves both kinds of damage, at 0, 11, 22 and so on. At 0 the cut file is empty.
    for (std::size_t at = 0; at < valid.size(); at += 11) {
        SCOPED_TRACE(at);
        std::string flipped = valid;
        // XOR with a non-zero value is sure to change the byte, so no round tests the intact
        // archive by accident.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
        Console lines;
        (void)extract_file(dir.put("bit.docx", flipped), lines.sink());
        (void)extract_file(dir.put("cut.docx", valid.substr(0, at)), lines.sink());
    }
}

TEST_F(DocxExtraction, ReferencesDecodeOnlyWhenWhole) {
    // The text sits between paragraph tags unescaped, so the parser sees these characters exactly
    // as written. In the second case, 1F600 in hexadecimal and 128512 in decimal are the same code
    // point, and eight hexadecimal digits are still accepted. Unknown names, zero, values above
    // 10FFFF and malformed digits come back unchanged. In the last case the first of two
    // ampersands stays and the second starts a whole reference, giving two.
    struct Case {
        const char* xml;
        const char* text;
    } const cases[] = {
        {"a &lt;b&gt; &amp; &apos;c&apos; &quot;d&quot;", "a <b> & 'c' \"d\""},
        {"&#x0001F600; &#128512; &#x41;&#66;", "\U0001F600 \U0001F600 AB"},
        {"&bogus; &#x110000; &#0; &#xZZ;", "&bogus; &#x110000; &#0; &#xZZ;"},
        // Nine hexadecimal digits are no reference; neither is a name ended far away.
        {"&#x000000041; &ampersand-and-more;", "&#x000000041; &ampersand-and-more;"},
        {"R&D & ; &&amp;", "R&D & ; &&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const ExtractResult result =
            extract_file(docx("ref.docx", docx_paragraph(c.xml)), console.sink());
        ASSERT_TRUE(result.has_text());
        EXPECT_EQ(result.text, c.text);
    }
}

// A run of bare "&" (megabytes that deflate to a few kilobytes) once cost a search to the end
// of the text at every one of them.
TEST_F(DocxExtraction, BareAmpersandsAreDecodedInLinearTime) {
    const std::size_t n = 200'000;
    const std::string path = docx("amp.docx", docx_paragraph(std::string(n, '&')));
    // Only the growth across this one call counts, since earlier extractions in the same process
    // may have raised the counter.
    const std::uint64_t before = detail::docx_reference_bytes_scanned();
    const ExtractResult result = extract_file(path, console.sink());
    const std::uint64_t scanned = detail::docx_reference_bytes_scanned() - before;
    ASSERT_TRUE(result.has_text());
    EXPECT_EQ(result.text.size(), n);
    // The bound allows 16 bytes for each ampersand, 3.2 million in all. A search to the end from
    // every one would read about n * n / 2, or 20 billion.
    EXPECT_LE(scanned, n * 16);
}

class DocxZipBomb : public DocxExtraction {
  protected:
    // About 60 MB of XML that deflates to well under a megabyte.
    static std::string bomb_body() {
        const std::string paragraph = docx_paragraph(std::string(200, 'x'));
        std::string body;
        // The loop can overshoot 60 MB by less than one paragraph, so reserving one extra keeps
        // the string from being reallocated while it grows.
        body.reserve(60u * 1024u * 1024u + paragraph.size());
        while (body.size() < 60u * 1024u * 1024u) body += paragraph;
        return body;
    }
};

TEST_F(DocxZipBomb, OversizedDocumentPartIsRefused) {
    const std::string path = docx("bomba.docx", bomb_body());
    // The package on disk has to be small, so that what is large here is the unpacked part and not
    // the file.
    ASSERT_LT(std::filesystem::file_size(path), 5u * 1024u * 1024u);
    const ExtractResult result = extract_file(path, console.sink());
    EXPECT_TRUE(result.is_nothing());
    EXPECT_TRUE(console.has_line_starting("Plik DOCX pominięty"));
}

// The sizes in the archive headers are the attacker's to choose: reading stops at the cap
// whatever they claim.
TEST_F(DocxZipBomb, UnderstatedSizeInHeadersDoesNotLiftTheCap) {
    write_zip(dir.file("klamca.docx"), docx_entries(bomb_body()));
    std::string bytes = read_bytes(dir.file("klamca.docx"));
    const std::string name = "word/document.xml";
    // Walks through all places where the signature occurs and overwrites the size field of the
    // first header that carries the document part's name. Headers of other entries, and chance
    // matches in compressed data, fail the name comparison. It returns false when nothing was
    // patched.
    const auto patch_size = [&](const char* signature, std::size_t size_at, std::size_t name_at) {
        for (std::size_t pos = bytes.find(signature, 0, 4); pos != std::string::npos;
             pos = bytes.find(signature, pos + 4, 4)) {
            if (bytes.compare(pos + name_at, name.size(), name) != 0) continue;
            const char claimed[4] = {static_cast<char>(0xE8), 0x03, 0, 0};  // 1000 bytes
            std::memcpy(bytes.data() + pos + size_at, claimed, 4);
            return true;
        }
        return false;
    };
    // ZIP keeps the unpacked size twice. In the local header it is at offset 22 with the name at
    // 30, in the central directory at 24 with the name at 46. Both copies get the same claim, and
    // the asserts stop the test if either was not found.
    ASSERT_TRUE(patch_size("PK\x03\x04", 22, 30));
    ASSERT_TRUE(patch_size("PK\x01\x02", 24, 46));
    const ExtractResult result = extract_file(dir.put("klamca.docx", bytes), console.sink());
    // The limit lies between the claimed 1000 bytes and the real 60 MB, so either a refusal or a
    // short text passes.
    EXPECT_LT(result.text.size(), 100'000u);
}

}  // namespace
}  // namespace kelvora::extraction::testing

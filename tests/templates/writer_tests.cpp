#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "templates/html_writer.h"
#include "templates/ipz_form_line.h"

namespace kelvora::templates {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kelvora_templates_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    size_t file_count() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    fs::path dir_;
};

struct Cp1250Case {
    const char* name;
    std::string utf8;
    std::string expected;
};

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
    EXPECT_EQ(out.size(), 5000u * 4);
    EXPECT_EQ(out.substr(0, 4), "\xAF\xF3\xB3\xE6");
}

TEST_F(TempDir, WritesANewOwnerOnlyFileEachTime) {
    const fs::path first = write_temp_html("<p>zażółć ≥</p>", PageEncoding::Utf8, "test", dir_);
    const fs::path second = write_temp_html("<p>b</p>", PageEncoding::Utf8, "test", dir_);

    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), dir_);
    EXPECT_EQ(first.extension(), ".html");
    EXPECT_EQ(first.filename().string().rfind("kelvora_test_", 0), 0u);
    EXPECT_TRUE(first.is_absolute());
    EXPECT_EQ(read_bytes(first), "<p>zażółć ≥</p>");
    EXPECT_EQ(read_bytes(second), "<p>b</p>");

    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(TempDir, Windows1250PageIsConverted) {
    const fs::path path = write_temp_html("Łódź ≥ 5", PageEncoding::Windows1250, "test", dir_);
    EXPECT_EQ(read_bytes(path),
              "\xA3\xF3"
              "d\x9F  5");
}

TEST_F(TempDir, MissingFolderIsAnErrorNotACrash) {
    try {
        (void)write_temp_html("x", PageEncoding::Utf8, "test", dir_ / "nie ma" / "takiego");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Nie można utworzyć pliku"), std::string::npos)
            << e.what();
    }
}

TEST_F(TempDir, IpzFormIsWrittenInWindows1250) {
    const fs::path path =
        write_ipz_form("check1:true|uwagi:LDL ≥ 115; Żółć", {"dr", "Anna", "Nowak", "123"},
                       {"Łucja", "Żak \"Mała\"", "", "85010112345"}, dir_);
    const std::string bytes = read_bytes(path);
    EXPECT_NE(bytes.find("charset=windows-1250"), std::string::npos);
    EXPECT_NE(bytes.find("uwagi:LDL  115; \xAF\xF3\xB3\xE6</textarea>"), std::string::npos);
    EXPECT_NE(bytes.find("value=\"\xA3"
                         "ucja\""),
              std::string::npos);
    EXPECT_NE(bytes.find("value=\"\xAF"
                         "ak &quot;Ma\xB3"
                         "a&quot;\""),
              std::string::npos);
    EXPECT_NE(bytes.find("CZYNNIKI RYZYKA CHOR\xD3"
                         "B"),
              std::string::npos);
    EXPECT_EQ(bytes.find("\xE2\x89\xA5"), std::string::npos);
    EXPECT_EQ(bytes.find("\xC5\x81"), std::string::npos);  // no UTF-8 "Ł" left
}

TEST_F(TempDir, EmptyBlockCWritesNothing) {
    for (const char* block_c : {"", "   \n\t", "\u00a0", "\u00a0\n\u2003"}) {
        try {
            (void)write_ipz_form(block_c, {}, {}, dir_);
            FAIL() << "expected an error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Blok C pusty.");
        }
    }
    EXPECT_EQ(file_count(), 0u);
}

TEST_F(TempDir, FormForACalculatorLineTakesStaffAndPatientFromTheLine) {
    const Json line = Json::parse(R"({
        "record": {"wiek": 50},
        "doctor": {"title": "lek.", "name": "Anna", "surname": "Nowak", "npwz": 1234567},
        "patient": {"name": "Jan", "surname": "Kowalski", "pesel": "85010112345"}
    })");
    const Json result = {{"score", 4.2}, {"block_c", "check1:true|ryzyko2:Brak (Wtórna)"}};
    const fs::path path = write_ipz_form_for_line(line, result, dir_.string());
    EXPECT_EQ(path.parent_path(), dir_);
    const std::string bytes = read_bytes(path);
    EXPECT_NE(bytes.find(">check1:true|ryzyko2:Brak (Wt\xF3rna)</textarea>"), std::string::npos);
    EXPECT_NE(bytes.find("name=\"doc_npwz\" value=\"1234567\""), std::string::npos);
    EXPECT_NE(bytes.find("name=\"doc_surname\" value=\"Nowak\""), std::string::npos);
    EXPECT_NE(bytes.find("name=\"PACJ_NAZW\" value=\"Kowalski\""), std::string::npos);
    EXPECT_NE(bytes.find("name=\"PACJ_PESEL\" value=\"85010112345\""), std::string::npos);
}

TEST_F(TempDir, FormForACalculatorLineWithoutOptionalObjects) {
    const Json result = {{"block_c", "check1:false|check2:false"}};
    for (const Json& line : {Json::parse(R"({"record": {}})"),
                             Json::parse(R"({"doctor": "x", "patient": [1]})"), Json(42)}) {
        const fs::path path = write_ipz_form_for_line(line, result, dir_.string());
        const std::string bytes = read_bytes(path);
        EXPECT_NE(bytes.find("name=\"doc_name\" value=\"\""), std::string::npos) << line.dump();
        EXPECT_NE(bytes.find("name=\"PACJ_IMIE\" value=\"\""), std::string::npos) << line.dump();
    }
}

TEST_F(TempDir, FormForACalculatorLineRefusesResultsWithoutBlockC) {
    const Json line = Json::object();
    const std::pair<Json, const char*> cases[] = {
        {Json::parse(R"({"error": "Brak wieku pacjenta."})"), "Brak wieku pacjenta."},
        {Json::parse(R"({"score": 1.0})"), "Blok C pusty."},
        {Json::parse(R"({"block_c": ""})"), "Blok C pusty."},
        {Json::parse(R"({"block_c": 7})"), "Blok C pusty."},
        {Json(nullptr), "Blok C pusty."},
    };
    for (const auto& [result, message] : cases) {
        try {
            (void)write_ipz_form_for_line(line, result, dir_.string());
            ADD_FAILURE() << "expected an error for " << result.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_EQ(file_count(), 0u);
}

struct UrlCase {
    const char* path;
    const char* url;
};

TEST(FileUrl, PercentEncodesTheAbsolutePath) {
    const UrlCase cases[] = {
        {"/tmp/a.html", "file:///tmp/a.html"},
        {"/tmp/dir with space/x#1?.html", "file:///tmp/dir%20with%20space/x%231%3F.html"},
        {"/tmp/łódź/100%.html", "file:///tmp/%C5%82%C3%B3d%C5%BA/100%25.html"},
        {"/tmp/a\"b<c>.png", "file:///tmp/a%22b%3Cc%3E.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_url(c.path), c.url) << c.path;
}

}  // namespace
}  // namespace kelvora::templates

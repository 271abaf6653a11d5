// Owner-only temporary files and the printouts written through them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <stdlib.h>

#include "core/utf8_path.h"
#include "platform/private_files.h"
#include "templates/html_writer.h"
#include "templates/ipz_form_line.h"

namespace kelvora::platform {
namespace {

namespace fs = std::filesystem;
using templates::PageEncoding;

// Read and write for the owner only. On Windows the file lies in the per-user temporary folder
// and nobody shares it while it is open, so there is no mode to read back.
void expect_owner_only(const fs::path& path) {
#ifdef _WIN32
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
#else
    struct stat info {};
    // A failed ASSERT leaves only this helper. The calling test goes on.
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600);
#endif
}

// The variable the system's temporary folder is taken from, and its old value back at the end.
class TempFolderVariable {
  public:
#ifdef _WIN32
    TempFolderVariable() {
        const wchar_t* old = _wgetenv(L"TMP");
        // Kept apart from the text, because a variable set to nothing and one not set at all would
        // both leave saved_ empty.
        had_ = old != nullptr;
        // Copied at once, since the returned pointer may no longer hold after the variable is
        // changed.
        if (old) saved_ = old;
    }
    // Given an empty value, _wputenv_s removes the variable, which is what a variable that was not
    // set before needs.
    ~TempFolderVariable() { _wputenv_s(L"TMP", had_ ? saved_.c_str() : L""); }
    void set(const fs::path& dir) { _wputenv_s(L"TMP", dir.c_str()); }
#else
    TempFolderVariable() {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (old) saved_ = old;
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~TempFolderVariable() {
        if (had_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    void set(const fs::path& dir) { setenv("TMPDIR", dir.c_str(), 1); }
#endif

  private:
    bool had_ = false;
    // Wide text on Windows and narrow text elsewhere, so one member serves both variants of the
    // class.
    fs::path::string_type saved_;
};

// Binary mode keeps Windows from changing line ends, so tests compare the bytes as written. A file
// that cannot be opened reads as empty text.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test an empty folder named after it. Tests that expect a refusal use file_count to
// show that no file was left behind, which works only because the folder starts empty.
class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kelvora_private_files_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Counts the direct entries, folders included, without going into them. The empty braces
    // become the end iterator.
    size_t file_count() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    fs::path dir_;
};

TEST_F(TempDir, WritesANewOwnerOnlyFileEachTime) {
    const fs::path first = write_temp_html("<p>zażółć ≥</p>", "test", dir_);
    const fs::path second = write_temp_html("<p>b</p>", "test", dir_);

    // Kind and folder are the same in both calls, so the names can differ only in the part the
    // writer makes up.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), dir_);
    EXPECT_EQ(first.extension(), ".html");
    // rfind with position 0 tries the start of the text alone, so a result of 0 means it begins
    // with this prefix.
    EXPECT_EQ(first.filename().string().rfind("kelvora_test_", 0), 0u);
    EXPECT_TRUE(first.is_absolute());
    EXPECT_EQ(read_bytes(first), "<p>zażółć ≥</p>");
    EXPECT_EQ(read_bytes(second), "<p>b</p>");
    expect_owner_only(first);
}

// Wide-character calls end to end: a folder with Polish letters and spaces.
TEST_F(TempDir, FolderWithPolishLettersAndSpaces) {
    // Built from UTF-8 explicitly, because on Windows a narrow string would be read in the
    // system's code page and name another folder.
    const fs::path dir = dir_ / path_from_utf8("Łódź i Gdańsk");
    fs::create_directories(dir);
    const fs::path path = write_temp_html("<p>ą</p>", "test", dir);
    EXPECT_EQ(path.parent_path(), dir);
    EXPECT_EQ(read_bytes(path), "<p>ą</p>");
    expect_owner_only(path);
}

TEST_F(TempDir, Windows1250PageIsConverted) {
    const fs::path path = write_temp_html(
        templates::encode_page("Łódź ≥ 5", PageEncoding::Windows1250), "test", dir_);
    // Ł, ó and ź become A3, F3 and 9F. The sign ≥ has no place in Windows-1250 and is dropped,
    // which leaves the two spaces that stood around it. The literal is split because a hex escape
    // takes every hex digit that follows, and d is one.
    EXPECT_EQ(read_bytes(path),
              "\xA3\xF3"
              "d\x9F  5");
}

TEST_F(TempDir, MissingFolderIsAnErrorNotACrash) {
    try {
        (void)write_temp_html("x", "test", dir_ / "nie ma" / "takiego");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Nie można utworzyć pliku"), std::string::npos)
            << e.what();
    }
}

// The IPZ form as its callers write it: the templates' bytes, this layer's file.
fs::path write_ipz_form(std::string_view block_c, const templates::DoctorFields& doctor,
                        const templates::PatientFields& patient, const fs::path& dir) {
    return write_temp_html(templates::ipz_form_bytes(block_c, doctor, patient), "ipz", dir);
}
// Folder and returned path are UTF-8 text here, so both are converted explicitly on the way in and
// out.
std::string write_ipz_form_for_line(const Json& line, const Json& result, const std::string& dir) {
    return path_to_utf8(write_temp_html(templates::ipz_form_bytes_for_line(line, result), "ipz",
                                        path_from_utf8(dir)));
}

TEST_F(TempDir, IpzFormIsWrittenInWindows1250) {
    const fs::path path =
        write_ipz_form("check1:true|uwagi:LDL ≥ 115; Żółć", {"dr", "Anna", "Nowak", "123"},
                       {"Łucja", "Żak \"Mała\"", "", "85010112345"}, dir_);
    const std::string bytes = read_bytes(path);
    EXPECT_NE(bytes.find("charset=windows-1250"), std::string::npos);
    // The form keeps the block's text up to the closing tag: ≥ is gone between the two spaces, and
    // Żółć is AF F3 B3 E6.
    EXPECT_NE(bytes.find("uwagi:LDL  115; \xAF\xF3\xB3\xE6</textarea>"), std::string::npos);
    EXPECT_NE(bytes.find("value=\"\xA3"
                         "ucja\""),
              std::string::npos);
    // Quotes in a surname must come out as &quot;, or the first one would end the attribute's
    // value early.
    EXPECT_NE(bytes.find("value=\"\xAF"
                         "ak &quot;Ma\xB3"
                         "a&quot;\""),
              std::string::npos);
    // The form's fixed wording has to be converted as well, not just the values filled in.
    EXPECT_NE(bytes.find("CZYNNIKI RYZYKA CHOR\xD3"
                         "B"),
              std::string::npos);
    // These three bytes are ≥ in UTF-8. Finding them would mean the sign was passed through
    // instead of dropped.
    EXPECT_EQ(bytes.find("\xE2\x89\xA5"), std::string::npos);
    EXPECT_EQ(bytes.find("\xC5\x81"), std::string::npos);  // no UTF-8 "Ł" left
}

TEST_F(TempDir, EmptyBlockCWritesNothing) {
    // Blank includes the no-break space and the em space, which a check for ASCII white space
    // would take for content.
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
    // The licence number is a JSON number and the patient's number is a string. Both must end up
    // as plain text in the form.
    const Json line = Json::parse(R"({
        "record": {"wiek": 50},
        "doctor": {"title": "lek.", "name": "Anna", "surname": "Nowak", "npwz": 1234567},
        "patient": {"name": "Jan", "surname": "Kowalski", "pesel": "85010112345"}
    })");
    const Json result = {{"score", 4.2}, {"block_c", "check1:true|ryzyko2:Brak (Wtórna)"}};
    const fs::path path = write_ipz_form_for_line(line, result, dir_.string());
    EXPECT_EQ(path.parent_path(), dir_);
    const std::string bytes = read_bytes(path);
    // The leading > pins the block to the very start of the text area, so nothing may be put
    // before it.
    EXPECT_NE(bytes.find(">check1:true|ryzyko2:Brak (Wt\xF3rna)</textarea>"), std::string::npos);
    EXPECT_NE(bytes.find("name=\"doc_npwz\" value=\"1234567\""), std::string::npos);
    EXPECT_NE(bytes.find("name=\"doc_surname\" value=\"Nowak\""), std::string::npos);
    EXPECT_NE(bytes.find("name=\"PACJ_NAZW\" value=\"Kowalski\""), std::string::npos);
    EXPECT_NE(bytes.find("name=\"PACJ_PESEL\" value=\"85010112345\""), std::string::npos);
}

// The calculator's folder and answer are UTF-8 text, also where the system's narrow paths are not.
TEST_F(TempDir, FormForACalculatorLineInAFolderWithPolishLetters) {
    const fs::path dir = dir_ / path_from_utf8("Żółte Łąki");
    fs::create_directories(dir);
    const Json result = {{"block_c", "check1:false|check2:false"}};
    const std::string answer =
        write_ipz_form_for_line(Json::parse(R"({"record": {}})"), result, path_to_utf8(dir));
    EXPECT_NE(answer.find("Żółte Łąki"), std::string::npos) << answer;
    // The answer must lead back to the file through the same conversion, so it is UTF-8 and not
    // the system's narrow form.
    const fs::path path = path_from_utf8(answer);
    EXPECT_EQ(path.parent_path(), dir);
    EXPECT_TRUE(fs::is_regular_file(path)) << answer;
}

TEST_F(TempDir, FormForACalculatorLineWithoutOptionalObjects) {
    const Json result = {{"block_c", "check1:false|check2:false"}};
    // Three shapes of line: the objects are absent, they have the wrong type, and the line is not
    // an object at all. Each still gives a form, with the fields left empty.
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
    // An error text in the result is passed on word for word. A block that is absent, empty or not
    // a string, and a null result, share the message for an empty block.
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
            // ADD_FAILURE notes the failure and lets the remaining cases run, where FAIL would end
            // the test.
            ADD_FAILURE() << "expected an error for " << result.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // Checked after all the cases, so a file left by any one of them would show.
    EXPECT_EQ(file_count(), 0u);
}

// The printout service's call: the system temporary folder, and an error text instead of a throw.
TEST_F(TempDir, PrintoutGoesToTheTemporaryFolderOrSaysWhyNot) {
    // Destroyed when the test body ends, before TearDown, so the variable no longer points at the
    // folder when that is removed.
    TempFolderVariable tmp;
    tmp.set(dir_);
    std::string error;
    const auto path =
        write_printout(templates::encode_page("Łódź", PageEncoding::Windows1250), "physio", &error);
    ASSERT_TRUE(path) << error;
    // Compared with the canonical folder, because the returned path has links resolved and the
    // temporary folder may itself be reached through one.
    EXPECT_EQ(path->parent_path(), fs::canonical(dir_));
    EXPECT_EQ(path->filename().string().rfind("kelvora_physio_", 0), 0u);
    EXPECT_EQ(read_bytes(*path),
              "\xA3\xF3"
              "d\x9F");
    expect_owner_only(*path);

    // A folder that does not exist must give no path and an explanation in error.
    tmp.set(dir_ / "nie ma");
    EXPECT_FALSE(write_printout("x", "physio", &error));
    EXPECT_EQ(error.rfind("Brak folderu plików tymczasowych", 0), 0u) << error;
    // The first printout is still the sole entry, so the failed call neither wrote a file nor
    // created the folder it lacked.
    EXPECT_EQ(file_count(), 1u);
}

}  // namespace
}  // namespace kelvora::platform

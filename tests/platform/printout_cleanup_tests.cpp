// Removing printouts: what goes (our printouts, and at start only the stale ones) and what stays
// whatever its name says (links, other modes, other names, folders).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/printout_cleanup.h"
#include "platform/private_files.h"

namespace kelvora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a folder of its own under the system temporary folder, named after the test and
// built empty before it. The counts the tests expect therefore depend on nothing but the files
// they make themselves.
class PrintoutCleanup : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kelvora_cleanup_test_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed skips TearDown, so a folder of the same name may still be there.
        // remove_all does not fail when there is none.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Made by the real writer, so name and mode are what the cleanup meets in use, not a copy of
    // them kept here.
    fs::path printout(const std::string& kind = "ipz") {
        return write_temp_html("<p>Jan Kowalski 44051401458</p>", kind, dir);
    }
    // The stream is a temporary, closed at the end of its statement, so the file is complete on
    // disk before the path is returned.
    fs::path plain_file(const std::string& name) {
        std::ofstream(dir / name) << "x";
        return dir / name;
    }
    // Uses the clock of file times, because last_write_time takes a time point of that clock and
    // not of system_clock.
    static void age(const fs::path& path, std::chrono::hours by) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - by);
    }

    fs::path dir;
};

TEST_F(PrintoutCleanup, NamesOfOurOwn) {
    const std::pair<const char*, bool> cases[] = {
        {"kelvora_ipz_0123456789ab.html", true},
        {"kelvora_passport_zzzzzzzzzzzz.html", true},
        {"kelvora_ipz_0123456789a.html", false},   // eleven random characters
        {"kelvora_ipz_0123456789AB.html", false},  // upper case is not ours
        {"kelvora_ipz_0123456789ab.htm", false},
        {"kelvora__0123456789ab.html", false},  // no kind
        {"kelvora_0123456789ab.html", false},
        {"Kelvora_ipz_0123456789ab.html", false},
        {"moje_kelvora_ipz_0123456789ab.html", false},
        {"kelvora_ipz_0123456789ab.html.bak", false},
    };
    for (const auto& [name, ours] : cases) EXPECT_EQ(has_printout_name(name), ours) << name;
    // Ties the check to the writer: a name with real random characters must pass, also when given
    // as a full path.
    EXPECT_TRUE(has_printout_name(printout("diagnoses")));
}

TEST_F(PrintoutCleanup, OnlyOurPrintoutsAreRemoved) {
    const fs::path ours = printout();
    const fs::path other_name = plain_file("notatki.html");
    // The name is a perfect match, so only its being a folder can keep it.
    fs::create_directory(dir / "kelvora_ipz_0123456789ab.html");
    std::vector<fs::path> given = {ours, other_name, dir / "kelvora_ipz_0123456789ab.html",
                                   dir / "kelvora_ipz_zzzzzzzzzzzz.html" /* gone already */};
#ifndef _WIN32
    // A file named like ours that others may read, and a link named like ours to a file of the
    // user's: neither is a printout we wrote.
    const fs::path readable = plain_file("kelvora_ipz_aaaaaaaaaaaa.html");
    // Sets the mode to exactly 0644, whatever the umask gave, so the read bits for group and
    // others are surely there.
    fs::permissions(readable, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    // A genuine printout that is not in the given list. Following the link would reach a file that
    // passes the name and mode checks, so its survival shows that the link was not followed.
    const fs::path target = printout("physio");
    const fs::path link = dir / "kelvora_ipz_bbbbbbbbbbbb.html";
    fs::create_symlink(target, link);
    given.push_back(readable);
    given.push_back(link);
#endif
    // One of six paths counts, or one of four on Windows. The path that does not exist adds
    // nothing and stops nothing.
    EXPECT_EQ(remove_printouts(given), 1u);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(other_name));
    EXPECT_TRUE(fs::is_directory(dir / "kelvora_ipz_0123456789ab.html"));
#ifndef _WIN32
    EXPECT_TRUE(fs::exists(readable));
    // Looks at the link itself, where exists would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
#endif
}

// With a limit of 24 hours, the printout aged 25 hours goes while those aged one hour and just
// made stay. The other file is also 25 hours old but has no random part in its name, so age alone
// is not enough.
TEST_F(PrintoutCleanup, AtStartOnlyThoseOlderThanTheAge) {
    const fs::path old = printout();
    const fs::path fresh = printout("passport");
    const fs::path old_other = plain_file("kelvora_ipz.html");
    age(old, 25h);
    age(old_other, 25h);
    const fs::path hour_old = printout("physio");
    age(hour_old, 1h);
    EXPECT_EQ(remove_stale_printouts(24h, dir), 1u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(hour_old));
    EXPECT_TRUE(fs::exists(old_other));
    EXPECT_EQ(remove_stale_printouts(24h, dir / "brak"), 0u);  // a missing folder is no fault
}

}  // namespace
}  // namespace kelvora::platform

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/executable_dir.h"

namespace kelvora::platform {
namespace {

namespace fs = std::filesystem;

// Run from another working folder, so the folder of the working directory cannot pass for it.
TEST(ExecutableDir, IsTheFolderHoldingThisTestProgram) {
    const fs::path before = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    const fs::path dir = executable_dir();
    fs::current_path(before);
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.is_absolute());
#ifdef _WIN32
    EXPECT_TRUE(fs::is_regular_file(dir / "platform_files_tests.exe")) << dir;
#else
    EXPECT_TRUE(fs::is_regular_file(dir / "platform_files_tests")) << dir;
#endif
    EXPECT_EQ(dir, fs::canonical(dir));
}

}  // namespace
}  // namespace kelvora::platform

/*
 * Gives fuzz targets that need a real file a path in a temporary directory of their own process.
 * The directory is made on the first call and removed at normal exit; the same extension gives the
 * same path again.
 */
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "fuzz_target.h"

namespace kelvora::fuzz {

namespace {

struct ScratchDir {
    std::filesystem::path path;
    ScratchDir()
        : path(std::filesystem::temp_directory_path() /
               ("kelvora-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::string scratch_file(const char* extension) {
    static const ScratchDir dir;
    return (dir.path / (std::string("input") + extension)).string();
}

}  // namespace kelvora::fuzz

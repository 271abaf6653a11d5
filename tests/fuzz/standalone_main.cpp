// Runs a fuzz target once over its generated inputs and over every file of the folders (or
// files) given: the fast regression check of the normal build. With --write-generated DIR it
// writes the generated inputs into DIR instead, as the start of a fuzzing corpus.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

int run(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                  input.size());
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc == 3 && std::string(argv[1]) == "--write-generated") {
        fs::create_directories(argv[2]);
        int n = 0;
        for (const std::string& input : kelvora_fuzz_generated_inputs()) {
            std::ofstream(fs::path(argv[2]) / ("generated-" + std::to_string(n++)),
                          std::ios::binary)
                << input;
        }
        std::printf("%d generated inputs written to %s\n", n, argv[2]);
        return 0;
    }
    int count = 0;
    for (const std::string& input : kelvora_fuzz_generated_inputs()) {
        run(input);
        ++count;
    }
    for (int i = 1; i < argc; ++i) {
        std::vector<fs::path> files;
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::recursive_directory_iterator(argv[i]))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(argv[i])) {
            files.emplace_back(argv[i]);
        } else {
            std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
            return 2;
        }
        for (const auto& file : files) {
            run(read(file));
            ++count;
        }
    }
    std::printf("%d inputs run\n", count);
    return count > 0 ? 0 : 1;
}

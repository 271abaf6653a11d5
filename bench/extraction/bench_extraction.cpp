// Text extraction of a 100-page PDF against `mutool draw -F txt` on the same file. Our call
// runs in-process, mutool as its own process, as a user running the tool would see it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/extraction/extract.h"
#include "fixtures.h"

// Handed to posix_spawn below, so that mutool starts with the same environment as this process.
extern char** environ;

namespace {

using kelvora::extraction::testing::PdfBuilder;

// The file is built on the first call and both benchmarks get the same path, so they read
// identical bytes. It holds 100 pages of 60 lines, 6,000 lines in all, each made distinct by its
// page and line number.
const std::string& hundred_page_pdf() {
    static const std::string path = [] {
        PdfBuilder pdf;
        for (int page = 1; page <= 100; ++page) {
            std::vector<std::string> lines;
            for (int line = 1; line <= 60; ++line)
                lines.push_back("Strona " + std::to_string(page) + ", wiersz " +
                                std::to_string(line) +
                                ": cisnienie 135/85 mmHg, glukoza 98 mg/dl, LDL 3,1 mmol/l.");
            pdf.text_page(lines);
        }
        const auto file = std::filesystem::temp_directory_path() / "kelvora-bench-100.pdf";
        kelvora::extraction::testing::write_bytes(file, pdf.bytes());
        return file.string();
    }();
    return path;
}

// Walks PATH from left to right and returns the first existing mutool, or an empty string when
// there is none, which the caller must check.
std::string find_mutool() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    std::size_t start = 0;
    // The comparison allows start to equal the length, which happens after a trailing colon. The
    // last entry is then empty and skipped, and the loop ends.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        // For the last entry end is npos, and the oversized count makes substr take the rest of
        // the string.
        const std::string dir = dirs.substr(start, end - start);
        const auto candidate = std::filesystem::path(dir) / "mutool";
        if (!dir.empty() && std::filesystem::exists(candidate)) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

void BM_ExtractFile100Pages(benchmark::State& state) {
    const std::string& path = hundred_page_pdf();
    const kelvora::extraction::ConsoleLine quiet = [](const std::string&) {};
    std::size_t chars = 0;
    for (auto _ : state) {
        const auto result = kelvora::extraction::extract_file(path, quiet);
        if (!result.has_text()) state.SkipWithError("no text extracted");
        chars = result.text.size();
        benchmark::DoNotOptimize(chars);
    }
    state.counters["text_bytes"] = static_cast<double>(chars);
}
BENCHMARK(BM_ExtractFile100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolDrawTxt100Pages(benchmark::State& state) {
    const std::string& path = hundred_page_pdf();
    const std::string mutool = find_mutool();
    if (mutool.empty()) {
        state.SkipWithError("mutool not found");
        return;
    }
    // The text goes to /dev/null, so mutool does the whole conversion but no output file is
    // written to disk.
    std::vector<std::string> args = {mutool, "draw", "-q", "-F", "txt", "-o", "/dev/null", path};
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must stay alive and unchanged until
    // the last spawn. The list must end in a null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, mutool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start mutool");
            break;
        }
        int status = 0;
        // Waiting makes each iteration cover the whole life of the process, and it also reaps the
        // child, so no finished processes pile up.
        waitpid(pid, &status, 0);
        // An exit code exists only after a normal exit, hence the order of the two tests; a child
        // ended by a signal counts as failed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("mutool failed");
            break;
        }
    }
}
// Wall-clock time is needed here because the work happens in a child process, whose CPU time is
// not part of this process's own.
BENCHMARK(BM_MutoolDrawTxt100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

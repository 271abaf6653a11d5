// Text extraction of a 100-page PDF against `mutool draw -F txt` on the same file. Our call
// runs in-process, mutool as its own process, as a user running the tool would see it. Then the
// hostile documents, each read once within the limits.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "ai/extraction/extract.h"
#include "fixtures.h"

// POSIX leaves the declaration of this variable to the program. It is passed to posix_spawn so
// that mutool inherits our environment.
extern char** environ;

namespace {

using kelvora::extraction::testing::PdfBuilder;

// The file is written on the first call and its path kept, so both 100-page benchmarks read the
// same bytes. They call this before their loops, which keeps the building out of the time.
const std::string& hundred_page_pdf() {
    static const std::string path = [] {
        PdfBuilder pdf;
        for (int page = 1; page <= 100; ++page) {
            std::vector<std::string> lines;
            // Sixty lines on each of 100 pages make 6000 lines, and the page and line numbers make
            // each one different.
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

// Walks the PATH entries in order and returns the first that holds mutool, or an empty string when
// none does. For "/usr/local/bin:/usr/bin" the first colon is at 14, the next search starts at 15,
// finds no colon and the loop ends after that entry. Empty entries are skipped.
std::string find_mutool() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        // On the last entry end is npos, and substr cuts the oversized length at the end of the
        // string.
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
    // Console lines are swallowed, so writing to the terminal does not enter the time.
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
// Wall-clock time is needed for the comparison: the work of mutool is done in a child process,
// whose processor time would not show in ours.
BENCHMARK(BM_ExtractFile100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolDrawTxt100Pages(benchmark::State& state) {
    const std::string& path = hundred_page_pdf();
    const std::string mutool = find_mutool();
    if (mutool.empty()) {
        state.SkipWithError("mutool not found");
        return;
    }
    std::vector<std::string> args = {mutool, "draw", "-q", "-F", "txt", "-o", "/dev/null", path};
    std::vector<char*> argv;
    // The array holds pointers into the strings of args, so args must stay alive and unchanged
    // while argv is used. posix_spawn expects the closing null.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, mutool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start mutool");
            break;
        }
        int status = 0;
        // Waiting here makes the round last until mutool has finished; otherwise only the start
        // would be timed and the runs would overlap.
        waitpid(pid, &status, 0);
        // An end by signal counts as a failure as well as a non-zero exit code.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("mutool failed");
            break;
        }
    }
}
BENCHMARK(BM_MutoolDrawTxt100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hostile documents of the tests at full size, under the program's own limits: the time of
// one reading, and the process's peak resident memory after it (it only grows, so the cases run
// from the lightest).
struct Hostile {
    const char* name;
    const char* file;
    // A function rather than ready bytes, so a document is built only when its own case runs.
    std::string (*bytes)();
};
const Hostile HOSTILE[] = {
    {"page_1x1e8_points", "pasek.pdf",
     [] { return kelvora::extraction::testing::bare_page_pdf("1", "100000000"); }},
    {"docx_5M_ampersands", "amp.docx",
     [] {
         const auto file = std::filesystem::temp_directory_path() / "kelvora-bench-amp.docx";
         kelvora::extraction::testing::write_zip(
             file, kelvora::extraction::testing::docx_entries(
                       kelvora::extraction::testing::docx_paragraph(std::string(5'000'000, '&'))));
         // write_zip writes to a path, so the bytes are read back from there. BM_HostileDocument
         // then writes and finally removes the same path, "kelvora-bench-" plus "amp.docx".
         return kelvora::extraction::testing::read_bytes(file);
     }},
    {"jpx_32000_squared", "jpx.pdf",
     [] { return kelvora::extraction::testing::jpx_image_pdf(32000); }},
    {"form_shown_2e20_times", "forms20.pdf",
     [] {
         // As the labels have it, n forms show the content 2^(n-1) times: 21 give 2^20, 31 give
         // 2^30 and 40 give 2^39.
         return kelvora::extraction::testing::repeated_form_pdf(
             21, "BT /F1 10 Tf 40 800 Td (Ala ma kota i psa) Tj ET");
     }},
    {"form_shown_2e30_times", "forms30.pdf",
     [] {
         return kelvora::extraction::testing::repeated_form_pdf(
             31, "BT /F1 10 Tf 40 800 Td (Ala ma kota i psa) Tj ET");
     }},
    {"shapes_drawn_2e39_times", "shapes.pdf",
     [] {
         return kelvora::extraction::testing::repeated_form_pdf(40, "0 0 m 9 9 l S 1 1 9 9 re f");
     }},
};

void BM_HostileDocument(benchmark::State& state) {
    const Hostile& h = HOSTILE[state.range(0)];
    state.SetLabel(h.name);
    const auto file =
        std::filesystem::temp_directory_path() / ("kelvora-bench-" + std::string(h.file));
    // Building and writing the document come before the loop: they are not timed, though the
    // memory they use does count in the process's peak.
    kelvora::extraction::testing::write_bytes(file, h.bytes());
    const kelvora::extraction::ConsoleLine quiet = [](const std::string&) {};
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvora::extraction::extract_file(file.string(), quiet));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, hence the division by 1024.
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::filesystem::remove(file);
}
// DenseRange includes both ends, so the last index is the size less one and a new row in the table
// is picked up by itself. One iteration gives the single reading of each document.
BENCHMARK(BM_HostileDocument)
    ->DenseRange(0, static_cast<int>(std::size(HOSTILE)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

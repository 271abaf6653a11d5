// Gateway overhead per call against the loopback fake provider, beside a bare libcurl request
// to the same server; and the image encoding beside libjpeg-turbo's cjpeg on the same image.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "ai/image_encoding.h"
#include "ai/local_data_agent.h"
#include "fake_provider.h"

// Times two pairs of rivals: a gateway text call against a bare libcurl POST, and the in-process
// image encoder against a spawned cjpeg. The first pair talks to one fake server and sends the
// same prompt text, and the second encodes one generated picture, so each pair differs in the code
// under test and not in its input. Server and picture are built on first use and kept until the
// process ends. Inputs are prepared ahead of the timed loops.
extern char** environ;

namespace {

using kelvora::Json;

// The lambda runs on the first call only. The object is never deleted, so the server outlives
// every benchmark and takes no part in static destruction.
kelvora::testing::FakeProvider& server() {
    static kelvora::testing::FakeProvider* s = [] {
        auto* p = new kelvora::testing::FakeProvider(Json{{"default_text", "OK"}});
        p->start();
        return p;
    }();
    return *s;
}

const std::string PROMPT = "Napisz krótkie podsumowanie wizyty pacjenta. " + std::string(2000, 'x');

void BM_GatewayGenerateText(benchmark::State& state) {
    // Set before the agent is built, so the address is in place whenever the agent reads it; the 1
    // replaces a value already in the environment.
    setenv("KELVORA_OPENAI_BASE_URL", server().openai_base_url().c_str(), 1);
    kelvora::LocalDataAgent agent(
        kelvora::LocalDataAgent::FromDocument{},
        Json{{"ai_config", {{"active_provider", "openai"}, {"openai", {{"key", "k"}}}}}});
    kelvora::ai::Prompt prompt("");
    prompt << kelvora::scrub(PROMPT);
    for (auto _ : state) benchmark::DoNotOptimize(agent.generate_text(prompt));
}
BENCHMARK(BM_GatewayGenerateText)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// libcurl treats a return value other than size * n as a failed write and aborts the transfer.
// Only the length of the reply is kept, as that many spaces.
size_t sink(char*, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(size * n, ' ');
    return size * n;
}

// The same request body with a fresh handle and nothing else: the floor the gateway sits on.
void BM_BareCurlRequest(benchmark::State& state) {
    const std::string url = server().openai_base_url() + "/chat/completions";
    const std::string body = Json{
        {"model", "gpt-6.2-sol"},
        {"messages",
         Json::array({{{"role", "user"},
                       {"content", Json::array({{{"type", "text"}, {"text", PROMPT}}})}}})},
        {"max_completion_tokens",
         4096}}.dump();
    for (auto _ : state) {
        // A new handle has no open connection to reuse, so each iteration pays for connecting too.
        CURL* h = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        headers = curl_slist_append(headers, "Authorization: Bearer k");
        // A name with nothing after the colon makes libcurl leave that header out; otherwise it
        // may add it to a larger POST and wait for the server's go-ahead.
        headers = curl_slist_append(headers, "Expect:");  // same wire as the gateway
        std::string out;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        // libcurl keeps the pointer without copying, so body must outlive the transfer.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sink);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
        curl_easy_perform(h);
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BareCurlRequest)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A screenshot-like 1920x1080 RGBA image: flat panels, lines of "text", a photo-like corner.
const QImage& screenshot() {
    static const QImage img = [] {
        QImage im(1920, 1080, QImage::Format_RGBA8888);
        im.fill(QColor(245, 245, 245));
        QPainter p(&im);
        p.fillRect(0, 0, 1920, 60, QColor(40, 70, 120));
        p.fillRect(0, 60, 300, 1020, QColor(225, 228, 235));
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> w(20, 120);
        // Only a bar's start is held below 1500; one begun at 1499 can reach 1619. The corner is
        // painted afterwards and covers such overhang from row 700 down.
        for (int y = 100; y < 1000; y += 22)
            for (int x = 330; x < 1500;) {
                const int len = w(rng);
                p.fillRect(x, y, len, 12, QColor(30, 30, 30));
                x += len + 8;
            }
        for (int y = 700; y < 1080; ++y)
            for (int x = 1500; x < 1920; ++x)
                im.setPixel(x, y, qRgba((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255, 255));
        return im;
    }();
    return img;
}

void BM_EncodeImageToBase64(benchmark::State& state) {
    const QImage& img = screenshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvora::LocalDataAgent::_encode_image_to_base64(img));
}
BENCHMARK(BM_EncodeImageToBase64)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// libjpeg-turbo's own encoder program on the same pixels (as a PPM file), default settings.
void BM_CjpegSameImage(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string ppm = (dir / "kelvora_ai_bench.ppm").string();
    const std::string jpg = (dir / "kelvora_ai_bench.jpg").string();
    {
        const QImage rgb = screenshot().convertToFormat(QImage::Format_RGB888);
        // The enclosing block closes the file, so all rows are flushed before cjpeg opens it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << rgb.width() << " " << rgb.height() << "\n255\n";
        // QImage may pad its rows, while PPM allows no padding, so exactly width * 3 bytes go out
        // per row, here 5760.
        for (int y = 0; y < rgb.height(); ++y)
            out.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    const char* argv[] = {"cjpeg", "-outfile", jpg.c_str(), ppm.c_str(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cjpeg not found (libjpeg-turbo-progs)");
            break;
        }
        int status = 0;
        // Blocks until the encoder exits, so an iteration spans its whole run and leaves no zombie
        // process.
        waitpid(pid, &status, 0);
    }
    std::filesystem::remove(ppm);
    std::filesystem::remove(jpg);
}
BENCHMARK(BM_CjpegSameImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

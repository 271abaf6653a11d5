// "🚀 OCR WYBRANE" over ten full-HD screenshots against the loopback fake provider:
// - BM_EncodeOneScreenshot: one image's JPEG + Base64 encoding, the yardstick;
// - BM_OcrRunTenScreenshots: the time from the button to the request arriving at the server
//   (counter to_wire_ms, the mean) and the longest gap between ticks of a 1 ms timer on the UI
//   thread from the button to the finished run (counter max_gap_ms).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "ai/http.h"
#include "ai/image_encoding.h"
#include "ai/local_data_agent.h"
#include "capture/gallery_model.h"
#include "capture/ocr_run.h"
#include "fake_provider.h"
#include "tab_test_context.h"

namespace {

using kelvora::Json;
using Clock = std::chrono::steady_clock;

// A screenshot of a laboratory report: lines of text on white, a table grid, a header bar.
QImage screenshot(int seed) {
    QImage img(1920, 1080, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, 1920, 60, QColor(40, 90, 160));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(18);
    p.setFont(f);
    for (int row = 0; row < 45; ++row) {
        const int y = 90 + row * 21;
        p.setPen(QColor(30, 30, 30));
        p.drawText(40, y,
                   QStringLiteral("Badanie %1: wynik %2,%3 mg/dl  norma 70-99  (%4)")
                       .arg(row + seed)
                       .arg((row * 37 + seed) % 300)
                       .arg(row % 10)
                       .arg(row % 3 ? "N" : "H"));
        p.setPen(QColor(200, 200, 200));
        p.drawLine(30, y + 5, 1890, y + 5);
    }
    return img;
}

void BM_EncodeOneScreenshot(benchmark::State& state) {
    const QImage img = screenshot(1);
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::ai::encode_image_to_base64(img));
}
BENCHMARK(BM_EncodeOneScreenshot)->Unit(benchmark::kMillisecond);

// The ten images of a request, side by side as the providers encode them.
void BM_EncodeTenScreenshots(benchmark::State& state) {
    std::vector<QImage> images;
    for (int i = 0; i < 10; ++i) images.push_back(screenshot(i));
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::ai::encode_images_to_base64(images));
}
BENCHMARK(BM_EncodeTenScreenshots)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcrRunTenScreenshots(benchmark::State& state) {
    kelvora::testing::FakeProvider server(
        Json{{"responses",
              {{{"match", {{"kind", "generate"}}},
                {"text", "Morfologia: Hb 13,5 g/dl\n---JSON_DATA_START---\n{\"wiek\": 58}"}}}}});
    server.start();
    setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
    std::atomic<Clock::rep> arrived{0};
    server.set_request_listener([&](const kelvora::testing::RecordedRequest& r) {
        if (r.kind == "generate") arrived = Clock::now().time_since_epoch().count();
    });

    kelvora::test::TabTestContext ctx{QStringLiteral("ipz")};
    ctx.agent_ptr = std::make_shared<kelvora::LocalDataAgent>(
        kelvora::LocalDataAgent::FromDocument{}, Json{{"ai_config",
                                                       {{"active_ocr_provider", "gemini"},
                                                        {"active_report_provider", "gemini"},
                                                        {"gemini", {{"key", "g-key"}}}}}});
    kelvora::capture::GalleryModel gallery;
    for (int i = 0; i < 10; ++i) gallery.add(kelvora::capture::GalleryItem(screenshot(i)));
    kelvora::test::NullOcrResultWriter writer;
    kelvora::capture::OcrRun run(ctx, gallery, writer, {});

    double worst_gap = 0.0, to_wire = 0.0;
    for (auto _ : state) {
        ctx.statuses.clear();
        arrived = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double gap = 0.0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, static_cast<double>(now - last));
            last = now;
        });
        tick.start(1);
        const auto start = Clock::now();
        run.run_global_ocr_selected();
        // The button's own work counts as a stall too.
        gap = std::max(gap, static_cast<double>(clock.elapsed()));
        last = clock.elapsed();
        while (!ctx.status_texts().contains("OCR zakończony pomyślnie.") &&
               ctx.error_texts().isEmpty() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto at = Clock::time_point(Clock::duration(arrived.load()));
        to_wire += std::chrono::duration<double, std::milli>(at - start).count();
        worst_gap = std::max(worst_gap, gap);
    }
    state.counters["max_gap_ms"] = worst_gap;
    state.counters["to_wire_ms"] = to_wire / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OcrRunTenScreenshots)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same request made by calling the agent directly on this thread: what the provider
// layer, the HTTP layer and the loopback server add to the encoding (counter to_wire_ms).
void BM_AgentCallTenScreenshots(benchmark::State& state) {
    kelvora::testing::FakeProvider server(
        Json{{"responses", {{{"match", {{"kind", "generate"}}}, {"text", "x"}}}}});
    server.start();
    setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
    std::atomic<Clock::rep> arrived{0};
    server.set_request_listener([&](const kelvora::testing::RecordedRequest& r) {
        if (r.kind == "generate") arrived = Clock::now().time_since_epoch().count();
    });
    kelvora::LocalDataAgent agent(kelvora::LocalDataAgent::FromDocument{},
                                  Json{{"ai_config",
                                        {{"active_ocr_provider", "gemini"},
                                         {"active_report_provider", "gemini"},
                                         {"gemini", {{"key", "g-key"}}}}}});
    std::vector<QImage> images;
    for (int i = 0; i < 10; ++i) images.push_back(screenshot(i));
    double to_wire = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(agent.run_ocr_extraction(images, kelvora::scrub("kontekst")));
        const auto at = Clock::time_point(Clock::duration(arrived.load()));
        to_wire += std::chrono::duration<double, std::milli>(at - start).count();
    }
    state.counters["to_wire_ms"] = to_wire / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AgentCallTenScreenshots)->Iterations(5)->Unit(benchmark::kMillisecond);

// A body of the same size (ten screenshots' Base64) sent straight through the HTTP layer to the
// loopback server: what the transport and the test server take alone (counter to_wire_ms).
void BM_TransportOfTheSameBody(benchmark::State& state) {
    kelvora::testing::FakeProvider server(
        Json{{"responses", {{{"match", {{"kind", "generate"}}}, {"text", "x"}}}}});
    server.start();
    std::atomic<Clock::rep> arrived{0};
    server.set_request_listener([&](const kelvora::testing::RecordedRequest& r) {
        if (r.kind == "generate") arrived = Clock::now().time_since_epoch().count();
    });
    std::vector<QImage> images;
    for (int i = 0; i < 10; ++i) images.push_back(screenshot(i));
    std::string body = "{\"contents\":[{\"parts\":[";
    for (const std::string& b64 : kelvora::ai::encode_images_to_base64(images))
        body += "{\"inlineData\":{\"data\":\"" + b64 + "\"}},";
    body.back() = ']';
    body += "}]}";
    kelvora::ai::http::Request req;
    req.url = server.gemini_base_url() + "/v1beta/models/m:generateContent";
    req.headers = {{"Content-Type", "application/json"}};
    double to_wire = 0.0;
    for (auto _ : state) {
        kelvora::ai::http::Request copy = req;
        copy.body = body;  // the client builds its body anew each time too
        const auto start = Clock::now();
        benchmark::DoNotOptimize(kelvora::ai::http::perform(copy));
        const auto at = Clock::time_point(Clock::duration(arrived.load()));
        to_wire += std::chrono::duration<double, std::milli>(at - start).count();
    }
    state.counters["to_wire_ms"] = to_wire / static_cast<double>(state.iterations());
    state.counters["body_mb"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_TransportOfTheSameBody)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// The OCR worker's task on its own thread while the user interface drops the items it was given:
// the images are encoded side by side from the worker's copies and reach the request whole, the
// context and the answer are scrubbed. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/local_data_agent.h"
#include "capture/gallery_model.h"
#include "capture/ocr_run.h"
#include "fake_provider.h"

namespace {

using kelvora::Json;
using kelvora::capture::GalleryItem;
using kelvora::capture::GalleryModel;

QSize decoded_size(const std::string& base64) {
    QBuffer buffer;
    buffer.setData(QByteArray::fromBase64(QByteArray::fromStdString(base64)));
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

TEST(OcrTask, WorkerCopiesSurviveTheGalleryAndTheAnswerIsScrubbed) {
    kelvora::testing::FakeProvider server(
        Json{{"responses",
              {{{"match", {{"kind", "generate"}}},
                {"text",
                 "Jan Kowalski, tel. 601 234 567\n---JSON_DATA_START---\n"
                 "{\"pesel\": \"44051401458\", \"wiek\": 70}"}}}}});
    server.start();
    setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
    auto agent = std::make_shared<kelvora::LocalDataAgent>(
        kelvora::LocalDataAgent::FromDocument{},
        Json{{"ai_config",
              {{"active_ocr_provider", "gemini"}, {"gemini", {{"key", "g-key-12345"}}}}}});

    GalleryModel gallery;
    for (int i = 0; i < 6; ++i) {
        QImage img(40 + i, 30, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 50, 200, 200));
        gallery.add(GalleryItem(img));
    }
    kelvora::capture::OcrRequest request{gallery.selected_images(),
                                         "Córka: Anna Nowak, tel. 501-222-333."};
    std::optional<kelvora::capture::OcrOutcome> outcome;
    std::thread worker([&, request] { outcome = kelvora::capture::ocr_task(agent, request); });
    // Meanwhile the user interface lets go of every item.
    request = {};
    gallery.clear();
    worker.join();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->record["wiek"], 70);
    for (const char* leak : {"Kowalski", "601 234 567", "44051401458"}) {
        EXPECT_FALSE(outcome->transcription.contains(leak)) << leak;
        EXPECT_EQ(outcome->record.dump().find(leak), std::string::npos) << leak;
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    for (const char* leak : {"Nowak", "501-222-333"})
        EXPECT_EQ(requests[0].body.find(leak), std::string::npos) << leak;
    const Json parts = requests[0].json()["contents"][0]["parts"];
    ASSERT_EQ(parts.size(), 7u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(decoded_size(parts[i + 1]["inlineData"]["data"].get<std::string>()),
                  QSize(40 + i, 30))
            << i;
}

TEST(OcrTask, WithoutAnAgentTheTaskFails) {
    EXPECT_THROW((void)kelvora::capture::ocr_task(nullptr, {}), std::runtime_error);
}

}  // namespace

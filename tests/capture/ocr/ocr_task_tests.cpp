// The OCR worker's task on its own thread while the user interface drops the items it was given:
// the images are encoded side by side from the worker's copies and reach the request whole, the
// context and the answer are scrubbed. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "ai/local_data_agent.h"
#include "capture/gallery_model.h"
#include "capture/ocr_run.h"
#include "core/log.h"
#include "fake_provider.h"
#include "redaction/ocr.h"
#include "sent_parts.h"

namespace {

using kelvora::Json;
using kelvora::capture::GalleryItem;
using kelvora::capture::GalleryModel;

// Takes an inline image as the request carries it, base64 text, and asks Qt's reader for the
// picture's dimensions. The buffer need not be opened here, because QImageReader opens a closed
// device itself. If the data holds no readable picture the result is an invalid QSize, which
// matches no expected size.
QSize decoded_size(const std::string& base64) {
    QBuffer buffer;
    buffer.setData(QByteArray::fromBase64(QByteArray::fromStdString(base64)));
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

TEST(OcrTask, WorkerCopiesSurviveTheGalleryAndTheAnswerIsScrubbed) {
    // Personal data sits on both sides of the marker: a name and a phone number in the prose, an
    // identity number in the JSON. The transcription and the record must therefore both be
    // scrubbed, while the harmless age of 70 has to come through unchanged.
    kelvora::testing::FakeProvider server(
        Json{{"responses",
              {{{"match", {{"kind", "generate"}}},
                {"text",
                 "Jan Kowalski, tel. 601 234 567\n---JSON_DATA_START---\n"
                 "{\"pesel\": \"44051401458\", \"wiek\": 70}"}}}}});
    server.start();
    // The environment belongs to the whole process, so the final 1 (overwrite) matters: it
    // replaces the address a previous test may have left there for its own server.
    setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
    auto agent = std::make_shared<kelvora::LocalDataAgent>(
        kelvora::LocalDataAgent::FromDocument{},
        Json{{"ai_config",
              {{"active_ocr_provider", "gemini"}, {"gemini", {{"key", "g-key-12345"}}}}}});

    GalleryModel gallery;
    // Each image gets its own width, 40 to 45, so its size alone identifies it when the request is
    // taken apart below.
    for (int i = 0; i < 6; ++i) {
        QImage img(40 + i, 30, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 50, 200, 200));
        gallery.add(GalleryItem(img));
    }
    kelvora::capture::OcrRequest request{gallery.selected_images(),
                                         "Córka: Anna Nowak, tel. 501-222-333."};
    std::optional<kelvora::capture::OcrOutcome> outcome;
    // The request is captured by value and the thread's constructor finishes that copy before it
    // returns, so clearing the original on the next line cannot reach the worker. The agent and
    // the outcome are captured by reference and must live until the join.
    std::thread worker([&, request] { outcome = kelvora::capture::ocr_task(agent, request); });
    // Meanwhile the user interface lets go of every item.
    request = {};
    gallery.clear();
    // The join also makes the worker's write to outcome visible here; reading it any earlier would
    // be a data race.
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
    // The first of the seven parts is not an image, hence the i + 1. Image 2, for example, is
    // expected at parts[3] with 42 x 30 pixels. Encoding side by side must not change the order or
    // lose an image.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(decoded_size(parts[i + 1]["inlineData"]["data"].get<std::string>()),
                  QSize(40 + i, 30))
            << i;
}

// A records-program line drawn in whatever sans-serif font is installed.
QImage records_line() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    const QString text = QStringLiteral("Pacjent: Jan Kowalski   PESEL: 85010112345   Glukoza 98");
    // The width is measured with the font actually in use, plus 20 pixels of margin on each side,
    // so the line is not cut off when another font is substituted.
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 40, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 32, text);
    return image;
}

// A fake provider that answers every OCR call with an empty record, and an agent that asks it.
struct OkProvider {
    kelvora::testing::FakeProvider server{
        Json{{"responses",
              {{{"match", {{"kind", "generate"}}}, {"text", "ok\n---JSON_DATA_START---\n{}"}}}}}};
    // Declared after the server, so this pointer is released before the server is destroyed.
    std::shared_ptr<kelvora::LocalDataAgent> agent;
    OkProvider() {
        server.start();
        setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
        agent = std::make_shared<kelvora::LocalDataAgent>(
            kelvora::LocalDataAgent::FromDocument{},
            Json{{"ai_config",
                  {{"active_ocr_provider", "gemini"}, {"gemini", {{"key", "g-key-12345"}}}}}});
    }
};

// What local OCR reads from the images that left.
std::string read_back(const std::vector<QImage>& images) {
    std::string read;
    // The texts are joined without a separator, which is enough for searching single words. With
    // no images the result is empty, so every search for an identifier in it finds nothing.
    for (const QImage& image : images)
        read += kelvora::redaction::plain_text(kelvora::redaction::recognise(image, {}).words);
    return read;
}

TEST(OcrTask, ImagesLeaveCoveredOrAsTextOnly) {
    OkProvider provider;
    kelvora::testing::FakeProvider& server = provider.server;
    const std::shared_ptr<kelvora::LocalDataAgent>& agent = provider.agent;
    const QImage image = records_line();
    struct Case {
        const char* name;
        // The initialisers below give cover first, then text_only.
        kelvora::capture::ImagePrivacy privacy;
        bool image_sent;
        bool identifiers_readable;
        // The start of the one log line expected for the image; an empty string means that no such
        // line may appear.
        const char* console;
    };
    const std::vector<Case> cases = {
        {"covered", {true, false}, true, false, "[RODO] Obraz 1: zakryto "},
        {"text only", {true, true}, false, false, "[RODO] Obraz 1: wysłano tylko tekst"},
        {"text only wins over no covering", {false, true}, false, false, "[RODO] Obraz 1:"},
        {"covering off", {false, false}, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One server serves all the cases, so earlier requests must go before the count of exactly
        // one can mean this run.
        server.clear_requests();
        std::vector<std::string> lines;
        {
            // Calling rfind with position 0 is a prefix test, so only the lines about images are
            // kept. The sinks last just for the inner block, which ends before the lines are
            // checked.
            kelvora::log::ScopedSinks sinks({[&](const std::string& l) {
                                                 if (l.rfind("[RODO] Obraz", 0) == 0)
                                                     lines.push_back(l);
                                             },
                                             {}});
            (void)kelvora::capture::ocr_task(agent, {{image}, "kontekst", {}, c.privacy});
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto [sent_text, sent_images] = kelvora::testing::sent_parts(requests[0].json());
        const std::string read = read_back(sent_images);
        const int images = static_cast<int>(sent_images.size());
        EXPECT_EQ(images, c.image_sent ? 1 : 0);
        // What leaves carries the clinical part, and the identifiers only with covering off.
        EXPECT_NE((read + sent_text).find("Glukoza"), std::string::npos) << read << sent_text;
        // The sent text must be free of identifiers in every case, even with covering off. The
        // picture is compared in both directions: reading the identifiers from the uncovered image
        // shows that local OCR can find them, so their absence from the covered one is not just
        // poor reading.
        for (const char* identifier : {"85010112345", "Kowalski"}) {
            EXPECT_EQ(sent_text.find(identifier), std::string::npos) << identifier;
            EXPECT_EQ(read.find(identifier) != std::string::npos, c.identifiers_readable)
                << identifier << " in " << read;
        }
        if (*c.console) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind(c.console, 0), 0u) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }

    // An image local OCR cannot read is never sent; when it was the only one, no request goes
    // out and the run fails with its reason instead of a transcription of nothing.
    server.clear_requests();
    const kelvora::capture::OcrOutcome unreadable =
        kelvora::capture::ocr_task(agent, {{QImage()}, "kontekst", {}, {true, false}});
    EXPECT_TRUE(unreadable.failed);
    EXPECT_TRUE(unreadable.transcription.contains(kelvora::capture::NO_IMAGE_MAY_LEAVE));
    EXPECT_TRUE(unreadable.record.empty());
    EXPECT_TRUE(server.requests().empty());
}

// The gallery's covering beside the image: the worker waits for one still being found and sends
// it as it is (no reading of its own), reads the image itself only when the gallery let go of
// it, and sends nothing when the gallery could not read the image.
TEST(OcrTask, ImagesTakeTheGallerysCovering) {
    OkProvider provider;
    kelvora::testing::FakeProvider& server = provider.server;
    const std::shared_ptr<kelvora::LocalDataAgent>& agent = provider.agent;
    using kelvora::capture::CoveringPtr;
    using kelvora::capture::ImageCovering;
    const QImage image = records_line();
    // A covering no reading would give: only the lab value under a box.
    ImageCovering odd;
    // The box grows by 3 pixels on each side, so a word at (100, 20) measuring 60 x 12 is covered
    // from (97, 17) with 66 x 18.
    for (const auto& w : kelvora::redaction::recognise(image, {}).words)
        if (w.text == "Glukoza") odd.fields.push_back({"TEST", {{w.box.adjusted(-3, -3, 3, 3)}}});
    ASSERT_EQ(odd.fields.size(), 1u);
    // The drawn line does not contain this text, so finding it in the request proves that the
    // gallery's reading was used.
    odd.text = "TEKST Z GALERII";
    odd = kelvora::capture::covered_again(odd, image);
    ASSERT_TRUE(odd.ok());
    // An error and a skip are different answers: the error stops the image from leaving, while the
    // skip makes the worker read the image itself.
    ImageCovering unread;
    unread.error = "Pusty obraz.";
    ImageCovering skipped;
    skipped.skipped = true;

    enum class Held { Odd, Unread, Skipped, Broken };
    struct Case {
        const char* name;
        Held held;
        bool text_only;
        int images_sent;
        // These two show whose covering was used. The gallery's odd one hides the lab value and
        // leaves the name readable; the worker's own reading does the reverse.
        bool lab_value_readable, name_readable;
        const char* console;
    };
    const std::vector<Case> cases = {
        {"held, then given", Held::Odd, false, 1, false, true,
         "[RODO] Obraz 1: zakryto 1 pole (TEST)"},
        {"held, only text", Held::Odd, true, 0, false, false,
         "[RODO] Obraz 1: wysłano tylko tekst z lokalnego OCR."},
        {"not read by the gallery", Held::Unread, false, 0, false, false,
         "[RODO] Obraz 1: nie udało się odczytać obrazu lokalnie (Pusty obraz.)"},
        {"skipped by the gallery", Held::Skipped, false, 1, true, false, "[RODO] Obraz 1: zakryto"},
        {"let go unfinished", Held::Broken, false, 1, true, false, "[RODO] Obraz 1: zakryto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        std::vector<std::string> lines;
        std::optional<kelvora::capture::OcrOutcome> outcome;
        {
            kelvora::log::ScopedSinks sinks({[&](const std::string& l) {
                                                 if (l.rfind("[RODO] Obraz", 0) == 0)
                                                     lines.push_back(l);
                                             },
                                             {}});
            // Held by pointer so that one case can destroy the promise while the worker still
            // holds its future.
            auto promise = std::make_unique<std::promise<CoveringPtr>>();
            // The future is shared because the request is copied into the worker's lambda, and a
            // plain std::future cannot be copied.
            kelvora::capture::OcrRequest request{
                {image}, "kontekst", {}, {true, c.text_only}, {promise->get_future().share()}};
            // Every Held value has a branch below that settles the future. A new value without one
            // would leave the worker waiting and the join would never return.
            std::thread worker(
                [&, request] { outcome = kelvora::capture::ocr_task(agent, request); });
            // The worker cannot go on before the covering is given.
            switch (c.held) {
                case Held::Odd:
                    promise->set_value(std::make_shared<const ImageCovering>(odd));
                    break;
                case Held::Unread:
                    promise->set_value(std::make_shared<const ImageCovering>(unread));
                    break;
                case Held::Skipped:
                    promise->set_value(std::make_shared<const ImageCovering>(skipped));
                    break;
                case Held::Broken:
                    // Destroying a promise that was never given a value leaves a broken_promise
                    // error in the future, which wakes the waiting worker.
                    promise.reset();
                    break;
            }
            // Joined while the sinks are still in place, so what the worker logs is caught.
            worker.join();
        }
        ASSERT_TRUE(outcome);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(c.console, 0), 0u) << lines[0];
        const auto requests = server.requests();
        // Here the only image is held back, so there is no request to take apart and the remaining
        // checks are left out.
        if (c.held == Held::Unread) {
            EXPECT_TRUE(outcome->failed);
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        const auto [sent_text, sent_images] = kelvora::testing::sent_parts(requests[0].json());
        const std::string read = read_back(sent_images);
        const int images = static_cast<int>(sent_images.size());
        EXPECT_EQ(images, c.images_sent);
        EXPECT_EQ(read.find("Glukoza") != std::string::npos, c.lab_value_readable) << read;
        EXPECT_EQ(read.find("Kowalski") != std::string::npos, c.name_readable) << read;
        if (c.text_only) {
            EXPECT_NE(sent_text.find("TEKST Z GALERII"), std::string::npos);
        }
    }
}

TEST(OcrTask, ImageSwitchesComeFromTheAiSection) {
    struct Case {
        Json section;
        bool cover, text_only;
    };
    // A null section and an empty object both give the defaults, covering on and text only off. So
    // do values of the wrong type: the string "nie" does not switch covering off, and the number 1
    // does not switch text only on.
    const std::vector<Case> cases = {
        {Json(), true, false},
        {Json::object(), true, false},
        {Json{{"cover_personal_data_in_images", false}}, false, false},
        {Json{{"send_only_local_ocr_text", true}}, true, true},
        {Json{{"cover_personal_data_in_images", "nie"}, {"send_only_local_ocr_text", 1}}, true,
         false},
    };
    for (const Case& c : cases) {
        const auto p = kelvora::capture::image_privacy_of(c.section);
        EXPECT_EQ(p.cover, c.cover) << c.section.dump();
        EXPECT_EQ(p.text_only, c.text_only) << c.section.dump();
    }
}

// A missing agent is reported by an exception, unlike an unreadable image, which comes back as an
// outcome marked failed.
TEST(OcrTask, WithoutAnAgentTheTaskFails) {
    EXPECT_THROW((void)kelvora::capture::ocr_task(nullptr, {}), std::runtime_error);
}

}  // namespace

// Smart ingest with its real workers: a document read on a worker arrives in the gallery, and
// an ingest whose object goes away while its worker runs neither crashes nor delivers. Also run
// under ThreadSanitizer; the images are thumbnail-sized, so Qt scales nothing on its own pool
// threads, whose synchronisation an uninstrumented Qt hides from ThreadSanitizer.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "capture_fixture.h"
#include "test_sync.h"

namespace kelvora::capture::test {
namespace {

using kelvora::test::spin_until;

// Moves the clock while the workers deliver, until `done`.
template <class Done>
bool drive(Harness& h, Done done) {
    return spin_until([&] {
        if (!done()) h.clock.advance(10);
        return done();
    });
}

TEST(SmartIngestWorker, DocumentIsReadOnAWorker) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wywiad.md");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Pacjent Jan Kowalski, PESEL 85010112345.");
    f.close();
    Harness h(false);
    h.agent = offline_agent();
    h.copies_files({path});
    h.sources->trigger_smart_ingest();
    ASSERT_TRUE(drive(h, [&] { return h.finished.has_value(); }));
    EXPECT_EQ(*h.finished, "Treść .MD");
    ASSERT_EQ(h.gallery.size(), 1u);
    EXPECT_EQ(h.gallery[0].text(),
              "--- TREŚĆ PLIKU: wywiad.md ---\n\nPacjent [DANE_OSOBOWE], PESEL [USUNIĘTO_PESEL].");
    EXPECT_TRUE(h.printed("[Smart Ingest] SUKCES: Treść .MD"));
}

TEST(SmartIngestWorker, ObjectGoneWhileItsWorkerRuns) {
    Harness h(false);
    h.copies_text(QStringLiteral("Wynik: prawidłowy, Jan Kowalski. ").repeated(200'000));
    h.sources->trigger_smart_ingest();
    h.clock.advance(700);  // the first attempt hands the text to a worker
    EXPECT_TRUE(h.sources->ingest_running());
    h.sources.reset();
    // Whatever the worker still delivers is dropped with the object.
    for (int i = 0; i < 300; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(h.gallery.empty());
    EXPECT_FALSE(h.finished.has_value());
}

TEST(SnipWorker, DigestsOnAWorker) {
    Harness h(false);
    h.clipboard->contents_image = filled(100, 100, Qt::red);
    h.sources->start_auto_snip_and_monitor(false);
    // The old image is looked at a few times and not taken.
    ASSERT_TRUE(drive(h, [&] { return h.clock.steady_ms() >= 1600; }));
    EXPECT_TRUE(h.gallery.empty());
    h.clipboard->contents_image = filled(100, 100, Qt::blue);
    ASSERT_TRUE(drive(h, [&] { return !h.gallery.empty(); }));
    EXPECT_EQ(h.gallery[0].image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(h.sources->monitoring());
}

}  // namespace
}  // namespace kelvora::capture::test

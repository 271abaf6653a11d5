// Smart ingest and the snip watch with a fake program in front: the order and timing of the
// steps, what is taken from text, images and copied files (bad files included), digests that
// keep the same selection from coming in twice, secret clipboard contents, the snipping tool's
// fall-backs and the watch that outlives a cancelled snip.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

#include "capture_fixture.h"
#include "fixtures.h"

namespace kelvora::capture::test {
namespace {

// The first string goes in through the clipboard or a text file, and the second is what must reach
// the gallery. The tests compare the scrubbed sentence in full or as a prefix or suffix, so a
// change in how names or PESEL numbers are replaced, even in the punctuation around them, shows up
// here.
const QString PATIENT_TEXT = QStringLiteral("Pacjent Jan Kowalski, PESEL 85010112345.");
const QString PATIENT_SCRUBBED = QStringLiteral("Pacjent [DANE_OSOBOWE], PESEL [USUNIĘTO_PESEL].");

// --------------------------------------------------------------------------------------------
// Steps and timings

TEST(SmartIngest, StepsInOrderWithTheirWaits) {
    Harness h;
    h.copies_text(PATIENT_TEXT);
    h.ingest();
    // Hidden, 0.4 s for the previous program, the clipboard emptied, the held keys released,
    // the copy, 0.2 s, shown again, then the first attempt 0.1 s later finds the text.
    const QStringList expected{
        "0 hide main",
        "400 set_text:",
        "400 release Alt+Q",
        "400 Ctrl+C",
        "600 show main",
        "700 add",
        "700 status:✅ POBRANO: Tekst|green",
        "700 finished:Tekst",
    };
    EXPECT_EQ(h.events_snapshot(), expected);
    ASSERT_EQ(h.gallery.size(), 1u);
    EXPECT_TRUE(h.gallery[0].is_text());
    EXPECT_EQ(h.gallery[0].text(), PATIENT_SCRUBBED);
    // The lines are held in one local vector because both ends of the range below must come from
    // the same container. Only the last two are compared in order, so earlier debug output may
    // change without breaking this test.
    const auto lines = h.lines();
    const std::vector<std::string> tail(lines.end() - 2, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"[INFO] Dodano nowy element do galerii.",
                                              "[Smart Ingest] SUKCES: Tekst"}))
        << "the hook's own log line and then the success line";
    EXPECT_TRUE(h.printed("[DEBUG] Sprawdzam schowek..."));
}

// One way of starting an ingest, given by who asked for it and whether the mini window is open.
// Together these decide which window is hidden and brought back, whether the 400 ms wait takes
// place, and whether a status is shown at the end.
struct AsideCase {
    const char* name;
    bool from_button;
    bool mini_open;
    QStringList expected;  // events up to the copy and the show
};

TEST(SmartIngest, StepsAsideForTheButtonOrWhenTheMiniWindowIsClosed) {
    const AsideCase cases[] = {
        {"hot key, mini window closed",
         false,
         false,
         {"0 hide main", "400 Ctrl+C", "600 show main", "700 status:✅ POBRANO: Tekst|green"}},
        {"button, mini window closed",
         true,
         false,
         {"0 hide main", "400 Ctrl+C", "600 show main", "700 status:✅ POBRANO: Tekst|green"}},
        {"button of the open mini window",
         true,
         true,
         {"0 hide mini", "400 Ctrl+C", "600 show mini"}},
        // The mini window's own Alt+Q: nothing is hidden, the copy goes at once, no status.
        {"hot key while the mini window is open", false, true, {"0 Ctrl+C"}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.mini_open = c.mini_open;
        h.copies_text(QStringLiteral("wynik"));
        h.ingest(c.from_button);
        QStringList seen;
        // Only hiding, showing, the copy and the status are kept, in their original order.
        // Emptying the clipboard, releasing keys, adding and finishing are left out, as the test
        // above already fixes their places.
        for (const QString& e : h.events_snapshot())
            if (e.contains("hide") || e.contains("show") || e.contains("Ctrl+C") ||
                e.contains("status:"))
                seen << e;
        EXPECT_EQ(seen, c.expected) << c.name;
        EXPECT_EQ(h.gallery.size(), 1u) << c.name;
    }
}

TEST(SmartIngest, SecondPressWithinTwoSecondsIsIgnored) {
    Harness h;
    h.copies_text(QStringLiteral("pierwszy"));
    h.sources->trigger_smart_ingest();
    // The first ingest finds its text at 700 ms and is long over by now, so only the two-second
    // limit can turn away the press at 1999 ms.
    h.clock.advance(1999);
    h.copies_text(QStringLiteral("drugi"));
    h.sources->trigger_smart_ingest();
    h.clock.run_due();
    // An accepted ingest empties the clipboard once before it copies, so the number of `set_calls`
    // is the number of ingests that really began.
    EXPECT_EQ(h.clipboard->set_calls.size(), 1) << "the second press must not copy again";
    // Two seconds after the first press it counts again.
    h.clock.advance(1);
    h.ingest();
    EXPECT_EQ(h.clipboard->set_calls.size(), 2);
    ASSERT_EQ(h.gallery.size(), 2u);
    EXPECT_EQ(h.gallery[1].text(), "drugi");
}

TEST(SmartIngest, TriggerWhileOneRunsIsDropped) {
    Harness h;
    // Nothing arrives: the first ingest keeps trying until 2.1 s.
    h.sources->trigger_smart_ingest();
    // 2050 ms lies between the end of the two-second debounce (2000) and the last attempt (2100).
    // A press here gets past the debounce and can only be dropped because the first ingest is
    // still running.
    h.clock.advance(2050);
    EXPECT_TRUE(h.sources->ingest_running());
    // This text is handed over only when a new Ctrl+C is sent. The first ingest sent its own at
    // 400 ms, so an empty gallery at the end shows that the dropped press copied nothing.
    h.copies_text(QStringLiteral("tekst"));
    h.sources->trigger_smart_ingest();
    h.clock.advance(3000);
    EXPECT_EQ(h.clipboard->set_calls.size(), 1);
    EXPECT_TRUE(h.gallery.empty());
    // Past the debounce the dropped press is not silent.
    int told = 0;
    // `rfind` with position 0 matches only at the start of the line. The hits are counted instead
    // of noted as a flag, so a warning repeated for one dropped press would fail too.
    for (const auto& l : h.lines())
        told += l.rfind("[WARN] Poprzednie pobieranie (Alt+Q) jeszcze trwa", 0) == 0 ? 1 : 0;
    EXPECT_EQ(told, 1);
}

TEST(SmartIngest, NothingCopiedEndsAfterFifteenAttempts) {
    Harness h;
    h.sources->trigger_smart_ingest();
    // The first attempt is at 700 ms and the others follow 100 ms apart, so the fifteenth is at
    // 700 + 14 x 100 = 2100 ms. One millisecond earlier the ingest must still be alive.
    h.clock.advance(2099);
    EXPECT_TRUE(h.sources->ingest_running()) << "the 15th attempt comes at 2.1 s";
    h.clock.advance(1);
    EXPECT_FALSE(h.sources->ingest_running());
    // `finished` can also hold no value at all, so an empty string here means the end was reported
    // with nothing taken, not that the report never came.
    EXPECT_EQ(h.finished, QString());
    EXPECT_EQ(h.status, "⚠️ Nic nie pobrano");
    // `contains` on a string list compares whole entries, so the time, the text and the colour
    // must all match. The same holds for the other checks of this kind below.
    EXPECT_TRUE(h.events_snapshot().contains("2100 status:⚠️ Nic nie pobrano|orange"));
    EXPECT_TRUE(h.printed("[Smart Ingest] Pusto."));
    EXPECT_TRUE(h.gallery.empty());
}

TEST(SmartIngest, LateCopyIsStillTaken) {
    Harness h;
    // With no handler the Ctrl+C is sent but puts nothing on the clipboard, so the text set by
    // hand further down is the only thing to find.
    h.keys->on_copy = nullptr;
    h.sources->trigger_smart_ingest();
    // Attempts run at 700, 800 and so on, which makes the sixth 1200 ms and the seventh 1300 ms.
    // Text that appears at 1250 must therefore be reported at exactly 1300.
    h.clock.advance(1250);
    // The program in front answers late, between the 6th and the 7th attempt.
    h.clipboard->contents_text = QStringLiteral("spóźniony");
    h.clock.advance(1000);
    ASSERT_EQ(h.gallery.size(), 1u);
    EXPECT_TRUE(h.events_snapshot().contains("1300 finished:Tekst"));
}

// Text and images are recognised by the digest of what was last taken, and both kinds go through
// the same three rounds: taken, refused as a repeat, then taken again once the remembered digest
// is cleared.
TEST(SmartIngest, SameSelectionTwiceIsTakenOnce) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> copies;
        QString source;
    };
    const Case cases[] = {
        {"text", [](Harness& h) { h.copies_text(PATIENT_TEXT); }, "Tekst"},
        {"image", [](Harness& h) { h.copies_image(filled(64, 48)); }, "Zrzut Ekranu"},
    };
    for (const auto& c : cases) {
        Harness h;
        c.copies(h);
        h.ingest();
        EXPECT_EQ(h.finished, c.source) << c.name;
        h.ingest();
        // The change from the source name to an empty string also proves that the second ingest
        // ran to its end. Had the debounce swallowed it, the result of the first round would still
        // stand here.
        EXPECT_EQ(h.finished, QString()) << c.name << ": the second time takes nothing";
        EXPECT_EQ(h.status, "⚠️ Nic nie pobrano") << c.name;
        EXPECT_EQ(h.gallery.size(), 1u) << c.name;
        // Once the gallery is emptied, the same selection comes in again.
        h.sources->clear_last_ingested_hash();
        h.ingest();
        EXPECT_EQ(h.finished, c.source) << c.name;
        EXPECT_EQ(h.gallery.size(), 2u) << c.name;
    }
}

// Unlike text and images, a copied file that is only named is not held back as a repeat: two
// ingests of the same path give two items.
TEST(SmartIngest, SameFileIsTakenEveryTime) {
    QTemporaryDir dir;
    const QString path = dir.filePath("karta.gif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("GIF89a");
    // Closing flushes the bytes to disk before the ingest looks at the path.
    f.close();
    Harness h;
    h.copies_files({path});
    h.ingest();
    h.ingest();
    ASSERT_EQ(h.gallery.size(), 2u);
    EXPECT_EQ(h.gallery[1].text(), "PLIK: karta.gif");
}

TEST(SmartIngest, ClipboardMarkedSecretIsNeverRead) {
    Harness h;
    // The text and its secret mark arrive together with the copy, so the mark has to be noticed
    // during the ingest itself and not before it starts.
    h.keys->on_copy = [&h] {
        h.clipboard->contents_text = QStringLiteral("hasło-do-systemu");
        h.clipboard->secret = true;
    };
    h.clipboard->text_reads = 0;
    h.ingest();
    EXPECT_TRUE(h.gallery.empty());
    EXPECT_EQ(h.status, "⚠️ Nic nie pobrano");
    // An empty gallery would not be enough: the rule is that marked contents are not even fetched,
    // so the text, file and image reads must all stay at zero.
    EXPECT_EQ(h.clipboard->text_reads, 0);
    EXPECT_EQ(h.clipboard->file_reads, 0);
    EXPECT_EQ(h.clipboard->image_reads, 0);
    bool warned = false;
    for (const auto& l : h.lines())
        warned =
            warned || (l.rfind("[WARN] ", 0) == 0 && l.find("menedżer haseł") != std::string::npos);
    EXPECT_TRUE(warned) << "a log line says why nothing was taken";
    EXPECT_TRUE(h.printed("[Smart Ingest] Pusto."));
    // It ends with the secret's first sighting, without trying again.
    EXPECT_TRUE(h.events_snapshot().contains("700 finished:"));
}

TEST(SmartIngest, OwnerThatNeverAnswersIsPassedOver) {
    Harness h;
    h.copies_text(QStringLiteral("tekst z zawieszonego programu"));
    // The copy still puts the text on the clipboard, but its owner does not respond. The ingest
    // has to find that out before reading, as a read is what would wait on a hung program.
    h.clipboard->answering = false;
    h.ingest();
    EXPECT_TRUE(h.gallery.empty());
    EXPECT_EQ(h.status, "⚠️ Nic nie pobrano");
    EXPECT_EQ(h.clipboard->text_reads, 0) << "nothing is read from a silent owner";
    EXPECT_TRUE(
        h.printed("[WARN] Program trzymający schowek nie odpowiada - jego zawartość pominięto."));
    // Once it answers again, the next ingest reads it.
    h.clipboard->answering = true;
    h.ingest();
    // The same text is accepted now, so the run that passed it over must not have remembered its
    // digest as already taken.
    EXPECT_EQ(h.gallery.size(), 1u);
}

TEST(SmartIngest, FailedCopyUsesTheFallbackThenStillSearches) {
    // Both rows begin with a Ctrl+C that cannot be sent. They differ in whether the replacement
    // copy delivers text or reports an error, and in both the search for contents still follows.
    struct Case {
        const char* name;
        bool fallback_works;
        bool error_line;
    };
    for (const Case c :
         {Case{"fallback copies", true, false}, Case{"nothing copies", false, true}}) {
        Harness h;
        h.keys->fail_chords = true;
        int fallback_calls = 0;
        // The fallback returns true once it has copied. On failure it returns false and puts the
        // reason in `error`, which the ingest then prints after its ERROR prefix.
        h.sources->set_copy_fallback([&](QString* error) {
            ++fallback_calls;
            if (c.fallback_works) {
                h.clipboard->contents_text = QStringLiteral("przez zapas");
                return true;
            }
            *error = QStringLiteral("brak haka");
            return false;
        });
        h.ingest();
        // The fallback replaces the failed chord once. It must not run again with each of the
        // later attempts to read the clipboard.
        EXPECT_EQ(fallback_calls, 1) << c.name;
        EXPECT_EQ(h.gallery.size(), c.fallback_works ? 1u : 0u) << c.name;
        // Comparing with the expected flag checks both directions: the error line must appear when
        // the fallback fails and must be absent when it works.
        EXPECT_EQ(h.printed("[Smart Ingest] ERROR: brak haka"), c.error_line) << c.name;
        // The window comes back either way.
        EXPECT_TRUE(h.events_snapshot().contains("600 show main")) << c.name;
    }
}

TEST(SmartIngest, MiniWindowOpenShowsNoStatus) {
    // Success and failure are both tried, since either one would set a status if the mini window
    // were closed.
    for (const bool copies : {true, false}) {
        Harness h;
        h.mini_open = true;
        if (copies) h.copies_text(QStringLiteral("coś"));
        h.ingest();
        EXPECT_EQ(h.status, QString()) << copies;
        EXPECT_EQ(h.gallery.size(), copies ? 1u : 0u);
    }
}

// --------------------------------------------------------------------------------------------
// Copied files

QByteArray png_bytes(int w, int h) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file extension from which Qt could
    // choose one.
    filled(w, h).save(&buffer, "PNG");
    return bytes;
}

// CRC-32 as PNG chunks use it, worked out bit by bit without a table. It starts from all ones and
// is inverted at the end; leaving out either step gives a checksum that PNG readers reject.
std::uint32_t crc32(const QByteArray& data) {
    std::uint32_t crc = 0xffffffffu;
    for (char ch : data) {
        // Without the cast a byte of 0x80 or more could be sign-extended and would disturb the
        // upper 24 bits of the checksum as well.
        crc ^= static_cast<unsigned char>(ch);
        // `0u - (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out, with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims 30000 x 30000 pixels, padded to `size` bytes (a sparse file).
void write_oversized_png(const QString& path, qint64 size) {
    // A real 1 x 1 PNG serves as the base, so that everything except the patched size and its
    // checksum is well formed.
    QByteArray bytes = png_bytes(1, 1);
    // Signature (8), chunk length (4), "IHDR" (4), width, height, ..., CRC at 29.
    auto put32 = [&](int at, std::uint32_t v) {
        // PNG stores numbers with the highest byte first: 30000 is 0x7530 and is written as 00 00
        // 75 30.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
    };
    put32(16, 30000);
    put32(20, 30000);
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, and so
    // ends right before the CRC at 29. If the old value stayed, a reader could refuse the header
    // as damaged and the size limit would not be what is tested.
    put32(29, crc32(bytes.mid(12, 17)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Growing the file changes its length without writing the added bytes, so the 200 MB need not
    // be produced in memory.
    ASSERT_TRUE(f.resize(size));
}

// The ASSERT macros return from the function they stand in, which is why this helper must return
// void. A failure here leaves only the helper; the calling test is marked as failed but carries
// on. The file is flushed and closed when `f` goes out of scope.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// One selection of copied files and what must come of it. An empty `source` means that the gallery
// stays empty; otherwise a filled `text_starts` asks for a text item, and an empty one for an
// image of `image_size`.
struct FileCase {
    const char* name;
    QStringList files;  // names in the scratch folder
    bool with_agent;
    QString source;       // empty: nothing taken
    QString text_starts;  // for a text item
    QSize image_size;     // for an image item
    int finished_at;      // scheduler time of the end
};

TEST(SmartIngest, CopiedFilesByTheirKind) {
    QTemporaryDir dir;
    // The names are decoded as UTF-8 explicitly because one of them contains a Polish letter.
    const auto p = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    write(p("skan.png"), png_bytes(30, 20));
    write(p("ZDJĘCIE.PNG"), png_bytes(12, 8));
    {
        // The inner block destroys the writer, and with it closes the file, before any case reads
        // the image.
        QImageWriter w(p("foto.webp"), "webp");
        ASSERT_TRUE(w.write(filled(16, 10)));
    }
    write(p("notatka.webp"), "To jest zwykły tekst, nie obraz.\n");
    // The first 60 bytes keep the PNG signature and the whole size header, which ends at byte 33.
    // The file therefore looks like a 40 x 40 image until the decoder reaches the filler.
    write(p("uszkodzony.png"), png_bytes(40, 40).left(60) + QByteArray(200, '\x5a'));
    write_oversized_png(p("ogromny.png"), 200LL * 1024 * 1024);
    write(p("animacja.gif"), "GIF89a");
    write(p("notatka.txt"), PATIENT_TEXT.toUtf8());
    write(p("pusty.txt"), "");
    write(p("wynik.docx"), "nie jest paczką zip");
    // A folder whose name ends like an image. Going by the extension alone would treat it as a
    // picture that cannot be opened and end the search, instead of moving on to the text.
    ASSERT_TRUE(QDir(dir.path()).mkdir("wyniki.png"));
    extraction::testing::PdfBuilder text_pdf;
    text_pdf.text_page({"Rozpoznanie: nadcisnienie tetnicze I10, cholesterol LDL 3,1 mmol/l",
                        "Zalecenia: kontrola cisnienia co tydzien"});
    write(p("wynik.pdf"), QByteArray::fromStdString(text_pdf.bytes()));
    extraction::testing::PdfBuilder scan_pdf;
    // The page carries an image and no text, so there is nothing to extract and the page has to be
    // rendered as a picture.
    scan_pdf.image_page({200, 200, 200}, 144, 72);
    write(p("skan.pdf"), QByteArray::fromStdString(scan_pdf.bytes()));

    // This text lies on the clipboard beside the files in every case. It may come through only
    // when the first path is no file; in the other rows its appearance would mean that the search
    // went on too far.
    const QString fallback_text = QStringLiteral("tekst obok plików");
    const FileCase cases[] = {
        {"image file", {"skan.png"}, false, "Plik Obrazu", {}, {30, 20}, 700},
        {"extension in capitals", {"ZDJĘCIE.PNG"}, false, "Plik Obrazu", {}, {12, 8}, 700},
        {"webp", {"foto.webp"}, false, "Plik Obrazu", {}, {16, 10}, 700},
        // An image file that cannot be opened ends the search at once.
        {"webp that is text", {"notatka.webp"}, false, {}, {}, {}, 700},
        {"corrupt png", {"uszkodzony.png"}, false, {}, {}, {}, 700},
        {"200 MB png too big to decode", {"ogromny.png"}, false, {}, {}, {}, 700},
        {"gif is only named", {"animacja.gif"}, false, "Plik", "PLIK: animacja.gif", {}, 700},
        {"only the first of three",
         {"animacja.gif", "skan.png", "notatka.txt"},
         false,
         "Plik",
         "PLIK: animacja.gif",
         {},
         700},
        {"text file, scrubbed",
         {"notatka.txt"},
         true,
         "Treść .TXT",
         "--- TREŚĆ PLIKU: notatka.txt ---\n\n" + PATIENT_SCRUBBED,
         {},
         700},
        {"text pdf",
         {"wynik.pdf"},
         true,
         "Treść .PDF",
         "--- TREŚĆ PLIKU: wynik.pdf ---\n\nRozpoznanie: nadcisnienie",
         {},
         700},
        // Its first page, 2 x 1 inches, at 200 dpi.
        {"scanned pdf", {"skan.pdf"}, true, "Skan PDF (Obraz)", {}, {400, 200}, 700},
        {"pdf without an agent",
         {"wynik.pdf"},
         false,
         "Plik (Ścieżka)",
         "PLIK: wynik.pdf (Brak podglądu)",
         {},
         700},
        {"empty text file",
         {"pusty.txt"},
         true,
         "Plik (Ścieżka)",
         "PLIK: pusty.txt (Brak podglądu)",
         {},
         700},
        {"docx that is no package",
         {"wynik.docx"},
         true,
         "Plik (Ścieżka)",
         "PLIK: wynik.docx (Brak podglądu)",
         {},
         700},
        // Not a file: the search goes on with the text beside it.
        {"folder", {"wyniki.png"}, false, "Tekst", fallback_text, {}, 700},
        {"missing file", {"brak.pdf"}, true, "Tekst", fallback_text, {}, 700},
    };
    for (const auto& c : cases) {
        Harness h;
        // The agent is what allows documents to be read. Without it the same PDF that gives its
        // text in one row gives only the placeholder in another.
        if (c.with_agent) h.agent = offline_agent();
        QStringList paths;
        for (const QString& f : c.files) paths << dir.filePath(f);
        h.copies_files(paths, fallback_text);
        h.ingest();
        EXPECT_EQ(h.finished.value_or("(none)"), c.source) << c.name;
        EXPECT_TRUE(h.events_snapshot().contains(
            QStringLiteral("%1 finished:%2").arg(c.finished_at).arg(c.source)))
            << c.name;
        if (c.source.isEmpty()) {
            EXPECT_TRUE(h.gallery.empty()) << c.name;
            EXPECT_EQ(h.status, "⚠️ Nic nie pobrano") << c.name;
            // The checks below read the first gallery item, which does not exist when nothing was
            // taken.
            continue;
        }
        ASSERT_EQ(h.gallery.size(), 1u) << c.name;
        const GalleryItem& item = h.gallery[0];
        if (!c.text_starts.isEmpty()) {
            ASSERT_TRUE(item.is_text()) << c.name;
            // Only the beginning is compared, because the text drawn from a PDF goes on after the
            // expected words.
            EXPECT_TRUE(item.text().startsWith(c.text_starts))
                << c.name << ": " << item.text().toStdString();
        } else {
            ASSERT_FALSE(item.is_text()) << c.name;
            EXPECT_EQ(item.image().size(), c.image_size) << c.name;
        }
        EXPECT_EQ(h.status, "✅ POBRANO: " + c.source) << c.name;
        if (c.with_agent) {
            // The extraction line must be there exactly when the first path is a real file. Among
            // the rows with an agent, the missing PDF is the one where it must not appear.
            EXPECT_EQ(h.printed("[Smart Ingest] Próba ekstrakcji tekstu z: " +
                                paths.first().toStdString()),
                      QFileInfo(paths.first()).isFile())
                << c.name;
        }
    }
}

TEST(SmartIngest, ImageSentEncodedIsDecodedOffTheUiThread) {
    struct Case {
        const char* name;
        QByteArray encoded;
        QString source;
    };
    const Case cases[] = {
        {"png from another program", png_bytes(30, 20), "Zrzut Ekranu"},
        {"bytes that are no png", QByteArray("nie obraz"), ""},
    };
    for (const auto& c : cases) {
        Harness h;
        // The decoded image is a 1 x 1 decoy while the encoded one is 30 x 20, so the size of the
        // item tells which source was used. In the second row the decoy must not be taken as a way
        // out when the bytes fail to decode.
        h.keys->on_copy = [&] {
            h.clipboard->contents_image = filled(1, 1);  // what a decoded read would give
            h.clipboard->encoded = c.encoded;
        };
        h.ingest();
        EXPECT_EQ(h.finished, c.source) << c.name;
        EXPECT_EQ(h.clipboard->image_reads, 0) << c.name << ": the bytes are used, not image()";
        if (!c.source.isEmpty()) {
            ASSERT_EQ(h.gallery.size(), 1u) << c.name;
            EXPECT_EQ(h.gallery[0].image().size(), QSize(30, 20)) << c.name;
        }
    }
}

TEST(SmartIngest, UndecodableImageFileSaysWhyInTheLog) {
    QTemporaryDir dir;
    write(dir.filePath("notatka.webp"), "tekst");
    Harness h;
    h.copies_files({dir.filePath("notatka.webp")});
    h.ingest();
    bool warned = false;
    // The match stops after the file name, so the reason that follows it in the log may be worded
    // in any way.
    for (const auto& l : h.lines())
        warned = warned || l.rfind("[WARN] Nie można otworzyć obrazu notatka.webp", 0) == 0;
    EXPECT_TRUE(warned);
}

// A document over the reading limits still gives its placeholder, and the log says why.
TEST(SmartIngest, DocumentTooLargeToReadSaysSoInTheLog) {
    QTemporaryDir dir;
    write(dir.filePath("wrogi.pdf"),
          QByteArray::fromStdString(extraction::testing::jpx_image_pdf(32000)));
    Harness h;
    // Without an agent a PDF gives this same placeholder unread. The agent makes sure that reading
    // is really tried, and the warning checked below is what tells the two cases apart.
    h.agent = offline_agent();
    h.copies_files({dir.filePath("wrogi.pdf")});
    h.ingest();
    ASSERT_EQ(h.gallery.size(), 1u);
    EXPECT_EQ(h.gallery[0].text(), "PLIK: wrogi.pdf (Brak podglądu)");
    bool warned = false;
    for (const auto& l : h.lines())
        warned = warned ||
                 l.rfind("[WARN] wrogi.pdf: Dokument PDF jest zbyt duży lub zbyt złożony", 0) == 0;
    EXPECT_TRUE(warned);
}

TEST(SmartIngest, HugeClipboardTextIsTakenWhole) {
    Harness h;
    // The sentence with its closing space has 27 characters, so two million copies make 54
    // million. The patient line comes after them all: finding it scrubbed at the end shows that
    // the text was neither cut short nor left partly unscrubbed.
    QString text = QStringLiteral("Wynik badania: prawidłowy. ").repeated(2'000'000);  // ~54 MB
    text += PATIENT_TEXT;
    h.copies_text(text);
    h.ingest();
    ASSERT_EQ(h.gallery.size(), 1u);
    EXPECT_TRUE(h.gallery[0].text().endsWith(PATIENT_SCRUBBED));
    // The preview holds the first 40 characters, 27 for one full sentence and 13 for "Wynik
    // badania", followed by three dots.
    EXPECT_EQ(h.gallery[0].preview(), QString("Wynik badania: prawidłowy. Wynik badania..."));
}

// --------------------------------------------------------------------------------------------
// Digests

TEST(Digests, Md5OfWhatEachKindIs) {
    // The digest is written as lowercase hexadecimal, here checked against the well-known MD5 of
    // "abc".
    EXPECT_EQ(text_digest(QStringLiteral("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(text_digest(QStringLiteral("zażółć")), text_digest(QString::fromUtf8("zażółć")));
    EXPECT_EQ(path_digest(QStringLiteral("/tmp/a.pdf")), text_digest(QStringLiteral("/tmp/a.pdf")));
    // A null image gives no digest at all, so it cannot be mistaken for a repeat of another image.
    EXPECT_FALSE(image_digest(QImage()).has_value());
    // 3 x 1 RGB888 rows carry 9 bytes of picture and 3 bytes of padding: only the picture
    // counts, so two copies with different padding are the same image.
    QImage a(3, 1, QImage::Format_RGB888);
    a.fill(QColor(1, 2, 3));
    QImage b = a.copy();
    // Bytes 0 to 8 are the three pixels, so 9 and 10 fall in the padding that rounds the row up to
    // 12. `copy()` made the pixels separate, which leaves `a` unchanged.
    b.bits()[9] = 0x55;
    b.bits()[10] = 0x66;
    EXPECT_EQ(image_digest(a), image_digest(b));
    EXPECT_EQ(image_digest(a)->size(), 32);
    QImage c = a.copy();
    // The changed value is the blue of the last pixel, byte 2 x 3 + 2 = 8. It is the last byte
    // that counts, so a digest that stopped one byte early would miss it.
    c.setPixelColor(2, 0, QColor(1, 2, 4));
    EXPECT_NE(image_digest(a), image_digest(c));
}

// --------------------------------------------------------------------------------------------
// Snip

TEST(Snip, NewImageIsTakenOnceAndTheWindowComesForward) {
    Harness h;
    h.clipboard->contents_image = filled(50, 50, Qt::red);  // already there: not a snip
    int tool_starts = 0;
    SnipTool tool;
    // Returning true means that the tool has started, so no other way of launching it is tried.
    tool.start = [&](QString*) {
        ++tool_starts;
        return true;
    };
    tool.started_text = QStringLiteral("Uruchomiono narzędzie.");
    h.sources->set_snip_tool(tool);
    h.sources->start_auto_snip_and_monitor();
    EXPECT_TRUE(h.sources->monitoring());
    h.clock.advance(199);
    EXPECT_EQ(tool_starts, 0) << "200 ms after the launch line";
    h.clock.advance(1);
    EXPECT_EQ(tool_starts, 1);
    // This brings the clock to 1500 ms. The looks at the clipboard so far met only the red image,
    // which was there at the start and must not be taken.
    h.clock.advance(1300);
    EXPECT_TRUE(h.gallery.empty());
    h.clipboard->contents_image = filled(80, 60, Qt::blue);
    h.clock.advance(500);  // the next look at the clipboard, at 2000 ms
    ASSERT_EQ(h.gallery.size(), 1u);
    EXPECT_EQ(h.gallery[0].image().size(), QSize(80, 60));
    EXPECT_FALSE(h.sources->monitoring());
    h.clipboard->contents_image = filled(20, 20, Qt::green);
    // The wait also carries the clock past 2100 ms, when the splitters are adjusted, so the event
    // list below is complete.
    h.clock.advance(5000);
    EXPECT_EQ(h.gallery.size(), 1u) << "the watch ended with the first new image";
    const QStringList expected{"2000 show main", "2000 add", "2000 raise main", "2100 splitters"};
    EXPECT_EQ(h.events_snapshot(), expected);
    const auto lines = h.lines();
    const std::vector<std::string> want{
        "[INFO] Tryb Aktywny: Uruchamiam zrzut...",
        "[INFO] Próba uruchomienia narzędzia do wycinania...", "[INFO] Uruchomiono narzędzie.",
        "[SUKCES] Wykryto nowy obraz w schowku.", "[INFO] Dodano nowy element do galerii."};
    EXPECT_EQ(lines, want);
}

TEST(Snip, ImageSentEncodedIsTaken) {
    Harness h;
    h.sources->start_auto_snip_and_monitor(false);
    // The first look, due at once, records what the clipboard already holds. Without this step the
    // image set next would count as old and would not be taken.
    h.clock.run_due();
    h.clipboard->contents_image = filled(1, 1);
    h.clipboard->encoded = png_bytes(44, 33);
    h.clock.advance(500);
    ASSERT_EQ(h.gallery.size(), 1u);
    EXPECT_EQ(h.gallery[0].image().size(), QSize(44, 33));
}

TEST(Snip, CancelledSnipThenAnImageCopiedMuchLater) {
    Harness h;
    h.sources->start_auto_snip_and_monitor();
    // Ten minutes are 600000 ms, or 1200 looks at 500 ms each. A cancelled snip sends no signal,
    // so the watch has to stay on through all of them.
    h.clock.advance(10 * 60 * 1000);
    EXPECT_TRUE(h.gallery.empty());
    EXPECT_TRUE(h.sources->monitoring());
    h.clipboard->contents_image = filled(33, 22);
    h.clock.advance(500);
    ASSERT_EQ(h.gallery.size(), 1u);
    EXPECT_FALSE(h.sources->monitoring());
}

TEST(Snip, MiniWindowOpenLeavesTheMainWindowAlone) {
    Harness h;
    h.mini_open = true;
    h.sources->start_auto_snip_and_monitor(false);
    h.clock.run_due();  // the watch has read what was there before
    h.clipboard->contents_image = filled(10, 10);
    h.clock.advance(1000);
    ASSERT_EQ(h.gallery.size(), 1u);
    // With the mini window open only the adding remains: the show, raise and splitter steps seen
    // in the first snip test must not happen.
    EXPECT_EQ(h.events_snapshot(), QStringList{"500 add"});
}

TEST(Snip, SecretContentsAreNoSnip) {
    Harness h;
    h.sources->start_auto_snip_and_monitor(false);
    h.clock.run_due();
    h.clipboard->contents_image = filled(10, 10);
    h.clipboard->secret = true;
    // Six looks go by. Secret contents are skipped unread and the watch stays on, whereas an
    // ingest ends as soon as it meets them.
    h.clock.advance(3000);
    EXPECT_TRUE(h.gallery.empty());
    EXPECT_EQ(h.clipboard->image_reads, 0);
    EXPECT_TRUE(h.sources->monitoring());
}

TEST(Snip, SilentOwnerIsNotReadUntilItAnswers) {
    Harness h;
    h.sources->start_auto_snip_and_monitor(false);
    h.clock.run_due();
    h.clipboard->contents_image = filled(10, 10);
    h.clipboard->answering = false;
    h.clock.advance(3000);
    EXPECT_TRUE(h.gallery.empty());
    EXPECT_EQ(h.clipboard->image_reads, 0);
    EXPECT_TRUE(h.sources->monitoring());
    h.clipboard->answering = true;
    // The image is still taken after the six skipped looks, so passing over a silent owner must
    // not record its contents as already seen.
    h.clock.advance(500);
    EXPECT_EQ(h.gallery.size(), 1u);
}

TEST(Snip, TwoWatchesEndWithTheFirstNewImage) {
    Harness h;
    h.sources->start_auto_snip_and_monitor(false);
    h.clock.advance(250);
    h.sources->start_auto_snip_and_monitor(false);
    // The starts are 250 ms apart and the image appears at 1250 ms. Two separate rhythms would
    // meet it at 1500 and again at 1750, yet it may be added only once and no watch may remain.
    h.clock.advance(1000);
    h.clipboard->contents_image = filled(10, 10);
    h.clock.advance(2000);
    EXPECT_EQ(h.gallery.size(), 1u);
    EXPECT_FALSE(h.sources->monitoring());
}

TEST(Snip, SecondStartForgetsTheImageOfTheFirst) {
    Harness h;
    h.sources->start_auto_snip_and_monitor(false);
    h.clock.run_due();  // the first watch saw no image
    h.clipboard->contents_image = filled(10, 10);
    // The second start sees the new image first and makes it the one to ignore.
    h.sources->start_auto_snip_and_monitor(false);
    // For the first watch alone this image would be new. Six looks without an item show that the
    // second start replaced what it compares against, so neither of them takes it.
    h.clock.advance(3000);
    EXPECT_TRUE(h.gallery.empty());
    EXPECT_TRUE(h.sources->monitoring());
}

// The ways of launching are tried in the order of these fields: the direct start, the command and
// the key chord, with the information box as the last resort. `has_command` and `chord` say
// whether a way exists, `command_ok` and `chord_ok` whether it works.
struct ChainCase {
    const char* name;
    bool start_ok, has_command, command_ok, chord, chord_ok;
    std::vector<std::string> logs;  // after the launch line
    QString info;                   // the information box, if one is shown
    bool chord_sent;
};

TEST(Snip, SnippingToolFallbacks) {
    const ChainCase cases[] = {
        {"direct",
         true,
         true,
         true,
         true,
         true,
         {"[INFO] Uruchomiono ms-screenclip (Direct)."},
         {},
         false},
        {"command line",
         false,
         true,
         true,
         true,
         true,
         {"[WARN] Metoda Direct nie zadziałała (brak powłoki). Próbuję Subprocess..."},
         {},
         false},
        {"key chord",
         false,
         true,
         false,
         true,
         true,
         {"[WARN] Metoda Direct nie zadziałała (brak powłoki). Próbuję Subprocess...",
          "[WARN] Próba skrótu klawiszowego..."},
         {},
         true},
        {"nothing works",
         false,
         true,
         false,
         true,
         false,
         {"[WARN] Metoda Direct nie zadziałała (brak powłoki). Próbuję Subprocess...",
          "[WARN] Próba skrótu klawiszowego..."},
         "Naciśnij ręcznie: Win + Shift + S",
         true},
        // Our own overlay, with no further way: its reason is shown.
        {"overlay fails",
         false,
         false,
         false,
         false,
         false,
         {"[WARN] Nie udało się uruchomić narzędzia do wycinania: brak powłoki"},
         "brak powłoki",
         false},
    };
    for (const auto& c : cases) {
        Harness h;
        auto& dialogs = h.dialogs;
        bool chord_sent = false;
        h.keys->fail_chords = !c.chord_ok;
        // The chord is recorded even when sending it fails, which is how the row where nothing
        // works can still expect that it was tried.
        h.keys->record = [&](const QString& e) { chord_sent = chord_sent || e == "Win+Shift+S"; };
        // `started_text` is left at its default, which is where the line expected in the direct
        // row comes from.
        SnipTool tool;
        tool.start = [&](QString* error) {
            if (!c.start_ok) *error = QStringLiteral("brak powłoki");
            return c.start_ok;
        };
        // When a row has no command the function stays empty, and that marks the step as absent,
        // not as failed.
        if (c.has_command) tool.command = [&](QString*) { return c.command_ok; };
        tool.chord = c.chord;
        h.sources->set_snip_tool(tool);
        h.sources->launch_snipping_tool();
        // The launch line is written first and the tool starts 200 ms later, so the clock must
        // move before the outcome can be checked.
        h.clock.advance(200);
        auto lines = h.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "[INFO] Próba uruchomienia narzędzia do wycinania...") << c.name;
        // The launch line is the same in every row and has just been checked, so it is removed and
        // the rest must match the expected log exactly, with nothing extra.
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.logs) << c.name;
        EXPECT_EQ(chord_sent, c.chord_sent) << c.name;
        if (c.info.isEmpty()) {
            EXPECT_TRUE(dialogs.shown.empty()) << c.name;
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
            EXPECT_EQ(dialogs.shown[0].title, "Info") << c.name;
            EXPECT_EQ(dialogs.shown[0].text, c.info) << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvora::capture::test

// Smart ingest and the snip watch of the real main window under a virtual X server, with real
// X clients: the hot keys are pressed with xdotool and reach the window's key grabs, Ctrl+C goes
// out through XTest to the program in front, and the clipboard is the X clipboard. The programs
// copied from are tests/support's text field and clipboard source.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <ostream>

#include "app/left_pane.h"
#include "app/main_window.h"
#include "capture/capture_sources.h"
#include "capture/region_overlay.h"
#include "fixtures.h"
#include "platform/dummy_secret_protector.h"

using namespace kelvora;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Runs the event loop until the condition holds; the bound only keeps a broken run from
// hanging, it checks no speed.
template <class Cond>
bool eventually(Cond cond, int limit_ms = 30000) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limit_ms && !cond()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return cond();
}

// Lets the real clock pass with the event loop running (the 2 s between two smart ingests).
void pass(int ms) {
    eventually([] { return false; }, ms);
}

// One of the programs copied from; ended when it goes.
class Program {
  public:
    Program(const QString& name, const QStringList& args) {
        process_.setProgram(QCoreApplication::applicationDirPath() + "/../support/" + name);
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    ~Program() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // How many times it printed the word so far.
    int said(const QString& word) {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return static_cast<int>(output_.split('\n').count(word));
    }
    bool wait_for(const QString& word, int times = 1) {
        return eventually([&] { return said(word) >= times; });
    }

  private:
    QProcess process_;
    QString output_;
};

int run(const QString& program, const QStringList& args) {
    return QProcess::execute(program, args);
}

// The keyboard focus to the window with this title (no window manager runs here), and the
// pointer over it.
bool focus(const QString& title) {
    QProcess search;
    search.start("xdotool", {"search", "--name", "^" + title + "$"});
    search.waitForFinished(5000);
    const QString id = QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0);
    if (id.isEmpty()) return false;
    run("xdotool", {"mousemove", "--window", id, "20", "20"});
    return run("xdotool", {"windowfocus", "--sync", id}) == 0;
}

void press_hot_key(char key) {
    run("xdotool", {"key", QStringLiteral("alt+%1").arg(QChar(key).toLower())});
}

struct Session {
    QTemporaryDir dir;
    std::function<bool(QString*)> snip = [](QString*) { return true; };
    std::unique_ptr<app::AgentOrvoGUI> window;

    Session() {
        const auto paths = config::AppPaths::under(dir.path() + "/Kelvora");
        QDir().mkpath(paths.profiles_dir);
        const QString profile = paths.profile_path("Test");
        QFile f(profile);
        f.open(QIODevice::WriteOnly);
        // A key makes the agent, which reads document files.
        f.write(R"({"ai_config": {"gemini": {"key": "klucz-testowy", "model": ""}}})");
        f.close();
        app::MainWindowOptions o;
        o.workspaces.clear();
        o.paths = paths;
        o.protector = std::make_shared<platform::DummySecretProtector>();
        o.ask_for_profile = [profile](QWidget*, config::ConfigStore&) { return profile; };
        o.attach_console = false;
        o.quit_on_end = false;
        o.start_snipping_tool = [this](QString* error) { return snip(error); };
        window = std::make_unique<app::AgentOrvoGUI>(std::move(o));
    }
};

Session* session = nullptr;

class CaptureE2E : public ::testing::Test {
  protected:
    app::AgentOrvoGUI& w() { return *session->window; }
    int items() { return w().session().gallery().count(); }
    const capture::GalleryItem& last() {
        return w().session().gallery().item(w().session().gallery().count() - 1);
    }
    QString status() { return w().status_bar()->text(); }
    // Alt+Q, then the source of what it took ("" for nothing); the next one may come 2 s later.
    QString ingest() {
        QSignalSpy finished(&w().capture_sources(), &capture::CaptureSources::ingest_finished);
        press_hot_key('Q');
        EXPECT_TRUE(eventually([&] { return finished.count() == 1; })) << "no end of the ingest";
        pass(capture::CaptureSources::DEBOUNCE_MS + 100);
        return finished.isEmpty() ? QString("(none)") : finished.at(0).at(0).toString();
    }
};

TEST_F(CaptureE2E, SelectedTextIsTakenOnceAndScrubbed) {
    Program field("capture-text-field", {"Pacjent Jan Kowalski"});
    ASSERT_TRUE(field.wait_for("ready"));
    const int before = items();
    ASSERT_TRUE(focus("Pole tekstowe"));
    EXPECT_EQ(ingest(), "Tekst");
    EXPECT_EQ(field.said("copied"), 1) << "the copy reached the program in front";
    ASSERT_EQ(items(), before + 1);
    EXPECT_EQ(last().text(), "Pacjent [DANE_OSOBOWE]");
    EXPECT_EQ(status(), "✅ POBRANO: Tekst");
    EXPECT_TRUE(w().isVisible()) << "the window comes back after the copy";

    // The same selection again: copied again, not taken again.
    ASSERT_TRUE(focus("Pole tekstowe"));
    EXPECT_EQ(ingest(), "");
    EXPECT_EQ(field.said("copied"), 2);
    EXPECT_EQ(items(), before + 1);
    EXPECT_EQ(status(), "⚠️ Nic nie pobrano");
}

TEST_F(CaptureE2E, CopiedFilesByTheirKind) {
    QTemporaryDir dir;
    {
        QImageWriter webp(dir.filePath("zdjecie.webp"), "webp");
        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(webp.write(picture));
    }
    QFile gif(dir.filePath("animacja.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write("GIF89a");
    gif.close();
    extraction::testing::PdfBuilder text_pdf;
    text_pdf.text_page({"Rozpoznanie: nadcisnienie tetnicze I10, cholesterol LDL 3,1 mmol/l"});
    QFile pdf(dir.filePath("wynik.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(QByteArray::fromStdString(text_pdf.bytes()));
    pdf.close();
    extraction::testing::PdfBuilder scan_pdf;
    scan_pdf.image_page({180, 180, 180}, 144, 72);
    QFile scan(dir.filePath("skan.pdf"));
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    scan.write(QByteArray::fromStdString(scan_pdf.bytes()));
    scan.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("wyniki"));
    ASSERT_TRUE(eventually([&] { return w().context().agent() != nullptr; }))
        << "the profile's key makes the agent";

    struct Case {
        QString file;
        QString source;
        std::function<void(const capture::GalleryItem&)> check;
    };
    const Case cases[] = {
        {"zdjecie.webp", "Plik Obrazu",
         [](const capture::GalleryItem& item) { EXPECT_EQ(item.image().size(), QSize(64, 40)); }},
        {"animacja.gif", "Plik",
         [](const capture::GalleryItem& item) { EXPECT_EQ(item.text(), "PLIK: animacja.gif"); }},
        {"wynik.pdf", "Treść .PDF",
         [](const capture::GalleryItem& item) {
             EXPECT_TRUE(item.text().startsWith(
                 "--- TREŚĆ PLIKU: wynik.pdf ---\n\nRozpoznanie: nadcisnienie"))
                 << item.text().toStdString();
         }},
        {"skan.pdf", "Skan PDF (Obraz)",
         [](const capture::GalleryItem& item) { EXPECT_EQ(item.image().size(), QSize(400, 200)); }},
        // A folder is no file: the paths the file manager offers as text come in instead.
        {"wyniki", "Tekst",
         [&](const capture::GalleryItem& item) { EXPECT_EQ(item.text(), dir.filePath("wyniki")); }},
    };
    for (const auto& c : cases) {
        Program manager("capture-clipboard-source", {"files", dir.filePath(c.file)});
        ASSERT_TRUE(manager.wait_for("ready")) << c.file.toStdString();
        ASSERT_TRUE(focus("Zrodlo schowka"));
        const int before = items();
        EXPECT_EQ(ingest(), c.source) << c.file.toStdString();
        ASSERT_EQ(items(), before + 1) << c.file.toStdString();
        c.check(last());
        EXPECT_EQ(status(), "✅ POBRANO: " + c.source);
    }
}

TEST_F(CaptureE2E, ClipboardMarkedSecretAddsNothing) {
    Program manager("capture-clipboard-source", {"secret", "hasło-do-poczty"});
    ASSERT_TRUE(manager.wait_for("ready"));
    ASSERT_TRUE(focus("Zrodlo schowka"));
    const int before = items();
    EXPECT_EQ(ingest(), "");
    EXPECT_EQ(manager.said("copied"), 1);
    EXPECT_EQ(items(), before);
    EXPECT_EQ(status(), "⚠️ Nic nie pobrano");
    const QString log = w().left_pane()->log_area_global->toPlainText();
    EXPECT_TRUE(log.contains("menedżer haseł"));
    EXPECT_FALSE(log.contains("hasło-do-poczty"));
}

TEST_F(CaptureE2E, SnipIsTakenOnceAndBringsTheWindowForward) {
    QTemporaryDir dir;
    QImage region(120, 90, QImage::Format_RGB32);
    region.fill(Qt::magenta);
    ASSERT_TRUE(region.save(dir.filePath("region.png")));
    std::unique_ptr<Program> tool;
    session->snip = [&](QString*) {
        tool = std::make_unique<Program>("capture-clipboard-source",
                                         QStringList{"image", dir.filePath("region.png")});
        return true;
    };
    // Another program is in front when Alt+S is pressed.
    Program field("capture-text-field", {"cokolwiek"});
    ASSERT_TRUE(field.wait_for("ready"));
    ASSERT_TRUE(focus("Pole tekstowe"));
    ASSERT_TRUE(eventually([&] { return !w().isActiveWindow(); }));
    const int before = items();
    press_hot_key('S');
    ASSERT_TRUE(eventually([&] { return items() == before + 1; }));
    EXPECT_EQ(last().image().size(), QSize(120, 90));
    EXPECT_TRUE(eventually([&] { return w().isActiveWindow(); })) << "the window comes forward";
    EXPECT_FALSE(w().capture_sources().monitoring());
    pass(1500);
    EXPECT_EQ(items(), before + 1) << "taken once";
    session->snip = [](QString*) { return true; };
}

// Alt+S with the program's own snipping tool: the frozen screen, a drag, the region in the
// gallery once and the window forward.
TEST_F(CaptureE2E, OwnOverlayRegionIsTakenOnce) {
    session->snip = [](QString* error) { return session->window->start_own_snipping_tool(error); };
    const int before = items();
    press_hot_key('S');
    ASSERT_TRUE(eventually([] {
        auto* overlay = capture::active_region_overlay();
        return overlay && overlay->painted();
    }));
    EXPECT_FALSE(w().isVisible()) << "our window is out of the picture";
    ASSERT_EQ(run("xdotool", {"mousemove", "100", "80", "mousedown", "1", "mousemove", "200", "150",
                              "mousemove", "340", "260"}),
              0);
    ASSERT_TRUE(eventually(
        [] { return capture::active_region_overlay()->size_label_text() == "240 × 180 px"; }));
    ASSERT_EQ(run("xdotool", {"mouseup", "1"}), 0);
    ASSERT_TRUE(eventually([&] { return items() == before + 1; }));
    EXPECT_EQ(last().image().size(), QSize(240, 180));
    EXPECT_TRUE(eventually([&] { return w().isActiveWindow(); })) << "the window comes forward";
    pass(1500);
    EXPECT_EQ(items(), before + 1) << "taken once";
    session->snip = [](QString*) { return true; };
}

TEST_F(CaptureE2E, CancelledSnipThenAnImageCopiedLater) {
    QTemporaryDir dir;
    QImage picture(70, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    ASSERT_TRUE(picture.save(dir.filePath("pozniej.png")));
    bool started = false;
    session->snip = [&](QString*) {
        started = true;  // the user closes the tool without a region
        return true;
    };
    const int before = items();
    press_hot_key('S');
    ASSERT_TRUE(eventually([&] { return started; }));
    pass(1500);
    EXPECT_EQ(items(), before);
    EXPECT_TRUE(w().capture_sources().monitoring());
    Program browser("capture-clipboard-source", {"image", dir.filePath("pozniej.png")});
    ASSERT_TRUE(browser.wait_for("ready"));
    ASSERT_TRUE(eventually([&] { return items() == before + 1; }));
    EXPECT_EQ(last().image().size(), QSize(70, 50));
    session->snip = [](QString*) { return true; };
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    for (const char* tool : {"xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::fprintf(stderr, "%s missing\n", tool);
            return 1;
        }
    Session s;
    session = &s;
    if (!s.window->start()) return 1;
    // The profile (and with it the agent) comes 500 ms after the start.
    eventually([&] { return s.window->startup_done(); });
    const int result = RUN_ALL_TESTS();
    session = nullptr;
    return result;
}

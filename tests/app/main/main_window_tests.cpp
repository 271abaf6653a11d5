// The main window through the dialogs seam: tab order with tabs missing from the build,
// clearing the tab shown after a drag, new patient, layout memory, the runner's footer and
// error box, logout, restart, pinning and the gallery.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "app/config/config_store.h"
#include "app/header_panel.h"
#include "app/layout_memory.h"
#include "app/left_pane.h"
#include "app/main_window.h"
#include "app/patient_session.h"
#include "capture/capture_sources.h"
#include "capture/editor_popup.h"
#include "capture/gallery.h"
#include "capture/gallery_editors.h"
#include "capture/mini_window.h"
#include "capture/ocr_run.h"
#include "core/log.h"
#include "gui/scheduler.h"
#include "gui/scripted_responder.h"
#include "gui/toggle_switch.h"
#include "gui/widgets/clinic_data_manager.h"
#include "gui/widgets/tool_tip.h"
#include "gui/workspace_tab.h"
#include "platform/dummy_clipboard.h"
#include "platform/dummy_hotkeys.h"
#include "platform/dummy_secret_protector.h"
#include "platform/dummy_shell.h"
#include "platform/key_sender.h"
#include "platform/private_files.h"
#include "widget_helpers.h"

using namespace kelvora;
using app::AgentOrvoGUI;
using capture::GalleryItem;

namespace {

// Tests write these keys into profiles and expect the window to find them, so they must match the
// stored names. Every id but one follows the pattern, "ipz" giving "ipz_sash_pos"; "diagnoses" is
// stored under the shorter "diag_sash_pos" and needs its own branch.
QString sash_key_of(const QString& id) {
    if (id == "diagnoses") return "diag_sash_pos";
    return id + "_sash_pos";
}

// Minimal tab that counts what the window asks of it and keeps its widgets public so that tests
// can look inside. It has the record interface too, but having it is not enough: the window uses
// that role only when the registration goes through holding_record, as make_window does.
class FakeTab : public gui::WorkspaceTab, public gui::RecordRole {
  public:
    // The parameter id is moved from in the initialiser list, so the body has to use id_; reading
    // id there would give an unspecified, in practice empty, text.
    FakeTab(QString id, gui::AppContext& c, QWidget* p) : WorkspaceTab(c, p), id_(std::move(id)) {
        auto* v = new QVBoxLayout(this);
        source = new QPlainTextEdit(this);
        notes = new QPlainTextEdit(this);
        splitter = new QSplitter(Qt::Horizontal, this);
        // Two panes give the splitter exactly one sash, which is what splitter_slots() hands to
        // the window. They stay empty because only the position between them matters here.
        splitter->addWidget(new QWidget);
        splitter->addWidget(new QWidget);
        v->addWidget(source);
        v->addWidget(notes);
        v->addWidget(splitter, 1);
        // Both fields start with text, so a test can tell a field that was emptied from one that
        // was never filled.
        source->setPlainText("źródło " + id_);
        notes->setPlainText("notatki " + id_);
    }
    QString tab_id() const override { return id_; }
    void empty_for_new_patient() override {
        // Counted before the possible throw, so a tab that fails its reset still shows that it was
        // asked. The new patient test relies on this: "ipz" fails there and its count is still 1.
        ++new_patient_calls;
        // Throwing here leaves both texts as they were, which makes this a reset that failed as a
        // whole.
        if (fail_on_reset) throw std::runtime_error("zepsuty");
        source->clear();
        notes->clear();
    }
    QString reset_failure_text() const override { return "Błąd resetu " + id_ + ": "; }
    // The texts carry the id, so a test can tell from the dialog title alone which tab the window
    // was about to clear.
    gui::ClearQuestion clear_question() const override {
        return {"Czyść " + id_, "Wyczyścić " + id_ + "?"};
    }
    void empty_tab() override {
        ++clear_calls;
        source->clear();  // the notes stay, as a tab's own rule may keep them
    }
    std::vector<gui::SplitterSlot> splitter_slots() const override {
        return {{sash_key_of(id_), splitter, 0}};
    }
    void accept_ocr_record(const Json&) override {}
    QString ocr_context() const override { return {}; }
    // Hands out whatever a test put into verified. An empty optional means that this tab has no
    // verified record, which is the state every tab starts in.
    std::optional<Record> validated_data() const override { return verified; }

    QPlainTextEdit* source = nullptr;
    QPlainTextEdit* notes = nullptr;
    QSplitter* splitter = nullptr;
    int new_patient_calls = 0;
    int clear_calls = 0;
    bool fail_on_reset = false;
    std::optional<Record> verified;  // set: this tab holds the verification panel

  private:
    QString id_;
};

// Reads the context whenever it is hidden or resized, as a tab that lays itself out from shared
// state does; the window hides it on the way down.
class ContextReadingTab : public FakeTab {
  public:
    using FakeTab::FakeTab;
    // These two are static because the teardown test reads the count after the window and its tabs
    // have been destroyed; a member of the tab would be gone by then. Being shared by all
    // instances, closing has to be set back after use.
    static inline int reads_while_closing = 0;
    static inline bool closing = false;

  protected:
    void hideEvent(QHideEvent* event) override {
        FakeTab::hideEvent(event);
        read_context();
    }
    void resizeEvent(QResizeEvent* event) override {
        FakeTab::resizeEvent(event);
        read_context();
    }

  private:
    // Asks the context for staff and for the patient line, which are two different reads of shared
    // state. Both run on each hide and resize, but only those made while closing is set are
    // counted.
    void read_context() {
        const templates::DoctorFields staff = ctx_.staff();
        const QString line = ctx_._get_patient_str();
        // The patient line is not empty even when no patient was typed, since it is then a row of
        // 67 dots, as patient_line_data shows. The test can therefore count reads without filling
        // in the header.
        if (closing && !line.isEmpty()) ++reads_while_closing;
        (void)staff;
    }
};

// Everything one test needs around a window: a temporary folder with its profiles, the queued
// login answers, the clock and the clipboard. The login callback made in make_window keeps a
// pointer to this object, so an Env must outlive its windows; declaring it before the window in
// each test takes care of that.
struct Env {
    // Must stay declared ahead of paths, because members are initialised in the order of
    // declaration and the constructor builds paths from this folder.
    QTemporaryDir dir;
    config::AppPaths paths;
    // Each login takes one answer from the front. When the queue is empty the login returns an
    // empty text, which the window takes as no profile chosen: start() then returns false, and a
    // logout closes the window.
    std::deque<QString> logins;  // answers of the login window, in order
    int login_calls = 0;
    bool print_choice = false;  // print the choice as the login window does
    // The window's timers run only when a test moves this clock.
    std::shared_ptr<gui::ManualScheduler> clock = std::make_shared<gui::ManualScheduler>();

    // The profiles folder is made here because tests write their profiles before any window
    // exists. The rest of the tree is left for start() to provide, which is what the test without
    // a profile looks at.
    Env() : paths(config::AppPaths::under(dir.path() + "/Kelvora")) {
        QDir().mkpath(paths.profiles_dir);
    }
    // Replaces the file if it is there already and returns its path, which is the form in which
    // logins expects an answer. The file is closed when the function returns, so a window can read
    // the complete text straight away.
    QString write_profile(const QString& name, const Json& doc) {
        const QString path = paths.profile_path(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(doc.dump(4)));
        return path;
    }
    // Reads the file itself and not the window's copy in memory, so a comparison on the result
    // proves that a save reached the disk.
    Json read_profile(const QString& name) {
        QFile f(paths.profile_path(name));
        f.open(QIODevice::ReadOnly);
        return Json::parse(f.readAll().toStdString());
    }

    // One clipboard shared by the window and the test. Tests read what the window put there, and
    // CopyingKeys writes to the same object when it plays the program in front.
    std::shared_ptr<platform::DummyClipboard> clipboard =
        std::make_shared<platform::DummyClipboard>();

    // Builds a window around fake tabs but does not start it; the caller pushes the login answers
    // and calls start(). The console mirror and the hot keys are off unless asked for, so a test
    // meets only the parts it is about.
    std::unique_ptr<AgentOrvoGUI> make_window(
        const QStringList& ids, bool console = false,
        const std::function<void(app::MainWindowOptions&)>& adjust = {}) {
        app::MainWindowOptions o;
        // Whatever registrations the options begin with are dropped, so the window holds just the
        // tabs named in ids, and an empty list gives a window with no tabs.
        o.workspaces.clear();
        for (const QString& id : ids)
            o.workspaces.push_back(gui::holding_record<FakeTab>(
                {id, " " + id + " ", "➡ " + id, id,
                 [id](gui::AppContext& c, QWidget* p) { return new FakeTab(id, c, p); }}));
        o.paths = paths;
        o.protector = std::make_shared<platform::DummySecretProtector>();
        // The callback is used at the start and again at each logout, so login_calls counts both.
        // A logout with no new answer leaves it at 2.
        o.ask_for_profile = [this](QWidget*, config::ConfigStore&) {
            ++login_calls;
            if (logins.empty()) return QString();
            QString next = logins.front();
            logins.pop_front();
            // Printed from inside the login call, at the moment the choice is made. The test on
            // the order of lines uses this to check that a printed line and the window's own
            // entries about the same login are not swapped. Only the base name is printed, so the
            // profile B shows as "B".
            if (print_choice)
                kelvora::log::print("✅ Wybrano profil: " +
                                    QFileInfo(next).baseName().toStdString());
            return next;
        };
        o.attach_console = console;
        o.register_hotkeys = false;
        // All tests share one application object, and several of them end their window, so the end
        // of a window must not quit the application under the tests that follow.
        o.quit_on_end = false;
        o.scheduler = clock;
        o.clipboard = clipboard;
        // Applied last, so a test can add to or override anything set above, for example an extra
        // registration or a hot key factory.
        if (adjust) adjust(o);
        return std::make_unique<AgentOrvoGUI>(std::move(o));
    }
};

// Takes the order from the pages as the notebook holds them, not from layout().tab_order, so tests
// can compare what is shown with what is remembered. The cast relies on every page being a
// workspace tab.
QStringList notebook_ids(const AgentOrvoGUI& w) {
    QStringList ids;
    for (int i = 0; i < w.notebook()->count(); ++i)
        ids << static_cast<gui::WorkspaceTab*>(w.notebook()->widget(i))->tab_id();
    return ids;
}

// Finds a tab by id wherever it stands in the notebook. The result is null for an id that was not
// built, and the cast is right only for windows whose tabs are FakeTab or derived from it.
FakeTab* tab(const AgentOrvoGUI& w, const QString& id) {
    // An entry can be null, so it is tested before its id is asked for.
    for (const auto& t : w.workspace_tabs())
        if (t && t->tab_id() == id) return static_cast<FakeTab*>(t.data());
    return nullptr;
}

// Builds the type that layout().tab_order has, which QCOMPARE needs on both sides. The call's
// parentheses also keep the commas of the list from being read as separate macro arguments.
std::vector<std::string> strings(std::initializer_list<const char*> l) {
    return {l.begin(), l.end()};
}

QString last_log_line(const AgentOrvoGUI& w) {
    // Empty parts are skipped because a log that ends in a line break would otherwise give an
    // empty last line.
    const QStringList lines =
        w.left_pane()->log_area_global->toPlainText().split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.back();
}

bool log_contains(const AgentOrvoGUI& w, const QString& text) {
    return w.left_pane()->log_area_global->toPlainText().contains(text);
}

using kelvora::test::when_modal_shows;

// "🏥 Dane Poradni", a new clinic name, "💾 ZAPISZ".
void save_clinic_name(AgentOrvoGUI& w, const QString& name) {
    // The handler has to be in place before the click below: the clinic dialog is modal, so the
    // click does not return until the dialog is over and nothing placed after it could fill the
    // dialog in.
    when_modal_shows([name](QWidget* modal) {
        auto* dialog = qobject_cast<ClinicDataManager*>(modal);
        // A failure here returns from this handler only; the test is marked as failed but the code
        // after the click still runs.
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("name"))->setText(name);
        dialog->findChild<QPushButton*>(QStringLiteral("save_button"))->click();
    });
    w.header()->clinic_button->click();
}

// A plain one-colour picture; the size is all that the tests tell pictures apart by. The defaults
// are what gives the "1920x1080" label expected in the gallery tests.
QImage screenshot(int w = 1920, int h = 1080) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    return img;
}

// What makes the header hard to read: widgets over one another or over its edge, captions or
// button texts cut. Empty when there is nothing.
QString header_faults(const app::HeaderPanel& header) {
    // Gathers the labels, fields and buttons that are visible relative to the header, at any
    // depth. Asking relative to the header keeps the result independent of whether the widgets
    // above it are shown.
    QList<QWidget*> parts;
    for (QWidget* w : header.findChildren<QWidget*>())
        if (w->isVisibleTo(&header) && (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
                                        qobject_cast<QPushButton*>(w)))
            parts << w;
    // Names a widget for the failure message. A field has no caption of its own, so the label
    // among its parent's children that has it as buddy lends its text; without such a label the
    // plain word "pole" is used.
    auto name = [](const QWidget* w) {
        if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
        if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
        if (auto* buddy = w->parentWidget()) {
            for (auto* l : buddy->findChildren<QLabel*>())
                if (l->buddy() == w) return "pole " + l->text();
        }
        return QString("pole");
    };
    // Parts can sit in nested containers, each with its own origin. Mapping every rectangle to the
    // header puts them in one coordinate system, without which neither the edge check nor the
    // overlap check would mean anything.
    auto rect_of = [&](const QWidget* w) { return QRect(w->mapTo(&header, QPoint()), w->size()); };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRect r = rect_of(parts[i]);
        if (!header.rect().contains(r)) return name(parts[i]) + " wystaje poza nagłówek";
        // Starting at i + 1 compares each pair once and never a widget with itself. Neighbours
        // that only touch are accepted: a part covering x 0 to 99 and one starting at x 100 share
        // no pixel.
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            if (r.intersects(rect_of(parts[j])))
                return name(parts[i]) + " nachodzi na " + name(parts[j]);
        const QFontMetrics fm = parts[i]->fontMetrics();
        // A label narrower than its own text in its own font is drawn cut, so the width is
        // measured with that widget's metrics and not with the header's.
        if (auto* l = qobject_cast<QLabel*>(parts[i]);
            l && l->width() < fm.horizontalAdvance(l->text()))
            return "ucięty podpis " + l->text();
        // A button needs room for its frame and padding as well, which its size hint includes. The
        // bare text width is checked too, in case a hint is smaller than the text.
        if (auto* b = qobject_cast<QPushButton*>(parts[i]);
            b &&
            (b->width() < b->sizeHint().width() || b->width() < fm.horizontalAdvance(b->text())))
            return "ucięty przycisk " + b->text();
        // A field can scroll its text, so its content says nothing about the room it needs; the
        // minimum width it was given is the measure instead.
        if (auto* e = qobject_cast<QLineEdit*>(parts[i]); e && e->width() < e->minimumWidth())
            return "ściśnięte " + name(e);
    }
    return {};
}

// The program in front: Ctrl+C copies its selection onto the clipboard.
class CopyingKeys : public platform::KeySender {
  public:
    // The clipboard must be the one given to the window, otherwise the copy would land where the
    // window does not look.
    explicit CopyingKeys(std::shared_ptr<platform::DummyClipboard> clipboard)
        : clipboard_(std::move(clipboard)) {}
    QString selection;
    // Only Ctrl and C with no other modifier copies; any other chord is reported as sent and
    // changes nothing. The selection is read at the time of the call, so a test may change it
    // between two presses.
    bool send_chord(const platform::Hotkey& chord, QString*) override {
        if (chord.modifiers == platform::HOTKEY_CTRL && chord.key == 'C')
            clipboard_->contents_text = selection;
        return true;
    }
    bool release(const platform::Hotkey&, QString*) override { return true; }
    std::optional<std::uint64_t> active_window() const override { return std::nullopt; }

  private:
    std::shared_ptr<platform::DummyClipboard> clipboard_;
};

// Moves the window's clock and lets the capture's workers deliver, until `done` holds.
template <class Done>
bool drive(gui::ManualScheduler& clock, Done done) {
    // Each round does three things that depend on one another: the clock fires the window's
    // timers, processEvents delivers what worker threads queued, and the short sleep gives those
    // threads real time to work. The limit is 400 rounds of 50 ms, which is 20 seconds on the
    // window's clock but only about a second of waiting.
    for (int i = 0; i < 400 && !done(); ++i) {
        clock.advance(50);
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    // Asked once more because the loop also ends when the rounds run out. The condition is called
    // many times, so it must have no side effects.
    return done();
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot with a _data partner once for
// every row. The tests build their own Env or widgets, so no profile passes from one to another.
// The shell set through platform::set_shell is shared by the whole process, and a test that
// replaces it has to give it back at the end.
class MainWindowTests : public QObject {
    Q_OBJECT
  private slots:
    // The parts are trimmed and then joined. The comma appears only when a PESEL follows a name,
    // and a surname alone keeps the space that would have separated it from the first name. With
    // nothing but blanks the line is 67 dots, the same as for empty fields.
    void patient_line_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("pesel");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << ""
                               << ""
                               << "" << QString(67, '.');
        QTest::newRow("blanks only") << "  "
                                     << " "
                                     << " " << QString(67, '.');
        QTest::newRow("pesel only") << ""
                                    << ""
                                    << "44051401458"
                                    << "PESEL: 44051401458";
        QTest::newRow("surname only") << ""
                                      << "Kowalski"
                                      << ""
                                      << " Kowalski";
        QTest::newRow("name and surname") << "Jan"
                                          << "Kowalski"
                                          << ""
                                          << "Jan Kowalski";
        QTest::newRow("all, trimmed") << " Jan "
                                      << "Kowalski "
                                      << " 440514 "
                                      << "Jan Kowalski, PESEL: 440514";
    }
    void patient_line() {
        QFETCH(QString, name);
        QFETCH(QString, surname);
        QFETCH(QString, pesel);
        QFETCH(QString, line);
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({});
        QVERIFY(w->start());
        w->header()->patient_field("name")->setText(name);
        w->header()->patient_field("surname")->setText(surname);
        w->header()->patient_field("pesel")->setText(pesel);
        // The values were typed into the header widgets and are read back through the context, so
        // this also covers the way from the fields to the shared state.
        QCOMPARE(w->context()._get_patient_str(), line);
    }

    void sash_bounds_data() {
        QTest::addColumn<QString>("stored");  // JSON text of the value
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expected");
        // A stored position counts only strictly between 50 and the width minus 50. With a width
        // of 1400 that is 51 to 1349, so 400 is kept while 50 and 1350 themselves already fall
        // back to the default of 550.
        QTest::newRow("inside") << "400" << 1400 << 400;
        QTest::newRow("too small") << "30" << 1400 << 550;
        QTest::newRow("exactly 50") << "50" << 1400 << 550;
        QTest::newRow("too close to the right edge") << "1390" << 1400 << 550;
        QTest::newRow("width minus 50") << "1350" << 1400 << 550;
        // The value has to be a JSON integer. 400.0 is in range but is a floating-point number, so
        // it is refused just like the text and the null below.
        QTest::newRow("fraction") << "400.0" << 1400 << 550;
        QTest::newRow("text") << "\"400\"" << 1400 << 550;
        QTest::newRow("null") << "null" << 1400 << 550;
    }
    void sash_bounds() {
        QFETCH(QString, stored);
        QFETCH(int, width);
        QFETCH(int, expected);
        Json config = Json::object();
        config["left_v_sash_pos"] = Json::parse(stored.toStdString());
        QCOMPARE(app::bounded_sash_position(config, "left_v_sash_pos", 550, width), expected);
        // A key that is missing altogether gives the default as well, whatever the width.
        QCOMPARE(app::bounded_sash_position(Json::object(), "left_v_sash_pos", 550, width), 550);
    }

    // Saved geometry against the screens there are now (available areas).
    void fit_to_screens_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QRect full_hd(0, 0, 1920, 1040);  // a task bar below
        const QRect right(1920, 0, 1280, 1024);
        // A window that lies wholly on a screen is left exactly as it was saved.
        QTest::newRow("on the screen")
            << QRect(100, 50, 1400, 900) << QList<QRect>{full_hd} << QRect(100, 50, 1400, 900);
        // The size is kept and the corner is pulled back until the far edges fit: 1920 - 1400 =
        // 520 across and 1040 - 900 = 140 down.
        QTest::newRow("a screen that is gone")
            << QRect(3200, 2100, 1400, 900) << QList<QRect>{full_hd} << QRect(520, 140, 1400, 900);
        QTest::newRow("above and left")
            << QRect(-500, -300, 1400, 900) << QList<QRect>{full_hd} << QRect(0, 0, 1400, 900);
        // The corner is on the screen but the far edges are not: 1000 + 1400 passes 1920 and 500 +
        // 900 passes 1040. The result is the same 520 and 140 as for a window that was off the
        // screen entirely.
        QTest::newRow("hanging over the edge")
            << QRect(1000, 500, 1400, 900) << QList<QRect>{full_hd} << QRect(520, 140, 1400, 900);
        // A window that cannot fit is first cut to the size of the available area, after which
        // only the area's own corner is left for it.
        QTest::newRow("larger than the screen")
            << QRect(10, 10, 2500, 1600) << QList<QRect>{full_hd} << QRect(0, 0, 1920, 1040);
        // The limit is the available area and not the whole screen, so with a bar on top the
        // window starts at y 40.
        QTest::newRow("task bar on top")
            << QRect(0, 0, 800, 600) << QList<QRect>{QRect(0, 40, 1920, 1040)}
            << QRect(0, 40, 800, 600);
        QTest::newRow("second screen")
            << QRect(2000, 100, 1000, 700) << QList<QRect>{full_hd, right}
            << QRect(2000, 100, 1000, 700);
        // The saved x range, 1500 to 2499, is covered by the two screens together. Nothing is
        // hidden, so a window laid across the seam is not pushed onto one of them.
        QTest::newRow("across two screens")
            << QRect(1500, 100, 1000, 700) << QList<QRect>{full_hd, right}
            << QRect(1500, 100, 1000, 700);
        // The window still overlaps the second screen between x 3000 and 3199, so that screen is
        // the one it is fitted to. It is cut from 1400 to 1280 wide, which leaves x 1920 as the
        // only place; y and the height already fit.
        QTest::newRow("off the second screen, wider than it")
            << QRect(3000, 100, 1400, 900) << QList<QRect>{full_hd, right}
            << QRect(1920, 100, 1280, 900);
        // The window touches no screen, and the first screen in the list is used, here the right
        // one, although the other lies nearer to the saved place. The order of the list therefore
        // matters.
        QTest::newRow("left of the second screen")
            << QRect(-3000, 0, 800, 600) << QList<QRect>{right, full_hd}
            << QRect(1920, 0, 800, 600);
        // With no screen to measure against, the saved rectangle comes back unchanged.
        QTest::newRow("no screens")
            << QRect(3200, 2100, 1400, 900) << QList<QRect>{} << QRect(3200, 2100, 1400, 900);
    }
    void fit_to_screens() {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(app::fit_to_screens(saved, screens), expected);
    }

    void saved_position_off_every_screen_opens_on_screen() {
        Env env;
        // The text holds width x height + x + y: a window of 1400 by 900 with its corner at 3200,
        // 2100. It takes effect only when the profile is loaded, so the clock has to be moved
        // before the position is checked.
        env.logins.push_back(
            env.write_profile("P", Json{{"main_window_geometry", "1400x900+3200+2100"}}));
        auto w = env.make_window({});
        QVERIFY(w->start());
        env.clock->advance(500);  // the profile load
        // The offscreen screen is smaller than the window's least size: its corner must show.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(w->geometry().topLeft()),
                 qPrintable(QString("%1,%2").arg(w->x()).arg(w->y())));
    }

    void dragged_order_keeps_missing_ids() {
        // The ids that exist keep the set of places they had and only swap among those. Here ipz
        // and ocr own places 1 and 2, so after the drag place 1 holds ocr and place 2 holds ipz,
        // while physio stays first and the last three do not move.
        const auto prev = strings({"physio", "ipz", "ocr", "passport", "diagnoses", "education"});
        // Only ipz and ocr exist; ocr dragged before ipz.
        QCOMPARE(app::merge_dragged_order(prev, strings({"ocr", "ipz"})),
                 strings({"physio", "ocr", "ipz", "passport", "diagnoses", "education"}));
        // When the visible order has not changed, the merge must give back the very same list, or
        // saving without a drag would reorder the profile.
        QCOMPARE(app::merge_dragged_order(prev, strings({"ipz", "ocr"})), prev);
    }

    void gallery_columns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // A column takes 130 px and only whole ones count, so 400 px hold 3 and 260 px hold 2. The
        // result never falls below one: 129 px would give 0, and so would the width of 1 that a
        // widget not yet laid out may report.
        QTest::newRow("400 px") << 400 << 3;
        QTest::newRow("129 px") << 129 << 1;
        QTest::newRow("130 px") << 130 << 1;
        QTest::newRow("260 px") << 260 << 2;
        QTest::newRow("not mapped") << 1 << 1;
    }
    void gallery_columns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(capture::gallery_columns(width), columns);
    }

    void gallery_item_labels() {
        const QString forty(40, 'a');
        // The preview holds up to 40 characters; the dots are added only when something was really
        // cut, so exactly 40 stay as they are.
        QCOMPARE(capture::text_preview(forty), forty);
        QCOMPARE(capture::text_preview(forty + "b"), forty + "...");
        // Surrounding white space is trimmed before counting. The raw text is longer than 40
        // characters, but what is left after trimming is exactly 40 and gets no dots.
        QCOMPARE(capture::text_preview("  \n" + forty + "  "), forty);
        // Emoji count as one character each and are never cut in half.
        const QString emoji = QString("😀").repeated(41);
        // This emoji takes two QString units, so 41 of them have a size of 82. Cutting by units at
        // 40 would leave only 20 of them, and an odd limit would split one in half.
        QCOMPARE(capture::text_preview(emoji), QString("😀").repeated(40) + "...");
        QCOMPARE(GalleryItem(screenshot()).size_label(), QString("1920x1080"));
        QCOMPARE(GalleryItem(QImage()).size_label(), QString("?x?"));
        QCOMPARE(GalleryItem(QString("tekst")).size_label(), QString("TXT"));
        // An image without pixels has no thumbnail, so a caller must test the optional before
        // using it.
        QVERIFY(!GalleryItem(QImage()).thumbnail().has_value());
        const GalleryItem wide(screenshot(1920, 300));
        const auto& thumb = wide.thumbnail();
        QVERIFY(thumb.has_value());
        // The thumbnail is 100 by 100 whatever the shape of the source, here 1920 by 300, so every
        // tile takes the same room.
        QCOMPARE(thumb->size(), QSize(100, 100));
    }

    void no_profile_ends_without_showing_the_window() {
        Env env;
        auto w = env.make_window({"ipz"});
        // No login answer was queued, so the login returns an empty text and start() has to report
        // that there is no session to run.
        QVERIFY(!w->start());
        QVERIFY(!w->isVisible());
        // Provisioning happened before the login window.
        QVERIFY(QFile::exists(env.paths.master_path));
    }

    void missing_tabs_keep_their_place_in_tab_order() {
        Env env;
        env.logins.push_back(env.write_profile(
            "Jan", Json{{"tab_order", {"physio", "ipz"}}, {"doc_fields", {{"name", "Jan"}}}}));
        auto w = env.make_window({"physio", "ipz"});
        QVERIFY(w->start());
        QCOMPARE(notebook_ids(*w), QStringList({"physio", "ipz"}));
        // The profile names two tabs only. The other known ids follow the stored ones in their
        // default order, so the remembered list is complete even though four of its tabs have no
        // page in the notebook.
        QCOMPARE(w->layout().tab_order,
                 strings({"physio", "ipz", "ocr", "passport", "diagnoses", "education"}));
        // A second load must come to the same result: ids without a page are neither dropped nor
        // allowed to shift those that have one.
        w->profile().load_gui_config(true);
        QCOMPARE(notebook_ids(*w), QStringList({"physio", "ipz"}));

        w->notebook()->tabBar()->moveTab(1, 0);  // the user drags ipz to the front
        // The two visible tabs trade places 0 and 1, and the four ids without a page stay where
        // they were.
        QCOMPARE(w->layout().tab_order,
                 strings({"ipz", "physio", "ocr", "passport", "diagnoses", "education"}));
        // What goes to the file is the full list, not just the visible tabs; otherwise a program
        // that does have the other tabs would lose their places after this save.
        QVERIFY(w->profile().save_gui_config(true));
        const Json saved = env.read_profile("Jan");
        QCOMPARE(saved["tab_order"].get<std::vector<std::string>>(),
                 strings({"ipz", "physio", "ocr", "passport", "diagnoses", "education"}));
        QCOMPARE(saved["doc_fields"]["name"].get<std::string>(), std::string("Jan"));
    }

    void dragging_a_tab_by_mouse_reorders_and_selects_it() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({"ipz", "passport", "ocr"});
        QVERIFY(w->start());
        env.clock->advance(1500);
        QVERIFY(w->startup_done());
        QTabBar* bar = w->notebook()->tabBar();
        // The tabs were registered as ipz, passport, ocr but show up in the default order. A
        // profile with no tab_order is therefore not ordered by registration.
        QCOMPARE(notebook_ids(*w), QStringList({"ipz", "ocr", "passport"}));
        // The third tab dragged onto the first tab's label.
        const QPoint from = bar->tabRect(2).center();
        const QPoint to = bar->tabRect(0).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        // The pointer travels in ten steps, the tenth landing exactly on the target. Each event
        // states that the left button is held, which the tab bar needs in order to treat the moves
        // as a drag.
        for (int i = 1; i <= 10; ++i) {
            QMouseEvent move(QEvent::MouseMove, from + (to - from) * i / 10,
                             bar->mapToGlobal(from + (to - from) * i / 10), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &move);
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
        // The bar may finish moving the tab after the release, in Qt's real event loop, which the
        // manual clock does not drive; hence the waiting comparison.
        QTRY_COMPARE(notebook_ids(*w), QStringList({"passport", "ipz", "ocr"}));
        QCOMPARE(w->current_tab_id(), QString("passport"));
        // Only the dragged tab changes its place relative to the others: passport goes to the
        // front and the rest keep the default order, including the three that have no page.
        QCOMPARE(w->layout().tab_order,
                 strings({"passport", "ipz", "ocr", "diagnoses", "education", "physio"}));
    }

    void loaded_order_is_applied_to_the_notebook() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json{{"tab_order", {"ocr", "ipz"}}}));
        auto w = env.make_window({"ipz", "passport", "ocr"});
        QVERIFY(w->start());
        // passport is not named in the profile, so it comes after the named tabs instead of
        // disappearing.
        QCOMPARE(notebook_ids(*w), QStringList({"ocr", "ipz", "passport"}));
        Json doc = env.read_profile("P");
        // The order is changed on disk behind the running window, and it holds an id the program
        // does not know. That id is skipped, and ipz, which is no longer named, moves to the end.
        doc["tab_order"] = {"passport", "unknown", "ocr"};
        env.write_profile("P", doc);
        // The length of the log before the load marks where the new text starts, so lines written
        // by an earlier load cannot satisfy the check.
        const qsizetype before = w->left_pane()->log_area_global->toPlainText().size();
        w->profile().load_gui_config(false);
        QCOMPARE(notebook_ids(*w), QStringList({"passport", "ocr", "ipz"}));
        // The success line comes once the window holds the profile, after what applying it logs.
        const QString logged = w->left_pane()->log_area_global->toPlainText().mid(before);
        const qsizetype applied = logged.indexOf("[GUI] Zaktualizowano kolejność zakładek.");
        const qsizetype loaded = logged.indexOf("[SUKCES] Konfiguracja wczytana poprawnie.");
        QVERIFY2(applied >= 0 && loaded > applied, qPrintable(logged));
    }

    void clear_tab_follows_the_tab_shown_after_a_drag() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({"ipz", "passport", "ocr"});
        QVERIFY(w->start());
        QCOMPARE(notebook_ids(*w), QStringList({"ipz", "ocr", "passport"}));
        w->notebook()->tabBar()->moveTab(2, 0);  // passport to the front
        // The page is selected after the move so that index 0 now means passport. Had the window
        // kept a list of tabs from before the drag, index 0 would still be ipz there.
        w->notebook()->setCurrentIndex(0);
        ui::ScriptedResponder answers;
        answers.no();
        w->clear_current_tab();
        // The refusal must be seen before the second question: the count stays 0 until the answer
        // is yes.
        QCOMPARE(tab(*w, "passport")->clear_calls, 0);
        answers.yes();
        w->clear_current_tab();
        QCOMPARE(answers.shown.size(), size_t(2));
        QCOMPARE(answers.shown.back().title, QString("Czyść passport"));
        QCOMPARE(answers.shown.back().default_answer, ui::DefaultAnswer::No);
        QCOMPARE(tab(*w, "passport")->clear_calls, 1);
        QCOMPARE(tab(*w, "ipz")->clear_calls, 0);
        QCOMPARE(tab(*w, "ocr")->clear_calls, 0);
        QVERIFY(tab(*w, "passport")->source->toPlainText().isEmpty());
        // The notes survive because FakeTab::empty_tab leaves them. That shows the window uses the
        // tab's own rule for clearing and not the reset for a new patient, which would empty both.
        QVERIFY(!tab(*w, "passport")->notes->toPlainText().isEmpty());
    }

    void new_patient_empties_every_tab_gallery_and_header() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({"ipz", "ocr", "physio"});
        QVERIFY(w->start());
        w->header()->patient_field("name")->setText("Jan");
        w->header()->patient_field("pesel")->setText("44051401458");
        w->header()->doc_field("name")->setText("Anna");
        w->session().add_to_gallery(GalleryItem(screenshot()));
        w->left_pane()->global_ocr_text->setPlainText("OCR poprzedniego pacjenta");
        w->session().set_last_ocr({"surowy", Json{{"wiek", 60}}});
        tab(*w, "ipz")->fail_on_reset = true;  // one failing tab must not stop the others

        ui::ScriptedResponder answers;
        // The first question is refused and nothing may have changed: not the header, not the
        // gallery, and no tab may even have been asked.
        answers.no();
        w->reset_all_data();
        QCOMPARE(w->header()->patient_field("name")->text(), QString("Jan"));
        QCOMPARE(w->session().gallery().count(), 1);
        QCOMPARE(tab(*w, "ocr")->new_patient_calls, 0);

        QCOMPARE(answers.shown.back().default_answer, ui::DefaultAnswer::No);
        answers.yes();
        w->reset_all_data();
        QVERIFY(w->header()->patient_field("name")->text().isEmpty());
        QVERIFY(w->header()->patient_field("pesel")->text().isEmpty());
        // Staff fields belong to the person who is logged in, not to the patient, so a new patient
        // leaves them alone.
        QCOMPARE(w->header()->doc_field("name")->text(), QString("Anna"));
        QVERIFY(w->session().gallery().empty());
        QCOMPARE(w->left_pane()->gallery->tile_count(), 0);
        QVERIFY(w->left_pane()->global_ocr_text->toPlainText().isEmpty());
        QVERIFY(w->left_pane()->global_ocr_text->isReadOnly());
        QVERIFY(w->context().last_ocr().data.empty());
        QVERIFY(w->context().last_ocr().raw_text.isEmpty());
        // One call per tab shows two things: the refused question asked none of them, and the
        // exception from ipz did not keep the tabs after it from being reset.
        for (const char* id : {"ipz", "ocr", "physio"}) QCOMPARE(tab(*w, id)->new_patient_calls, 1);
        QVERIFY(tab(*w, "physio")->notes->toPlainText().isEmpty());
        QVERIFY(log_contains(*w, "[KONFIG] Resetowanie całego formularza ('Nowy Pacjent')..."));
        // The closing line is still the last one in the log after a tab failed, so the reset ran
        // through to its end.
        QVERIFY(last_log_line(*w).endsWith("[INFO] Wszystkie pola wyczyszczone. Gotowy do pracy."));
    }

    void splitter_positions_wait_for_their_tab() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({"ipz", "education"});
        QVERIFY(w->start());
        env.clock->advance(1500);
        QVERIFY(w->startup_done());
        // The three values cover the three paths: education is not shown and has to wait, ipz
        // holds a value below the limit of 50, and the main pane belongs to no tab and is set at
        // once.
        Json config = {
            {"education_sash_pos", 300}, {"ipz_sash_pos", 30}, {"main_pane_sash_pos", 420}};
        w->notebook()->setCurrentIndex(0);  // ipz
        w->layout()._restore_sash_positions(config);
        QCOMPARE(app::splitter_position(w->main_pane(), 0).value(), 420);
        QCOMPARE(w->layout().pending_position("education_sash_pos").value(), 300);
        // The shown tab takes its own position (30 is out of bounds: the default) 10 ms later.
        QVERIFY(w->layout().pending_position("ipz_sash_pos").has_value());
        // Only the tab on show uses up its position here; the value for education must still be
        // waiting after this, until its tab is opened.
        env.clock->advance(10);
        QVERIFY(!w->layout().pending_position("ipz_sash_pos").has_value());
        QCOMPARE(app::splitter_position(tab(*w, "ipz")->splitter, 0).value(), 650);
        QVERIFY(w->layout().pending_position("education_sash_pos").has_value());

        w->notebook()->setCurrentIndex(1);
        env.clock->advance(10);
        QVERIFY(!w->layout().pending_position("education_sash_pos").has_value());
        QSplitter* edu = tab(*w, "education")->splitter;
        // This is the stored 300, taken when the tab was first shown. It is used once and then
        // forgotten, so it cannot come back later over a position the user chose.
        QCOMPARE(app::splitter_position(edu, 0).value(), 300);
        // What the user drags afterwards survives switching tabs.
        kelvora::test::drag_splitter_handle(edu, 0, 200);
        QCOMPARE(app::splitter_position(edu, 0).value(), 200);
        w->notebook()->setCurrentIndex(0);
        w->notebook()->setCurrentIndex(1);
        // More than the 10 ms a waiting position needs, so if the old 300 were still kept
        // somewhere it would have been applied by now.
        env.clock->advance(30);
        QCOMPARE(app::splitter_position(edu, 0).value(), 200);
        // And a save writes it.
        QVERIFY(w->profile().save_gui_config(true));
        QCOMPARE(env.read_profile("P")["education_sash_pos"].get<int>(), 200);
    }

    // A save keeps what the user set: the profile's position where the panes' minimums clamp
    // it, the profile's position for tabs not opened in this session (their splitters were
    // never laid out), and what the user dragged, through a logout and a login.
    void saved_splitters_are_what_the_user_set() {
        Env env;
        const Json layout = {{"ipz_sash_pos", 700},
                             {"passport_sash_pos", 480},
                             {"diag_sash_pos", 520},
                             {"education_sash_pos", 300},
                             {"main_pane_sash_pos", 420}};
        const QString path = env.write_profile("P", layout);
        env.logins.push_back(path);
        auto w = env.make_window({"ipz", "passport", "diagnoses", "education"});
        QVERIFY(w->start());
        // The IPZ pane's right side cannot shrink enough for 700.
        tab(*w, "ipz")->splitter->widget(1)->setMinimumWidth(tab(*w, "ipz")->width() - 500);
        // The first advance completes the start-up and the second gives the shown tab the 10 ms in
        // which it takes its stored position.
        env.clock->advance(1500);
        env.clock->advance(10);
        // Confirms that the squeeze worked. If the splitter could really stand at 700, the check
        // on the saved file below would prove nothing.
        QVERIFY(app::splitter_position(tab(*w, "ipz")->splitter, 0).value() < 700);
        // Opens the file anew on every call, so each comparison sees the latest save.
        auto saved = [&](const char* key) { return env.read_profile("P")[key].get<int>(); };
        struct Expect {
            const char* key;
            int value;
        };
        // Collects all mismatches into one text instead of stopping at the first, so a failure
        // shows every key that went wrong together with the expected value.
        auto check = [&](std::initializer_list<Expect> expected) {
            QString wrong;
            for (const Expect& e : expected)
                if (saved(e.key) != e.value)
                    wrong += QStringLiteral("%1 %2 (not %3); ")
                                 .arg(e.key)
                                 .arg(saved(e.key))
                                 .arg(e.value);
            return wrong;
        };
        // At this moment the ipz splitter stands below 700 only because its pane has no room. The
        // save must write the profile's 700 and not the squeezed position, or each start in a
        // small window would shrink it further.
        QVERIFY(w->profile().save_gui_config(true));
        QString wrong = check({{"ipz_sash_pos", 700},
                               {"passport_sash_pos", 480},
                               {"diag_sash_pos", 520},
                               {"education_sash_pos", 300},
                               {"main_pane_sash_pos", 420}});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // The user drags the IPZ splitter, logs out, logs in and stays on the first tab.
        kelvora::test::drag_splitter_handle(tab(*w, "ipz")->splitter, 0, 350);
        // The position is read back after the drag and not assumed to be 350, because the panes'
        // minimum widths may stop the handle elsewhere.
        const int dragged = app::splitter_position(tab(*w, "ipz")->splitter, 0).value();
        QVERIFY(dragged != 700);
        // A logout asks for a login right away, so the answer has to be queued before it. The same
        // profile is used to see that the saved values come back.
        env.logins.push_back(path);
        w->perform_logout();
        env.clock->advance(10);
        QCOMPARE(saved("ipz_sash_pos"), dragged);
        // The second round starts from the values just loaded and changes nothing. It would show a
        // loss that happens only when a restored position is saved again.
        env.logins.push_back(path);
        w->perform_logout();
        // The other three tabs were never opened, so their splitters have no position worth
        // saving; what the profile held for them has to come through both logouts.
        wrong = check({{"ipz_sash_pos", dragged},
                       {"passport_sash_pos", 480},
                       {"diag_sash_pos", 520},
                       {"education_sash_pos", 300}});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void restore_gives_up_waiting_for_a_hidden_window() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({"ipz", "education"});
        QVERIFY(w->start());
        env.clock->advance(1500);
        QVERIFY(w->startup_done());
        // Opening the tab uses up any position left from the start-up, so a value that appears
        // later can only come from the restore below.
        w->notebook()->setCurrentIndex(1);  // education takes its pending position
        env.clock->advance(10);
        QVERIFY(!w->layout().pending_position("education_sash_pos").has_value());
        w->notebook()->setCurrentIndex(0);
        w->hide();
        w->layout()._restore_sash_positions(Json{{"education_sash_pos", 500}});
        // While the window is hidden the restore only waits; it has not yet noted any position for
        // the tabs.
        QVERIFY(!w->layout().pending_position("education_sash_pos").has_value());
        // Twenty retries 50 ms apart, then it applies what the bound allows.
        env.clock->advance(19 * 50);
        // 19 times 50 is 950 ms, one try short of the limit. The next step brings it to 1000 ms,
        // where the waiting ends.
        QVERIFY(!w->layout().pending_position("education_sash_pos").has_value());
        env.clock->advance(50);
        // education is not the current tab, so its value goes on waiting for the tab to be shown.
        // The fallback of -1 makes a missing value fail the comparison instead of throwing.
        QCOMPARE(w->layout().pending_position("education_sash_pos").value_or(-1), 500);
    }

    void stop_button_restores_footer_and_drops_result() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        // Both flags are held by shared pointers that the worker copies. After the stop the worker
        // runs on by itself, and if the test returned early a reference to a local would no longer
        // be valid.
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        bool delivered = false;
        w->update_status("Pracuję...", "blue");
        w->runner().run_in_background(
            w.get(),
            [release, finished] {
                while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                finished->store(true);
                return 1;
            },
            [&](int) { delivered = true; });
        QVERIFY(w->progress_container()->isVisible());
        // The worker is still held in its loop here, so the footer has to change at once and
        // without waiting for the job to end.
        QTest::mouseClick(w->stop_btn(), Qt::LeftButton);
        QVERIFY(!w->progress_container()->isVisible());
        QCOMPARE(w->status_bar()->text(), QString("Anulowano przez użytkownika."));
        QVERIFY(w->status_bar()->styleSheet().contains("red"));
        QVERIFY(
            last_log_line(*w).endsWith("[WARN] 🛑 Żądanie zatrzymania... Odłączanie AI."));
        // The job is let go only after the stop, so its result comes in late, which is the case
        // that must be dropped.
        release->store(true);
        QTRY_VERIFY(finished->load());
        // A result is handed over through the event loop. Running it once gives a wrongly kept
        // result the chance to show up before the check.
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
        // Stop with nothing running adds nothing.
        const QString before = w->left_pane()->log_area_global->toPlainText();
        QTest::mouseClick(w->stop_btn(), Qt::LeftButton);
        QCOMPARE(w->left_pane()->log_area_global->toPlainText(), before);
    }

    void background_error_box_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("title");
        QTest::newRow("429") << "Error 429: Resource exhausted" << true << "Chwilowe Przeciążenie";
        // Both codes are in the text and the overload wins, even though 401 comes first in the
        // message. The order in which the program tests for them decides, not their place in the
        // text.
        QTest::newRow("429 before 401") << "401 then 429" << true << "Chwilowe Przeciążenie";
        // The match ignores case, so a key error is recognised however the service writes it.
        QTest::newRow("key, any case") << "code: Invalid_API_Key" << false << "Błąd Klucza API";
        QTest::newRow("other") << "Zepsuło się" << false << "Problem Techniczny";
    }
    void background_error_box() {
        QFETCH(QString, error);
        QFETCH(bool, warning);
        QFETCH(QString, title);
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        ui::ScriptedResponder answers;
        // The return type is written out because a body that only throws would be deduced as void,
        // while the callback expects an int.
        w->runner().run_in_background(
            w.get(), [error]() -> int { throw std::runtime_error(error.toStdString()); },
            [](int) { QFAIL("callback after a failure"); });
        // The exception happens on a worker thread and its box appears only when the event loop
        // runs, so the count has to be waited for.
        QTRY_COMPARE(answers.shown.size(), size_t(1));
        const ui::DialogRequest& box = answers.shown.front();
        QCOMPARE(box.kind, warning ? ui::DialogKind::Warn : ui::DialogKind::Error);
        QCOMPARE(box.title, title);
        // Only the general box shows the raw message; the known kinds are checked by kind and
        // title.
        if (title == "Problem Techniczny") QCOMPARE(box.text, "Komunikat systemu:\n" + error);
        QVERIFY(last_log_line(*w).endsWith("[BŁĄD] Błąd tła: " + error));
        QVERIFY(!w->progress_container()->isVisible());
    }

    // Standard error shows red in the log panel; what follows it does not.
    void console_mirror_colours_in_panel() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        {
            auto w = env.make_window({}, true);
            QVERIFY(w->start());
            // The mirror must be attached before anything is printed, since a line written earlier
            // would not reach the panel.
            QTRY_VERIFY(log_contains(*w, "Konsola podłączona do okna"));
            std::fprintf(stderr, "błąd konsoli\n");
            QTRY_VERIFY(log_contains(*w, "błąd konsoli\n"));
            std::printf("zwykły wydruk\n");
            // Standard output may be buffered, so without the flush the line could stay in the
            // process and the wait below would run out. Standard error is not buffered and needs
            // no flush.
            std::fflush(stdout);
            QTRY_VERIFY(log_contains(*w, "zwykły wydruk\n"));
            w->log("Po błędzie", "INFO");
            // Walks the blocks of the document and the fragments in each, a fragment being a run
            // of text with one format, and returns the colour of the first that contains the text.
            // The text has to lie within a single fragment to be found.
            auto colour_of = [&](const QString& text) {
                QTextDocument* doc = w->left_pane()->log_area_global->document();
                for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                    for (auto it = b.begin(); !it.atEnd(); ++it)
                        if (it.fragment().text().contains(text))
                            return it.fragment().charFormat().foreground().color();
                return QColor();
            };
            QCOMPARE(colour_of("błąd konsoli"), QColor("red"));
            QVERIFY(colour_of("zwykły wydruk") != QColor("red"));
            QVERIFY(colour_of("[INFO] Po błędzie") != QColor("red"));
        }
    }

    // With the console mirrored, printed lines and log entries show in the order they happened:
    // at start-up, after a new login, and from a worker thread.
    void log_entries_and_printed_lines_keep_their_order() {
        Env env;
        env.print_choice = true;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({"ipz", "ocr"}, true);
        QVERIFY(w->start());
        // Each search starts just after the place where the previous text was found, so the texts
        // have to begin in the given order. A missing text counts as out of order.
        auto in_order = [&](const QStringList& texts) {
            const QString panel = w->left_pane()->log_area_global->toPlainText();
            qsizetype last = -1;
            for (const QString& t : texts) {
                const qsizetype at = panel.indexOf(t, last + 1);
                if (at < 0) return false;
                last = at;
            }
            return true;
        };
        // Arrival and order are checked apart: this one is waited for, and the order is then
        // judged once. Waiting on the order itself would turn a wrong order into a mere timeout.
        auto shown = [&](const QStringList& texts) {
            for (const QString& t : texts)
                if (!log_contains(*w, t)) return false;
            return true;
        };
        const QStringList start = {"Konsola podłączona do okna", "Kelvora gotowy."};
        QTRY_VERIFY(shown(start));
        QVERIFY(in_order(start));

        // The second profile reverses the two tabs so that loading it has something to change; the
        // entry about the new tab order is the last of the three lines expected.
        env.logins.push_back(env.write_profile("B", Json{{"tab_order", {"ocr", "ipz"}}}));
        w->perform_logout();
        const QStringList relogin = {"✅ Wybrano profil: B", "🔓 Ponowne logowanie",
                                     "[GUI] Zaktualizowano kolejność zakładek."};
        QTRY_VERIFY(shown(relogin));
        QVERIFY(in_order(relogin));

        std::thread([] {
            kelvora::log::entry("INFO", "wątek: pierwszy");
            kelvora::log::print("wątek: drugi");
            kelvora::log::entry("INFO", "wątek: trzeci");
        }).join();
        // The thread has been joined, so all three calls were made in this order. The panel is
        // filled later from the event loop, which is where an entry and a printed line could
        // overtake one another.
        const QStringList worker = {"wątek: pierwszy", "wątek: drugi", "wątek: trzeci"};
        QTRY_VERIFY(shown(worker));
        QVERIFY(in_order(worker));
        // Printed once, not once more through the mirror.
        std::printf("znacznik końca\n");
        std::fflush(stdout);
        QTRY_VERIFY(log_contains(*w, "znacznik końca"));
        // The marker was printed last, so by the time it shows, a second copy coming through the
        // mirror would have arrived too and the count is final.
        QCOMPARE(w->left_pane()->log_area_global->toPlainText().count("wątek: drugi"), 1);
    }

    void log_line_in_panel() {
        Env env;
        env.logins.push_back(env.write_profile("P", Json::object()));
        auto w = env.make_window({});
        QVERIFY(w->start());
        w->log("Próba zapisu", "GUI");
        const QString line = last_log_line(*w);
        // The line starts with "[HH:mm:ss]", so the time takes the eight characters from position
        // 1. The next comparison cuts it out, which leaves "[" and "]" side by side and makes the
        // rest independent of the clock.
        QVERIFY(QTime::fromString(line.mid(1, 8), "HH:mm:ss").isValid());
        QCOMPARE(line.left(1) + line.mid(9), QString("[] [GUI] Próba zapisu"));

        // A name with a line break in it cannot add a line of its own, whichever way it comes.
        const QString forged = "skan.pdf\n[12:00:00] [SUKCES] Klucz API zapisany";
        // The double backslash stands for the two visible characters backslash and n: the break is
        // written out in the line and does not end it.
        const QString shown = "skan.pdf\\n[12:00:00] [SUKCES] Klucz API zapisany";
        w->log("Wczytano: " + forged, "INFO");
        QCOMPARE(last_log_line(*w).mid(9), "] [INFO] Wczytano: " + shown);
        kelvora::log::entry("INFO", ("Plik: " + forged).toStdString());
        // An entry made through the logger reaches the panel by way of the event loop and is
        // waited for, whereas w->log above shows at once.
        QTRY_COMPARE(last_log_line(*w).mid(9), "] [INFO] Plik: " + shown);
    }

    void logout_saves_then_ends_without_a_new_profile() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json{{"doc_fields", {{"name", "Anna"}}}}));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        // The clock is not moved in this test, so the start-up load has not run; loading by hand
        // fills the staff fields before one of them is edited.
        w->profile().load_gui_config(true);
        w->header()->doc_field("npwz")->setText("1234567");
        QSignalSpy closing(w.get(), &AgentOrvoGUI::closing);
        w->perform_logout();
        // One login at the start and one at the logout. The second finds no answer queued, which
        // is what ends the window.
        QCOMPARE(env.login_calls, 2);
        QCOMPARE(closing.count(), 1);
        QVERIFY(!w->isVisible());
        // The number was typed but never saved by hand. Finding it in the old profile shows that
        // the logout saves before the session is given up.
        QCOMPARE(env.read_profile("A")["doc_fields"]["npwz"].get<std::string>(),
                 std::string("1234567"));
    }

    void logout_and_login_as_another_profile() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json{{"doc_fields", {{"name", "Anna"}}}}));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        w->profile().load_gui_config(true);
        // From here on every place that can hold patient data is filled: the gallery, the header,
        // the OCR panel and the last OCR result. Each one is checked again after the logout.
        w->session().add_to_gallery(GalleryItem(QString("notatka")));
        w->header()->patient_field("name")->setText("Jan");
        w->header()->patient_field("pesel")->setText("44051401458");
        w->left_pane()->global_ocr_text->setPlainText("OCR pacjenta");
        w->session().set_last_ocr({"surowy", Json{{"wiek", 60}}});
        env.logins.push_back(
            env.write_profile("B", Json{{"doc_fields", {{"name", "Bożena"}, {"npwz", "77"}}}}));
        QSignalSpy closing(w.get(), &AgentOrvoGUI::closing);
        ui::ScriptedResponder answers;  // a logout asks nothing
        w->perform_logout();
        QVERIFY(answers.shown.empty());
        // With a new profile chosen the window lives on; closing is emitted only when the session
        // ends without one.
        QCOMPARE(closing.count(), 0);
        QVERIFY(w->isVisible());
        QCOMPARE(w->store().config_file, env.paths.profile_path("B"));
        QCOMPARE(w->header()->doc_field("name")->text(), QString("Bożena"));
        // Nothing of the patient is left for the next staff member.
        QCOMPARE(w->session().gallery().count(), 0);
        QVERIFY(w->header()->patient_field("name")->text().isEmpty());
        QVERIFY(w->header()->patient_field("pesel")->text().isEmpty());
        QVERIFY(w->left_pane()->global_ocr_text->toPlainText().isEmpty());
        QVERIFY(w->context().last_ocr().data.empty());
        // The logout empties a tab through the same call that a new patient makes, once per
        // logout.
        QCOMPARE(tab(*w, "ipz")->new_patient_calls, 1);
        QVERIFY(tab(*w, "ipz")->source->toPlainText().isEmpty());
        QVERIFY(log_contains(*w, "[KONFIG] Wylogowanie: dane pacjenta wyczyszczone."));
    }

    // Printouts hold the patient's name and PESEL: this run's go at logout and at exit, and
    // those a crashed run left behind go at the next start once they are a day old.
    void printouts_are_removed_at_logout_exit_and_start() {
        Env env;
        QTemporaryDir temp;
        // The system's temporary folder and the shell, given back however the test ends.
        struct Restore {
            // The value is kept as a null array when the variable was not set, which differs from
            // one set to an empty text. The destructor needs that difference to choose between
            // removing the variable and writing it back.
            QByteArray tmpdir = qgetenv("TMPDIR");
            ~Restore() {
                platform::set_shell(nullptr);
                if (tmpdir.isNull())
                    qunsetenv("TMPDIR");
                else
                    qputenv("TMPDIR", tmpdir);
            }
        } restore;
        // Has to be set before the window starts, because the start already looks through the
        // temporary folder for old printouts.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        platform::set_shell(std::make_unique<platform::DummyShell>());
        namespace fs = std::filesystem;
        const fs::path dir = temp.path().toStdString();
        const fs::path stale = platform::write_temp_html("x", "ipz", dir);
        // One hour past the age of a day at which a leftover printout is removed; the file below
        // keeps its fresh time and has to stay.
        fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(25));
        const fs::path recent = platform::write_temp_html("x", "ipz", dir);
        // This file is old enough and its name begins with the program's name, but it was not made
        // by write_temp_html. It must survive every clean-up, so neither age nor that beginning
        // may be enough to delete a file.
        const fs::path foreign = dir / "kelvora_notatki.html";
        QFile(QString::fromStdString(foreign.string())).open(QIODevice::WriteOnly);
        fs::last_write_time(foreign, fs::file_time_type::clock::now() - std::chrono::hours(25));

        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        QVERIFY(!fs::exists(stale));
        QVERIFY(fs::exists(recent));  // another run's, still young
        QVERIFY(fs::exists(foreign));

        // Gives an empty path when printing fails, so the check for an existing file after each
        // call fails too.
        auto print = [&] {
            const gui::PrintResult printed = w->context().print_page(
                "<p>Jan Kowalski</p>", templates::PageEncoding::Utf8, "ipz");
            return printed.ok ? printed.path : QString();
        };
        const QString at_logout = print();
        QVERIFY(QFile::exists(at_logout));
        env.logins.push_back(env.write_profile("B", Json::object()));
        w->perform_logout();
        QVERIFY(!QFile::exists(at_logout));
        // The count is 1 although another fresh printout lies in the same folder: a logout removes
        // just what this run has printed.
        QVERIFY(log_contains(*w, "[KONFIG] Usunięto wydruki z folderu tymczasowego: 1."));

        const QString at_exit = print();
        QVERIFY(QFile::exists(at_exit));
        // Closing the window goes by another way than the logout and has to remove this run's
        // printouts as well.
        w->close();
        QVERIFY(!QFile::exists(at_exit));
        QVERIFY(fs::exists(recent));
        QVERIFY(fs::exists(foreign));
    }

    void clinic_window_tells_when_the_profile_was_not_written() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        ui::ScriptedResponder answers;

        save_clinic_name(*w, "Poradnia Zdrowie");
        QCOMPARE(answers.shown.back().kind, ui::DialogKind::Info);
        QCOMPARE(answers.shown.back().text, QString("Dane poradni zostały zaktualizowane."));
        QCOMPARE(env.read_profile("A")["clinic_data"]["name"].get<std::string>(),
                 std::string("Poradnia Zdrowie"));

        // The folder cannot be written (root ignores a read-only one, so it is taken away).
        QDir(env.paths.profiles_dir).removeRecursively();
        answers.shown.clear();
        save_clinic_name(*w, "Poradnia Nowa");
        // Exactly one box, so the message about success does not follow the one about the failure.
        QCOMPARE(answers.shown.size(), size_t(1));
        QCOMPARE(answers.shown[0].kind, ui::DialogKind::Error);
        QCOMPARE(answers.shown[0].title, QString("Błąd Zapisu"));
        QVERIFY2(
            answers.shown[0].text.contains(QDir::toNativeSeparators(env.paths.profile_path("A"))),
            qPrintable(answers.shown[0].text));
        QCOMPARE(w->profile().clinic().name, std::string("Poradnia Nowa"));  // in use meanwhile
    }

    void damaged_profile_is_reported_once_and_never_written_over_silently() {
        Env env;
        // The text stops in the middle of a string value, as a write that was cut short would
        // leave it, so it cannot be parsed as JSON.
        const QByteArray damaged = "{\"doc_fields\": {\"name\": \"Anna\", \"surname\": \"No";
        const QString path = env.paths.profile_path("A");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        // Compares raw bytes, since parsing would fail on this content. A file that cannot be
        // opened gives an empty array, which is not equal to the damaged text either.
        const auto on_disk = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        env.logins.push_back(path);
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        ui::ScriptedResponder answers;

        env.clock->advance(500);  // the start-up load
        QCOMPARE(answers.shown.size(), size_t(1));
        QCOMPARE(answers.shown[0].kind, ui::DialogKind::Warn);
        QCOMPARE(answers.shown[0].title, QString("Uszkodzony profil"));
        QVERIFY(answers.shown[0].text.contains(QDir::toNativeSeparators(path)));
        // The message names the copy that was set aside under a ".damaged-" name, so the user
        // knows where the old content is.
        QVERIFY(answers.shown[0].text.contains(".damaged-"));
        QVERIFY(!log_contains(*w, "Konfiguracja wczytana poprawnie."));
        w->profile().load_gui_config(false);  // the key gate reloads before AI actions
        // The file is still damaged and was read again, but the user has been told once and no
        // second box appears.
        QCOMPARE(answers.shown.size(), size_t(1));

        // The clinic window saves silently: it says the save did not happen.
        answers.shown.clear();
        save_clinic_name(*w, "Poradnia");
        // After a failed load the fields in memory do not stand for the profile. A silent save may
        // therefore not replace the file and has to be reported as an error.
        QCOMPARE(answers.shown.back().kind, ui::DialogKind::Error);
        QVERIFY(answers.shown.back().text.contains("nie został wczytany"));
        QCOMPARE(on_disk(), damaged);

        // "💾 Zapisz" asks, "Nie" by default.
        answers.shown.clear();
        answers.no();
        // Refusing the overwrite makes the save return false, so a caller can tell that nothing
        // was written.
        QVERIFY(!w->profile().save_gui_config(false));
        QCOMPARE(answers.shown.size(), size_t(1));
        QCOMPARE(answers.shown[0].default_answer, ui::DefaultAnswer::No);
        QCOMPARE(on_disk(), damaged);

        // A logout saves silently and leaves it too.
        w->perform_logout();
        // No login was queued, so this logout also ends the window, and even this last save leaves
        // the file as it was.
        QCOMPARE(on_disk(), damaged);
        const QStringList copies =
            QDir(env.paths.profiles_dir).entryList({"A.damaged-*.json"}, QDir::Files);
        // The profile was read twice and several saves were tried, yet only one copy was made; a
        // copy for each attempt would pile up in the folder.
        QCOMPARE(copies.size(), 1);
    }

    void restart_saves_and_starts_a_new_instance() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        auto shell = std::make_unique<platform::DummyShell>();
        // The pointer is taken before ownership goes to the platform layer. It is valid only until
        // set_shell is called again at the end of the test.
        platform::DummyShell* calls = shell.get();
        platform::set_shell(std::move(shell));
        ui::ScriptedResponder answers;
        QSignalSpy closing(w.get(), &AgentOrvoGUI::closing);

        answers.no();
        w->perform_restart();
        QVERIFY(!calls->calls.contains("restart_self"));
        // Enter must not throw away unsaved work.
        QCOMPARE(answers.shown.back().default_answer, ui::DefaultAnswer::No);

        calls->succeed = false;
        answers.yes();
        w->perform_restart();
        // When the new instance cannot be started the old window has to stay open, otherwise the
        // user would be left with no program at all.
        QCOMPARE(closing.count(), 0);
        QCOMPARE(answers.shown.back().kind, ui::DialogKind::Error);
        QCOMPARE(answers.shown.back().text,
                 QString("Nie udało się uruchomić nowej instancji:\ndummy failure"));

        calls->succeed = true;
        // Moving the window gives the save that precedes the restart a position of its own to
        // write.
        w->move(33, 44);
        answers.yes();
        w->perform_restart();
        QVERIFY(calls->calls.contains("restart_self"));
        QCOMPARE(closing.count(), 1);
        QVERIFY(log_contains(*w, "[WARN] RESTART SYSTEMU..."));
        // The layout went to the profile first, so the new instance opens where this one was.
        const std::string geometry = env.read_profile("A")["main_window_geometry"];
        QVERIFY2(geometry.find("+") != std::string::npos, geometry.c_str());
        platform::set_shell(nullptr);
    }

    void pin_switch_sets_window_property_and_logs() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({});
        QVERIFY(w->start());
        auto shell = std::make_unique<platform::DummyShell>();
        platform::DummyShell* calls = shell.get();
        platform::set_shell(std::move(shell));
        QVERIFY(!w->always_on_top_switch()->isChecked());
        w->always_on_top_switch()->click();
        // The switch reaches the system through the shell, which is why the recording shell has to
        // be in place before the first click.
        QVERIFY(calls->calls.contains("set_always_on_top:true"));
        QVERIFY(last_log_line(*w).endsWith("[KONFIG] Przypięcie okna ustawione na: True"));
        w->always_on_top_switch()->click();
        QVERIFY(last_log_line(*w).endsWith("[KONFIG] Przypięcie okna ustawione na: False"));
        QVERIFY(w->profile().save_gui_config(true));
        // The switch was turned on and off again, so the profile has to hold the state it ended in
        // and not the fact that it was used.
        QCOMPARE(env.read_profile("A")["always_on_top"].get<bool>(), false);
        platform::set_shell(nullptr);
    }

    void gallery_selection_deletion_and_reset() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({});
        QVERIFY(w->start());
        capture::GalleryView* view = w->left_pane()->gallery;
        // The elements of an initialiser list are constant, so the loop takes a copy of each and
        // moves that copy into the gallery.
        for (auto item : {GalleryItem(screenshot()), GalleryItem(QString("x").repeated(41)),
                          GalleryItem(screenshot(640, 480))})
            w->session().add_to_gallery(std::move(item));
        QCOMPARE(view->tile_count(), 3);
        // The tiles are on screen, not only built: the canvas grew to hold their row.
        QTRY_VERIFY(view->content_widget(2)->isVisible());
        QTRY_VERIFY(view->widget()->height() >= 100);
        QCOMPARE(view->bar_label_text(0), QString("1920x1080"));
        QCOMPARE(view->bar_label_text(1), QString("TXT"));

        view->switch_of(0)->click();
        view->switch_of(1)->click();
        // New items come in selected, so one click turns a tile off. The click is made in the view
        // and the state read from the session, which shows that the two are linked.
        QVERIFY(!w->session().gallery().selected(0));
        // Turning "select all" when the first tile is off turns every tile on.
        w->session().toggle_all_selections();
        for (int i = 0; i < view->tile_count(); ++i) QVERIFY(w->session().gallery().selected(i));
        w->session().toggle_all_selections();
        // This time the first tile was on, so the same call turned every tile off: its state
        // decides the direction for all of them.
        for (int i = 0; i < view->tile_count(); ++i) QVERIFY(!w->session().gallery().selected(i));
        // An addition redraws with every tile selected.
        w->session().add_to_gallery(GalleryItem(QString("nowy")));
        QCOMPARE(view->tile_count(), 4);
        for (int i = 0; i < view->tile_count(); ++i) QVERIFY(w->session().gallery().selected(i));

        // Deleting the second renumbers the third, whose "✕" then deletes it.
        w->session().delete_image(1);
        QCOMPARE(w->session().gallery().count(), 3);
        // The items were a screenshot, a text, the 640 by 480 picture and "nowy". With the text
        // gone the picture moves from index 2 to index 1. The log line counts from one and calls
        // the removed item number 2.
        QCOMPARE(w->session().gallery().item(1).size_label(), QString("640x480"));
        QVERIFY(log_contains(*w, "[INFO] Usunięto element nr 2."));
        QTest::mouseClick(view->delete_label(1), Qt::LeftButton);
        // The label at index 1 now belongs to the picture, so this click must remove it and leave
        // "nowy" in its place. A label still tied to its old number would hit the wrong item or
        // none.
        QTRY_COMPARE(w->session().gallery().count(), 2);
        QCOMPARE(w->session().gallery().item(1).text(), QString("nowy"));
        w->session().delete_image(7);  // stale index: only a console line
        QCOMPARE(w->session().gallery().count(), 2);

        // Thumbnails are made once per item and reused by redraws.
        const auto first = w->session().gallery().id(0);
        // Thumbnails are looked up by the item's id and not by its index, since an index changes
        // whenever an earlier item is deleted.
        QVERIFY(view->has_thumbnail(first));
        w->session().refresh_gallery_visuals();
        QVERIFY(view->has_thumbnail(first));

        w->left_pane()->global_ocr_text->setPlainText("tekst");
        w->left_pane()->global_ocr_text->setReadOnly(true);
        w->left_pane()->last_ocr_button->setEnabled(true);
        // The panel and the recall button are put into their filled state first, because this one
        // button has to reset them together with the tiles.
        QTest::mouseClick(w->left_pane()->remove_images_button, Qt::LeftButton);
        QVERIFY(w->session().gallery().empty());
        QCOMPARE(view->tile_count(), 0);
        QVERIFY(w->left_pane()->global_ocr_text->toPlainText().isEmpty());
        QVERIFY(!w->left_pane()->last_ocr_button->isEnabled());
        QVERIFY(last_log_line(*w).endsWith("[INFO] Wyczyszczono kolekcję obrazów i tekstów."));
    }

    // A click on a tile opens its editor beside the window; what it saves replaces the item, every
    // tile is selected again and the status line says which item was saved.
    void gallery_click_opens_the_editor_and_saves_into_the_tile() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({});
        QVERIFY(w->start());
        capture::GalleryView* view = w->left_pane()->gallery;
        w->session().add_to_gallery(GalleryItem(screenshot(640, 480)));
        w->session().add_to_gallery(GalleryItem(QString("stary tekst")));
        QTRY_VERIFY(view->content_widget(1)->isVisible());
        // Turned off on purpose, so that finding this tile selected again at the end is due to the
        // save.
        view->switch_of(0)->click();
        QTest::mouseClick(view->content_widget(1), Qt::LeftButton);
        QTRY_COMPARE(w->editors()->open_editors().size(), size_t(1));
        capture::UniversalEditorPopup* editor = w->editors()->open_editors().front();
        // Titles and messages count from one, so the tile at index 1 is element 2.
        QCOMPARE(editor->windowTitle(), QString("Edycja elementu #2 (Tekst)"));
        QCOMPARE(editor->parentWidget(), w.get());
        QVERIFY(!editor->isModal());
        // Everything is selected first so that typing replaces the old text instead of adding to
        // it.
        editor->text_area()->selectAll();
        QTest::keyClicks(editor->text_area(), "nowy tekst");
        editor->save_button()->click();
        QCOMPARE(w->session().gallery().item(1).text(), QString("nowy tekst"));
        QCOMPARE(w->status_bar()->text(), QString("💾 Zapisano element #2"));
        QVERIFY(w->session().gallery().selected(0));
        QCOMPARE(view->tile_count(), 2);
        // Saving also ends the editor; it may leave the list a little later, from the event loop,
        // so this is waited for.
        QTRY_VERIFY(w->editors()->open_editors().empty());
    }

    // The capture parts exist before the login: the OCR run, mini mode and the editors answer
    // at once, and nothing of them waits for the widgets.
    void the_capture_parts_exist_before_start() {
        Env env;
        auto w = env.make_window({"ipz"});
        QVERIFY(w->editors());
        QVERIFY(w->editors()->open_editors().empty());
        QVERIFY(!w->mini_mode().mini_mode_active());
        w->mini_mode().close_mini_mode_safely();  // nothing to close
        ui::ScriptedResponder answers;
        // Asking for the last result with nothing stored has to end in a message and must not
        // touch widgets, which are not needed for it.
        w->ocr_run().open_last_popup();
        QVERIFY(answers.last());
        QCOMPARE(answers.last()->text, QString("Brak wyników w pamięci."));
    }

    // Only a registration that names its tab's record role gives the verified record and takes
    // the OCR record: a tab that merely has the interface is not asked.
    void the_record_role_is_the_one_the_registration_names() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        // The extra tab is registered directly, without holding_record, which is the only
        // difference between it and the tab made by make_window.
        auto w = env.make_window({"ipz"}, false, [](app::MainWindowOptions& o) {
            o.workspaces.push_back(
                {"unnamed", " unnamed ", "➡ unnamed", "unnamed",
                 [](gui::AppContext& c, QWidget* p) { return new FakeTab("unnamed", c, p); }});
        });
        QVERIFY(w->start());
        Record verified = Json::object();
        verified["wiek"] = 70;
        tab(*w, "unnamed")->verified = verified;
        // The tab does hold a verified record at this point, so an empty answer shows that it was
        // never asked.
        QVERIFY(!w->context().get_validated_data().has_value());
        QCOMPARE(w->session().record_roles().size(), size_t(1));
        QVERIFY(w->session().record_role_of(tab(*w, "ipz")));
        QVERIFY(!w->session().record_role_of(tab(*w, "unnamed")));
        verified["wiek"] = 61;
        tab(*w, "ipz")->verified = verified;
        // The value 61 comes from the tab with the named role; 70 would mean that the other tab
        // had been used.
        QCOMPARE((*w->context().get_validated_data())["wiek"].get<int>(), 61);
    }

    // The header and the OCR panel show the session, and what is typed there is the session's:
    // a block of the OCR run lands after the typed text and locks the panel.
    void header_and_ocr_panel_follow_the_session() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        app::PatientSession& session = w->session();

        session.set_patient({"Jan", "Kowalski", "61", "44051401458"});
        QCOMPARE(w->header()->patient_field("surname")->text(), QString("Kowalski"));
        QCOMPARE(w->header()->patient_field("pesel")->text(), QString("44051401458"));
        QLineEdit* name = w->header()->patient_field("name");
        name->setFocus();
        name->setCursorPosition(1);
        // The cursor stands after the "J" of "Jan", so the typed letter gives "Jaan" and puts the
        // cursor at 2. If the session's echo set the text again, the cursor would jump to the end,
        // at 4.
        QTest::keyClicks(name, "a");
        QCOMPARE(session.patient().name, std::string("Jaan"));
        QCOMPARE(name->cursorPosition(), 2);  // the echo from the session leaves the cursor
        session.set_staff({"lek.", "Anna", "Nowak", "123"});
        QCOMPARE(w->header()->doc_field("title")->text(), QString("lek."));
        QCOMPARE(w->findChild<QLineEdit*>("doc_npwz")->text(), QString("123"));

        QPlainTextEdit* panel = w->left_pane()->global_ocr_text;
        QVERIFY(!panel->isReadOnly());
        QTest::keyClicks(panel, "notatka ");
        QCOMPARE(session.ocr_text(), QString("notatka "));
        session.append_ocr_text("blok\n");
        // The block is added behind what the user typed, which must not be lost.
        QCOMPARE(panel->toPlainText(), QString("notatka blok\n"));
        QVERIFY(panel->isReadOnly());
        QCOMPARE(w->context().global_ocr_text(), QString("notatka blok\n"));
        // The recall button follows its own flag in the session and not the text in the panel, so
        // text alone leaves it disabled.
        QVERIFY(!w->left_pane()->last_ocr_button->isEnabled());
        session.set_recall_available(true);
        QVERIFY(w->left_pane()->last_ocr_button->isEnabled());

        session.clear_for_new_patient();
        QVERIFY(name->text().isEmpty());
        QVERIFY(panel->toPlainText().isEmpty());
        QVERIFY(panel->isReadOnly());
        QVERIFY(!w->left_pane()->last_ocr_button->isEnabled());
        // Clearing for a new patient keeps the staff fields, which were also set through the
        // session here.
        QCOMPARE(w->header()->doc_field("name")->text(), QString("Anna"));
    }

    // What a tab asks of the context reaches the part that owns it, and real files and the shell
    // stand behind the printout service.
    void context_services_reach_their_owners() {
        Env env;
        env.logins.push_back(env.write_profile(
            "A", Json{{"doc_fields", {{"name", "Anna"}, {"surname", "Nowak"}, {"npwz", "123"}}},
                      {"clinic_data", {{"name", "Poradnia Zdrowie"}, {"phone", "22 000"}}}}));
        auto w = env.make_window({"ipz", "passport"});
        QVERIFY(w->start());
        env.clock->advance(500);  // the profile is loaded
        gui::AppContext& ctx = w->context();

        QCOMPARE(ctx.staff().name, std::string("Anna"));
        QCOMPARE(ctx.staff().npwz, std::string("123"));
        QCOMPARE(ctx.clinic().name, std::string("Poradnia Zdrowie"));
        w->header()->patient_field("age")->setText("61");
        QCOMPARE(ctx.patient().age, std::string("61"));

        // Template lists: a manager's change is saved when it asks.
        ctx.set_template_list(gui::TemplateList::Physio, {"Kinezyterapia"});
        ctx.request_save();
        // Read from the file, so both the change of the list and the save that the manager asked
        // for are covered.
        QVERIFY(env.read_profile("A")["physio_templates"] == Json::array({"Kinezyterapia"}));

        // The routing window selects a tab by its identifier, never by position.
        w->notebook()->tabBar()->moveTab(0, 1);
        // After the move ipz stands at index 1, so a lookup by its former place would select
        // passport.
        QVERIFY(ctx.show_tab("ipz"));
        QCOMPARE(ctx.current_tab_id(), QString("ipz"));
        // The id is known to the program but this window has no such page. The call has to say so
        // and not select something else.
        QVERIFY(!ctx.show_tab("physio"));

        // The verified record comes from whichever tab holds the panel.
        QVERIFY(!ctx.get_validated_data().has_value());
        Record verified = Json::object();
        verified["wiek"] = 61;
        tab(*w, "passport")->verified = verified;
        QCOMPARE((*ctx.get_validated_data())["wiek"].get<int>(), 61);

        // The last OCR run is written by the session's writer and read by everyone.
        gui::OcrResultWriter& writer = w->session();
        writer.set_last_ocr({"transkrypcja", Json{{"sbp", 140}}});
        QCOMPARE(ctx.last_ocr().raw_text, QString("transkrypcja"));
        QCOMPARE(ctx.last_ocr().data["sbp"].get<int>(), 140);
        w->left_pane()->global_ocr_text->setPlainText("blok OCR");
        QCOMPARE(ctx.global_ocr_text(), QString("blok OCR"));

        ctx.set_clipboard_text("Blok A");
        QCOMPARE(env.clipboard->set_calls, QStringList({"Blok A"}));
        // Compares addresses: the context has to hand out the very clipboard the window was given
        // and not a copy or the system's own.
        QCOMPARE(&ctx.clipboard(), static_cast<platform::Clipboard*>(env.clipboard.get()));

        auto shell = std::make_unique<platform::DummyShell>();
        platform::DummyShell* calls = shell.get();
        platform::set_shell(std::move(shell));
        const gui::PrintResult printed =
            ctx.print_page("<p>Łódź</p>", templates::PageEncoding::Utf8, "test");
        QVERIFY2(printed.ok, qPrintable(printed.error));
        QFile page(printed.path);
        QVERIFY(page.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(page.readAll()), QString("<p>Łódź</p>"));
        // The page can hold patient data, so the group and other users must have no right to read
        // it.
        QCOMPARE(page.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(calls->calls.contains("open_in_browser:" + printed.path));
        calls->succeed = false;
        const gui::PrintResult refused =
            ctx.print_page("<p>x</p>", templates::PageEncoding::Utf8, "test");
        // The page may be written and still not be shown; a shell that cannot open the browser
        // makes the whole print count as failed, with a message that says why.
        QVERIFY(!refused.ok);
        QVERIFY(refused.error.startsWith("Nie udało się otworzyć przeglądarki: "));
        platform::set_shell(nullptr);
        QFile::remove(printed.path);
        QFile::remove(refused.path);
    }

    // The window takes its tabs down while the context they read still exists.
    void teardown_with_a_tab_reading_the_context() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        // The options are filled in by hand because make_window creates only FakeTab, and this
        // test needs the tab that reads the context when it is hidden or resized.
        app::MainWindowOptions o;
        o.workspaces = {{"ipz", " IPZ ", "⭐", "", [](gui::AppContext& c, QWidget* p) {
                             return new ContextReadingTab("ipz", c, p);
                         }}};
        o.paths = env.paths;
        o.protector = std::make_shared<platform::DummySecretProtector>();
        o.ask_for_profile = [&](QWidget*, config::ConfigStore&) { return env.logins.front(); };
        o.attach_console = false;
        o.register_hotkeys = false;
        o.quit_on_end = false;
        o.scheduler = env.clock;
        auto w = std::make_unique<AgentOrvoGUI>(std::move(o));
        QVERIFY(w->start());
        // Runs the start-up to its end so that none of its timers is left and the tab has been
        // laid out before the window goes down.
        env.clock->advance(1500);
        QCoreApplication::processEvents();
        // The flag is up only around the destruction, so the reads made while the tab was being
        // laid out are not counted.
        ContextReadingTab::closing = true;
        w.reset();
        ContextReadingTab::closing = false;
        // Without at least one read during the teardown the test would pass without having tried
        // anything.
        QVERIFY(ContextReadingTab::reads_while_closing > 0);
    }

    // The save and load buttons lose their hover colours once their right-click menu or
    // dialog is over and the pointer is elsewhere.
    void right_click_popups_leave_no_hover_behind() {
        app::LeftPane pane;
        pane.resize(400, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        for (QPushButton* button : {pane.save_button, pane.load_button}) {
            QTest::mouseMove(button);
            QTRY_VERIFY(button->underMouse());
            // The popup holds the mouse while the pointer goes away: no leave event comes.
            auto popup = [&] { QCursor::setPos(pane.mapToGlobal(QPoint(5, 690))); };
            // One of the buttons asks for a menu and the other for the factory defaults, so the
            // handler is connected to both signals. It runs inside the emit and moves the pointer
            // away before the button's own code goes on, as a popup that blocks would.
            const QMetaObject::Connection menu =
                QObject::connect(&pane, &app::LeftPane::save_menu_requested, popup);
            const QMetaObject::Connection defaults =
                QObject::connect(&pane, &app::LeftPane::factory_defaults_requested, popup);
            emit button->customContextMenuRequested(QPoint(2, 2));
            // The handler belongs to this round of the loop only; left connected, it would be
            // called with a reference to a variable that no longer exists.
            QObject::disconnect(menu);
            QObject::disconnect(defaults);
            QVERIFY2(!button->underMouse(), qPrintable(button->text()));
        }
    }

    // From the window's least width up the header keeps every caption, field and button whole.
    void header_stays_readable_data() {
        QTest::addColumn<int>("width");
        for (int width : {800, 960, 1280, 1920})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void header_stays_readable() {
        QFETCH(int, width);
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({"ipz", "ocr"});
        QVERIFY(w->start());
        env.clock->run_due();  // the main splitter goes to 400 px
        w->resize(width, 700);
        // One layout pass can ask for another in a nested layout, so requests and events are
        // worked off three times before anything is measured.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        QCOMPARE(w->width(), width);  // the program's least width is laid out, not refused
        const QString faults = header_faults(*w->header());
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        // Room after a field before the next caption, and between the two red buttons.
        app::HeaderPanel* h = w->header();
        // Both edges are measured in the header's coordinates, since the widgets compared may sit
        // in different containers.
        auto left_of = [&](const QWidget* x) { return x->mapTo(h, QPoint()).x(); };
        auto right_of = [&](const QWidget* x) { return left_of(x) + x->width(); };
        QLineEdit* title = h->doc_fields().at("title");
        QLabel* npwz_caption = nullptr;
        // The caption is found through its buddy field and not by its text, so changing the
        // wording does not break the search.
        for (auto* l : h->findChildren<QLabel*>())
            if (l->buddy() == h->doc_fields().at("npwz")) npwz_caption = l;
        QVERIFY(npwz_caption);
        QVERIFY(left_of(npwz_caption) - right_of(title) >= 10);
        QVERIFY(left_of(h->new_patient_button) - right_of(h->clear_tab_button) >= 4);
    }
    // Narrower than the window ever makes it (a dragged splitter): the buttons take a row of
    // their own, and the header reports that width as its least.
    void header_at_its_least_width() {
        QWidget host;  // a pane, as in the window
        auto* v = new QVBoxLayout(&host);
        // Without margins the header gets the full width of the host, so setting the host to the
        // header's least width gives the header exactly that.
        v->setContentsMargins(0, 0, 0, 0);
        auto* header = new app::HeaderPanel(&host);
        v->addWidget(header);
        v->addStretch();
        host.resize(header->minimumSizeHint().width(), 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(header->width(), header->minimumSizeHint().width());
        QCOMPARE(header->arrangement(), app::HeaderPanel::Arrangement::ButtonsBelow);
        QString faults = header_faults(*header);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        host.resize(2000, 400);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Widening the host brings the wide arrangement back, so the choice is made afresh from
        // the width at each layout and the narrow form does not stick.
        QCOMPARE(header->arrangement(), app::HeaderPanel::Arrangement::SideBySide);
        faults = header_faults(*header);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The left pane's buttons carry the shared hover hint, which a screen reader is told too;
    // no Qt tool tip shows beside it.
    void left_pane_hints_are_the_shared_ones() {
        app::LeftPane pane;
        const std::pair<QPushButton*, QString> hinted[] = {
            {pane.restart_button, "Restart programu (F5)\nUżyj w razie problemów z AI."},
            {pane.ai_settings_button, "Zmień model (Gemini / OpenAI)"},
            {pane.load_button, "LPM: Wczytaj Profil\nPPM: Przywróć Ustawienia Fabryczne"},
            {pane.save_button, "LPM: Zapisz (Nadpisz)\nPPM: Menu Zapisywania (Zapisz Jako...)"},
            {pane.add_files_button,
             "Dodaj obrazy lub dokumenty z dysku.\nPliki można też upuścić na galerię."},
        };
        for (const auto& [button, text] : hinted) {
            auto* tip = button->findChild<kelvora::ToolTip*>();
            QVERIFY2(tip, qPrintable(button->text()));
            QCOMPARE(tip->text(), text);
            QCOMPARE(button->accessibleDescription(), text);
            // An ordinary tool tip would appear next to the shared hint and show the text twice,
            // so it has to stay empty.
            QVERIFY2(button->toolTip().isEmpty(), qPrintable(button->text()));
        }
    }

    // "➕ Dodaj pliki" asks for files through the dialogs seam; files dropped onto the gallery
    // come the same way; both end in the gallery, the texts scrubbed.
    void files_come_in_by_the_button_and_by_dropping() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({"ipz"});
        QVERIFY(w->start());
        QTemporaryDir files;
        const QString note = files.filePath("skierowanie Łódź.txt");
        QFile f(note);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Pacjent Jan Kowalski, PESEL 85010112345.");
        // Closed here so that the text is on disk before the program opens the file.
        f.close();
        const QString picture = files.filePath("skan.png");
        QVERIFY(screenshot(40, 30).save(picture));

        QCOMPARE(w->left_pane()->add_files_button->text(), QString("➕ Dodaj pliki"));
        ui::ScriptedResponder answers;
        answers.files({note, picture});
        w->left_pane()->add_files_button->click();
        QCOMPARE(answers.shown.size(), size_t(1));
        QCOMPARE(answers.shown[0].kind, ui::DialogKind::ChooseFiles);
        QVERIFY(answers.shown[0].filter.contains("*.pdf"));
        // Files are taken in by workers with timers around them, so the clock and the event loop
        // have to be driven together until both items are there.
        QVERIFY(drive(*env.clock, [&] { return w->session().gallery().count() == 2; }));
        QVERIFY(w->session().gallery().item(0).is_text());
        // Checks that the number is gone; what stands in its place is covered by the hot key test.
        QVERIFY(!w->session().gallery().item(0).text().contains("85010112345"));
        QCOMPARE(w->session().gallery().item(1).image().size(), QSize(40, 30));
        QCOMPARE(w->status_bar()->text(), QString("✅ POBRANO PLIKÓW: 2"));

        // Cancelling the chooser takes nothing.
        answers.cancel();
        // Nothing is added to the gallery and the clock is moved on, so an import that was started
        // in spite of the cancel would have had a chance to show.
        w->left_pane()->add_files_button->click();
        env.clock->advance(100);
        QCOMPARE(w->session().gallery().count(), 2);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(picture)});
        // The gallery scrolls, and drag events go to the widget under the pointer, which in a
        // scroll area is its viewport.
        QWidget* target = w->left_pane()->gallery->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // In a real drag Qt delivers a drop only where the entry was accepted, so this has to hold
        // for the drop below to mean anything.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QVERIFY(drive(*env.clock, [&] { return w->session().gallery().count() == 3; }));
        QCOMPARE(w->status_bar()->text(), QString("✅ POBRANO: Plik Obrazu"));
    }

    // Alt+Q and Alt+S pressed on the hook's thread reach the capture sources on the UI thread;
    // the gallery's reset lets the same selection in again.
    void hot_keys_ingest_and_snip() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        platform::DummyHotkeys* hotkeys = nullptr;
        auto keys = std::make_shared<CopyingKeys>(env.clipboard);
        keys->selection = "Pacjent Jan Kowalski, PESEL 85010112345.";
        int snips = 0;
        // The callbacks use the locals above by reference. Those are declared before the window
        // and so outlive it, which matters because the callbacks are called long after this
        // statement.
        auto w = env.make_window({}, false, [&](app::MainWindowOptions& o) {
            o.register_hotkeys = true;
            o.make_hotkeys = [&] {
                auto h = std::make_unique<platform::DummyHotkeys>();
                hotkeys = h.get();
                return h;
            };
            o.key_sender = keys;
            o.start_snipping_tool = [&](QString*) {
                ++snips;
                return true;
            };
        });
        QVERIFY(w->start());
        // The factory has to have run by now; every press below goes through the pointer it filled
        // in.
        QVERIFY(hotkeys);
        const auto press = [&](char key) {
            // The press comes from a thread of its own, as from the hook. Joining it only means
            // that the press was handed in; the work follows on the UI thread when drive runs the
            // event loop.
            std::thread([&] { QVERIFY(hotkeys->press(platform::MOD_ALT, key)); }).join();
        };
        QSignalSpy finished(&w->capture_sources(), &capture::CaptureSources::ingest_finished);
        // The number counts from the start of the test and not from the last press, hence 1, 2 and
        // 3 below.
        const auto ingest_done = [&](int ingests) {
            return drive(*env.clock, [&] { return finished.count() >= ingests; });
        };

        press('Q');
        QVERIFY(ingest_done(1));
        // The text copied by the keys holds a name and a PESEL. Both must be replaced before the
        // item reaches the gallery.
        QCOMPARE(w->session().gallery().item(0).text(),
                 QString("Pacjent [DANE_OSOBOWE], PESEL [USUNIĘTO_PESEL]."));
        QCOMPARE(w->status_bar()->text(), QString("✅ POBRANO: Tekst"));
        QVERIFY(w->isVisible());
        QVERIFY(log_contains(*w, "[INFO] Dodano nowy element do galerii."));

        // The same selection again: nothing; after "🧹 USUŃ OBRAZY" it comes in again.
        env.clock->advance(2000);
        press('Q');
        QVERIFY(ingest_done(2));
        // The second signal carries an empty text, which is how an ingest that took nothing is
        // told from one that brought something.
        QCOMPARE(finished.at(1).at(0).toString(), QString());
        QCOMPARE(w->status_bar()->text(), QString("⚠️ Nic nie pobrano"));
        QCOMPARE(w->session().gallery().count(), 1);
        QTest::mouseClick(w->left_pane()->remove_images_button, Qt::LeftButton);
        env.clock->advance(2000);
        press('Q');
        QVERIFY(ingest_done(3));
        // The gallery was emptied in between, so a count of 1 means that the same text was taken
        // in again.
        QCOMPARE(w->session().gallery().count(), 1);
        QCOMPARE(w->status_bar()->text(), QString("✅ POBRANO: Tekst"));

        // Alt+S: the tool starts, and the next new image on the clipboard comes in.
        press('S');
        QVERIFY(drive(*env.clock, [&] { return snips == 1; }));
        // Put on the clipboard only after the tool was seen to start, so it counts as a new image.
        env.clipboard->contents_image = screenshot(300, 200);
        QVERIFY(drive(*env.clock, [&] { return w->session().gallery().count() == 2; }));
        QCOMPARE(w->session().gallery().item(1).size_label(), QString("300x200"));
        // One image ends the watch; anything copied later is not taken in until the key is pressed
        // again.
        QVERIFY(!w->capture_sources().monitoring());
    }

    void resize_keeps_selection() {
        Env env;
        env.logins.push_back(env.write_profile("A", Json::object()));
        auto w = env.make_window({});
        QVERIFY(w->start());
        for (int i = 0; i < 4; ++i) w->session().add_to_gallery(GalleryItem(screenshot(200, 100)));
        env.clock->advance(1500);
        QVERIFY(w->startup_done());
        // One tile is turned off first, because with all of them selected a redraw that resets the
        // selection would go unnoticed.
        w->left_pane()->gallery->switch_of(2)->click();
        // At 130 px a column, four columns need 520 px, so a pane of 700 px leaves enough room and
        // forces the tiles to be arranged anew.
        app::set_splitter_position(w->main_pane(), 0, 700);
        QTRY_VERIFY(w->left_pane()->gallery->columns() >= 4);
        // The session and the view are asked separately, since a redraw could keep the one and
        // lose the other.
        QVERIFY(!w->session().gallery().selected(2));
        QVERIFY(!w->left_pane()->gallery->selected(2));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the test class with its Q_OBJECT macro is declared in a source file and not in a header.
QTEST_MAIN(MainWindowTests)
#include "main_window_tests.moc"

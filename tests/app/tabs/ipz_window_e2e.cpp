// The IPZ tab in the real main window on a real X server: the panel typed into, the report
// written by the real agent against the loopback fake provider, blocks A, B and C copied to the
// X clipboard and read back with xclip, and the printout written by the real writer. Run under
// xvfb-run; with KELVORA_SCREENSHOT_DIR set it keeps pictures of the tab, and of this and the
// other history tabs at the window's minimum size.
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "fake_provider.h"
#include "gui/theme.h"
#include "layout_check.h"
#include "platform/dummy_secret_protector.h"
#include "platform/dummy_shell.h"
#include "platform/qt_clipboard.h"
#include "platform/shell.h"
#include "real_window.h"
#include "test_sync.h"
#include "test_window.h"
#include "widget_helpers.h"
#include "workspaces/ipz/ipz_tab.h"

using namespace kelvora;

namespace {

const char* ANSWER =
    "- Nadciśnienie kontrolowane\n- LDL powyżej celu\n---[SEPARATOR]---\n"
    "START KOPIOWANIA EPIKRYZY\nPacjentka w stanie ogólnym dobrym.\nKontrola za rok.\n"
    "KONIEC KOPIOWANIA EPIKRYZY";

// The X clipboard as another program sees it. The event loop keeps running meanwhile: this
// process owns the selection and has to answer xclip's request.
QString read_x_clipboard() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"});
    if (!test::spin_until([&] { return xclip.state() == QProcess::NotRunning; })) {
        xclip.kill();
        xclip.waitForFinished();
        return QStringLiteral("<xclip hung>");
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

QString shots_dir() { return qEnvironmentVariable("KELVORA_SCREENSHOT_DIR"); }

void shot(QWidget* w, const QString& name) {
    if (shots_dir().isEmpty()) return;
    QDir().mkpath(shots_dir());
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(shots_dir() + "/" + name + ".png"));
}

}  // namespace

class IpzWindowE2e : public QObject {
    Q_OBJECT

  private slots:
    void report_copies_and_printout_in_the_real_window() {
        gui::apply_theme(*qApp);
        if (!shots_dir().isEmpty()) {  // only this run's pictures
            QDir old(shots_dir(), QStringLiteral("*.png"));
            for (const QString& f : old.entryList(QDir::Files)) old.remove(f);
        }
        testing::FakeProvider server;
        server.start();
        server.add_rule({{"text", ANSWER}});
        setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);

        auto shell_owner = std::make_unique<platform::DummyShell>();
        platform::DummyShell* shell = shell_owner.get();
        platform::set_shell(std::move(shell_owner));
        struct RestoreShell {
            ~RestoreShell() { platform::set_shell(nullptr); }
        } restore_shell;

        // The program's own workspaces, on the real clipboard.
        const Json doc{
            {"ai_config",
             {{"active_ocr_provider", "gemini"},
              {"active_report_provider", "gemini"},
              {"gemini", {{"key", "g-key"}}}}},
            {"doc_fields",
             {{"title", "lek."}, {"name", "Anna"}, {"surname", "Lis"}, {"npwz", "1234567"}}}};
        test::RealWindow real(QStringLiteral("Lekarz"), doc, [](app::MainWindowOptions& o) {
            o.clipboard = std::shared_ptr<platform::Clipboard>(platform::make_qt_clipboard());
        });
        app::AgentOrvoGUI& w = *real.w;
        w.resize(1400, 900);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        auto* tab = real.tab_as<workspaces::IpzTab>(QStringLiteral("ipz"));
        QVERIFY(tab);
        QVERIFY(w.show_tab("ipz"));
        QCOMPARE(real.caption_of(tab), QString(" IPZ Moje Zdrowie "));

        // The patient in the header, for the printout.
        QLineEdit* name = w.header()->patient_fields().at("name");
        QLineEdit* surname = w.header()->patient_fields().at("surname");
        QVERIFY(name && surname);
        QTest::keyClicks(name, "Ewa");
        QTest::keyClicks(surname, "Nowak");

        // The panel and the interview, typed as a user types them.
        for (const auto& [key, value] :
             {std::pair{"wiek", "55"}, {"sbp", "130"}, {"tc", "200"}, {"hdl", "55"}}) {
            QLineEdit* entry = tab->verify_field(QString::fromLatin1(key));
            QVERIFY(entry);
            QTest::mouseClick(entry, Qt::LeftButton);
            QTest::keyClicks(entry, value);
        }
        QCOMPARE(tab->converter_field("tc")->text(), QString("5.17"));
        auto radios = tab->findChildren<QRadioButton*>();
        for (QRadioButton* r : radios)
            if (r->text() == "K") QTest::mouseClick(r, Qt::LeftButton);
        QCOMPARE(tab->plec_var(), QString("K"));
        QTest::mouseClick(tab->kbz_text_area()->viewport(), Qt::LeftButton);
        QTest::keyClicks(tab->kbz_text_area(),
                         "Pacjentka Ewa Nowak, PESEL 44051401359, tel. 601234567, nie pali");
        shot(&w, "ipz_window_filled");

        QTest::mouseClick(tab->report_button(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.status_bar()->text(), QString("Raport IPZ gotowy."), 30000);
        QCOMPARE(server.request_count(), std::size_t{1});
        const std::string sent = server.requests().front().json().dump();
        for (const char* secret : {"44051401359", "601234567", "Nowak"})
            QVERIFY2(sent.find(secret) == std::string::npos, secret);
        QCOMPARE(tab->block_a_text()->toPlainText(),
                 QString("- Nadciśnienie kontrolowane\n- LDL powyżej celu"));
        const QString block_c = tab->block_c_entry()->text();
        QVERIFY2(block_c.contains("check31:true"), qPrintable(block_c));
        QVERIFY2(block_c.contains("Pacjentka w stanie ogólnym dobrym.; Kontrola za rok."),
                 qPrintable(block_c));
        shot(&w, "ipz_window_report");

        // Each copy button puts its block on the real X clipboard.
        struct Copy {
            const char* caption;
            QString expected;
        };
        tab->block_b_text()->setPlainText("Epikryza poprawiona.\nKontrola za pół roku.");
        for (const Copy& c :
             {Copy{"📋 KOPIUJ A", tab->block_a_text()->toPlainText()},
              Copy{"📋 KOPIUJ B", QString("Epikryza poprawiona.\nKontrola za pół roku.")},
              Copy{"📋 KOPIUJ BLOK C", QString()}}) {
            QPushButton* button = test::button(tab, QString::fromUtf8(c.caption));
            QVERIFY2(button, c.caption);
            QTest::mouseClick(button, Qt::LeftButton);
            const QString expected =
                c.expected.isNull() ? tab->block_c_entry()->text() : c.expected;
            QCOMPARE(read_x_clipboard(), expected);
        }
        // Block C was recomputed from the edited epicrisis; the model was not asked again.
        QVERIFY2(
            tab->block_c_entry()->text().contains("Epikryza poprawiona.; Kontrola za pół roku."),
            qPrintable(tab->block_c_entry()->text()));
        QCOMPARE(server.request_count(), std::size_t{1});

        // The printout: the real writer's owner-only file handed to the browser.
        QTest::mouseClick(test::button(tab, "📄 GENERUJ IPZ (HTML)"), Qt::LeftButton);
        QVERIFY2(!shell->calls.isEmpty(), "nothing opened in the browser");
        const QString call = shell->calls.last();
        QVERIFY2(call.startsWith("open_in_browser:"), qPrintable(call));
        const QString page_path = call.mid(QString("open_in_browser:").size());
        struct stat st {};
        QCOMPARE(::stat(page_path.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(st.st_mode & 077, 0u);
        QFile page(page_path);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray bytes = page.readAll();
        QVERIFY(bytes.contains("check31:true"));
        QVERIFY(bytes.contains("Nowak"));
        // Windows-1250: "ó" of "pół" is one byte, 0xF3.
        QVERIFY(bytes.contains("p\xF3\xB3 roku"));
        page.close();
        QFile::remove(page_path);

        // This tab and the other history tabs at the window's smallest size and at its usual
        // one: nothing over anything else, cut off or out of the tab.
        for (const QSize size : {w.minimumSize(), QSize(1400, 900)}) {
            w.resize(size);
            for (const char* id : {"ipz", "passport", "ocr", "diagnoses"}) {
                QVERIFY2(w.show_tab(QString::fromLatin1(id)), id);
                QTest::qWait(50);
                QCoreApplication::processEvents();
                shot(&w, QString("%1_%2x%3").arg(id).arg(w.width()).arg(w.height()));
                QWidget* shown = w.notebook()->currentWidget();
                const QString fault = test::layout_faults(shown);
                QVERIFY2(
                    fault.isEmpty(),
                    qPrintable(
                        QString("%1 %2x%3: %4").arg(id).arg(w.width()).arg(w.height()).arg(fault)));
            }
        }
    }
};

QTEST_MAIN(IpzWindowE2e)
#include "ipz_window_e2e.moc"

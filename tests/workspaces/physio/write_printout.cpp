// Fills the physiotherapy tab offscreen, presses "🖨️ DRUKUJ" and lets the real printout writer
// put the page in an owner-only temporary file; prints its path for the browser checks.
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

#include "physio_tab_context.h"
#include "platform/private_files.h"
#include "workspaces/physio/physio_tab.h"

using namespace kelvora;

// Exits with 0 and the printout's path on stdout, or with 1 when the click gave no finished page
// or the writer returned no path. The page itself is made by the tab; main supplies the input and
// the printer.
int main(int argc, char** argv) {
    // The platform plugin is picked while QApplication is constructed, so this has to come first;
    // without a display the program would otherwise fail to start.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::PhysioTabContext ctx;
    QString written;
    // Stands in for the printer and runs inside the click below. A failed write leaves written
    // empty, which becomes exit code 1 at the end.
    ctx.printer = [&written](const std::string& page, templates::PageEncoding, const std::string&) {
        std::string error;
        const auto path = platform::write_printout(page, "physio", &error);
        if (path) written = QString::fromStdString(path->string());
        return gui::PrintResult{path.has_value(),
                                path ? QString::fromStdString(path->string()) : QString(),
                                QString::fromStdString(error)};
    };
    ctx.doctor = {"mgr", "Ewa", "Lis \"Fizjo\"", "7654321"};  // the patient header stays empty
    workspaces::PhysioTab tab(ctx);
    // The plan holds a bare less-than sign, an ampersand, a bold tag and runs of spaces, which
    // HTML would alter if the page did not escape them.
    tab.physio_result_text->setPlainText(
        QString::fromUtf8("\nPLAN PO ARTROSKOPII KOLANA\n\n- FAZA 1: obciążenie < 50% masy ciała\n"
                          "    izometria   3 x 10\n- <b>nie pogrubiać</b> & nie skracać\n"));
    tab.physio_date_entry->setDate(QDate(2026, 12, 28));
    tab.physio_freq_combo->setCurrentIndex(1);
    tab.physio_home_freq_combo->setEditText(QString::fromUtf8("Rano & wieczorem"));
    tab.print_button->click();
    // The emptiness test comes before back(), which is undefined on an empty container.
    if (ctx.printed.size() != 1 || ctx.logs.empty() ||
        ctx.logs.back().first != QString::fromUtf8("Wydruk fizjoterapii gotowy.")) {
        std::fprintf(stderr, "wydruk nie powstał\n");
        return 1;
    }
    std::printf("%s\n", written.toStdString().c_str());
    return written.isEmpty() ? 1 : 0;
}

// Fills the education tab offscreen, presses both "🖨️ DRUKUJ" buttons and lets the real
// printout writer put each page in an owner-only temporary file; prints the two paths
// (materials, then schedule), one a line, for the browser checks.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

#include "education_tab_context.h"
#include "platform/private_files.h"
#include "templates/html_writer.h"
#include "workspaces/education/education_tab.h"

using namespace kelvora;

// Exits with 0 only when both clicks wrote a page and nothing was logged; otherwise it prints a
// message to stderr and exits with 1, leaving stdout empty.
int main(int argc, char** argv) {
    // Must be set before the QApplication is built, since Qt picks its platform plugin there;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::EducationTabContext ctx;
    QStringList written;
    // Runs inside the button clicks and captures written by reference. A failed write adds no
    // path, so it shows up later as a count below two, with the error text in the result.
    ctx.printer = [&written](const std::string& page, templates::PageEncoding encoding,
                             const std::string& kind) {
        std::string error;
        const auto path =
            platform::write_printout(templates::encode_page(page, encoding), kind, &error);
        if (path) written << QString::fromStdString(path->string());
        return gui::PrintResult{path.has_value(),
                                path ? QString::fromStdString(path->string()) : QString(),
                                QString::fromStdString(error)};
    };
    // The angle brackets, ampersand and quotes here would act as markup if they reached a page
    // unescaped.
    ctx.patient_fields = {"Łucja", "Żak <b>", "67", "85010112345"};
    ctx.doctor = {"lek.", "Anna", "Nowak & \"Syn\"", "1234567"};
    workspaces::EducationTab tab(ctx);
    tab.edu_content_text->setPlainText(QString::fromUtf8(
        "\n  DIETA DASH\n- sól < 5 g/dzień\n- warzywa & owoce\n\nRUCH\n- 30 min   dziennie  \n"));
    tab.edu_schedule_text->setPlainText(
        QString::fromUtf8("WIZYTA 1: Bezpieczeństwo <RR>\n- Cel: pomiar\n- Zakres: technika\n\n"
                          "WIZYTA 2: Podsumowanie\n- Cel: teach-back\n- Zakres: plan"));
    tab.print_content_button->click();
    tab.print_schedule_button->click();
    if (written.size() != 2 || !ctx.logs.empty()) {
        std::fprintf(stderr, "wydruki nie powstały\n");
        return 1;
    }
    for (const QString& path : written) std::printf("%s\n", path.toStdString().c_str());
    return 0;
}

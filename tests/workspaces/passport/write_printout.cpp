// Fills the history tab offscreen, presses "📄 HTML" and lets the real printout writer put the
// page in an owner-only temporary file; prints its path for the browser checks.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "gui/widgets/auto_resizing_text.h"
#include "platform/private_files.h"
#include "tab_test_context.h"
#include "workspaces/passport/passport_tab.h"

using namespace kelvora;

int main(int argc, char** argv) {
    // Must be set before QApplication is created, because Qt picks its platform plugin at that
    // moment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::TabTestContext ctx(QStringLiteral("passport"));
    QString written;
    // Sends the page to the real writer and keeps the path in `written`, which has to outlive the
    // context's use of this function. When no path comes back, the result carries the error text
    // instead.
    ctx.printer = [&written](const std::string& page, templates::PageEncoding, const std::string&) {
        std::string error;
        const auto path = platform::write_printout(page, "passport", &error);
        if (path) written = QString::fromStdString(path->string());
        return gui::PrintResult{path.has_value(),
                                path ? QString::fromStdString(path->string()) : QString(),
                                QString::fromStdString(error)};
    };
    // The names hold "<b>", quotes and "&", and one section below is a run of 400 letters without
    // a space, so the page shows how markup characters and unbreakable text come out.
    ctx.patient_fields = {"Łucja", "Żak <b>", "67", "85010112345"};
    ctx.clinic_data = {"Przychodnia \"Zdrowie\" & Syn", "ul. Długa 1, Lublin", "81 123 45 67", ""};
    ctx.doctor = {"lek.", "Anna", "Nowak", "1234567"};
    workspaces::PassportTab tab(ctx);
    tab.passport_fields.at("przewlekłe")
        ->set_text(QString::fromUtf8("I10 Nadciśnienie tętnicze\nE11 Cukrzyca t. 2 (HbA1c < 7%)"));
    tab.passport_fields.at("wyniki")->set_text(QStringLiteral("USG: ") +
                                               QString(400, QLatin1Char('x')));
    tab.passport_measurement_fields.at("wzrost")->setText("180");
    tab.passport_measurement_fields.at("waga")->setText("80");
    for (auto* b : tab.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("📄 HTML")) b->click();
    // Both the single page and the closing log line are required, so a button that was not found
    // or a failed write ends with exit code 1 and no path on the standard output.
    if (ctx.printed.size() != 1 || ctx.logs.empty() ||
        ctx.logs.back().first != QString::fromUtf8("Wygenerowano wydruk Paszportu Medycznego.")) {
        std::fprintf(stderr, "wydruk nie powstał\n");
        return 1;
    }
    std::printf("%s\n", written.toStdString().c_str());
    return written.isEmpty() ? 1 : 0;
}

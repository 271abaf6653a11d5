// Fills the IPZ tab offscreen, recomputes block C with "📋 KOPIUJ BLOK C" (local, no model call),
// presses "📄 GENERUJ IPZ (HTML)" and lets the real writer put the page in an owner-only
// temporary file; prints its path for the browser checks.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "platform/private_files.h"
#include "tab_test_context.h"
#include "templates/html_writer.h"
#include "workspaces/ipz/ipz_tab.h"

using namespace kelvora;

namespace {

void press(QWidget* root, const char* caption) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(caption)) b->click();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::TabTestContext ctx(QStringLiteral("ipz"));
    ctx.doctor = {"lek.", "Anna", "Lis", "1234567"};
    ctx.patient_fields = {"Ewa", "Nowak \"Mała\"", "55", "70010112345"};
    QString written;
    ctx.printer = [&written](const std::string& page, templates::PageEncoding encoding,
                             const std::string& kind) {
        std::string error;
        const auto path =
            platform::write_printout(templates::encode_page(page, encoding), kind, &error);
        if (path) written = QString::fromStdString(path->string());
        return gui::PrintResult{path.has_value(), written, QString::fromStdString(error)};
    };
    workspaces::IpzTab tab(ctx);
    tab.after_startup();
    for (const auto& [key, value] :
         {std::pair{"wiek", "55"}, {"sbp", "130"}, {"tc", "200"}, {"hdl", "55"}}) {
        QTest::keyClicks(tab.verify_field(QString::fromLatin1(key)), QString::fromLatin1(value));
    }
    tab.set_plec_var(QStringLiteral("K"));
    tab.block_b_text()->setPlainText(
        QString::fromUtf8("Pacjentka \"A\" w stanie dobrym <b>\nKontrola za pół roku."));
    press(&tab, "📋 KOPIUJ BLOK C");
    press(&tab, "📄 GENERUJ IPZ (HTML)");
    if (ctx.printed.empty() || ctx.printed.back().kind != "ipz" || written.isEmpty()) {
        std::fprintf(stderr, "wydruk nie powstał\n");
        return 1;
    }
    std::printf("%s\n", written.toStdString().c_str());
    return 0;
}

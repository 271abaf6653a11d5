/*
 * Shows one transcription and its record on two pages, with a column of destination buttons beside
 * them, and does the sending when a button is clicked. The constructor binds a destination to
 * send_json_to_ipz when it has a record role and to send_text_to_tab otherwise. The text is put
 * together at the click by _get_target_text, while the record is the copy taken at construction. A
 * send that succeeds shows the tab and closes the window; one that finds no target leaves it open
 * for another choice.
 */
#include "capture/ocr_routing_popup.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "capture/ocr_run.h"
#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/widgets/window_placement.h"
#include "gui/workspace_tab.h"

namespace kelvora::capture {

namespace {

QFont consolas(int points) { return gui::program_font(gui::FontFace::Mono, points); }

}  // namespace

OCRRoutingPopup::OCRRoutingPopup(QWidget* parent, gui::AppContext& context, QString transcription,
                                 Json record, std::vector<RoutingTarget> targets)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      ctx_(context),
      transcription_(std::move(transcription)),
      record_(std::move(record)) {
    // close() also destroys the window, so a pointer to it must not be kept past that point. Both
    // send methods and the cancel button end through close().
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Centrum Danych OCR - Rozdzielnia"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(10);

    notebook_ = new QTabWidget(this);
    auto* source_page = new QWidget(notebook_);
    auto* sv = new QVBoxLayout(source_page);
    sv->setContentsMargins(5, 5, 5, 5);
    auto* hint = new QLabel(
        QStringLiteral("💡 Zaznacz fragment myszką, aby wysłać tylko wybraną część."), source_page);
    hint->setStyleSheet(
        QStringLiteral("color: %1;").arg(gui::role_color(gui::Role::Secondary).name()));
    text_area_ = new QPlainTextEdit(source_page);
    text_area_->setFont(consolas(10));
    text_area_->setPlainText(transcription_);
    sv->addWidget(hint);
    sv->addWidget(text_area_, 1);
    notebook_->addTab(source_page, QStringLiteral(" 📝 Tekst Źródłowy (Selekcja) "));

    table_ = new QTreeWidget(notebook_);
    table_->setColumnCount(2);
    table_->setHeaderLabels({QStringLiteral("Parametr"), QStringLiteral("Wartość")});
    table_->setRootIsDecorated(false);
    // The value column keeps its 400 pixels instead of being stretched to the edge of the page.
    table_->header()->setStretchLastSection(false);
    table_->setColumnWidth(0, 200);
    table_->setColumnWidth(1, 400);
    for (const auto& [param, value] : record_rows(record_))
        new QTreeWidgetItem(table_, {param, value});
    notebook_->addTab(table_, QStringLiteral(" 📊 Dane Liczbowe (JSON) "));
    outer->addWidget(notebook_, 1);

    auto* side = new QGroupBox(QStringLiteral("Wyślij do:"), this);
    auto* bv = new QVBoxLayout(side);
    bv->setSpacing(4);
    // Room for about 22 average characters plus 24 pixels: at an average width of 7 pixels that is
    // 22 * 7 + 24 = 178. The cancel button gets the same minimum.
    const int width = fontMetrics().averageCharWidth() * 22 + 24;
    for (const RoutingTarget& target : targets) {
        if (!target.tab) continue;
        gui::RecordRole* role = target.record;
        const bool record_tab = role != nullptr;
        auto* b = new QPushButton(target.caption, side);
        gui::style_button(b, gui::Role::Success,
                          record_tab ? gui::Variant::Solid : gui::Variant::Outline);
        b->setMinimumWidth(width);
        b->setCursor(Qt::PointingHandCursor);
        // The window is not modal, so a tab can be destroyed while it is open. The QPointer
        // captured by the lambda then turns null, and the send methods show their error box
        // instead of following a dangling pointer.
        QPointer<gui::WorkspaceTab> tab = target.tab;
        connect(b, &QPushButton::clicked, this, [this, tab, role] {
            if (role)
                send_json_to_ipz(tab, role);
            else
                send_text_to_tab(tab);
        });
        bv->addWidget(b);
        buttons_.push_back(b);
    }
    auto* line = new QFrame(side);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    bv->addWidget(line);
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), side);
    gui::style_button(cancel, gui::Role::Secondary, gui::Variant::Outline);
    cancel->setMinimumWidth(width);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    bv->addWidget(cancel);
    buttons_.push_back(cancel);
    outer->addWidget(side, 0, Qt::AlignTop);
    // Over the main window, but never off the screen: on a laptop the main window may be as tall
    // as the screen, and a window centred over it would open with its title bar out of reach.
    fit_to_screen(this, QSize(1200, 1000));
}

QString OCRRoutingPopup::_get_target_text() const {
    // A selection spanning lines holds paragraph separators, not line breaks.
    QString selected = text_area_->textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    selected.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // A selection of nothing but spaces or line breaks counts as none and falls through to the
    // whole document. Selecting "  abc \n" gives "\n--- FRAGMENT ---\nabc\n".
    if (!selected.trimmed().isEmpty())
        return QStringLiteral("\n--- FRAGMENT ---\n") + selected.trimmed() + QLatin1Char('\n');
    // This is the text given to the constructor, untrimmed, and not what the editor holds now: an
    // edit reaches a tab only as part of a selection.
    return QStringLiteral("\n--- CAŁY DOKUMENT ---\n") + transcription_ + QLatin1Char('\n');
}

void OCRRoutingPopup::send_json_to_ipz(gui::WorkspaceTab* tab, gui::RecordRole* role) {
    if (!tab || !role) {
        ui::error(this, QStringLiteral("Błąd"),
                  QStringLiteral("Docelowe pole nie jest dostępne (zakładka nieaktywna?)."));
        return;
    }
    // The tab is shown only after it has the record, and closing comes last because it ends the
    // life of this window.
    role->accept_ocr_record(record_);
    (void)ctx_.show_tab(tab->tab_id());
    close();
}

void OCRRoutingPopup::send_text_to_tab(gui::WorkspaceTab* tab) {
    // The null test has to come first, since the append is called through the pointer. A tab that
    // refuses the text ends in the same error box as a missing one, and the window stays open with
    // the selection intact.
    if (!tab || !tab->append_routed_text(_get_target_text())) {
        ui::error(this, QStringLiteral("Błąd"),
                  QStringLiteral("Docelowe pole nie jest dostępne (zakładka nieaktywna?)."));
        return;
    }
    (void)ctx_.show_tab(tab->tab_id());
    close();
}

}  // namespace kelvora::capture

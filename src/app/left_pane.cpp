/*
 * Builds a column of buttons, status labels and text panels and turns clicks into signals, leaving
 * the actions to whoever connects to them. The constructor makes the widgets and the wiring that
 * needs no session; bind() has to follow before the OCR panel and the recall button reflect any
 * data. From then on OCR text runs both ways: session changes pass through show_ocr_text() into
 * the box, and edits in the box go back to the session. The comparison in show_ocr_text() is what
 * ends that circle. Log text and the AI status are pushed in by the caller.
 */
#include "left_pane.h"

#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/patient_session.h"
#include "capture/gallery.h"
#include "gui/theme.h"
#include "gui/toggle_switch.h"
#include "gui/widgets/tool_tip.h"

namespace kelvora::app {

using gui::Role;
using gui::Variant;

namespace {

QFont mono_font(int points) { return gui::program_font(gui::FontFace::Mono, points); }

// The shared hover hint, also told to screen readers (a Qt tool tip would show beside it).
void hint(QWidget* widget, const QString& text) {
    new ToolTip(widget, text);
    widget->setAccessibleDescription(text);
}

QPushButton* make_button(const QString& text, Role role, Variant variant, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    gui::style_button(b, role, variant);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A menu or dialog opened by a right click takes the mouse, so the button never hears that the
// pointer left it and would keep its hover colours; it is told here once that is over.
void after_popup(QWidget* button) {
    // The cursor position is in screen coordinates, so it is mapped into the button before the
    // test. With the pointer still inside, the hover look is right and stays. Outside, clearing
    // the attribute alone would leave the old colours on screen until something else caused a
    // repaint, hence update().
    if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
        button->setAttribute(Qt::WA_UnderMouse, false);
        button->update();
    }
}

}  // namespace

// Rows appear from top to bottom in the order they are added to the outer layout, so moving a
// block here moves it on screen. The widgets hang below the pane in the Qt parent tree and are
// deleted with it; the public pointers do not own them.
LeftPane::LeftPane(QWidget* parent) : QFrame(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(5);

    // Top bar: three equal columns.
    auto* top = new QGridLayout;
    top->setSpacing(4);
    help_button = make_button(QStringLiteral("📘 POMOC"), Role::Info, Variant::Outline, this);
    restart_button =
        make_button(QStringLiteral("🔄 RESTART"), Role::Warning, Variant::Outline, this);
    hint(restart_button, QStringLiteral("Restart programu (F5)\nUżyj w razie problemów z AI."));
    logout_button =
        make_button(QStringLiteral("🔒 WYLOGUJ"), Role::Secondary, Variant::Outline, this);
    top->addWidget(help_button, 0, 0);
    top->addWidget(restart_button, 0, 1);
    top->addWidget(logout_button, 0, 2);
    for (int c = 0; c < 3; ++c) top->setColumnStretch(c, 1);
    outer->addLayout(top);

    // "System i Konfiguracja"
    auto* sys = new QGroupBox(QStringLiteral("System i Konfiguracja"), this);
    auto* sg = new QGridLayout(sys);
    sg->setSpacing(4);
    auto* status = new QWidget(sys);
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(4);
    ai_dot = new QLabel(QStringLiteral("●"), status);
    ai_dot->setFont(gui::program_font(gui::FontFace::Text, 16));
    // Grey stands for "not ready" and is shown until set_ai_status() reports otherwise.
    ai_dot->setStyleSheet("color: gray;");
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    const QFont small = gui::program_font(gui::FontFace::Ui, 7);
    ai_report_label = new QLabel(QStringLiteral("RAPORT: "), status);
    ai_ocr_label = new QLabel(QStringLiteral("OCR:    "), status);
    for (auto* l : {ai_report_label, ai_ocr_label}) {
        l->setFont(small);
        // Without this QLabel guesses the format, and a status text that happens to contain markup
        // would be rendered as rich text.
        l->setTextFormat(Qt::PlainText);
        labels->addWidget(l);
    }
    sl->addWidget(ai_dot);
    sl->addLayout(labels, 1);
    ai_settings_button =
        make_button(QStringLiteral("⚙️ Ustawienia AI"), Role::Primary, Variant::Outline, sys);
    hint(ai_settings_button, QStringLiteral("Zmień model (Gemini / OpenAI)"));
    load_button = make_button(QStringLiteral("📂 Wczytaj"), Role::Secondary, Variant::Outline, sys);
    hint(load_button, QStringLiteral("LPM: Wczytaj Profil\nPPM: Przywróć Ustawienia Fabryczne"));
    save_button = make_button(QStringLiteral("💾 Zapisz"), Role::Secondary, Variant::Outline, sys);
    hint(save_button,
         QStringLiteral("LPM: Zapisz (Nadpisz)\nPPM: Menu Zapisywania (Zapisz Jako...)"));
    // This policy makes a right click emit customContextMenuRequested; under the default policy
    // the two right-click connections further down would never fire.
    for (auto* b : {load_button, save_button}) b->setContextMenuPolicy(Qt::CustomContextMenu);
    sg->addWidget(status, 0, 0);
    sg->addWidget(ai_settings_button, 0, 1);
    sg->addWidget(load_button, 1, 0);
    sg->addWidget(save_button, 1, 1);
    sg->setColumnStretch(0, 1);
    sg->setColumnStretch(1, 1);
    outer->addWidget(sys);

    // Gallery and OCR text over the log.
    left_v_pane = new QSplitter(Qt::Vertical, this);
    // Dragging the handle stops at each pane's minimum size instead of hiding the gallery or the
    // log completely.
    left_v_pane->setChildrenCollapsible(false);
    gallery_notebook = new QTabWidget(left_v_pane);
    gallery = new GalleryView(gallery_notebook);
    global_ocr_text = new QPlainTextEdit(gallery_notebook);
    global_ocr_text->setFont(mono_font(9));
    global_ocr_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Room for three text lines: a line spacing of 15 px gives 90 / 2 = 45 px. The metrics follow
    // the widget's font, so this has to come after setFont().
    global_ocr_text->setMinimumHeight(global_ocr_text->fontMetrics().lineSpacing() * 3);
    gallery_notebook->addTab(gallery, QStringLiteral(" 📸 Galeria "));
    gallery_notebook->addTab(global_ocr_text, QStringLiteral(" 📄 Tekst OCR "));
    auto* log_frame = new QGroupBox(QStringLiteral("LOG SYSTEMOWY"), left_v_pane);
    auto* ll = new QVBoxLayout(log_frame);
    ll->setContentsMargins(3, 3, 3, 3);
    log_area_global = new QPlainTextEdit(log_frame);
    log_area_global->setFont(mono_font(8));
    log_area_global->setReadOnly(true);
    log_area_global->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Bounded, so a chatty day cannot grow the panel without end.
    log_area_global->setMaximumBlockCount(20000);
    ll->addWidget(log_area_global);
    // The order of these two calls fixes the indexes: notebook 0 on top, log 1 below. The stretch
    // factors that follow go by index, and make the notebook take the larger part of extra height.
    left_v_pane->addWidget(gallery_notebook);
    left_v_pane->addWidget(log_frame);
    left_v_pane->setStretchFactor(0, 3);
    left_v_pane->setStretchFactor(1, 1);
    // The one item in the outer layout with a stretch factor, so spare window height goes to the
    // splitter and not to the button rows.
    outer->addWidget(left_v_pane, 1);

    // "➕ Dodaj pliki" on the left, "Zaznacz wszystkie" right-aligned, above the buttons.
    add_files_button =
        make_button(QStringLiteral("➕ Dodaj pliki"), Role::Primary, Variant::Outline, this);
    hint(add_files_button, QStringLiteral("Dodaj obrazy lub dokumenty z dysku.\nPliki można też "
                                          "upuścić na galerię."));
    select_all_switch = new gui::ToggleSwitch(QStringLiteral("Zaznacz wszystkie"), this);
    // Switched on before its signal is connected below, so the initial state sends no request.
    select_all_switch->setChecked(true);
    auto* sw_row = new QHBoxLayout;
    sw_row->addWidget(add_files_button);
    sw_row->addStretch();
    sw_row->addWidget(select_all_switch);
    outer->addLayout(sw_row);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    ocr_selected_button =
        make_button(QStringLiteral("🚀 OCR WYBRANE"), Role::Info, Variant::Solid, this);
    last_ocr_button =
        make_button(QStringLiteral("🔙 OSTATNI OCR"), Role::Success, Variant::Solid, this);
    // Stays disabled until bind() takes the real state from the session.
    last_ocr_button->setEnabled(false);
    mini_mode_button =
        make_button(QStringLiteral("🔄 TRYB MINI"), Role::Warning, Variant::Solid, this);
    remove_images_button =
        make_button(QStringLiteral("🧹 USUŃ OBRAZY"), Role::Danger, Variant::Outline, this);
    grid->addWidget(ocr_selected_button, 0, 0);
    grid->addWidget(last_ocr_button, 0, 1);
    grid->addWidget(mini_mode_button, 1, 0);
    grid->addWidget(remove_images_button, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    connect(help_button, &QPushButton::clicked, this, &LeftPane::help_requested);
    connect(restart_button, &QPushButton::clicked, this, &LeftPane::restart_requested);
    connect(logout_button, &QPushButton::clicked, this, &LeftPane::logout_requested);
    connect(ai_settings_button, &QPushButton::clicked, this, &LeftPane::ai_settings_requested);
    connect(load_button, &QPushButton::clicked, this, &LeftPane::load_requested);
    // With directly connected slots, emit returns only after they have run, so a menu or dialog
    // they execute is already closed when after_popup() looks at the pointer. A queued slot would
    // open it too late for that.
    connect(load_button, &QPushButton::customContextMenuRequested, this, [this] {
        emit factory_defaults_requested();
        after_popup(load_button);
    });
    connect(save_button, &QPushButton::clicked, this, &LeftPane::save_requested);
    connect(save_button, &QPushButton::customContextMenuRequested, this, [this] {
        emit save_menu_requested();
        after_popup(save_button);
    });
    connect(ocr_selected_button, &QPushButton::clicked, this, &LeftPane::ocr_selected_requested);
    connect(last_ocr_button, &QPushButton::clicked, this, &LeftPane::last_ocr_requested);
    connect(mini_mode_button, &QPushButton::clicked, this, &LeftPane::mini_mode_requested);
    connect(remove_images_button, &QPushButton::clicked, this, &LeftPane::remove_images_requested);
    connect(select_all_switch, &gui::ToggleSwitch::clicked, this, &LeftPane::toggle_all_requested);
    connect(add_files_button, &QPushButton::clicked, this, &LeftPane::add_files_requested);
}

// Each call adds a new set of connections and removes none, so it is meant to run once per session
// object. The box is filled before its textChanged is connected, which keeps this first fill from
// being written back to the session.
void LeftPane::bind(PatientSession& session) {
    show_ocr_text(session.ocr_text(), session.ocr_text_read_only());
    // The signal connected below reports changes only, so the current state has to be read once
    // here.
    last_ocr_button->setEnabled(session.recall_available());
    connect(&session, &PatientSession::ocr_text_changed, this,
            [this, &session] { show_ocr_text(session.ocr_text(), session.ocr_text_read_only()); });
    connect(&session, &PatientSession::recall_available_changed, last_ocr_button,
            &QPushButton::setEnabled);
    // The session is the context object of this connection, so Qt drops it when the session is
    // destroyed and the captured reference is not used after that.
    connect(global_ocr_text, &QPlainTextEdit::textChanged, &session,
            [this, &session] { session.set_ocr_text(global_ocr_text->toPlainText()); });
}

void LeftPane::show_ocr_text(const QString& text, bool read_only) {
    QPlainTextEdit* box = global_ocr_text;
    const QString shown = box->toPlainText();
    // When the user types, the box already holds what the session then reports back, so nothing is
    // touched. Without this test each keystroke could end in setPlainText(), which would throw the
    // cursor to the end of the text.
    if (shown != text) {
        // Growing text is appended rather than reloaded: with "ab" in the box and "abcd" coming
        // in, only mid(2), "cd", is inserted. An empty box is excluded because every text starts
        // with the empty string; it takes the full replacement below.
        if (!shown.isEmpty() && text.startsWith(shown)) {
            QTextCursor c(box->document());
            c.movePosition(QTextCursor::End);
            c.insertText(text.mid(shown.size()));
            box->moveCursor(QTextCursor::End);
            box->ensureCursorVisible();
        } else if (text.isEmpty()) {
            box->clear();
        } else {
            box->setPlainText(text);
            box->moveCursor(QTextCursor::End);
            box->ensureCursorVisible();
        }
    }
    // Outside the comparison, since the flag can change while the text stays the same. Read-only
    // stops the user's edits but not those made in code, so setting it after the text change is no
    // problem.
    box->setReadOnly(read_only);
}

// The text goes in exactly where the last piece ended; no line break is added, so callers supply
// their own. Once the panel's block limit is passed, the oldest lines drop off the top.
void LeftPane::append_log_text(const QString& text, bool is_error) {
    if (!log_area_global) return;
    // A separate cursor does the insertion, so it lands at the end wherever the user has clicked
    // or selected, and it works although the panel is read-only.
    QTextCursor c(log_area_global->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat fmt;
    if (is_error) fmt.setForeground(QColor("red"));
    // The format is passed even when it is empty: without it, normal text following an error would
    // take over the red of the characters before it.
    c.insertText(text, fmt);
    log_area_global->moveCursor(QTextCursor::End);
    log_area_global->ensureCursorVisible();
}

void LeftPane::set_ai_status(const QString& report_label, const QString& ocr_label,
                             bool agent_ready) {
    ai_report_label->setText(report_label);
    ai_ocr_label->setText(ocr_label);
    // Both branches set a complete style sheet, so the dot can change back and forth without
    // keeping anything of the former colour.
    ai_dot->setStyleSheet(agent_ready ? "color: #2e9e4f;" : "color: gray;");
}

}  // namespace kelvora::app

/*
 * Builds the visit tab, with the OCR scratch text, visit type and context on the left and two
 * result boxes on the right, and runs two model actions on it. Each action has three steps: read
 * and check the widgets, call logika_ocr_wizyta with plain copies of the input, and show the
 * answer. Both actions write to the same two result boxes, so a later answer replaces an earlier
 * one. The visit types come from the context's template list, and the manager window writes its
 * edits back there. The constructor builds all widgets, which is why the other methods use them
 * unchecked.
 */
#include "workspaces/visit/quick_ocr_tab.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "ai/local_data_agent.h"
#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/widgets/tab_kit.h"
#include "platform/clipboard.h"
#include "workspaces/visit/logika_ocr_wizyta.h"
#include "workspaces/visit/visit_template_manager.h"

namespace kelvora::workspaces {

using gui::Role;
using gui::Variant;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The facts box while the correction runs.
constexpr const char* CORRECTION_PENDING = "Korekta w toku...";

// Python's floor division, so a window narrower than the dialog places it the same way.
int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

}  // namespace

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

QuickOcrTab::QuickOcrTab(gui::AppContext& context, QWidget* parent)
    : WorkspaceTab(context, parent) {
    // The base class must be constructed first, because the builder already reads the visit types
    // through ctx_.
    build_tab_quick_ocr(this);
}

// Creates the widgets, fills in the values and connects the signals, in that order, then returns
// the horizontal pane. It sets the member pointers, so a second call would leave them pointing at
// a new set of widgets.
QSplitter* QuickOcrTab::build_tab_quick_ocr(QWidget* container) {
    auto* outer = new QVBoxLayout(container);
    outer->setContentsMargins(5, 5, 5, 5);

    ocr_pane = new QSplitter(Qt::Horizontal, container);
    // Keeps a dragged divider from shrinking a half to nothing, where its boxes would seem to have
    // vanished.
    ocr_pane->setChildrenCollapsible(false);
    outer->addWidget(ocr_pane);

    // ---- left half: input
    auto* input_frame = new QGroupBox(QStringLiteral("1. Dane Wejściowe"), ocr_pane);
    auto* input_layout = new QVBoxLayout(input_frame);
    ocr_left_v_pane = new QSplitter(Qt::Vertical, input_frame);
    ocr_left_v_pane->setChildrenCollapsible(false);
    input_layout->addWidget(ocr_left_v_pane);

    auto* top = new QWidget(ocr_left_v_pane);
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    auto* scratch_label = new QLabel(QStringLiteral("Brudnopis OCR:"), top);
    scratch_label->setFont(gui::segoe_font(8, true));
    scratch_label->setProperty("role", gui::role_name(Role::Secondary));
    quick_ocr_result_text = new gui::LinesTextEdit(5, 9, top);
    // Ties the label to the box, so that assistive tools can present the two together.
    scratch_label->setBuddy(quick_ocr_result_text);
    paste_ocr_button =
        gui::tab_button(QStringLiteral("📋 WKLEJ"), Role::Secondary, Variant::Outline, top);
    pull_ocr_button =
        gui::tab_button(QStringLiteral("⬇ POBIERZ OCR"), Role::Info, Variant::Outline, top);
    clear_ocr_button = gui::trash_button(QStringLiteral("Wyczyść brudnopis OCR"), top);
    top_layout->addWidget(scratch_label);
    top_layout->addWidget(quick_ocr_result_text, 1);
    top_layout->addLayout(
        gui::right_aligned_row({paste_ocr_button, pull_ocr_button, clear_ocr_button}));

    auto* bottom = new QWidget(ocr_left_v_pane);
    auto* bottom_layout = new QVBoxLayout(bottom);
    bottom_layout->setContentsMargins(0, 10, 0, 0);
    auto* type_label = new QLabel(QStringLiteral("Rodzaj Dokumentu / Wizyty:"), bottom);
    visit_type_combo = new QComboBox(bottom);
    visit_type_combo->setEditable(true);
    // A typed-in type is used as it is: never added to the list, never completed.
    visit_type_combo->setInsertPolicy(QComboBox::NoInsert);
    // Has to follow setEditable(true), which creates the line edit together with a default
    // completer; earlier there would be nothing to remove.
    visit_type_combo->setCompleter(nullptr);
    visit_type_combo->setStyleSheet(QStringLiteral("QComboBox { border-color: %1; }")
                                        .arg(gui::role_color(Role::Primary).name()));
    // Takes the width from the 12 characters set below instead of from the longest entry, so a
    // long type name cannot force the left half wide.
    visit_type_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    visit_type_combo->setMinimumContentsLength(12);
    type_label->setBuddy(visit_type_combo);
    manager_button =
        gui::tab_button(QStringLiteral("⚙️"), Role::Secondary, Variant::Outline, bottom);
    // The caption is only a symbol, so the button needs a name in words for screen readers.
    manager_button->setAccessibleName(QStringLiteral("Typy wizyt"));
    auto* type_row = new QHBoxLayout;
    type_row->addWidget(visit_type_combo, 1);
    type_row->addWidget(manager_button);
    auto* context_label =
        new QLabel(QStringLiteral("Twój Kontekst (Notatki / Dyktowanie):"), bottom);
    context_label->setFont(gui::segoe_font(8, false));
    visit_context_text = new gui::LinesTextEdit(3, 9, bottom);
    context_label->setBuddy(visit_context_text);
    paste_context_button =
        gui::tab_button(QStringLiteral("📋 WKLEJ"), Role::Secondary, Variant::Outline, bottom);
    dictate_button =
        gui::tab_button(QStringLiteral("🎤 Dyktuj"), Role::Info, Variant::Outline, bottom);
    // A click leaves the focus in the box the user dictates into.
    dictate_button->setFocusPolicy(Qt::TabFocus);
    clear_context_button = gui::trash_button(QStringLiteral("Wyczyść kontekst"), bottom);
    correction_button =
        gui::tab_button(QStringLiteral("✨ KOREKTA 1:1"), Role::Warning, Variant::Solid, bottom);
    analyse_button = gui::tab_button(QStringLiteral("🚀 ANALIZUJ DOKUMENTACJĘ"), Role::Success,
                                     Variant::Solid, bottom);
    auto* actions = new QHBoxLayout;
    actions->addWidget(correction_button, 1);
    actions->addWidget(analyse_button, 1);
    bottom_layout->addWidget(type_label);
    bottom_layout->addLayout(type_row);
    bottom_layout->addWidget(context_label);
    bottom_layout->addWidget(visit_context_text, 1);
    bottom_layout->addLayout(
        gui::right_aligned_row({paste_context_button, dictate_button, clear_context_button}));
    bottom_layout->addLayout(actions);

    // The order of these two calls fixes the indexes 0 and 1 that the stretch factors below refer
    // to. Equal factors share extra height evenly.
    ocr_left_v_pane->addWidget(top);
    ocr_left_v_pane->addWidget(bottom);
    ocr_left_v_pane->setStretchFactor(0, 1);
    ocr_left_v_pane->setStretchFactor(1, 1);

    // ---- right half: the two parts of the analysis
    ocr_right_v_pane = new QSplitter(Qt::Vertical, ocr_pane);
    ocr_right_v_pane->setChildrenCollapsible(false);
    auto result_frame = [&](const QString& title, int point_size, QPlainTextEdit*& box,
                            QPushButton*& copy, QPushButton*& clear, const QString& clear_name) {
        // The box and both buttons are handed back through reference parameters, so each call
        // fills three member pointers. Until then these members must not be used.
        auto* frame = new QGroupBox(title, ocr_right_v_pane);
        auto* v = new QVBoxLayout(frame);
        box = new gui::LinesTextEdit(8, point_size, frame);
        // These boxes have no label of their own, so the frame's title serves as their name.
        box->setAccessibleName(title);
        copy = gui::tab_button(QStringLiteral("📋 KOPIUJ"), Role::Secondary, Variant::Solid, frame);
        clear = gui::trash_button(clear_name, frame);
        v->addWidget(box, 1);
        v->addLayout(gui::right_aligned_row({copy, clear}));
        // Frames stack in the order of the calls, which puts the facts above the synthesis.
        ocr_right_v_pane->addWidget(frame);
    };
    result_frame(QStringLiteral("1. Streszczenie Dokumentacji (Fakty)"), 9, visit_note_text,
                 copy_note_button, clear_note_button, QStringLiteral("Wyczyść streszczenie"));
    result_frame(QStringLiteral("2. Wnioski i Synteza (z Kontekstem)"), 10, visit_patient_text,
                 copy_patient_button, clear_patient_button, QStringLiteral("Wyczyść wnioski"));
    ocr_right_v_pane->setStretchFactor(0, 1);
    ocr_right_v_pane->setStretchFactor(1, 1);

    ocr_pane->addWidget(input_frame);
    ocr_pane->addWidget(ocr_right_v_pane);
    ocr_pane->setStretchFactor(0, 1);
    ocr_pane->setStretchFactor(1, 1);
    // Equal halves until the layout memory says otherwise.
    ocr_pane->setSizes({1000, 1000});
    // QSplitter scales the numbers to the space it has, so only their ratio counts: with 600
    // pixels to share, 1000 and 1000 give 300 each.
    ocr_left_v_pane->setSizes({1000, 1000});
    ocr_right_v_pane->setSizes({1000, 1000});

    // ---- values and actions
    set_visit_types(ctx_.template_list(gui::TemplateList::Visit));
    // set_visit_types puts back the text it found, which is empty on this first fill, so the first
    // type has to be selected here. Later refills skip this step and keep the user's choice. With
    // an empty list the field stays blank.
    if (visit_type_combo->count() > 0) visit_type_combo->setCurrentIndex(0);

    connect(paste_ocr_button, &QPushButton::clicked, this,
            [this] { paste_clipboard_into(quick_ocr_result_text); });
    connect(pull_ocr_button, &QPushButton::clicked, this, &QuickOcrTab::ocr_pull_from_container);
    connect(clear_ocr_button, &QPushButton::clicked, quick_ocr_result_text, &QPlainTextEdit::clear);
    connect(manager_button, &QPushButton::clicked, this, &QuickOcrTab::open_visit_manager);
    connect(paste_context_button, &QPushButton::clicked, this,
            [this] { paste_clipboard_into(visit_context_text); });
    connect(dictate_button, &QPushButton::clicked, this, &QuickOcrTab::dictate);
    connect(clear_context_button, &QPushButton::clicked, visit_context_text,
            &QPlainTextEdit::clear);
    route_pastes(quick_ocr_result_text);
    set_source_area(quick_ocr_result_text);
    route_pastes(visit_context_text);
    // correction_ and analysis_ are used without a null check by the run and done methods, so both
    // must be created before a click can arrive.
    correction_ =
        model_action(correction_button->text(),
                     {QStringLiteral("Korekta tekstu OCR..."), QStringLiteral("Błąd korekty."),
                      QStringLiteral("Korekta gotowa."), QStringLiteral("✅ Korekta wykonana.")});
    correction_->add_button(correction_button);
    analysis_ = model_action(
        analyse_button->text(),
        {QStringLiteral("Analizuję dokumentację (Tryb Dual)..."), QStringLiteral("Błąd analizy."),
         QStringLiteral("Analiza zakończona."), QStringLiteral("✅ Dokumentacja przeanalizowana.")});
    analysis_->add_button(analyse_button);
    connect(correction_button, &QPushButton::clicked, this, &QuickOcrTab::run_quick_correction);
    connect(analyse_button, &QPushButton::clicked, this, &QuickOcrTab::run_quick_ocr_dual);
    // Copies what the box holds at the moment of the click, including the user's own edits to the
    // answer.
    connect(copy_note_button, &QPushButton::clicked, this,
            [this] { ctx_.set_clipboard_text(visit_note_text->toPlainText()); });
    connect(clear_note_button, &QPushButton::clicked, visit_note_text, &QPlainTextEdit::clear);
    connect(copy_patient_button, &QPushButton::clicked, this,
            [this] { ctx_.set_clipboard_text(visit_patient_text->toPlainText()); });
    connect(clear_patient_button, &QPushButton::clicked, visit_patient_text,
            &QPlainTextEdit::clear);
    return ocr_pane;
}

// ---------------------------------------------------------------------------------------------
// Seam

void QuickOcrTab::clear_boxes() {
    // Only the four text boxes are emptied; the chosen visit type stays for the next patient.
    quick_ocr_result_text->clear();
    visit_context_text->clear();
    visit_note_text->clear();
    visit_patient_text->clear();
}

void QuickOcrTab::empty_for_new_patient() { clear_boxes(); }

QString QuickOcrTab::reset_failure_text() const { return QStringLiteral("Błąd resetu Wizyty: "); }

gui::ClearQuestion QuickOcrTab::clear_question() const {
    return {QStringLiteral("Czyść Wizytę"),
            QStringLiteral("Wyczyścić wszystkie pola w tej zakładce?")};
}

// Clears at once and asks nothing itself; the text of the confirmation comes from clear_question.
void QuickOcrTab::empty_tab() { clear_boxes(); }

// Reports the main divider and the one on the right. The divider in the left half is not listed,
// so it starts from the even split set in the builder.
std::vector<gui::SplitterSlot> QuickOcrTab::splitter_slots() const {
    return {{QStringLiteral("ocr_sash_pos"), ocr_pane, 0},
            {QStringLiteral("ocr_right_v_sash_pos"), ocr_right_v_pane, 0}};
}

// Reads the list through ctx_ and not from the argument, so the context must already hold the new
// configuration when this is called.
void QuickOcrTab::apply_config(const Json& /*config*/) {
    set_visit_types(ctx_.template_list(gui::TemplateList::Visit));
}

// Swaps the choices but keeps the text in the field, even if that type is no longer listed: with
// "Kontrola" typed in, a new list of two other types still leaves "Kontrola" showing.
void QuickOcrTab::set_visit_types(const std::vector<std::string>& types) {
    const QString current = visit_type_combo->currentText();
    // Clearing and refilling change the current entry several times; the blocker keeps those
    // passing states from reaching listeners.
    const QSignalBlocker block(visit_type_combo);
    visit_type_combo->clear();
    for (const auto& t : types) visit_type_combo->addItem(qs(t));
    // Sets only the text, not the selected entry, so afterwards currentIndex may point at another
    // type. Read currentText to get the type, as run_quick_ocr_dual does.
    visit_type_combo->setEditText(current);
}

// ---------------------------------------------------------------------------------------------
// Actions

void QuickOcrTab::dictate() {
    // Reached by the keyboard, the button holds the focus: dictate into the context instead.
    if (QApplication::focusWidget() == dictate_button) visit_context_text->setFocus();
    // The focus must be settled before this call, since the focused box is the one being dictated
    // into.
    ctx_.activate_voice_stub();
}

void QuickOcrTab::ocr_pull_from_container() { pull_ocr_into(quick_ocr_result_text, {}); }

void QuickOcrTab::run_quick_correction() {
    // The patient's scrub data is captured when run is called, that is at the click, so the
    // request keeps using the patient it was started for even if another one is entered meanwhile.
    correction_->run(
        [this]() -> std::optional<std::string> {
            // Trimming first makes text of nothing but spaces and line breaks count as empty.
            const QString text = quick_ocr_result_text->toPlainText().trimmed();
            if (text.isEmpty()) {
                ui::warn(ctx_.window(), QStringLiteral("Pusto"),
                         QStringLiteral("Brak tekstu OCR."));
                return std::nullopt;
            }
            // The old results go only after the input check, so a click with an empty scratch box
            // leaves them in place.
            visit_note_text->clear();
            visit_patient_text->clear();
            visit_note_text->setPlainText(QString::fromUtf8(CORRECTION_PENDING));
            return text.toStdString();
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const std::string& input) {
            // Uses only its arguments and the captured patient, no widget, so it does not depend
            // on the thread it runs on. Keep it that way when adding inputs: read them in the step
            // above.
            return logika_ocr_wizyta::generuj_korekte_ocr(*agent, input, patient);
        },
        [this](const std::string& corrected) { _on_correction_done(corrected); });
}

void QuickOcrTab::_on_correction_done(const std::string& corrected) {
    // An empty answer has nothing to replace the pending notice with, so the notice is removed
    // here. The exact comparison spares any text the user has put in the box in the meantime.
    if (corrected.empty() &&
        visit_note_text->toPlainText() == QString::fromUtf8(CORRECTION_PENDING))
        visit_note_text->clear();
    // The closure refers to this method's argument, so it is valid only until the method returns
    // and must not be stored.
    correction_->apply_answer(
        gui::answer_kind(corrected), [&] { visit_note_text->setPlainText(qs(corrected)); },
        qs(corrected));
}

// Unlike the correction, this leaves the result boxes as they are while preparing the request.
void QuickOcrTab::run_quick_ocr_dual() {
    struct Inputs {
        std::string ocr;
        std::string context;
        std::string visit_type;
    };
    analysis_->run(
        [this]() -> std::optional<Inputs> {
            const QString ocr = quick_ocr_result_text->toPlainText().trimmed();
            const QString context = visit_context_text->toPlainText().trimmed();
            // One of the two inputs is enough: notes without any OCR text are analysed too, and
            // the other part is sent empty.
            if (ocr.isEmpty() && context.isEmpty()) {
                ui::warn(ctx_.window(), QStringLiteral("Pusto"),
                         QStringLiteral("Brak danych do analizy."));
                return std::nullopt;
            }
            // The type goes along as text because the prompt is picked by substring: a typed
            // "Szpital - WIELE DOKUMENTÓW" still selects the multi-document prompt, and an unknown
            // name the general one.
            return Inputs{ocr.toStdString(), context.toStdString(),
                          visit_type_combo->currentText().toStdString()};
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const Inputs& in) {
            return logika_ocr_wizyta::generuj_analize_dual(*agent, in.ocr, in.context,
                                                           in.visit_type, patient);
        },
        [this](const std::pair<std::string, std::string>& result) { _on_quick_ocr_done(result); });
}

void QuickOcrTab::_on_quick_ocr_done(const std::pair<std::string, std::string>& result) {
    // A failed call arrives as "Błąd AI: ..." in the facts with a fixed fallback sentence as the
    // synthesis, so only the first part is tested for failure. For the same reason the pair counts
    // as empty only when both parts are.
    const gui::Answer answer = result.first.empty() && result.second.empty() ? gui::Answer::Empty
                               : gui::is_failure_text(result.first)          ? gui::Answer::Failure
                                                                             : gui::Answer::Result;
    analysis_->apply_answer(
        answer,
        [&] {
            // Both boxes are filled together so that they show the same analysis. setPlainText
            // replaces the whole content and resets the undo history, so earlier edits cannot be
            // brought back with undo.
            visit_note_text->setPlainText(qs(result.first));
            visit_patient_text->setPlainText(qs(result.second));
        },
        qs(result.first));
}

// Allows one manager at a time: while it is open, another call only brings it to the front.
void QuickOcrTab::open_visit_manager() {
    if (manager_) {
        manager_->raise();
        return;
    }
    QWidget* main_window = ctx_.window();
    // The callback holds this, so the tab has to outlive the manager window.
    auto* manager =
        new VisitTemplateManager(main_window, ctx_.template_list(gui::TemplateList::Visit),
                                 [this](const std::vector<std::string>& templates) {
                                     // The context gets the new list before the save is requested,
                                     // so the save has the edited list to work with. The combo box
                                     // is refreshed in between and keeps its current text.
                                     ctx_.set_template_list(gui::TemplateList::Visit, templates);
                                     set_visit_types(templates);
                                     ctx_.request_save(false);
                                 });
    // Closing the window also destroys it, so manager_ must be tested before each use, as at the
    // top of this method.
    manager->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks input to the other windows while the manager is open, yet show() returns at once, so
    // code after it does not wait for the user.
    manager->setWindowModality(Qt::ApplicationModal);
    if (main_window) {
        // The context's window may be a nested widget; window() gives the top-level one, whose
        // position is in screen coordinates.
        QWidget* top = main_window->window();
        // Centres a 500 by 400 dialog: a main window at x 100 and 1200 wide gives 100 + 350 = 450.
        // If it is only 401 wide, floor_half(-99) gives -50, where plain integer division would
        // give -49.
        manager->move(top->x() + floor_half(top->width() - 500),
                      top->y() + floor_half(top->height() - 400));
    }
    manager_ = manager;
    manager->show();
}

// The tab is created only when the factory function at the end is called. It captures nothing, so
// the registration can be copied and kept freely; the new tab belongs to the parent widget passed
// in.
gui::WorkspaceRegistration quick_ocr_registration() {
    return {
        QStringLiteral("ocr"), QStringLiteral(" Szybki OCR / Wizyta "),
        QStringLiteral("➡ Szybki OCR"), QStringLiteral("Wizyta"),
        [](gui::AppContext& c, QWidget* p) -> gui::WorkspaceTab* { return new QuickOcrTab(c, p); }};
}

}  // namespace kelvora::workspaces

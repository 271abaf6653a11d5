/*
 * Builds the physiotherapy tab and carries a plan from typed data to a printed sheet. The left
 * column gathers documentation, remarks and a procedure list, which the combo box and the planner
 * window both feed. run_physio_step packs these with the visit count and the verified record and
 * hands them to plan_, and _on_physio_done puts the answer in the result box. generate_physio_html
 * prints what that box holds, with the date and the two rhythms, which are not part of the model's
 * package. The widgets have to exist before the choices are filled and the signals connected, so
 * build_tab_physio does that last.
 */
#include "workspaces/physio/physio_tab.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <stdexcept>

#include "ai/local_data_agent.h"
#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/widgets/date_field.h"
#include "gui/widgets/list_selection.h"
#include "gui/widgets/tab_kit.h"
#include "gui/widgets/tool_tip.h"
#include "gui/widgets/window_placement.h"
#include "platform/clipboard.h"
#include "templates/pages.h"
#include "workspaces/physio/logika_fizjo.h"

namespace kelvora::workspaces {

using gui::Role;
using gui::Variant;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Ties a label to its control in two ways: as buddy, so that a mnemonic in the label would move
// the focus there, and as the control's accessible name, so that a screen reader announces it. A
// null buddy gives a plain label.
QLabel* caption(const QString& text, const QFont& font, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setBuddy(buddy);
    if (buddy) buddy->setAccessibleName(text);
    return l;
}

// An editable combo box whose typed text is used as it stands: never added to the choices,
// never completed.
QComboBox* editable_combo(QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    return c;
}

// Counts code points, where QString::size() counts UTF-16 units. A low surrogate is skipped when a
// high one stands right before it, so a letter followed by an emoji has size 3 but counts as 2. An
// unpaired surrogate still counts as one.
qsizetype character_count(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate()) ++n;
    return n;
}

// The first entry of each list is the one preselected when the tab is built, so the order matters.
// They are suggestions: both boxes are editable, and their text goes to the printout as typed.
const QStringList VISIT_RHYTHMS = {"1x w tygodniu", "2x w tygodniu", "3x w tygodniu",
                                   "Codziennie (seria)", "Wg potrzeb"};
const QStringList HOME_RHYTHMS = {"Codziennie", "2x dziennie", "3x w tygodniu", "Wg instruktażu"};

}  // namespace

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

PhysioTab::PhysioTab(gui::AppContext& context, QWidget* parent) : WorkspaceTab(context, parent) {
    build_tab_physio(this);
}

// Works in a fixed order: left column, right column, splitter sizes, Tab order, then values and
// connections. The buttons are kept in members because the connections at the end refer to them,
// long after the block that creates them.
QSplitter* PhysioTab::build_tab_physio(QWidget* container) {
    auto* outer = new QVBoxLayout(container);
    outer->setContentsMargins(5, 5, 5, 5);
    physio_pane = new QSplitter(Qt::Horizontal, container);
    physio_pane->setObjectName(QStringLiteral("physio_pane"));
    physio_pane->setChildrenCollapsible(false);
    outer->addWidget(physio_pane);

    // ---- left column: data and the therapy builder
    input_frame = new QGroupBox(QStringLiteral("1. Dane i Kreator Terapii"), physio_pane);
    auto* input_layout = new QVBoxLayout(input_frame);
    input_layout->setContentsMargins(5, 5, 5, 5);
    physio_left_v_pane = new QSplitter(Qt::Vertical, input_frame);
    physio_left_v_pane->setObjectName(QStringLiteral("physio_left_v_pane"));
    physio_left_v_pane->setChildrenCollapsible(false);
    input_layout->addWidget(physio_left_v_pane, 1);

    auto* top = new QWidget(physio_left_v_pane);
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    physio_source_text = new gui::LinesTextEdit(5, 9, top);
    physio_source_text->setObjectName(QStringLiteral("physio_source_text"));
    QLabel* source_label = caption(QStringLiteral("Dane z OCR / Dokumentacji:"),
                                   gui::segoe_font(8, true), physio_source_text, top);
    source_label->setProperty("role", gui::role_name(Role::Secondary));
    paste_source_button =
        gui::tab_button(QStringLiteral("📋 WKLEJ"), Role::Secondary, Variant::Outline, top);
    paste_source_button->setAccessibleName(QStringLiteral("Wklej dokumentację"));
    pull_ocr_button =
        gui::tab_button(QStringLiteral("⬇ POBIERZ OCR"), Role::Info, Variant::Outline, top);
    clear_source_button = gui::trash_button(QStringLiteral("Wyczyść dokumentację"), top);
    top_layout->addWidget(source_label);
    top_layout->addWidget(physio_source_text, 1);
    top_layout->addLayout(
        gui::right_aligned_row({paste_source_button, pull_ocr_button, clear_source_button}));

    // The builder's controls outgrow the column at the window's smallest size: they scroll
    // there rather than being squeezed over one another.
    auto* bottom_scroll = new QScrollArea(physio_left_v_pane);
    // Lets the scroll area stretch the inner widget to its own width; this is what makes it
    // workable to switch the horizontal scroll bar off below.
    bottom_scroll->setWidgetResizable(true);
    bottom_scroll->setFrameShape(QFrame::NoFrame);
    bottom_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own for the Tab key: the controls inside are.
    bottom_scroll->setFocusPolicy(Qt::NoFocus);
    auto* bottom = new QWidget(bottom_scroll);
    auto* bottom_layout = new QVBoxLayout(bottom);
    bottom_layout->setContentsMargins(0, 10, 0, 0);
    physio_proc_combo = editable_combo(bottom);
    physio_proc_combo->setObjectName(QStringLiteral("physio_proc_combo"));
    QLabel* combo_label = caption(QStringLiteral("Wybierz / Wpisz Zabieg (Priorytet):"),
                                  gui::segoe_font(9, false), physio_proc_combo, bottom);
    add_button = gui::tab_button(QStringLiteral("⬇ DODAJ"), Role::Success, Variant::Solid, bottom);
    add_button->setAccessibleName(QStringLiteral("Dodaj zabieg"));
    clear_combo_button = gui::trash_button(QStringLiteral("Wyczyść wpisany zabieg"), bottom);
    bottom_layout->addWidget(combo_label);
    bottom_layout->addWidget(physio_proc_combo);
    bottom_layout->addLayout(gui::right_aligned_row({add_button, clear_combo_button}));

    physio_proc_listbox = new QListWidget(bottom);
    physio_proc_listbox->setObjectName(QStringLiteral("physio_proc_listbox"));
    physio_proc_listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    physio_proc_listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    physio_proc_listbox->setFont(gui::arial_font(9));
    // Long lists: rows all of one height, laid out without measuring each one.
    physio_proc_listbox->setUniformItemSizes(true);
    // Keeps about three rows visible however small the column gets; beyond that the scroll area
    // takes over.
    physio_proc_listbox->setMinimumHeight(physio_proc_listbox->fontMetrics().lineSpacing() * 3);
    QLabel* list_label = caption(QStringLiteral("Zlecone Zabiegi (Lista):"),
                                 gui::segoe_font(8, true), physio_proc_listbox, bottom);
    bottom_layout->addSpacing(10);
    bottom_layout->addWidget(list_label);
    bottom_layout->addWidget(physio_proc_listbox, 1);

    planner_button =
        gui::tab_button(QStringLiteral("+ PLANER"), Role::Success, Variant::Solid, bottom);
    planner_button->setAccessibleName(QStringLiteral("Planer zabiegów"));
    remove_button = gui::tab_button(QStringLiteral("USUŃ"), Role::Danger, Variant::Outline, bottom);
    remove_button->setAccessibleName(QStringLiteral("Usuń zaznaczony zabieg"));
    clear_list_button = gui::trash_button(QStringLiteral("Wyczyść listę zabiegów"), bottom);
    auto* list_row = new QHBoxLayout;
    list_row->setContentsMargins(0, 0, 0, 0);
    list_row->addWidget(planner_button, 1);
    list_row->addWidget(remove_button);
    list_row->addWidget(clear_list_button);
    bottom_layout->addLayout(list_row);

    physio_context_text = new gui::LinesTextEdit(3, 9, bottom);
    physio_context_text->setObjectName(QStringLiteral("physio_context_text"));
    QLabel* context_label = caption(QStringLiteral("Dodatkowe uwagi kliniczne / Kontekst:"),
                                    gui::segoe_font(8, false), physio_context_text, bottom);
    paste_context_button =
        gui::tab_button(QStringLiteral("📋 WKLEJ"), Role::Secondary, Variant::Outline, bottom);
    paste_context_button->setAccessibleName(QStringLiteral("Wklej uwagi"));
    clear_context_button = gui::trash_button(QStringLiteral("Wyczyść uwagi"), bottom);
    bottom_layout->addWidget(context_label);
    bottom_layout->addWidget(physio_context_text);
    bottom_layout->addLayout(gui::right_aligned_row({paste_context_button, clear_context_button}));

    // Handed over after its layout is set, as QScrollArea expects; from here on the scroll area
    // owns the widget.
    bottom_scroll->setWidget(bottom);
    physio_left_v_pane->addWidget(top);
    physio_left_v_pane->addWidget(bottom_scroll);
    physio_left_v_pane->setStretchFactor(0, 1);
    physio_left_v_pane->setStretchFactor(1, 2);
    // QSplitter scales these numbers to the space it really has, so they act as a ratio: one third
    // for the documentation, two thirds for the builder. The stretch factors keep later resizing
    // in favour of the builder.
    physio_left_v_pane->setSizes({1000, 2000});

    generate_button = gui::tab_button(QStringLiteral("🚀 GENERUJ PLAN REHABILITACJI"), Role::Success,
                                      Variant::Solid, input_frame);
    add_hover_hint(generate_button, QStringLiteral("Stwórz szczegółowy plan i harmonogram"));
    input_layout->addSpacing(10);
    input_layout->addWidget(generate_button);

    // ---- right column: the plan
    result_frame = new QGroupBox(QStringLiteral("2. Plan Fizjoterapii (Wynik)"), physio_pane);
    auto* result_layout = new QVBoxLayout(result_frame);
    result_layout->setContentsMargins(5, 5, 5, 5);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    physio_date_entry = new QDateEdit(QDate::currentDate(), result_frame);
    physio_date_entry->setObjectName(QStringLiteral("physio_date_entry"));
    physio_date_entry->setDisplayFormat(QString::fromLatin1(DATE_FORMAT));
    physio_date_entry->setCalendarPopup(true);
    // calendarWidget() gives a widget only once the calendar popup is switched on and the format
    // shows a date, so this line has to follow the two settings above.
    physio_date_entry->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    // A text that is not a date falls back to the last date the field held.
    physio_date_entry->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    gui::accept_typed_dates(physio_date_entry);
    // Room for a date one digit longer than a real one, plus 40 pixels for the frame and the
    // drop-down arrow, so the date is not clipped when the grid gets narrow.
    physio_date_entry->setMinimumWidth(
        physio_date_entry->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 40);
    physio_visits_spin = new gui::TypedSpinBox(1, 20, 10, result_frame);
    physio_visits_spin->setObjectName(QStringLiteral("physio_visits_spin"));
    physio_freq_combo = editable_combo(result_frame);
    physio_freq_combo->setObjectName(QStringLiteral("physio_freq_combo"));
    physio_freq_combo->addItems(VISIT_RHYTHMS);
    physio_freq_combo->setCurrentIndex(0);
    physio_home_freq_combo = editable_combo(result_frame);
    physio_home_freq_combo->setObjectName(QStringLiteral("physio_home_freq_combo"));
    physio_home_freq_combo->addItems(HOME_RHYTHMS);
    physio_home_freq_combo->setCurrentIndex(0);
    const QFont label_font = gui::segoe_font(9, false);
    grid->addWidget(caption(QStringLiteral("Termin:"), label_font, physio_date_entry, result_frame),
                    0, 0);
    grid->addWidget(physio_date_entry, 0, 1);
    grid->addWidget(
        caption(QStringLiteral("Liczba wizyt:"), label_font, physio_visits_spin, result_frame), 0,
        2);
    physio_visits_hint = gui::count_hint(physio_visits_spin, result_frame);
    auto* visits_row = new QHBoxLayout();
    visits_row->addWidget(physio_visits_spin);
    visits_row->addWidget(physio_visits_hint, 1);
    grid->addLayout(visits_row, 0, 3);
    grid->addWidget(caption(QStringLiteral("Wizyty:"), label_font, physio_freq_combo, result_frame),
                    1, 0);
    grid->addWidget(physio_freq_combo, 1, 1);
    grid->addWidget(
        caption(QStringLiteral("Dom:"), label_font, physio_home_freq_combo, result_frame), 1, 2);
    grid->addWidget(physio_home_freq_combo, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    result_layout->addLayout(grid);

    physio_result_text = new gui::LinesTextEdit(10, 10, result_frame);
    physio_result_text->setObjectName(QStringLiteral("physio_result_text"));
    physio_result_text->setAccessibleName(QStringLiteral("2. Plan Fizjoterapii (Wynik)"));
    result_layout->addWidget(physio_result_text, 1);
    print_button =
        gui::tab_button(QStringLiteral("🖨️ DRUKUJ"), Role::Info, Variant::Solid, result_frame);
    copy_button =
        gui::tab_button(QStringLiteral("📋 KOPIUJ"), Role::Secondary, Variant::Solid, result_frame);
    copy_button->setAccessibleName(QStringLiteral("Kopiuj plan"));
    clear_result_button = gui::trash_button(QStringLiteral("Wyczyść plan"), result_frame);
    result_layout->addLayout(
        gui::right_aligned_row({print_button, copy_button, clear_result_button}));

    physio_pane->addWidget(input_frame);
    physio_pane->addWidget(result_frame);
    physio_pane->setStretchFactor(0, 1);
    physio_pane->setStretchFactor(1, 1);
    // Equal halves until the layout memory says otherwise.
    physio_pane->setSizes({1000, 1000});

    // The right column's controls come after the whole left column, as they are laid out.
    setTabOrder(generate_button, physio_date_entry);
    // Each call places its second widget right after its first, so the pairs form a chain and must
    // stay in this order. A control inserted in the grid needs its own link here, or the Tab key
    // will reach it out of turn.
    setTabOrder(physio_date_entry, physio_visits_spin);
    setTabOrder(physio_visits_spin, physio_freq_combo);
    setTabOrder(physio_freq_combo, physio_home_freq_combo);
    setTabOrder(physio_home_freq_combo, physio_result_text);

    // ---- values and actions
    set_procedure_choices(ctx_.template_list(gui::TemplateList::Physio));

    connect(paste_source_button, &QPushButton::clicked, this,
            [this] { paste_clipboard_into(physio_source_text); });
    connect(pull_ocr_button, &QPushButton::clicked, this, &PhysioTab::physio_pull_from_container);
    connect(clear_source_button, &QPushButton::clicked, physio_source_text, &QPlainTextEdit::clear);
    // The line edit exists because the box is editable. Enter and the add button share one slot,
    // so both trim the text and refuse duplicates alike.
    connect(physio_proc_combo->lineEdit(), &QLineEdit::returnPressed, this,
            &PhysioTab::physio_add_to_list);
    connect(add_button, &QPushButton::clicked, this, &PhysioTab::physio_add_to_list);
    // Empties the typed text alone; clear() on the combo box would also drop the procedure
    // choices.
    connect(clear_combo_button, &QPushButton::clicked, this,
            [this] { physio_proc_combo->setEditText(QString()); });
    connect(planner_button, &QPushButton::clicked, this, &PhysioTab::open_physio_planner);
    connect(remove_button, &QPushButton::clicked, this, &PhysioTab::physio_remove_topic);
    connect(clear_list_button, &QPushButton::clicked, physio_proc_listbox, &QListWidget::clear);
    connect(paste_context_button, &QPushButton::clicked, this,
            [this] { paste_clipboard_into(physio_context_text); });
    connect(clear_context_button, &QPushButton::clicked, physio_context_text,
            &QPlainTextEdit::clear);
    route_pastes(physio_source_text);
    set_source_area(physio_source_text);
    route_pastes(physio_context_text);
    // Takes the caption from the button itself, so the label is written in one place. The other
    // texts are the messages for the run's stages and outcomes.
    plan_ = model_action(
        generate_button->text(),
        {QStringLiteral("Generuję plan rehabilitacji..."),
         QStringLiteral("Błąd generowania planu."), QStringLiteral("Plan rehabilitacji gotowy."),
         QStringLiteral("✅ Plan rehabilitacji gotowy."), QStringLiteral("Błąd"),
         QStringLiteral("Błąd pobierania danych: ")});
    plan_->add_button(generate_button);
    connect(generate_button, &QPushButton::clicked, this, &PhysioTab::run_physio_step);
    connect(print_button, &QPushButton::clicked, this, &PhysioTab::generate_physio_html);
    // Copies the box as it stands at the click, including changes the user made to the plan by
    // hand.
    connect(copy_button, &QPushButton::clicked, this,
            [this] { ctx_.set_clipboard_text(physio_result_text->toPlainText()); });
    connect(clear_result_button, &QPushButton::clicked, physio_result_text, &QPlainTextEdit::clear);
    return physio_pane;
}

// ---------------------------------------------------------------------------------------------
// Seam

void PhysioTab::clear_content() {
    // Empties the patient's texts, the procedure list and the typed procedure, and resets the
    // visit count. The date, both rhythm boxes and the procedure choices keep their values. A new
    // field that holds patient data has to be added here, since both the switch to a new patient
    // and the tab's own clearing rely on this method.
    physio_source_text->clear();
    physio_context_text->clear();
    physio_result_text->clear();
    physio_proc_listbox->clear();
    physio_proc_combo->setEditText(QString());
    physio_visits_spin->reset();
}

void PhysioTab::empty_for_new_patient() { clear_content(); }

QString PhysioTab::reset_failure_text() const { return QStringLiteral("Błąd resetu Fizjo: "); }

gui::ClearQuestion PhysioTab::clear_question() const {
    return {QStringLiteral("Czyść Fizjoterapię"),
            QStringLiteral("Wyczyścić cały plan rehabilitacji?")};
}

void PhysioTab::empty_tab() { clear_content(); }

std::vector<gui::SplitterSlot> PhysioTab::splitter_slots() const {
    return {{QStringLiteral("physio_sash_pos"), physio_pane, 0},
            {QStringLiteral("physio_v_sash_pos"), physio_left_v_pane, 0}};
}

// The passed configuration is not read: the procedure list comes from the context, so the context
// must already hold the new list when this is called.
void PhysioTab::apply_config(const Json& /*config*/) {
    set_procedure_choices(ctx_.template_list(gui::TemplateList::Physio));
}

void PhysioTab::set_procedure_choices(const std::vector<std::string>& procedures) {
    // Kept because refilling would lose what the user is typing: clear() empties the edit line,
    // and the first item added to an empty combo box becomes its current text. The text is put
    // back after the last item, even if it matches none of the new choices.
    const QString current = physio_proc_combo->currentText();
    // Listeners of the combo box hear nothing of the passing states while it is emptied and
    // refilled.
    const QSignalBlocker block(physio_proc_combo);
    physio_proc_combo->clear();
    for (const auto& p : procedures) physio_proc_combo->addItem(qs(p));
    physio_proc_combo->setEditText(current);
}

// Returns the names in list order, which is also the order in which the prompt names them.
QStringList PhysioTab::procedures() const {
    QStringList out;
    out.reserve(physio_proc_listbox->count());
    for (int i = 0; i < physio_proc_listbox->count(); ++i)
        out << physio_proc_listbox->item(i)->text();
    return out;
}

// ---------------------------------------------------------------------------------------------
// The procedure list

void PhysioTab::physio_add_to_list() {
    // Trimmed before both the empty check and the comparison, so surrounding spaces cannot make a
    // second entry of the same procedure.
    const QString name = physio_proc_combo->currentText().trimmed();
    if (name.isEmpty()) return;
    // Whole text and letter case must both match: "Laser" and "laser" can stand side by side,
    // while a second "Laser" is refused.
    if (!physio_proc_listbox->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        return;  // a duplicate stays in the combo box
    physio_proc_listbox->addItem(name);
    physio_proc_combo->setEditText(QString());
}

void PhysioTab::physio_add_topic_from_list(const QStringList& names) {
    // Holds the names already on the list and, as the loop runs, those just accepted, so repeats
    // inside the incoming names are dropped too. With "Laser" listed, the names "Laser", "Masaż",
    // "Masaż" add a single "Masaż", and the log reports 1.
    QSet<QString> listed;
    listed.reserve(physio_proc_listbox->count() + names.size());
    for (int i = 0; i < physio_proc_listbox->count(); ++i)
        listed.insert(physio_proc_listbox->item(i)->text());
    QStringList added;
    for (const QString& name : names) {
        // A blank entry names no procedure; it would only send an empty item to the model.
        if (name.trimmed().isEmpty() || listed.contains(name)) continue;
        listed.insert(name);
        added << name;
    }
    // When each name was blank or already listed, the list stays as it was and no message is
    // logged.
    if (added.isEmpty()) return;
    physio_proc_listbox->addItems(added);
    ctx_.log(QStringLiteral("Dodano %1 zabiegów z planera.").arg(added.size()),
             gui::LogLevel::Info);
}

void PhysioTab::physio_remove_topic() { gui::take_selected_items(physio_proc_listbox); }

void PhysioTab::open_physio_planner() {
    raise_or_open(planner_, [this] {
        // The windows belong to the main window; a tab gone meanwhile is simply not called back.
        const QPointer<PhysioTab> self(this);
        // The planner gets the choices as they are at this moment and two callbacks: one takes the
        // chosen names to the list, the other opens the template manager. Both hold the guarded
        // pointer rather than a bare this.
        return new PhysioPlannerPopup(
            ctx_.window(), ctx_.template_list(gui::TemplateList::Physio),
            [self](const std::vector<std::string>& chosen) {
                if (!self) return;
                QStringList names;
                names.reserve(static_cast<qsizetype>(chosen.size()));
                for (const auto& name : chosen) names << qs(name);
                self->physio_add_topic_from_list(names);
            },
            [self] {
                if (self) self->open_physio_manager();
            });
    });
}

void PhysioTab::open_physio_manager() {
    raise_or_open(manager_, [this] {
        // The hooks carry the manager's changes back here: its callback refills the combo box
        // through set_procedure_choices, so a half-typed procedure survives an edit of the list.
        auto hooks = gui::profile_list_hooks(ctx_, gui::TemplateList::Physio, this,
                                             [this](const std::vector<std::string>& procedures) {
                                                 set_procedure_choices(procedures);
                                             });
        return new PhysioTemplateManager(
            ctx_.window(), ctx_.template_list(gui::TemplateList::Physio), std::move(hooks));
    });
}

// ---------------------------------------------------------------------------------------------
// Small actions

void PhysioTab::physio_pull_from_container() {
    pull_ocr_into(physio_source_text, QStringLiteral("Pobrano dane z OCR (Fizjo)."));
}

// ---------------------------------------------------------------------------------------------
// The plan

void PhysioTab::run_physio_step() {
    // A count that is no whole number in range is said beside the field; nothing is sent, and
    // neither the key nor the agent is asked for.
    const std::optional<int> count = physio_visits_spin->count_in_range();
    if (!count) {
        physio_visits_spin->setFocus();
        return;
    }
    // The run is given three steps. The first reads the form and returns the package, or nothing
    // when there is too little to send; the second turns agent and package into text; the third
    // takes that text back to the tab. The checked count is captured by value, so the package
    // carries the number that passed the check.
    plan_->run(
        [this, count]() -> std::optional<Json> {
            Json paczka;
            Json record = Json::object();
            // The record stays an empty object when there is no verified data or it is not an
            // object, so the package's "metryczka" is an object in either case.
            if (std::optional<Record> verified = ctx_.get_validated_data();
                verified && verified->is_object())
                record = std::move(*verified);
            // Trimming makes a box holding just spaces or line breaks count as empty, so
            // physio_source_text writes no heading for it.
            const QString source = physio_source_text->toPlainText().trimmed();
            const QString remarks = physio_context_text->toPlainText().trimmed();
            const QStringList listed = procedures();
            const QString visits = QString::number(*count);

            // The limit covers the joined text with its headings. If it is too long, the
            // documentation gives way and the remarks stay whole.
            const QString assembled = QString::fromStdString(logika_fizjo::physio_source_text(
                ss(source), ss(remarks), static_cast<std::size_t>(SOURCE_LIMIT)));

            Json zabiegi = Json::array();
            for (const QString& p : listed) zabiegi.push_back(ss(p));
            // These keys must match the ones build_physio_message looks up. It treats a missing
            // key as an absent value, not an error: without "liczba_wizyt", for example, the
            // prompt would ask for 10 visits whatever the field says.
            paczka = Json{{"metryczka", std::move(record)},
                          {"tekst_zrodlowy", ss(assembled)},
                          {"zabiegi", std::move(zabiegi)},
                          {"liczba_wizyt", ss(visits)}};

            // Measures the joined text, headings included, and procedures alone are enough to go
            // on. With both boxes blank the text has 0 characters, so an empty procedure list then
            // brings up the warning.
            if (character_count(assembled) < 5 && listed.isEmpty()) {
                ui::warn(ctx_.window(), QStringLiteral("Brak danych"),
                         QStringLiteral("Wklej dokumentację lub dodaj zabiegi do listy."));
                return std::nullopt;
            }
            return paczka;
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const Json& paczka) {
            // Works from the agent, the package and the scrub context captured when the run was
            // started; it touches neither the tab nor its widgets, so later edits in the form do
            // not change this request.
            return logika_fizjo::generuj_plan_fizjo(*agent, paczka, patient);
        },
        [this](const std::string& result) { _on_physio_done(result); });
}

void PhysioTab::_on_physio_done(const std::string& result) {
    // A failed model call also arrives here as ordinary text, because generuj_plan_fizjo returns
    // its error message instead of throwing, so answer_kind has to tell the two apart. The lambda
    // captures by reference and must therefore run before this method returns.
    plan_->apply_answer(
        gui::answer_kind(result), [&] { physio_result_text->setPlainText(qs(result)); },
        qs(result));
}

void PhysioTab::generate_physio_html() {
    // A date being typed that is no date yet goes back to the last one the field held, so the
    // sheet shows what the field shows.
    if (physio_date_entry->text() !=
        physio_date_entry->date().toString(physio_date_entry->displayFormat()))
        physio_date_entry->setDate(physio_date_entry->date());
    // The sheet is made from the box, not from the last model answer, so a plan typed or corrected
    // by hand prints as well.
    const QString plan = physio_result_text->toPlainText().trimmed();
    if (plan.isEmpty()) {
        ui::warn(ctx_.window(), QStringLiteral("Brak Planu"),
                 QStringLiteral("Najpierw wygeneruj plan rehabilitacji."));
        return;
    }
    // Filled on both failing paths, a print result that is not ok and an exception while the page
    // is built or printed, so that one message at the end serves both. Success returns before
    // reaching it.
    QString failure;
    try {
        // The rhythms are taken as text, not as list positions, so a rhythm the user typed in
        // prints just like a listed one.
        const templates::PhysioPrint sheet{ss(plan), ss(physio_freq_combo->currentText()),
                                           ss(physio_date_entry->text()),
                                           ss(physio_home_freq_combo->currentText())};
        // Staff and patient are read now, at printing, not remembered from when the plan was
        // generated. Today's date is passed separately from the date chosen in the field, which is
        // already in the sheet.
        const std::string page = templates::build_physio_page(sheet, ctx_.staff(), ctx_.patient(),
                                                              templates::today_dmy());
        const gui::PrintResult printed =
            ctx_.print_page(page, templates::PageEncoding::Utf8, "physio");
        if (printed.ok) {
            ctx_.log(QStringLiteral("Wydruk fizjoterapii gotowy."), gui::LogLevel::Info);
            return;
        }
        failure = printed.error;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    ui::error(ctx_.window(), QStringLiteral("Błąd HTML"), failure);
}

// The last entry is a factory: it captures nothing and builds a new tab for the context and parent
// it is given. The parent then owns the tab by Qt's usual rule.
gui::WorkspaceRegistration physio_registration() {
    return {
        QStringLiteral("physio"), QStringLiteral(" Fizjoterapia "),
        QStringLiteral("➡ Fizjoterapia"), QStringLiteral("Fizjoterapia"),
        [](gui::AppContext& c, QWidget* p) -> gui::WorkspaceTab* { return new PhysioTab(c, p); }};
}

}  // namespace kelvora::workspaces

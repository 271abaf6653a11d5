/*
 * Builds the patient education tab and turns what is entered there into two documents written by a
 * model: a visit schedule and patient materials. The constructor creates the whole widget tree,
 * fills the topic list, wires the buttons and prepares the two model actions that the run methods
 * rely on. A run method first collects widget contents into a plain Inputs struct, then hands that
 * struct to the education logic, and an _update method puts the answer into its box. The boxes are
 * the only link between the stages: printing and copying read whatever text they hold at that
 * moment, user edits included. The topic plan lives in its list widget alone, fed by the topic box
 * and by the planner window.
 */
#include "workspaces/education/education_tab.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

#include "ai/local_data_agent.h"
#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/widgets/list_selection.h"
#include "gui/widgets/tab_kit.h"
#include "gui/widgets/tool_tip.h"
#include "gui/widgets/window_placement.h"
#include "platform/clipboard.h"
#include "templates/pages.h"
#include "workspaces/education/logika_edukacja.h"

namespace kelvora::workspaces {

using gui::Role;
using gui::Variant;

namespace {

// Both helpers convert through UTF-8, so Polish letters survive the trip between the widgets and
// the std::string interfaces of the logic and the templates.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// The chosen caption itself goes into the package under "styl_edukacji", so rewording an entry
// here also changes what the materials action sends. The first entry is the one selected when the
// tab is built.
const QString STYLES[] = {QStringLiteral("Standardowy (Domyślny)"),
                          QStringLiteral("Uproszczony (Senior)"),
                          QStringLiteral("Ekspercki (Medyczny)")};

// Stands in for the topic when the user gave neither a topic nor a plan, only background text. The
// wording asks for materials and recommendations based on the attached text.
constexpr std::string_view FROM_ATTACHED_TEXT =
    "Opracuj materiały edukacyjne i zalecenia na podstawie załączonego tekstu.";

QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    return l;
}

// The combo boxes take their role colour on the border, as the theme has no combo roles.
void colour_combo(QComboBox* combo, Role role) {
    combo->setStyleSheet(
        QStringLiteral("QComboBox { border-color: %1; }").arg(gui::role_color(role).name()));
}

// A whole number as the visit count is typed: blanks around it, a sign, digits (with single
// underscores between them). Anything else is refused with the text as typed.
long long parse_visit_count(const std::string& typed) {
    const QString text = QString::fromStdString(typed).trimmed();
    // The lambda always throws, yet it declares a long long result so that callers can write
    // "return refuse();" and leave the function in one statement. The message quotes the untrimmed
    // input.
    auto refuse = [&typed]() -> long long {
        throw std::invalid_argument("liczba wizyt musi być liczbą całkowitą, a nie '" + typed +
                                    "'");
    };
    qsizetype i = 0;
    bool negative = false;
    // At most one sign is consumed here. A second one, as in "--5", reaches the digit loop and is
    // refused there.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Catches empty input, blanks alone and a lone sign such as "+", none of which holds a digit.
    if (i >= text.size()) return refuse();
    unsigned long long value = 0;
    bool last_was_digit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // An underscore is skipped only straight after a digit and when something follows it.
        // "1_2" gives 12, while "_1", "1__2" and "1_" fall through to the digit test below and are
        // refused.
        if (c == '_' && last_was_digit && i + 1 < text.size()) {
            last_was_digit = false;
            continue;
        }
        // Comparing with '0' and '9' admits ASCII digits only. QChar::isDigit would also let
        // through digits of other scripts, for which the subtraction below gives wrong values.
        if (c < '0' || c > '9') return refuse();
        value = value * 10 + static_cast<unsigned>(c.unicode() - '0');
        if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return refuse();
        last_was_digit = true;
    }
    if (!last_was_digit) return refuse();
    // The value is no larger than the greatest long long at this point, so neither the cast nor
    // the negation can overflow. The smallest long long, whose magnitude is one greater, is
    // refused as a consequence.
    const auto v = static_cast<long long>(value);
    return negative ? -v : v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

EducationTab::EducationTab(gui::AppContext& context, QWidget* parent)
    : WorkspaceTab(context, parent) {
    // The tab is its own container, so the outer layout is installed on this widget. After this
    // call the public widget pointers are set, and the other methods use them without a null
    // check.
    build_tab_education(this);
}

// Works in a fixed order: widgets, layouts, splitter sizes, topic templates, connections, model
// actions. The member pointers do not own their widgets; Qt deletes those through their parents.
// By default Qt's Tab key order follows the creation order of the widgets, so moving a creation
// line can change how the keyboard walks through the form.
QSplitter* EducationTab::build_tab_education(QWidget* container) {
    auto* outer = new QVBoxLayout(container);
    outer->setContentsMargins(5, 5, 5, 5);

    education_pane = new QSplitter(Qt::Horizontal, container);
    education_pane->setChildrenCollapsible(false);
    outer->addWidget(education_pane);

    // ---- left half: the wizard
    auto* wizard = new QGroupBox(QStringLiteral("1. Kreator Edukacji && IPOM"), education_pane);
    // The doubled ampersand in the group title shows as a single one; Qt would take a lone
    // ampersand as the mark of a shortcut letter.
    auto* wizard_layout = new QVBoxLayout(wizard);
    vertical_pane_education = new QSplitter(Qt::Vertical, wizard);
    vertical_pane_education->setChildrenCollapsible(false);
    wizard_layout->addWidget(vertical_pane_education);

    auto* top = new QWidget(vertical_pane_education);
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    auto* scratch_label = label(QStringLiteral("Brudnopis AI:"), gui::segoe_font(8, true), top);
    scratch_label->setProperty("role", gui::role_name(Role::Secondary));
    guide_button =
        gui::tab_button(QStringLiteral("❓ JAK TO DZIAŁA?"), Role::Info, Variant::Link, top);
    auto* heading_row = new QHBoxLayout;
    heading_row->addWidget(scratch_label);
    heading_row->addStretch(1);
    heading_row->addWidget(guide_button);
    education_ocr_container = new gui::LinesTextEdit(5, 9, top);
    // The buddy link ties the caption to its box for assistive tools, which would otherwise
    // announce a text field without a name. The other captions below do the same for their fields.
    scratch_label->setBuddy(education_ocr_container);
    paste_scratch_button =
        gui::tab_button(QStringLiteral("📋 WKLEJ"), Role::Secondary, Variant::Outline, top);
    pull_ocr_button =
        gui::tab_button(QStringLiteral("⬇ POBIERZ OCR"), Role::Info, Variant::Outline, top);
    clear_scratch_button = gui::trash_button(QStringLiteral("Wyczyść brudnopis"), top);
    top_layout->addLayout(heading_row);
    top_layout->addWidget(education_ocr_container, 1);
    top_layout->addLayout(
        gui::right_aligned_row({paste_scratch_button, pull_ocr_button, clear_scratch_button}));

    // The lower pane scrolls when the window is too short for all its controls, so none of
    // them is squeezed under another at the window's minimum size; the generation panel stays
    // pinned under the scrolled part, so the two actions are always in view.
    auto* bottom_pane = new QWidget(vertical_pane_education);
    auto* bottom_pane_layout = new QVBoxLayout(bottom_pane);
    bottom_pane_layout->setContentsMargins(0, 0, 0, 0);
    auto* bottom_scroll = new QScrollArea(bottom_pane);
    bottom_scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the width of the viewport instead of keeping its own size hint, so
    // the rows stretch with the pane.
    bottom_scroll->setWidgetResizable(true);
    // With no horizontal bar, a row wider than the viewport would be cut off and out of reach. The
    // minimum width set on the scroll area further down is what prevents that.
    bottom_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bottom = new QWidget(bottom_scroll);
    auto* bottom_layout = new QVBoxLayout(bottom);
    bottom_layout->setContentsMargins(0, 5, 0, 0);
    auto* topic_label = new QLabel(QStringLiteral("Temat / Szybka Akcja:"), bottom);
    education_topic_combobox = new QComboBox(bottom);
    // Has to come first: making the box editable creates its line edit and a default completer.
    // The completer is removed below, and the line edit is what the Enter handling attaches to.
    education_topic_combobox->setEditable(true);
    // A typed topic is used as typed: never added to the values, never completed.
    education_topic_combobox->setInsertPolicy(QComboBox::NoInsert);
    education_topic_combobox->setCompleter(nullptr);
    // Sizes the box by the 12 characters given below instead of by its longest entry, so a long
    // topic template cannot force the whole pane wider.
    education_topic_combobox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    education_topic_combobox->setMinimumContentsLength(12);
    colour_combo(education_topic_combobox, Role::Info);
    topic_label->setBuddy(education_topic_combobox);
    add_topic_button =
        gui::tab_button(QStringLiteral("⬇ DODAJ"), Role::Success, Variant::Solid, bottom);
    clear_topic_button = gui::trash_button(QStringLiteral("Wyczyść temat"), bottom);

    auto* style_label = label(QStringLiteral("Styl:"), gui::segoe_font(9, true), bottom);
    edu_style_combo = new QComboBox(bottom);
    for (const QString& s : STYLES) edu_style_combo->addItem(s);
    edu_style_combo->setCurrentIndex(0);
    colour_combo(edu_style_combo, Role::Warning);
    style_label->setBuddy(edu_style_combo);
    auto* style_row = new QHBoxLayout;
    style_row->addWidget(style_label);
    style_row->addWidget(edu_style_combo, 1);

    auto* plan_label =
        label(QStringLiteral("Plan Edukacji (Lista):"), gui::segoe_font(8, true), bottom);
    education_topic_listbox = new QListWidget(bottom);
    education_topic_listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    education_topic_listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    education_topic_listbox->setFont(gui::arial_font(9));
    // Room for about three lines of text: a font 14 pixels high gives a minimum of 42. The font
    // must be set before this line, or the height would be measured with the previous one.
    education_topic_listbox->setMinimumHeight(education_topic_listbox->fontMetrics().height() * 3);
    plan_label->setBuddy(education_topic_listbox);
    planner_button = gui::tab_button(QStringLiteral("+ PLANER (DODAJ WIELE)"), Role::Success,
                                     Variant::Solid, bottom);
    add_hover_hint(planner_button, QStringLiteral("Otwórz listę wyboru z checkboxami"));
    remove_topic_button =
        gui::tab_button(QStringLiteral("USUŃ WYBRANY"), Role::Danger, Variant::Outline, bottom);
    add_hover_hint(remove_topic_button, QStringLiteral("Usuń zaznaczony temat"));
    clear_plan_button = gui::trash_button(QStringLiteral("Wyczyść listę"), bottom);
    add_hover_hint(clear_plan_button, QStringLiteral("Wyczyść listę"));
    auto* plan_row = new QHBoxLayout;
    plan_row->addWidget(planner_button, 1);
    plan_row->addWidget(remove_topic_button);
    plan_row->addWidget(clear_plan_button);

    auto* context_label =
        label(QStringLiteral("Twój Kontekst / Wklejony Etap:"), gui::segoe_font(8, false), bottom);
    education_manual_context_text = new gui::LinesTextEdit(4, 9, bottom);
    context_label->setBuddy(education_manual_context_text);
    paste_context_button =
        gui::tab_button(QStringLiteral("📋 WKLEJ"), Role::Secondary, Variant::Outline, bottom);
    clear_context_button = gui::trash_button(QStringLiteral("Wyczyść kontekst"), bottom);

    auto* panel = new QGroupBox(QStringLiteral("Panel Generowania"), bottom_pane);
    auto* panel_row = new QHBoxLayout(panel);
    auto* visits_label = new QLabel(QStringLiteral("Wizyty:"), panel);
    edu_visits_spinbox = new gui::TypedSpinBox(1, 9, 2, panel);
    edu_visits_spinbox->setStyleSheet(QStringLiteral("QAbstractSpinBox { color: %1; }")
                                          .arg(gui::role_color(Role::Primary).name()));
    visits_label->setBuddy(edu_visits_spinbox);
    edu_visits_hint = gui::count_hint(edu_visits_spinbox, panel);
    btn_gen_schedule =
        gui::tab_button(QStringLiteral("📅 HARMONOGRAM"), Role::Warning, Variant::Solid, panel);
    btn_gen_content = gui::tab_button(QStringLiteral("📖 TREŚCI / MATERIAŁY"), Role::Success,
                                      Variant::Solid, panel);
    // The two actions share the row equally, whatever their captions' lengths.
    const int action_width =
        std::max(btn_gen_schedule->sizeHint().width(), btn_gen_content->sizeHint().width());
    btn_gen_schedule->setMinimumWidth(action_width);
    btn_gen_content->setMinimumWidth(action_width);
    panel_row->addWidget(visits_label);
    panel_row->addWidget(edu_visits_spinbox);
    panel_row->addWidget(edu_visits_hint);
    panel_row->addWidget(btn_gen_schedule, 1);
    panel_row->addWidget(btn_gen_content, 1);

    bottom_layout->addWidget(topic_label);
    bottom_layout->addWidget(education_topic_combobox);
    bottom_layout->addLayout(gui::right_aligned_row({add_topic_button, clear_topic_button}));
    bottom_layout->addLayout(style_row);
    bottom_layout->addWidget(plan_label);
    bottom_layout->addWidget(education_topic_listbox, 1);
    bottom_layout->addLayout(plan_row);
    bottom_layout->addWidget(context_label);
    bottom_layout->addWidget(education_manual_context_text);
    bottom_layout->addLayout(gui::right_aligned_row({paste_context_button, clear_context_button}));

    // The rows are all in the layout by now, so the minimum width measured below is that of the
    // finished form. The width of the vertical scroll bar is added because the bar takes its space
    // from the viewport.
    bottom_scroll->setWidget(bottom);
    // Only the height scrolls: the pane is never narrower than its widest row.
    bottom_scroll->setMinimumWidth(bottom->minimumSizeHint().width() +
                                   bottom_scroll->verticalScrollBar()->sizeHint().width());
    bottom_pane_layout->addWidget(bottom_scroll, 1);
    bottom_pane_layout->addWidget(panel);
    // Adding the panes here fixes their order, input box at index 0 and form at index 1. The
    // stretch factors and the sizes below refer to these positions.
    vertical_pane_education->addWidget(top);
    vertical_pane_education->addWidget(bottom_pane);
    vertical_pane_education->setStretchFactor(0, 1);
    vertical_pane_education->setStretchFactor(1, 2);

    // ---- right half: the two documents
    right_vertical_pane = new QSplitter(Qt::Vertical, education_pane);
    right_vertical_pane->setChildrenCollapsible(false);
    // Builds one document frame and stores the new widgets in the members passed as references to
    // pointers. Each call appends its frame to the right pane, so the order of the two calls
    // decides which document is on top and which index the stretch factors below mean.
    auto result_frame = [&](const QString& title, int lines, QPlainTextEdit*& box,
                            QPushButton*& print, QPushButton*& copy, QPushButton*& clear,
                            const QString& clear_name) {
        auto* frame = new QGroupBox(title, right_vertical_pane);
        auto* v = new QVBoxLayout(frame);
        box = new gui::LinesTextEdit(lines, 9, frame);
        // This box has no caption label that could name it, so the frame's title serves as its
        // accessible name.
        box->setAccessibleName(title);
        print =
            gui::tab_button(QStringLiteral("🖨️ DRUKUJ"), Role::Info, Variant::Solid, frame);
        copy = gui::tab_button(QStringLiteral("📋 KOPIUJ"), Role::Secondary, Variant::Solid, frame);
        clear = gui::trash_button(clear_name, frame);
        v->addWidget(box, 1);
        v->addLayout(gui::right_aligned_row({print, copy, clear}));
        right_vertical_pane->addWidget(frame);
    };
    result_frame(QStringLiteral("1. Harmonogram Opieki (IPOM)"), 8, edu_schedule_text,
                 print_schedule_button, copy_schedule_button, clear_schedule_button,
                 QStringLiteral("Wyczyść harmonogram"));
    result_frame(QStringLiteral("2. Materiały dla Pacjenta"), 10, edu_content_text,
                 print_content_button, copy_content_button, clear_content_button,
                 QStringLiteral("Wyczyść materiały"));
    right_vertical_pane->setStretchFactor(0, 1);
    right_vertical_pane->setStretchFactor(1, 2);

    // The wizard becomes index 0 on the left and the documents index 1 on the right, the order
    // that the factors and sizes below assume.
    education_pane->addWidget(wizard);
    education_pane->addWidget(right_vertical_pane);
    education_pane->setStretchFactor(0, 1);
    education_pane->setStretchFactor(1, 1);
    // Equal halves and the panes' weights until the layout memory says otherwise.
    education_pane->setSizes({1000, 1000});
    // The numbers act as weights, because a splitter scales them to the space it really has. With
    // 900 pixels to share, 1000 and 2000 come out as about 300 and 600, as far as the minimum
    // sizes of the panes allow.
    vertical_pane_education->setSizes({1000, 2000});
    right_vertical_pane->setSizes({1000, 2000});

    // ---- values and actions
    set_topic_templates(ctx_.template_list(gui::TemplateList::Education));

    connect(guide_button, &QPushButton::clicked, this, &EducationTab::open_nurse_guide);
    // Passing this as the context object ends the connection when the tab is destroyed, so the
    // lambda cannot run with a dangling pointer. The other lambda connections below follow the
    // same pattern.
    connect(paste_scratch_button, &QPushButton::clicked, this,
            [this] { paste_clipboard_into(education_ocr_container); });
    connect(pull_ocr_button, &QPushButton::clicked, this,
            &EducationTab::education_pull_from_container);
    connect(clear_scratch_button, &QPushButton::clicked, education_ocr_container,
            &QPlainTextEdit::clear);
    // Enter in the topic box starts the materials. A key from the keyboard reaches the line
    // edit through its combo box, past any filter, and signals once. A key sent to the line edit
    // itself would go back through the combo box and signal twice: the filter takes that one.
    education_topic_combobox->lineEdit()->installEventFilter(this);
    connect(education_topic_combobox->lineEdit(), &QLineEdit::returnPressed, this,
            &EducationTab::run_education_materials);
    connect(add_topic_button, &QPushButton::clicked, this, &EducationTab::education_add_to_list);
    // Empties the typed text only. Calling clear() on the combo box would remove the topic
    // templates as well.
    connect(clear_topic_button, &QPushButton::clicked, this,
            [this] { education_topic_combobox->setEditText(QString()); });
    connect(planner_button, &QPushButton::clicked, this, &EducationTab::open_education_planner);
    connect(remove_topic_button, &QPushButton::clicked, this,
            &EducationTab::education_remove_topic);
    connect(clear_plan_button, &QPushButton::clicked, education_topic_listbox, &QListWidget::clear);
    connect(paste_context_button, &QPushButton::clicked, this,
            [this] { paste_clipboard_into(education_manual_context_text); });
    connect(clear_context_button, &QPushButton::clicked, education_manual_context_text,
            &QPlainTextEdit::clear);
    route_pastes(education_ocr_container);
    set_source_area(education_ocr_container);
    route_pastes(education_manual_context_text);
    // The texts are matched by position, so a new one has to go exactly where the receiving type
    // expects it. The run and _update methods dereference materials_ and schedule_ without a
    // check, which is why both are set while the tab is being built.
    materials_ = model_action(btn_gen_content->text(),
                              {{},  // the working line names the style: set at each press
                               QStringLiteral("Błąd generowania materiałów."),
                               QStringLiteral("Materiały gotowe."),
                               QStringLiteral("✅ Materiały edukacyjne wygenerowane."),
                               QStringLiteral("Błąd"),
                               QStringLiteral("Błąd pobierania danych: ")});
    materials_->add_button(btn_gen_content);
    schedule_ = model_action(btn_gen_schedule->text(),
                             {{},  // names the number of visits: set at each press
                              QStringLiteral("Błąd harmonogramu."),
                              QStringLiteral("Harmonogram gotowy."),
                              QStringLiteral("✅ Harmonogram IPOM gotowy."),
                              QStringLiteral("Błąd"),
                              QStringLiteral("Błąd danych: ")});
    schedule_->add_button(btn_gen_schedule);
    connect(btn_gen_schedule, &QPushButton::clicked, this, &EducationTab::run_education_schedule);
    connect(btn_gen_content, &QPushButton::clicked, this, &EducationTab::run_education_materials);
    connect(print_schedule_button, &QPushButton::clicked, this,
            &EducationTab::generate_education_schedule_html);
    connect(copy_schedule_button, &QPushButton::clicked, this,
            [this] { ctx_.set_clipboard_text(edu_schedule_text->toPlainText()); });
    connect(clear_schedule_button, &QPushButton::clicked, edu_schedule_text,
            &QPlainTextEdit::clear);
    connect(print_content_button, &QPushButton::clicked, this,
            &EducationTab::generate_education_html);
    connect(copy_content_button, &QPushButton::clicked, this,
            [this] { ctx_.set_clipboard_text(edu_content_text->toPlainText()); });
    connect(clear_content_button, &QPushButton::clicked, edu_content_text, &QPlainTextEdit::clear);
    return education_pane;
}

// Returning true swallows the key, so the line edit never sees it and cannot emit returnPressed
// for the same press; otherwise one Enter would start the action twice. Both the main Return key
// and the keypad Enter count. Other keys and other watched objects go on to the base class.
bool EducationTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == education_topic_combobox->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            run_education_materials();
            return true;
        }
    }
    return WorkspaceTab::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Seam

void EducationTab::clear_everything() {
    // Shared by the new-patient reset and the tab's own clear action. The selected style and the
    // topic templates are kept, as they are not patient content, and the visit count goes back to
    // "3" instead of being left empty.
    education_ocr_container->clear();
    education_topic_combobox->setEditText(QString());
    education_topic_listbox->clear();
    education_manual_context_text->clear();
    edu_visits_spinbox->set_text(QStringLiteral("3"));
    edu_schedule_text->clear();
    edu_content_text->clear();
}

void EducationTab::empty_for_new_patient() { clear_everything(); }

QString EducationTab::reset_failure_text() const {
    return QStringLiteral("Błąd resetu Edukacji: ");
}

gui::ClearQuestion EducationTab::clear_question() const {
    return {QStringLiteral("Czyść Edukację"),
            QStringLiteral("Wyczyścić cały moduł edukacji (listy, plany i treści)?")};
}

// Asks nothing itself; the wording of the confirmation is supplied separately by clear_question.
void EducationTab::empty_tab() { clear_everything(); }

// Pairs each splitter with the key for its stored position. The keys must stay distinct and
// unchanged, or a remembered position would no longer find its pane.
std::vector<gui::SplitterSlot> EducationTab::splitter_slots() const {
    return {{QStringLiteral("education_sash_pos"), education_pane, 0},
            {QStringLiteral("education_v_sash_pos"), vertical_pane_education, 0},
            {QStringLiteral("education_right_v_sash_pos"), right_vertical_pane, 0}};
}

// The argument is ignored and the list is read from the context, so the context must already hold
// the new templates when this is called.
void EducationTab::apply_config(const Json& /*config*/) {
    set_topic_templates(ctx_.template_list(gui::TemplateList::Education));
}

void EducationTab::set_topic_templates(const std::vector<std::string>& templates) {
    // The text is saved because refilling destroys it. With "Dieta" typed, clear() empties the
    // field and the first addItem selects that item and shows its text. Index -1 then drops that
    // selection, and setEditText brings "Dieta" back.
    const QString current = education_topic_combobox->currentText();
    // Keeps the combo box from signalling these passing states as if the user had chosen
    // something. The block ends when the function returns.
    const QSignalBlocker block(education_topic_combobox);
    education_topic_combobox->clear();
    for (const auto& t : templates) education_topic_combobox->addItem(qs(t));
    education_topic_combobox->setCurrentIndex(-1);
    education_topic_combobox->setEditText(current);
}

// Returns the topics in the order shown, which is also the order in which they are handed to the
// model actions. An empty plan gives an empty vector.
std::vector<std::string> EducationTab::plan_topics() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(education_topic_listbox->count()));
    for (int i = 0; i < education_topic_listbox->count(); ++i)
        out.push_back(ss(education_topic_listbox->item(i)->text()));
    return out;
}

// ---------------------------------------------------------------------------------------------
// The plan

void EducationTab::education_add_to_list() {
    const QString topic = education_topic_combobox->currentText().trimmed();
    if (topic.isEmpty()) return;
    // The match covers the whole text and respects case, so "Dieta" and "dieta" can both be in the
    // plan.
    if (education_topic_listbox->findItems(topic, Qt::MatchExactly).isEmpty()) {
        education_topic_listbox->addItem(topic);
        ctx_.log(QStringLiteral("Dodano do planu: ") + topic, gui::LogLevel::Info);
    } else {
        ctx_.log(QStringLiteral("Temat '") + topic + QStringLiteral("' już jest na liście."),
                 gui::LogLevel::Warn);
    }
    // The box is emptied for a duplicate too, leaving it ready for the next topic; only blank
    // input returns earlier and leaves it as it was.
    education_topic_combobox->setEditText(QString());
}

void EducationTab::education_remove_topic() {
    try {
        // The range expression is evaluated once, before the first pass, and the log line reads
        // its text from the items it returned. With nothing returned the loop does nothing and no
        // message appears.
        for (const auto& item : gui::take_selected_items(education_topic_listbox))
            if (item)
                ctx_.log(QStringLiteral("Usunięto temat: ") + item->text(), gui::LogLevel::Info);
    } catch (const std::exception& e) {
        ctx_.log(QStringLiteral("Błąd usuwania: ") + QString::fromUtf8(e.what()),
                 gui::LogLevel::Blad);
    }
}

void EducationTab::education_add_topic_from_list(const std::vector<std::string>& topics) {
    // One look-up set instead of a search of the list per topic: hundreds of templates
    // against a long plan stay quick.
    QSet<QString> planned;
    for (int i = 0; i < education_topic_listbox->count(); ++i)
        planned.insert(education_topic_listbox->item(i)->text());
    QStringList fresh;
    for (const auto& t : topics) {
        const QString topic = qs(t);
        if (planned.contains(topic)) continue;
        // Recording the topic at once also catches repeats within the given list. With "A" planned
        // and "B", "A", "B", "C" given, only "B" and "C" are added and the log counts 2.
        planned.insert(topic);
        fresh << topic;
    }
    education_topic_listbox->addItems(fresh);
    const auto added = fresh.size();
    if (added > 0)
        ctx_.log(QStringLiteral("Dodano %1 tematy z planera.").arg(added), gui::LogLevel::Info);
}

void EducationTab::open_education_planner() {
    // planner_ is a QPointer, so it turns null by itself when the window it points to is deleted
    // and never refers to a closed, destroyed planner.
    raise_or_open(planner_, [this] {
        // The window is created with the main window, not this tab, as its first argument and may
        // still be open when the tab is gone. The callbacks therefore go through a QPointer and do
        // nothing once it is null.
        QPointer<EducationTab> self(this);
        return new EducationPlannerPopup(
            ctx_.window(), ctx_.template_list(gui::TemplateList::Education),
            [self](const std::vector<std::string>& topics) {
                if (self) self->education_add_topic_from_list(topics);
            },
            [self] {
                if (self) self->open_education_template_manager();
            });
    });
}

void EducationTab::open_education_template_manager() {
    raise_or_open(manager_, [this] {
        // The callback passes the list it receives to set_topic_templates, which renews the
        // choices in the topic box without touching a topic being typed.
        auto hooks = gui::profile_list_hooks(
            ctx_, gui::TemplateList::Education, this,
            [this](const std::vector<std::string>& templates) { set_topic_templates(templates); });
        return new EducationTemplateManager(
            ctx_.window(), ctx_.template_list(gui::TemplateList::Education), std::move(hooks));
    });
}

// ---------------------------------------------------------------------------------------------
// Sources

void EducationTab::education_pull_from_container() {
    pull_ocr_into(education_ocr_container, QStringLiteral("Pobrano dane z OCR (Edukacja)."));
}

void EducationTab::open_nurse_guide() { ctx_.open_nurse_guide(); }

// Joins the scratchpad and the notes, each under its own heading, and leaves out a blank part
// together with its heading. A scratchpad of "abc" without notes gives "--- DANE Z OCR ---", a
// line break, "abc" and a final line break. Two blank boxes give an empty string, which the
// materials action uses to detect that there is no source text.
QString EducationTab::context_text() const {
    const QString scratch = education_ocr_container->toPlainText().trimmed();
    const QString notes = education_manual_context_text->toPlainText().trimmed();
    QString out;
    if (!scratch.isEmpty()) out += QStringLiteral("--- DANE Z OCR ---\n") + scratch + '\n';
    if (!notes.isEmpty()) out += QStringLiteral("--- NOTATKI RĘCZNE ---\n") + notes;
    return out;
}

Json EducationTab::_get_edu_context_package() const {
    // Without a validated record, "metryczka" becomes an empty object instead of being absent, so
    // readers of the package can rely on both keys.
    Json package = Json::object();
    package["metryczka"] = ctx_.get_validated_data().value_or(Record::object());
    package["kontekst_dodatkowy"] = ss(context_text());
    return package;
}

// ---------------------------------------------------------------------------------------------
// Model actions

void EducationTab::run_education_materials() {
    // A snapshot of the form as plain values. The work step reads this and not the widgets, so
    // edits made while the model is busy do not change the request.
    struct Inputs {
        std::string topic;
        std::vector<std::string> plan;
        Json package;
        std::string context;
    };
    // Three steps: collect the input, or return nullopt to give up; call the logic; show the
    // answer. The patient scrub value is captured while the press is being handled, so it belongs
    // to that moment and not to the arrival of the answer. The second step must stay free of
    // widget access, since Qt widgets may be used from the GUI thread only.
    materials_->run(
        [this]() -> std::optional<Inputs> {
            Inputs in;
            in.topic = ss(education_topic_combobox->currentText().trimmed());
            in.plan = plan_topics();
            const QString style = edu_style_combo->currentText();
            in.package = _get_edu_context_package();
            in.package["styl_edukacji"] = ss(style);
            // This trimmed copy serves only the emptiness test below; the logic receives the
            // context inside the package.
            in.context = ss(qs(in.package["kontekst_dodatkowy"].get<std::string>()).trimmed());
            // One of the three sources is enough. The package is built before this test, so the
            // validated data is requested even for a press that ends in the warning.
            if (in.topic.empty() && in.plan.empty() && in.context.empty()) {
                ui::warn(
                    ctx_.window(), QStringLiteral("Pusto"),
                    QStringLiteral("Wpisz temat, dodaj do listy LUB wklej treść (OCR/Kontekst)."));
                return std::nullopt;
            }
            materials_->set_working_text(QStringLiteral("Generuję materiały edukacyjne (Styl: ") +
                                         style + QStringLiteral(")..."));
            return in;
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, Inputs& in) -> std::string {
            // A typed topic wins over the plan. With "Dieta" in the box and three planned topics,
            // the request covers "Dieta" alone, because the plan enters the package only in the
            // branch below.
            if (!in.topic.empty())
                return logika_edukacja::generuj_akcje_dynamiczna(*agent, in.topic, in.package,
                                                                 patient);
            // Without a typed topic, the whole plan goes into the package as "tematy" for one
            // combined document.
            if (!in.plan.empty()) {
                in.package["tematy"] = in.plan;
                return logika_edukacja::generuj_edukacje(*agent, in.package, patient);
            }
            // Reached only when topic and plan are both empty; the test in the first step then
            // guarantees that there is context text to work from.
            return logika_edukacja::generuj_akcje_dynamiczna(*agent, FROM_ATTACHED_TEXT, in.package,
                                                             patient);
        },
        [this](const std::string& result) { _update_education_content(result); });
}

void EducationTab::_update_education_content(const std::string& result) {
    // The box is written only inside the callback, so an answer for which apply_answer does not
    // call it leaves the previous document in place.
    materials_->apply_answer(
        gui::answer_kind(result), [&] { edu_content_text->setPlainText(qs(result)); }, qs(result));
}

void EducationTab::run_education_schedule() {
    // A count that is no whole number in range is said beside the field; nothing is sent, and
    // neither the key nor the agent is asked for.
    const std::optional<int> count = edu_visits_spinbox->count_in_range();
    if (!count) {
        edu_visits_spinbox->setFocus();
        return;
    }
    struct Inputs {
        std::vector<std::string> topics;
        std::string visits;
        std::string context;
        Json record;
    };
    // The count is captured by value and was checked above, so dereferencing it in the first step
    // is valid. The style and the text in the topic box play no part in the schedule.
    schedule_->run(
        [this, count]() -> std::optional<Inputs> {
            Inputs in;
            in.topics = plan_topics();
            // The count travels as text and is parsed again in the work step: 3 becomes "3" and
            // then 3. QString::number adds no group separators, so the parser accepts its output.
            const QString visits = QString::number(*count);
            Json package = _get_edu_context_package();
            // Context alone is not enough here, unlike for the materials: a schedule needs at
            // least one planned topic to spread over the visits.
            if (in.topics.empty()) {
                ui::warn(ctx_.window(), QStringLiteral("Brak Planu"),
                         QStringLiteral("Aby stworzyć harmonogram, musisz mieć listę tematów."));
                return std::nullopt;
            }
            in.visits = ss(visits);
            in.context = package["kontekst_dodatkowy"].get<std::string>();
            in.record = package["metryczka"];
            schedule_->set_working_text(QStringLiteral("Planowanie ") + visits +
                                        QStringLiteral(" wizyt..."));
            return in;
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const Inputs& in) {
            const long long count = parse_visit_count(in.visits);
            return logika_edukacja::generuj_harmonogram_ipom(*agent, in.topics, count, in.context,
                                                             in.record, patient);
        },
        [this](const std::string& result) { _update_education_schedule(result); });
}

void EducationTab::_update_education_schedule(const std::string& result) {
    schedule_->apply_answer(
        gui::answer_kind(result), [&] { edu_schedule_text->setPlainText(qs(result)); }, qs(result));
}

// ---------------------------------------------------------------------------------------------
// Printouts

void EducationTab::print(QPlainTextEdit* box, bool schedule) {
    // Shared by both print buttons; the flag selects the warning, the page builder and the name of
    // the print job. The text comes from the box, so the printout includes manual corrections.
    // Staff, patient and date are read now, so they are those of the printing and not of the
    // generation.
    const QString text = box->toPlainText().trimmed();
    if (text.isEmpty()) {
        ui::warn(ctx_.window(), QStringLiteral("Brak Treści"),
                 schedule ? QStringLiteral("Najpierw wygeneruj harmonogram.")
                          : QStringLiteral("Wygeneruj najpierw treść."));
        return;
    }
    QString failure;
    try {
        const std::string body = ss(text);
        const std::string page =
            schedule ? templates::build_education_schedule_page(body, ctx_.staff(), ctx_.patient(),
                                                                templates::today_dmy())
                     : templates::build_education_page(body, ctx_.staff(), ctx_.patient(),
                                                       templates::today_dmy());
        // A failure can be reported in the result or thrown while the page is built or printed.
        // Both ways end in the one error dialog below, which a successful print skips by
        // returning.
        const gui::PrintResult printed = ctx_.print_page(
            page, templates::PageEncoding::Utf8, schedule ? "education_schedule" : "education");
        if (printed.ok) return;
        failure = printed.error;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    ui::error(ctx_.window(), QStringLiteral("Błąd HTML"), failure);
}

void EducationTab::generate_education_html() { print(edu_content_text, false); }

void EducationTab::generate_education_schedule_html() { print(edu_schedule_text, true); }

// The first text is the same id that tab_id returns, and the two must be kept equal. The factory
// hands out a raw pointer: a non-null parent owns the tab, otherwise the caller has to.
gui::WorkspaceRegistration education_registration() {
    return {QStringLiteral("education"), QStringLiteral(" Edukacje "), QStringLiteral("➡ Edukacje"),
            QStringLiteral("Edukacja"), [](gui::AppContext& c, QWidget* p) -> gui::WorkspaceTab* {
                return new EducationTab(c, p);
            }};
}

}  // namespace kelvora::workspaces

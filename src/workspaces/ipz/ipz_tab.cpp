/*
 * Turns a patient's measurements and interview notes into a report of three blocks: A and B are
 * written by a model, C is computed locally. fill_verification_fields spreads a record over the
 * panel for the user to correct; run_report_step and get_validated_data later collect the panel
 * again, on top of the last OCR record. The report action hands the collected copy to
 * generate_ipz_blocks, which touches no widget, and the blocks it returns are shown for editing,
 * copying and printing. Most inputs sit in maps under their record key, so a key has to be spelled
 * alike in the row tables, the filling code and the readers. Both sides must be built before the
 * constructor sets up the report action and the paste routing, which use their widgets.
 */
#include "workspaces/ipz/ipz_tab.h"

#include <QButtonGroup>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "ai/local_data_agent.h"
#include "core/local_pipeline.h"
#include "core/pyfmt.h"
#include "core/record.h"
#include "core/text.h"
#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/toggle_switch.h"
#include "gui/widgets/number_field.h"
#include "gui/widgets/tab_kit.h"
#include "platform/clipboard.h"
#include "templates/pages.h"

namespace kelvora::workspaces {

namespace {

// One line of the verification grid. `key` names both the record entry and the box in
// verify_fields_, so changing it changes what is read from and written to the record. `unit` may
// be null only for "plec", whose row shows radio buttons in place of a box and a unit.
struct GridRow {
    const char* caption;
    const char* key;
    const char* unit;
    const char* second_unit;  // nullptr: no second box
};

// Left column; "plec" is the radio pair, not an entry.
constexpr GridRow LEFT_ROWS[] = {
    {"Wiek:", "wiek", "lat", nullptr},    {"Płeć:", "plec", nullptr, nullptr},
    {"Wzrost:", "wzrost", "cm", nullptr}, {"Waga:", "waga", "kg", nullptr},
    {"BMI:", "bmi", "kg/m2", nullptr},    {"O. pasa:", "obwod_pasa", "cm", nullptr},
    {"CT sk.:", "sbp", "mmHg", nullptr},  {"CT rozk.:", "dbp", "mmHg", nullptr},
    {"Tętno:", "tetno", "/min", nullptr},
};
// A second unit gives the row a converter box. The handlers tell only "hba1c" from the rest, so
// another row with a second unit would be converted with lipid_factor. The list of converted keys
// at the end of fill_verification_fields has to name the same rows.
constexpr GridRow RIGHT_ROWS[] = {
    {"TC:", "tc", "mg/dL", "mmol/L"},
    {"HDL:", "hdl", "mg/dL", "mmol/L"},
    {"LDL:", "ldl", "mg/dL", "mmol/L"},
    {"TGC:", "tgc", "mg/dL", "mmol/L"},
    {"Gluc:", "glukoza", "mg/dL", nullptr},
    {"HbA1c:", "hba1c", "%", "mmol/mol"},
    {"DM:", "age_of_onset", "lat (wiek zach.)", nullptr},
    {"eGFR:", "egfr", "ml/min", nullptr},
    {"Lp(a):", "lpa", "mg/dL", nullptr},
};

// HbA1c in mmol/mol is (percent - offset) * factor: 7.0 % gives 4.85 * 10.929 = 53.0. The way back
// divides first and then adds the offset.
constexpr double HBA1C_FACTOR = 10.929;
constexpr double HBA1C_OFFSET = 2.15;

// How many mg/dL make one mmol/L; triglycerides have their own factor. TC 200 mg/dL gives 200 /
// 38.67 = 5.17 mmol/L, TGC 150 mg/dL gives 150 / 88.57 = 1.69.
double lipid_factor(const QString& key) { return key == "tgc" ? 88.57 : 38.67; }

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string ss(const QString& text) { return text.toStdString(); }

// A number as typed in the panel, unit and all ("58 lat"); one below zero is refused.
std::optional<double> parse_number(const QString& text) {
    const std::optional<double> value = gui::leading_number(text);
    // No number and a negative number both give an empty optional, so callers cannot tell them
    // apart. Zero passes as a value.
    if (!value || *value < 0.0) return std::nullopt;
    return value;
}

// A number field's text for the report record: the number alone when it leads the text (the
// readers take no unit), nothing when it is refused, any other text as typed.
QString report_text(const QString& text) {
    // Tested before the leading number, which may itself be negative: "-5" gives an empty text,
    // "58 lat" gives "58", and a text without a number is passed on whole.
    if (gui::is_negative_number(text)) return {};
    if (gui::leading_number(text))
        return text.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    return text;
}

// The value's text as the record's readers print it (numbers and flags included).
std::string text_of(const Json& value) {
    return value.is_string() ? value.get<std::string>() : py_str(value);
}

// Absent, null, false, zero, "null" and blank texts leave a field empty.
bool fills_field(const Json* value) {
    if (value == nullptr || value->is_null()) return false;
    // Texts are judged apart from is_truthy: the text "0" fills a field, the number 0 does not.
    // The word "null" is compared before trimming, so only that exact spelling is dropped.
    if (value->is_string()) {
        const std::string text = py_strip(value->get<std::string>());
        return !text.empty() && value->get<std::string>() != "null";
    }
    return is_truthy(*value);
}

// Cuts off a unit that follows the number: "172 cm" gives "172". Skipping empty parts keeps
// leading white space from producing an empty first word; a blank text gives an empty string.
QString first_word(const std::string& text) {
    const QStringList words =
        qs(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

// The box ends up read-only even when it was editable before the call, so this must not be used
// for block B, which the user may edit.
void set_read_only_text(QPlainTextEdit* area, const QString& text) {
    area->setReadOnly(false);
    area->setPlainText(text);
    area->setReadOnly(true);
}

void set_read_only_text(QLineEdit* entry, const QString& text) {
    entry->setReadOnly(false);
    entry->setText(text);
    entry->setReadOnly(true);
}

QLabel* bold_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(gui::segoe_font(9, true));
    return label;
}

// A box of the kit in a face of the font table. The input side scrolls rather than squeezing
// its boxes below the lines they ask for.
QPlainTextEdit* text_area(int lines, gui::FontFace face, QWidget* parent) {
    auto* area = new gui::LinesTextEdit(lines, 9, parent);
    area->setFont(gui::program_font(face, 9));
    // The full height asked for becomes the minimum. Callers whose boxes may shrink lower it
    // afterwards, as the notes and the result blocks do.
    area->setMinimumHeight(area->sizeHint().height());
    return area;
}

}  // namespace

// Runs the local rules, lets the model write blocks A and B from their results, then derives block
// C from the same results and the new block B. It works on its arguments alone and reports failure
// by throwing, so the caller needs a handler around it.
IpzBlocks generate_ipz_blocks(const gui::AgentPtr& agent, Record record,
                              const std::string& interview, const ScrubContext& patient) {
    const LocalResults results = compute_local_results(std::move(record), interview, Flow::report);
    const Json payload = build_report_payload(results, interview);
    // Comes after the local work, so an exception from the rules is reported ahead of a missing
    // connection.
    if (!agent) throw std::runtime_error("Brak połączenia z AI.");
    // With the `replace` handler a broken UTF-8 sequence in scanned or pasted text turns into the
    // replacement character; the default handler would throw and the whole report would be lost.
    auto [block_a, block_b] = agent->run_report_generation(ai::build_report_payload(
        payload.dump(-1, ' ', false, Json::error_handler_t::replace), patient));
    // Has to run before block_b is moved out in the return. Only this copy loses the copy markers;
    // the block handed back still has them.
    const std::string block_c = block_c_for(results, strip_copy_markers(block_b));
    return {std::move(block_a), std::move(block_b), block_c};
}

IpzTab::IpzTab(gui::AppContext& context, QWidget* parent) : WorkspaceTab(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    ipz_pane_ = new QSplitter(Qt::Horizontal, this);
    ipz_pane_->setObjectName(QStringLiteral("ipz_pane"));
    // Keeps either side from being dragged shut, which would hide the panel or the results
    // completely.
    ipz_pane_->setChildrenCollapsible(false);
    ipz_pane_->addWidget(build_input_side());
    ipz_pane_->addWidget(build_results_side());
    ipz_pane_->setStretchFactor(0, 3);
    ipz_pane_->setStretchFactor(1, 4);
    layout->addWidget(ipz_pane_);
    // The action takes its caption from report_button_, which build_input_side creates, so this
    // cannot move above the two build calls. The same holds for the text areas below.
    report_ =
        model_action(report_button_->text(),
                     {QStringLiteral("Analiza kliniczna i generowanie raportu..."),
                      QStringLiteral("Błąd generowania."), QStringLiteral("Raport IPZ gotowy."),
                      QStringLiteral("Analiza kliniczna i generowanie AI zakończone sukcesem."),
                      QStringLiteral("Błąd danych"), QStringLiteral("Błąd odczytu formularza:\n")});
    report_->add_button(report_button_);
    route_pastes(kbz_text_area_);
    route_pastes(inne_text_area_);
}

// Builds the scrolling panel and registers its boxes in verify_fields_, converter_fields_ and
// verify_checks_. Other methods fetch widgets from these maps by key and mostly use the pointer
// without a null check, so a row or switch that is removed here must also go from them. The report
// button is placed outside the scroll area and stays in view however far the panel is scrolled.
QWidget* IpzTab::build_input_side() {
    auto* side = new QGroupBox(QStringLiteral("1. Dane Wejściowe"), this);
    auto* side_layout = new QVBoxLayout(side);

    auto* scroll = new QScrollArea(side);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 25, 0);  // clear of the scroll bar

    auto* panel = new QGroupBox(QStringLiteral("Panel Weryfikacji"), content);
    auto* panel_layout = new QVBoxLayout(panel);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(4);

    // Room for four digits. The width is fixed, so a longer value scrolls inside its box and the
    // columns keep their place.
    const int entry_width = QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000")) + 14;
    auto make_entry = [&](const QString& accessible) {
        auto* entry = new QLineEdit(panel);
        entry->setFixedWidth(entry_width);
        entry->setAccessibleName(accessible);
        return entry;
    };

    int row = 0;
    for (const GridRow& r : LEFT_ROWS) {
        auto* caption = new QLabel(QString::fromUtf8(r.caption), panel);
        grid->addWidget(caption, row, 0);
        // The sex has no entry in verify_fields_, so loops over that map do not meet it; it is
        // read with plec_var and written with set_plec_var.
        if (QString::fromUtf8(r.key) == "plec") {
            auto* box = new QWidget(panel);
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            plec_m_ = new QRadioButton(QStringLiteral("M"), box);
            plec_k_ = new QRadioButton(QStringLiteral("K"), box);
            plec_m_->setAccessibleName(QStringLiteral("Płeć: M"));
            plec_k_->setAccessibleName(QStringLiteral("Płeć: K"));
            // The explicit group is what set_plec_var switches to non-exclusive when it has to
            // leave both buttons unchecked.
            plec_group_ = new QButtonGroup(this);
            plec_group_->addButton(plec_m_);
            plec_group_->addButton(plec_k_);
            h->addWidget(plec_m_);
            h->addWidget(plec_k_);
            h->addStretch();
            caption->setBuddy(plec_m_);
            grid->addWidget(box, row, 1, 1, 2);
        } else {
            // The accessible name is the caption without its colon: "Wiek:" gives "Wiek".
            auto* entry = make_entry(QString::fromUtf8(r.caption).chopped(1));
            gui::refuse_negative_numbers(entry);
            caption->setBuddy(entry);
            verify_fields_.insert(QString::fromUtf8(r.key), entry);
            grid->addWidget(entry, row, 1);
            grid->addWidget(new QLabel(QString::fromUtf8(r.unit), panel), row, 2);
        }
        ++row;
    }
    auto* separator = new QFrame(panel);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    // `row` now holds the number of left rows, and the line spans exactly those. Both tables have
    // nine rows; a longer right column would run on below the line.
    grid->addWidget(separator, 0, 3, row, 1);

    row = 0;
    for (const GridRow& r : RIGHT_ROWS) {
        const QString key = QString::fromUtf8(r.key);
        const QString caption_text = QString::fromUtf8(r.caption);
        auto* caption = new QLabel(caption_text, panel);
        auto* entry = make_entry(caption_text.chopped(1));
        gui::refuse_negative_numbers(entry);
        caption->setBuddy(entry);
        verify_fields_.insert(key, entry);
        grid->addWidget(caption, row, 4);
        grid->addWidget(entry, row, 5);
        // A unit without a second box ("lat (wiek zach.)") takes that box's room, so it does
        // not widen the unit column and push the mmol/L boxes out of the panel's width.
        grid->addWidget(new QLabel(QString::fromUtf8(r.unit), panel), row, 6, 1,
                        r.second_unit != nullptr ? 1 : 3);
        if (r.second_unit != nullptr) {
            const QString unit2 = QString::fromUtf8(r.second_unit);
            auto* second = make_entry(caption_text.chopped(1) + " " + unit2);
            gui::refuse_negative_numbers(second);
            converter_fields_.insert(key, second);
            grid->addWidget(second, row, 7);
            grid->addWidget(new QLabel(unit2, panel), row, 8);
            const bool hba1c = key == "hba1c";
            // textEdited fires for typing but not for setText, so a result written into the
            // partner box does not start a conversion back. It also means that filling the panel
            // from a record has to ask for the conversion itself.
            connect(entry, &QLineEdit::textEdited, this,
                    [this, key, hba1c] { _convert_units(key, hba1c ? "to_mmolmol" : "to_mmol"); });
            connect(second, &QLineEdit::textEdited, this,
                    [this, key, hba1c] { _convert_units(key, hba1c ? "to_percent" : "to_mgdl"); });
        }
        ++row;
    }
    // Column 9 lies past the last one in use and takes the spare width, so the boxes and their
    // units stay close together.
    grid->setColumnStretch(9, 1);
    panel_layout->addLayout(grid);

    auto* toggles = new QHBoxLayout();
    for (const auto& [key, caption] : {std::pair{"palenie", "Palenie"}, {"cukrzyca", "Cukrzyca"}}) {
        auto* toggle = new gui::ToggleSwitch(QString::fromUtf8(caption), panel);
        toggle->setCheckable(true);
        toggle->setAccessibleName(QString::fromUtf8(caption));
        verify_checks_.insert(QString::fromUtf8(key), toggle);
        toggles->addWidget(toggle);
    }
    toggles->addStretch();
    // Connected once the switches are in the map. The signal comes only when the state changes,
    // which is why fill_verification_fields also calls the handler directly.
    connect(verify_checks_.value("cukrzyca"), &QAbstractButton::toggled, this,
            [this] { toggle_diabetes_fields(); });
    panel_layout->addLayout(toggles);

    auto* icd_label = new QLabel(QStringLiteral("Rozpoznania (ICD-10):"), panel);
    auto* icd = new QLineEdit(panel);
    icd->setAccessibleName(QStringLiteral("Rozpoznania (ICD-10):"));
    icd_label->setBuddy(icd);
    // Kept in the same map as the number boxes although it holds free text; loops over the map
    // have to treat this key apart, or the diagnoses would be parsed as a number.
    verify_fields_.insert(QStringLiteral("rozpoznania_icd10"), icd);
    panel_layout->addWidget(icd_label);
    panel_layout->addWidget(icd);

    auto* inne_label = new QLabel(QStringLiteral("Inne nieprawidłowości:"), panel);
    inne_text_area_ = text_area(3, gui::FontFace::Text, panel);
    inne_text_area_->setAccessibleName(QStringLiteral("Inne nieprawidłowości:"));
    inne_label->setBuddy(inne_text_area_);
    panel_layout->addWidget(inne_label);
    panel_layout->addWidget(inne_text_area_);

    auto* kbz_label = bold_label(QStringLiteral("Wywiad / Notatki (NLP):"), panel);
    kbz_text_area_ = text_area(10, gui::FontFace::Mono, panel);
    // Ten lines when there is room; on a laptop screen the notes give up lines before their
    // "📋 WKLEJ" and "🗑️" leave the view.
    kbz_text_area_->setMinimumHeight(kbz_text_area_->minimumHeight() -
                                     6 * QFontMetrics(kbz_text_area_->font()).lineSpacing());
    kbz_text_area_->setAccessibleName(QStringLiteral("Wywiad / Notatki (NLP):"));
    kbz_label->setBuddy(kbz_text_area_);
    panel_layout->addWidget(kbz_label);
    panel_layout->addWidget(kbz_text_area_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* paste = gui::tab_button(QStringLiteral("📋 WKLEJ"), gui::Role::Secondary,
                                  gui::Variant::Outline, panel);
    auto* bin = gui::trash_button(QStringLiteral("Wyczyść wywiad"), panel);
    connect(paste, &QPushButton::clicked, this, [this] { paste_interview(); });
    connect(bin, &QPushButton::clicked, this, [this] { kbz_text_area_->clear(); });
    buttons->addWidget(paste);
    buttons->addWidget(bin);
    panel_layout->addLayout(buttons);

    content_layout->addWidget(panel, 1);
    scroll->setWidget(content);
    side_layout->addWidget(scroll, 1);

    report_button_ = gui::tab_button(QStringLiteral("🚀 GENERUJ RAPORT (dla IPZ)"),
                                     gui::Role::Success, gui::Variant::Solid, side);
    connect(report_button_, &QPushButton::clicked, this, [this] { run_report_step(); });
    side_layout->addWidget(report_button_);
    return side;
}

// Stacks blocks A and B in a vertical splitter and puts block C with its buttons below it, outside
// the splitter, so dragging the handle shares out height between A and B only.
QWidget* IpzTab::build_results_side() {
    auto* side = new QGroupBox(QStringLiteral("2. Wyniki Analizy"), this);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(5, 5, 5, 5);

    auto* blocks = new QSplitter(Qt::Vertical, side);
    blocks->setChildrenCollapsible(false);
    // `area` is a reference to the member pointer, so each call also sets block_a_text_ or
    // block_b_text_; nothing may use those members before it.
    auto add_block = [&](const QString& caption, QPlainTextEdit*& area, const QString& copy_text,
                         void (IpzTab::*copy)()) {
        auto* box = new QWidget(blocks);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        auto* label = bold_label(caption, box);
        area = text_area(8, gui::FontFace::Text, box);
        // Eight lines when there is room; at the window's smallest size the two blocks share
        // what is left and keep their copy buttons clear of the text.
        area->setMinimumHeight(QFontMetrics(area->font()).lineSpacing() * 3 + 12);
        area->setAccessibleName(caption);
        label->setBuddy(area);
        auto* row = new QHBoxLayout();
        row->addStretch();
        auto* button = gui::tab_button(copy_text, gui::Role::Secondary, gui::Variant::Solid, box);
        connect(button, &QPushButton::clicked, this, copy);
        row->addWidget(button);
        v->addWidget(label);
        v->addWidget(area, 1);
        v->addLayout(row);
        blocks->addWidget(box);
    };
    add_block(QStringLiteral("ANALIZA (BLOK A):"), block_a_text_, QStringLiteral("📋 KOPIUJ A"),
              &IpzTab::copy_block_a);
    // Only block A is locked. Block B stays editable, and both copying it and recomputing block C
    // read the text as the user left it.
    block_a_text_->setReadOnly(true);
    add_block(QStringLiteral("EPIKRYZA (BLOK B):"), block_b_text_, QStringLiteral("📋 KOPIUJ B"),
              &IpzTab::copy_block_b);
    blocks->setStretchFactor(0, 1);
    blocks->setStretchFactor(1, 1);
    layout->addWidget(blocks, 1);

    auto* footer = new QWidget(side);
    auto* f = new QVBoxLayout(footer);
    f->setContentsMargins(0, 0, 0, 0);
    auto* c_label = bold_label(QStringLiteral("BLOK C (DANE DO FORMULARZA):"), footer);
    block_c_entry_ = new QLineEdit(footer);
    const QFont c_font = gui::consolas_font(10, true);
    block_c_entry_->setFont(c_font);
    // The line scrolls within its box; a wider minimum would take the verification panel's
    // room at the default split.
    block_c_entry_->setMinimumWidth(QFontMetrics(c_font).averageCharWidth() * 30);
    block_c_entry_->setReadOnly(true);
    // Success look: the line the user copies into the records program stands out.
    block_c_entry_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; border: 1px solid %1; }")
                                      .arg(gui::role_color(gui::Role::Success).name()));
    block_c_entry_->setAccessibleName(QStringLiteral("BLOK C (DANE DO FORMULARZA):"));
    c_label->setBuddy(block_c_entry_);
    auto* last = new QHBoxLayout();
    auto* print = gui::tab_button(QStringLiteral("📄 GENERUJ IPZ (HTML)"), gui::Role::Info,
                                  gui::Variant::Solid, footer);
    auto* copy_c = gui::tab_button(QStringLiteral("📋 KOPIUJ BLOK C"), gui::Role::Secondary,
                                   gui::Variant::Solid, footer);
    connect(print, &QPushButton::clicked, this, [this] { generate_filled_html(); });
    connect(copy_c, &QPushButton::clicked, this, [this] { copy_block_c(); });
    last->addWidget(print);
    last->addStretch();
    last->addWidget(copy_c);
    f->addWidget(c_label);
    f->addWidget(block_c_entry_);
    f->addLayout(last);
    layout->addWidget(footer);
    return side;
}

// ---- seam

void IpzTab::empty_for_new_patient() {
    // Unlike empty_tab, this clears the interview notes too, since they belong to the previous
    // patient. An empty object is a record without values, so filling the panel from it empties
    // every box and unsets both switches.
    kbz_text_area_->clear();
    fill_verification_fields(Json::object());
    update_output({}, {}, {});
}

QString IpzTab::reset_failure_text() const { return QStringLiteral("Błąd resetu IPZ: "); }

gui::ClearQuestion IpzTab::clear_question() const {
    return {QStringLiteral("Czyść IPZ"), QStringLiteral("Wyczyścić formularz IPZ?")};
}

void IpzTab::empty_tab() {
    // The interview notes stay: only the panel and the blocks are emptied.
    fill_verification_fields(Json::object());
    update_output({}, {}, {});
}

QString IpzTab::ocr_context() const { return kbz_text_area_->toPlainText().trimmed(); }

bool IpzTab::append_ocr_text(const QString& /*text*/) {
    // No box of this tab changes; the log line tells the user where the scanned text went.
    ctx_.log(QStringLiteral("ℹ️ IPZ: Tekst trafił do Globalnego Logu."), gui::LogLevel::Info);
    return false;
}

std::vector<gui::SplitterSlot> IpzTab::splitter_slots() const {
    return {{QStringLiteral("ipz_sash_pos"), ipz_pane_, 0}};
}

// Empty while neither button is chosen, a state that set_plec_var can restore. Readers must expect
// it next to "M" and "K".
QString IpzTab::plec_var() const {
    if (plec_m_->isChecked()) return QStringLiteral("M");
    if (plec_k_->isChecked()) return QStringLiteral("K");
    return {};
}

void IpzTab::set_plec_var(const QString& sex) {
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted for
    // the change. Any text other than "M" or "K" then leaves both buttons off.
    plec_group_->setExclusive(false);
    plec_m_->setChecked(sex == "M");
    plec_k_->setChecked(sex == "K");
    plec_group_->setExclusive(true);
}

void IpzTab::paste_interview() { paste_clipboard_into(kbz_text_area_); }

// ---- verification panel

void IpzTab::fill_verification_fields(const Json& record) {
    ctx_.log(QStringLiteral("Wypełniam formularz IPZ danymi z AI..."), gui::LogLevel::Proces);
    // The sex and the converter boxes are emptied first because the code below sets them only when
    // the record has a value; without this the last patient's values could remain.
    set_plec_var({});
    for (QLineEdit* second : std::as_const(converter_fields_)) second->clear();

    for (auto it = verify_fields_.cbegin(); it != verify_fields_.cend(); ++it) {
        // Diagnoses are free text and are filled further down; here first_word would cut them to a
        // single word.
        if (it.key() == "rozpoznania_icd10") continue;
        QLineEdit* entry = it.value();
        // Lifts the lock that the diabetes switch may have put on age_of_onset;
        // toggle_diabetes_fields decides about it again at the end.
        entry->setEnabled(true);
        entry->clear();
        const std::string key = ss(it.key());
        const Json* value = find_value(record, key);
        if (!fills_field(value)) continue;
        entry->setText(first_word(text_of(*value)));
        try {
            // The colour is worked out from the record's number, not from the text in the box. BMI
            // is marked from 30.0 and sbp from 140, so 139 stays normal; the age is marked at any
            // value.
            const double number = _safe_get_float(record, key);
            QString style = QStringLiteral("Normal");
            if (key == "bmi" && number >= 30.0)
                style = QStringLiteral("OutOfRange");
            else if (key == "sbp" && number >= 140.0)
                style = QStringLiteral("OutOfRange");
            else if (key == "wiek")
                style = QStringLiteral("Critical");
            gui::set_field_style(entry, style);
        } catch (const std::exception&) {
            // The colour is a hint only.
        }
    }

    const Json* sex = find_value(record, "plec");
    const QString sex_text =
        sex != nullptr && !sex->is_null() ? qs(text_of(*sex)).toUpper() : QString();
    if (sex_text.contains('M'))
        set_plec_var(QStringLiteral("M"));
    else if (sex_text.contains('K') || sex_text.contains('F'))
        set_plec_var(QStringLiteral("K"));

    verify_checks_.value("palenie")->setChecked(truthy_at(record, "palenie"));
    verify_checks_.value("cukrzyca")->setChecked(truthy_at(record, "cukrzyca"));

    QLineEdit* icd = verify_fields_.value("rozpoznania_icd10");
    icd->clear();
    if (const Json* v = find_value(record, "rozpoznania_icd10"); v != nullptr && !v->is_null())
        icd->setText(qs(text_of(*v)));

    inne_text_area_->clear();
    if (const Json* v = find_value(record, "inne_nieprawidlowosci");
        v != nullptr && !v->is_null()) {
        const std::string text = text_of(*v);
        if (!text.empty() && text != "null") inne_text_area_->setPlainText(qs(text));
    }

    // Needed even though the switch was set above: if its state did not change, no signal came,
    // and age_of_onset would stay enabled from the loop for a patient without diabetes.
    toggle_diabetes_fields();

    // setText emitted no textEdited, so the second boxes are filled here: LDL 116 puts 3.00 beside
    // it. Rows left empty keep the empty converter box from the start of the method.
    for (const char* key : {"tc", "hdl", "ldl", "tgc", "hba1c"}) {
        if (verify_fields_.value(key)->text().isEmpty()) continue;
        _convert_units(QString::fromLatin1(key),
                       QString::fromLatin1(key) == "hba1c" ? "to_mmolmol" : "to_mmol");
    }
}

void IpzTab::toggle_diabetes_fields() {
    try {
        const bool on = verify_checks_.value("cukrzyca")->isChecked();
        QLineEdit* hba1c = verify_fields_.value("hba1c");
        QLineEdit* onset = verify_fields_.value("age_of_onset");
        // HbA1c can be typed whether or not the switch is on, and only its look changes. The age
        // of onset below is locked as well as restyled.
        hba1c->setEnabled(true);
        gui::set_field_style(hba1c, on ? QStringLiteral("DM") : QStringLiteral("Normal"));
        // Off keeps the value in place, greyed: the rules read it only for a diabetic.
        onset->setEnabled(on);
        gui::set_field_style(onset, on ? QStringLiteral("DM") : QStringLiteral("Disabled"));
    } catch (const std::exception& e) {
        std::cout << "Błąd toggle_diabetes_fields (normalne w trybie draft): " << e.what()
                  << std::endl;
    }
}

// Converts the box just typed in and writes the result to its partner. Keys without a converter
// box return at once, because the map gives a null pointer for them, and so does a call made while
// another conversion is running.
void IpzTab::_convert_units(const QString& key, const QString& direction) {
    QLineEdit* first = verify_fields_.value(key);
    QLineEdit* second = converter_fields_.value(key);
    if (first == nullptr || second == nullptr || _is_converting) return;
    _is_converting = true;
    // Clears the flag on every way out, including the early return for a text without a number and
    // the one for an unknown direction. A flag left set would stop all later conversions.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{_is_converting};

    // The direction decides which box is the source, and only the other one is rewritten. Rounding
    // makes the trip inexact: 200 mg/dL shows 5.17 mmol/L, but typing 5.17 gives 199.9, so
    // rewriting the source would alter what the user typed.
    const bool to_second = direction == "to_mmol" || direction == "to_mmolmol";
    const auto value = parse_number((to_second ? first : second)->text());
    if (!value) return;  // nothing to convert yet: silent
    QLineEdit* target = to_second ? second : first;
    // mmol/L gets two decimals, the other units one. QString::number writes a decimal point
    // whatever the system language is.
    QString result;
    if (direction == "to_mmolmol")
        result = QString::number((*value - HBA1C_OFFSET) * HBA1C_FACTOR, 'f', 1);
    else if (direction == "to_percent")
        result = QString::number(*value / HBA1C_FACTOR + HBA1C_OFFSET, 'f', 1);
    else if (direction == "to_mmol")
        result = QString::number(*value / lipid_factor(key), 'f', 2);
    else if (direction == "to_mgdl")
        result = QString::number(*value * lipid_factor(key), 'f', 1);
    else {
        std::cout << "Błąd konwersji (draft): " << ss(direction) << std::endl;
        return;
    }
    target->clear();
    target->setText(result);
}

Record IpzTab::get_validated_data() const {
    // Starts from the last OCR record, so entries that have no box in the panel are kept. Where a
    // box exists, the panel's value replaces the scanned one.
    Record record = ctx_.last_ocr().data;
    if (!record.is_object()) record = Json::object();
    record["plec"] = ss(plec_var());
    // Locked boxes are read as well: an age of onset entered before the diabetes switch went off
    // is still stored, with "cukrzyca" false beside it.
    for (auto it = verify_fields_.cbegin(); it != verify_fields_.cend(); ++it) {
        const QString text = it.value()->text().trimmed();
        const std::string key = ss(it.key());
        if (key == "rozpoznania_icd10") {
            record[key] = ss(text);
            continue;
        }
        const auto value = parse_number(text);
        if (!value) {
            // An empty, unreadable or negative entry becomes zero, so a value the user deleted
            // does not come back from the OCR record.
            record[key] = 0.0;
        } else if (std::floor(*value) == *value && std::fabs(*value) < 9.0e15) {
            // Whole values are stored as integers, so 58 is not written as 58.0, while 5.4 stays a
            // double. The limit lies just below 2^53, about 9.007e15, up to which a double holds
            // every whole number exactly, and it keeps the cast within the range of long long.
            record[key] = static_cast<long long>(*value);
        } else {
            record[key] = *value;
        }
    }
    record["palenie"] = verify_checks_.value("palenie")->isChecked();
    record["cukrzyca"] = verify_checks_.value("cukrzyca")->isChecked();
    return record;
}

// ---- report flow

void IpzTab::run_report_step() {
    // A copy of what the report needs, taken from the widgets before the work begins, so later
    // typing does not alter a running report.
    struct Inputs {
        Record record;
        std::string interview;
    };
    // Three steps: collect the inputs, do the work, show the result. The first may refuse by
    // returning an empty optional. The second captures the patient by value and no `this`, so it
    // cannot reach a widget; keep it that way when adding inputs and put them into Inputs.
    report_->run(
        [this]() -> std::optional<Inputs> {
            Json panel = Json::object();
            bool any = false;
            for (auto it = verify_fields_.cbegin(); it != verify_fields_.cend(); ++it) {
                const QString text = it.value()->text().trimmed();
                any = any || !text.isEmpty();
                // The report takes the numbers as typed text, unlike get_validated_data, which
                // stores parsed numbers and zeros. An empty box is passed on as an empty text.
                panel[ss(it.key())] =
                    ss(it.key() == "rozpoznania_icd10" ? text : report_text(text));
            }
            const QString sex = plec_var();
            panel["plec"] = ss(sex);
            const bool smoking = verify_checks_.value("palenie")->isChecked();
            const bool diabetes = verify_checks_.value("cukrzyca")->isChecked();
            panel["palenie"] = smoking;
            panel["cukrzyca"] = diabetes;
            const QString other = inne_text_area_->toPlainText().trimmed();
            panel["inne_uwagi"] = ss(other);
            any = any || !sex.isEmpty() || smoking || diabetes || !other.isEmpty();
            const QString interview = kbz_text_area_->toPlainText().trimmed();
            // Notes alone or a single panel entry are enough to go on. Values left in the last OCR
            // record do not count, because only what stands in the tab is tested.
            if (interview.isEmpty() && !any) {
                ui::warn(
                    ctx_.window(), QStringLiteral("Pusto"),
                    QStringLiteral("Brak danych. Wpisz wywiad lub uzupełnij panel weryfikacji."));
                return std::nullopt;
            }
            Record record = ctx_.last_ocr().data;
            if (!record.is_object()) record = Json::object();
            // The panel wins over the scan even with an empty text, so clearing a box also removes
            // the scanned value from the report.
            for (auto& [key, value] : panel.items()) record[key] = value;
            return Inputs{std::move(record), ss(interview)};
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const Inputs& in) {
            return generate_ipz_blocks(agent, in.record, in.interview, patient);
        },
        [this](const IpzBlocks& result) { _on_ipz_generated(result); });
}

// The answer counts as empty only when all three blocks are; block C comes from the local rules
// and can hold text even if the model returned nothing.
void IpzTab::_on_ipz_generated(const IpzBlocks& result) {
    report_->apply_answer(
        result.block_a.empty() && result.block_b.empty() && result.block_c.empty(), [&] {
            set_read_only_text(block_a_text_, qs(result.block_a));
            // Set directly and not through set_read_only_text, which would lock the block against
            // the user's corrections.
            block_b_text_->setPlainText(qs(result.block_b));
            set_read_only_text(block_c_entry_, qs(result.block_c));
        });
}

// Writes the three blocks, each in its own try, so an exception in one does not keep the others
// from being updated. The reset methods call it with three empty texts to clear the results.
void IpzTab::update_output(const QString& block_a, const QString& block_b, const QString& block_c) {
    std::cout << "--- DEBUG: Próba wyświetlenia wyników ---" << std::endl;
    try {
        set_read_only_text(block_c_entry_, block_c);
        std::cout << "DEBUG: Blok C OK" << std::endl;
    } catch (const std::exception& e) {
        std::cout << "DEBUG ERROR Blok C: " << e.what() << std::endl;
    }
    try {
        // Copy markers are removed from block B alone; A and C are shown as they were passed in.
        block_b_text_->setPlainText(qs(strip_copy_markers(ss(block_b))));
        std::cout << "DEBUG: Blok B OK" << std::endl;
    } catch (const std::exception& e) {
        std::cout << "DEBUG ERROR Blok B: " << e.what() << std::endl;
    }
    try {
        set_read_only_text(block_a_text_, block_a);
        std::cout << "DEBUG: Blok A OK" << std::endl;
    } catch (const std::exception& e) {
        std::cout << "DEBUG ERROR Blok A: " << e.what() << std::endl;
    }
    std::cout << "--- DEBUG: Koniec aktualizacji ---" << std::endl;
}

void IpzTab::copy_block_a() {
    ctx_.set_clipboard_text(block_a_text_->toPlainText());
    ctx_.log(QStringLiteral("Skopiowano A"), gui::LogLevel::Info);
}

void IpzTab::copy_block_b() {
    // Takes the text from the box, so corrections made by hand after the report are copied too.
    ctx_.set_clipboard_text(block_b_text_->toPlainText());
    ctx_.log(QStringLiteral("Skopiowano B"), gui::LogLevel::Info);
}

// Computes block C again from the panel, the notes and block B as they stand now, without asking
// the model. Edits made since the report therefore count, and the result replaces the entry and
// goes to the clipboard.
void IpzTab::_regenerate_c() {
    try {
        const Record record = get_validated_data();
        const std::string interview = ss(kbz_text_area_->toPlainText().trimmed());
        const std::string block_b = py_strip(ss(block_b_text_->toPlainText()));
        // Local and quick: run here, so the entry and the clipboard change together.
        const LocalResults results = compute_local_results(record, interview, Flow::copy);
        const QString block_c = qs(block_c_for(results, block_b));
        // Reached only when the computation succeeded; an exception before this point leaves both
        // the entry and the clipboard with their old content.
        set_read_only_text(block_c_entry_, block_c);
        ctx_.set_clipboard_text(block_c);
        ctx_.log(QStringLiteral("Blok C zaktualizowany i skopiowany."), gui::LogLevel::Info);
    } catch (const std::exception& e) {
        ui::error(ctx_.window(), QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
}

// ---- printout

void IpzTab::generate_filled_html() {
    // Prints the line as it stands in the entry. Nothing is recomputed here, so panel changes made
    // after block C was last set are not in the printout.
    const QString block_c = block_c_entry_->text().trimmed();
    if (block_c.isEmpty()) {
        ui::warn(ctx_.window(), QStringLiteral("Brak"), QStringLiteral("Blok C pusty."));
        return;
    }
    try {
        const std::string page = templates::build_ipz_page(ss(block_c), templates::today_iso(),
                                                           ctx_.staff(), ctx_.patient());
        // Printing can fail in two ways, a result with ok unset or an exception, and both end in
        // the same error box.
        const gui::PrintResult printed =
            ctx_.print_page(page, templates::PageEncoding::Windows1250, "ipz");
        if (!printed.ok) ui::error(ctx_.window(), QStringLiteral("Błąd"), printed.error);
    } catch (const std::exception& e) {
        ui::error(ctx_.window(), QStringLiteral("Błąd"), QString::fromUtf8(e.what()));
    }
}

// Describes the tab to the window that hosts it. The factory returns a raw pointer because the tab
// is owned by the Qt parent it is given, which deletes it.
gui::WorkspaceRegistration ipz_registration() {
    return {QStringLiteral("ipz"), QStringLiteral(" IPZ Moje Zdrowie "),
            QStringLiteral("⭐ Wypełnij IPZ"), QStringLiteral(""),
            [](gui::AppContext& c, QWidget* p) -> gui::WorkspaceTab* { return new IpzTab(c, p); }};
}

}  // namespace kelvora::workspaces

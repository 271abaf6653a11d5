/*
 * Builds the medical history tab: OCR text on the left, an editable card of sections and
 * measurements on the right, and two dialogs opened from it. Source text goes through a model call
 * in logika_paszport, and the answer is written into the card or shown in the epicrisis window.
 * From the card the texts leave as an export line, a plain note or a printed page. Both tables
 * drive the form, its tab order, the answer mapping and the outputs, while the field maps filled
 * during construction are the state that later methods share.
 */
#include "workspaces/passport/passport_tab.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>

#include "ai/local_data_agent.h"
#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/widgets/auto_resizing_text.h"
#include "gui/widgets/tab_kit.h"
#include "gui/widgets/tool_tip.h"
#include "gui/widgets/window_placement.h"
#include "templates/html_writer.h"
#include "templates/pages.h"
#include "workspaces/passport/logika_paszport.h"

namespace kelvora::workspaces {

// Each row ties one card section to its names elsewhere. The first text is the key of the field
// map, the export and the printed card; the last is the key in the model's answer. They differ in
// spelling, so "zabiegi chirurgiczne" is filled from the answer's "zabiegi" and "INNE" from
// "inne"; using one for the other finds nothing. Row order is also the order on screen, in the tab
// chain and in the copied note.
const PassportSection PASSPORT_SECTION_TABLE[10] = {
    {"przewlekłe", "Choroby przewlekłe:", "Choroby przewlekłe:", "CHOROBY PRZEWLEKŁE",
     "przewlekle"},
    {"leki stałe", "Leki stałe:", "Leki stałe:", "LEKI STAŁE", "leki_stale"},
    {"przebyte", "Przebyte poważne choroby:", "Przebyte poważne choroby:", "PRZEBYTE CHOROBY",
     "przebyte"},
    {"szpital", "Pobyty w szpitalu:", "Pobyty w szpitalu:", "HOSPITALIZACJE", "szpital"},
    {"zabiegi chirurgiczne", "Zabiegi chirurgiczne:", "Zabiegi chirurgiczne:", "ZABIEGI",
     "zabiegi"},
    {"uczulenia", "Uczulenia i nietolerancje:", "Uczulenia i nietolerancje:", "UCZULENIA",
     "uczulenia"},
    {"obciążenia", "Obciążenia dziedziczne / Czynniki ryzyka:", "Obciążenia dziedziczne:",
     "WYWIAD RODZINNY", "obciazenia"},
    {"uzależnienia", "Styl życia / Uzależnienia:", "Styl życia / Uzależnienia:", "STYL ŻYCIA",
     "uzaleznienia"},
    {"wyniki", "Ważne wyniki badań dod.:", "Ważne wyniki badań dod.:", "WYNIKI BADAŃ", "wyniki"},
    {"INNE", "Inne ważne informacje:", "Inne ważne informacje:", "INNE", "inne"},
};

// Here one key serves the entry map, the model's answer and the export alike. The key "bmi" is
// tested by name in several methods, because that entry is read-only on the card and is written
// through set_bmi_text. The grid places the rows by their index, three to a line, so reordering
// the table moves the entries on screen.
const PassportMeasurement PASSPORT_MEASUREMENT_TABLE[6] = {
    {"wzrost", "Wzrost (cm):", "Wzrost (cm)"},
    {"waga", "Waga (kg):", "Waga (kg)"},
    {"bmi", "BMI (kg/m2):", "BMI"},
    {"obwod_pasa", "Ob. pasa (cm):", "Obw. pasa"},
    {"sbp", "CT sk. (mmHg):", "CT Skurcz."},
    {"dbp", "CT rozk. (mmHg):", "CT Rozkurcz."},
};

namespace {

// The literals here hold Polish letters and emoji as UTF-8, so they are decoded explicitly before
// they reach a widget.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// A kit button with its hover hint, which also describes it to a screen reader.
QPushButton* with_tip(QPushButton* b, const QString& tip) {
    new ToolTip(b, tip);
    b->setAccessibleDescription(tip);
    return b;
}

// The button is created without a parent. It gets one, and with it an owner, when the layout that
// holds it belongs to a widget.
QPushButton* make_button(const QString& text, gui::Role role, gui::Variant variant,
                         const QString& tip) {
    return with_tip(gui::tab_button(text, role, variant, nullptr), tip);
}

// Turns one answer value into field text: null becomes empty, a string is taken without its JSON
// quotes, and other values are written as JSON, so the number 172 gives "172". The caller treats
// an empty result as no answer for that field.
QString answer_text(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return q(value.get<std::string>());
    return q(value.dump());
}

// The one route to the BMI formula for this tab. It is also handed to the page builder as a
// function, so the printed card can count BMI the same way.
std::string bmi_of(const std::string& height, const std::string& weight) {
    return logika_paszport::_oblicz_bmi(height, weight);
}

// A label over its field, named after the caption for screen readers.
// The theme's vertical padding is not part of the fields' line count: without it one line fits
// and no scroll bar shows.
void fit_lines(AutoResizingText* field) {
    field->setStyleSheet(QStringLiteral("padding-top: 0px; padding-bottom: 0px;"));
    field->setLineWrapMode(QTextEdit::WidgetWidth);
}

// The label has no parent yet, so the caller has to put it in a layout. The caption is also set as
// the field's accessible name, since a text field has no caption of its own for a screen reader to
// speak.
QLabel* bold_label(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setFont(gui::segoe_font(9, true));
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

// A measurement entry never narrower than its longest usual value ("120,5", "34,29"): squeezed
// by its layout, a line edit scrolls and the user reads "0,5" for "80,5".
class MeasurementEntry : public QLineEdit {
  public:
    // Layouts do not squeeze a widget below this hint, so the width is raised here and the height
    // is left as the base class gives it.
    [[nodiscard]] QSize minimumSizeHint() const override {
        QSize size = QLineEdit::minimumSizeHint();
        const QFontMetrics fm = fontMetrics();
        // The hint is 17 'x' plus the frame and the margins the style adds.
        const int chrome =
            QLineEdit::sizeHint().width() - fm.horizontalAdvance(QLatin1Char('x')) * 17;
        // With an 'x' and a digit 6 pixels wide, a comma 3 and a size hint of 120, the chrome is
        // 120 - 17 * 6 = 18, and "000,00" needs 33 + 18 = 51 pixels. The maximum keeps the base
        // hint when that is already wider.
        size.setWidth(
            std::max(size.width(), fm.horizontalAdvance(QStringLiteral("000,00")) + chrome));
        return size;
    }
};

// Two rows of three measurements. In the tab each label stands over its entry, so three pairs
// fit the card at its narrowest split; the full editor has room for labels beside the entries.
void fill_measurement_grid(QGridLayout* grid, std::map<std::string, QLineEdit*>& entries,
                           bool editor) {
    // Both callers get the same order of entries, only the cells differ. Index 4 gives row 1,
    // column 1: in the editor the label goes to cell (1, 2) and its entry to (1, 3), in the tab
    // the label goes to (2, 1) and the entry below it to (3, 1).
    for (int i = 0; i < 6; ++i) {
        const auto& m = PASSPORT_MEASUREMENT_TABLE[i];
        QLineEdit* entry = editor ? new QLineEdit : new MeasurementEntry;
        const QString caption = q(editor ? m.editor_label : m.tab_label);
        auto* label = new QLabel(caption);
        label->setBuddy(entry);
        entry->setAccessibleName(caption);
        const int row = i / 3;
        const int column = i % 3;
        if (editor) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Room for eight digits plus 12 pixels. A fixed width keeps the entries equal, and the
            // grid gives the spare space to the labels.
            entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 12);
            grid->addWidget(label, row, column * 2);
            grid->addWidget(entry, row, column * 2 + 1);
        } else {
            grid->addWidget(label, row * 2, column);
            grid->addWidget(entry, row * 2 + 1, column);
            grid->setColumnStretch(column, 1);
        }
        // The map only borrows the entry; the widget that carries the grid owns it. Callers look
        // entries up by key after this, so the grid has to be filled before they do.
        entries[m.key] = entry;
    }
}

}  // namespace

// The whole form is built here, because the hooks and actions below use the field maps and the
// source box without checking that they exist.
PassportTab::PassportTab(gui::AppContext& context, QWidget* parent)
    : WorkspaceTab(context, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 10, 5, 10);
    layout->addWidget(build_tab_passport());
}

// Builds both panes, connects the buttons and returns the splitter, which is also kept for
// splitter_slots. The order matters: fields are created before they are connected, and the model
// actions before buttons are added to them.
QSplitter* PassportTab::build_tab_passport() {
    passport_pane = new QSplitter(Qt::Horizontal, this);
    passport_pane->setObjectName(QStringLiteral("passport_pane"));
    passport_pane->setHandleWidth(5);

    // Left: the source box and the two model actions pinned to the bottom.
    auto* left = new QWidget;
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    auto* container_frame = new QGroupBox(q("Inteligentny Kontener (Wyniki OCR)"));
    auto* container_layout = new QVBoxLayout(container_frame);
    passport_ocr_container = new QTextEdit;
    passport_ocr_container->setObjectName(QStringLiteral("passport_ocr_container"));
    // Formatted text pasted from a browser or a document arrives as plain characters, which is
    // what the model call reads.
    passport_ocr_container->setAcceptRichText(false);
    passport_ocr_container->setLineWrapMode(QTextEdit::WidgetWidth);
    passport_ocr_container->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    passport_ocr_container->setFont(gui::arial_font(9));
    // Ten text lines stay visible however the pane is squeezed. The font is set first, because the
    // line height is measured in the font current at this moment.
    passport_ocr_container->setMinimumHeight(passport_ocr_container->fontMetrics().lineSpacing() *
                                             10);
    passport_ocr_container->setAccessibleName(q("Inteligentny Kontener (Wyniki OCR)"));
    container_layout->addWidget(passport_ocr_container, 1);

    auto* small_row = new QHBoxLayout;
    small_row->addStretch(1);
    auto* paste = make_button(q("📋 WKLEJ"), gui::Role::Secondary, gui::Variant::Outline,
                              q("Wklej tekst ze schowka"));
    auto* pull = make_button(q("⬇ POBIERZ OCR"), gui::Role::Info, gui::Variant::Outline,
                             q("Pobierz tekst z głównego okna OCR (Lewy Panel)"));
    auto* wipe = with_tip(gui::trash_button(q("Wyczyść kontener"), nullptr), q("Wyczyść kontener"));
    wipe->setObjectName(QStringLiteral("passport_container_clear"));
    small_row->addWidget(paste);
    small_row->addWidget(pull);
    small_row->addWidget(wipe);
    container_layout->addLayout(small_row);
    left_layout->addWidget(container_frame, 1);

    auto* synth =
        make_button(q("🚀 GENERUJ FORMULARZ (AI)"), gui::Role::Success, gui::Variant::Solid,
                    q("Rozpoznaj dane w tekście i wypełnij pola formularza."));
    auto* certificate =
        make_button(q("✨ GENERUJ ZAŚWIADCZENIE"), gui::Role::Warning, gui::Variant::Solid,
                    q("Stwórz krótką epikryzę/zaświadczenie na podstawie tekstu "
                      "OCR."));
    left_layout->addWidget(synth);
    left_layout->addWidget(certificate);

    // The action takes its name from the button, so a changed caption is changed in one place. The
    // texts after it are the messages for this action alone; the certificate action below has its
    // own set.
    synthesis_ = model_action(
        synth->text(),
        {q("Analiza historii choroby (AI)..."), q("Błąd analizy AI."), q("Dane rozpoznane."),
         q("Zaktualizowano formularz historii choroby."), q("Błąd"), q("Błąd odczytu danych: ")});
    synthesis_->add_button(synth);
    certificate_ = model_action(
        certificate->text(),
        {q("Generuję epikryzę do zaświadczenia..."), q("Błąd generowania zaświadczenia."),
         q("Epikryza gotowa."), q("Wygenerowano treść zaświadczenia."), q("Błąd"),
         q("Błąd pobierania tekstu: ")});
    certificate_->add_button(certificate);

    route_pastes(passport_ocr_container);
    set_source_area(passport_ocr_container);
    connect(paste, &QPushButton::clicked, this,
            [this] { paste_clipboard_into(passport_ocr_container); });
    connect(pull, &QPushButton::clicked, this, [this] { passport_pull_ocr_stub(); });
    connect(wipe, &QPushButton::clicked, passport_ocr_container, &QTextEdit::clear);
    connect(synth, &QPushButton::clicked, this, [this] { run_passport_synthesis(); });
    connect(certificate, &QPushButton::clicked, this, [this] { run_certificate_generation(); });

    // Right: the card in a scroll area above the control panel.
    auto* card_frame = new QGroupBox(q("Karta Historii Choroby"));
    auto* card_layout = new QVBoxLayout(card_frame);
    auto* scroll = new QScrollArea;
    // The inner widget follows the width of the scroll area. With the horizontal bar switched off,
    // long lines have to wrap in the fields instead of running out of view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    // The fields measure their lines in the font they are born with: give it to them first.
    inner->setFont(gui::arial_font(9));
    auto* inner_layout = new QVBoxLayout(inner);
    for (const auto& s : PASSPORT_SECTION_TABLE) {
        auto* field = new AutoResizingText(inner, 1, 15);
        fit_lines(field);
        field->setLineWrapMode(QTextEdit::WidgetWidth);
        // The object name is the plain-letter answer key, while the map below uses the form key of
        // the same row.
        field->setObjectName(q(s.answer_key));
        inner_layout->addWidget(bold_label(q(s.tab_label), field));
        inner_layout->addWidget(field);
        passport_fields[s.key] = field;
    }
    auto* measures = new QGroupBox(q("Pomiary Antropometryczne"));
    auto* grid = new QGridLayout(measures);
    grid->setContentsMargins(10, 10, 10, 10);
    fill_measurement_grid(grid, passport_measurement_fields, false);
    // This has to come after the grid is filled: the [] operator of a map would add a missing
    // "bmi" as a null pointer, and the call through it would crash.
    passport_measurement_fields["bmi"]->setReadOnly(true);
    // The Tab key passes over the computed BMI, but a click still gives it focus so its text can
    // be selected and copied.
    passport_measurement_fields["bmi"]->setFocusPolicy(Qt::ClickFocus);
    inner_layout->addWidget(measures);
    inner_layout->addStretch(1);
    scroll->setWidget(inner);
    card_layout->addWidget(scroll, 1);

    auto* panel = new QGridLayout;
    auto* editor = make_button(q("✏️ EDYCJA HISTORII (Split Screen)"), gui::Role::Primary,
                               gui::Variant::Outline,
                               q("Otwórz duże okno do wygodnej edycji wszystkich pól naraz."));
    auto* epicrisis =
        make_button(q("📝 EDYCJA ZAŚWIADCZENIA"), gui::Role::Warning, gui::Variant::Outline,
                    q("Generuj i edytuj krótką epikryzę/zaświadczenie."));
    auto* html = make_button(q("📄 HTML"), gui::Role::Info, gui::Variant::Solid,
                             q("Drukuj Historię Choroby (HTML)"));
    auto* somed = make_button(q("📋 DO SOMED"), gui::Role::Secondary, gui::Variant::Solid,
                              q("Kopiuj do SOMED (z separatorem ';')"));
    auto* copy = make_button(q("📋 KOPIUJ"), gui::Role::Secondary, gui::Variant::Solid,
                             q("Kopiuj jako tekst notatki"));
    auto* clear = make_button(q("🗑️ CZYŚĆ"), gui::Role::Danger, gui::Variant::Outline,
                              q("Wyczyść formularz historii"));
    panel->addWidget(editor, 0, 0, 1, 2);
    panel->addWidget(epicrisis, 0, 2, 1, 2);
    panel->addWidget(html, 1, 0);
    panel->addWidget(somed, 1, 1);
    panel->addWidget(copy, 1, 2);
    panel->addWidget(clear, 1, 3);
    for (int c = 0; c < 4; ++c) panel->setColumnStretch(c, 1);
    card_layout->addLayout(panel);

    connect(editor, &QPushButton::clicked, this, [this] { open_full_history_editor(); });
    // The second way to the same certificate action as the button in the left pane. Both start
    // run_certificate_generation, so the text rules and the result window are the same from either
    // side.
    certificate_->add_button(epicrisis);
    connect(epicrisis, &QPushButton::clicked, this, [this] { run_certificate_generation(); });
    connect(html, &QPushButton::clicked, this, [this] { generate_passport_html_stub(); });
    connect(somed, &QPushButton::clicked, this, [this] { copy_passport_somed(); });
    connect(copy, &QPushButton::clicked, this, [this] { copy_passport_text(); });
    connect(clear, &QPushButton::clicked, this, [this] { clear_passport_form(); });

    // The BMI follows height and weight as the user types them.
    for (const char* key : {"wzrost", "waga"})
        connect(passport_measurement_fields[key], &QLineEdit::textEdited, this,
                [this] { recompute_bmi(); });

    // The panes join the splitter before the tab order is set, because setTabOrder needs both of
    // its widgets in the same window.
    passport_pane->addWidget(left);
    passport_pane->addWidget(card_frame);
    passport_pane->setStretchFactor(0, 1);
    passport_pane->setStretchFactor(1, 1);

    // Tab order follows the layout: left pane top to bottom, then the card and its panel.
    QWidget* order[] = {passport_ocr_container, paste, pull, wipe, synth, certificate};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    // Each link starts at the widget where the last one ended. A widget added to the form has to
    // be put into this chain at its place, or Tab reaches it out of order.
    QWidget* previous = certificate;
    for (const auto& s : PASSPORT_SECTION_TABLE) {
        setTabOrder(previous, passport_fields[s.key]);
        previous = passport_fields[s.key];
    }
    for (const auto& m : PASSPORT_MEASUREMENT_TABLE) {
        setTabOrder(previous, passport_measurement_fields[m.key]);
        previous = passport_measurement_fields[m.key];
    }
    for (QWidget* w : {static_cast<QWidget*>(editor), static_cast<QWidget*>(epicrisis),
                       static_cast<QWidget*>(html), static_cast<QWidget*>(somed),
                       static_cast<QWidget*>(copy), static_cast<QWidget*>(clear)}) {
        setTabOrder(previous, w);
        previous = w;
    }
    return passport_pane;
}

// ---- seam hooks

void PassportTab::empty_for_new_patient() {
    // The widest of the three ways to empty the tab: sections, measurements and the source box all
    // go. empty_tab leaves the measurements, and clear_passport_form leaves the source box.
    empty_sections();
    empty_measurements();
    passport_ocr_container->clear();
}

QString PassportTab::reset_failure_text() const { return q("Błąd resetu Historii: "); }

gui::ClearQuestion PassportTab::clear_question() const {
    return {q("Czyść Historię"), q("Wyczyścić formularz historii?")};
}

// Clears the sections and the source text; the measurement entries keep what they hold.
void PassportTab::empty_tab() {
    empty_sections();
    passport_ocr_container->clear();
}

// Gives the stored name for the divider together with the splitter it belongs to. The splitter
// exists from the constructor on.
std::vector<gui::SplitterSlot> PassportTab::splitter_slots() const {
    return {{QStringLiteral("passport_sash_pos"), passport_pane, 0}};
}

// ---- card helpers

void PassportTab::empty_sections() {
    for (auto& [key, field] : passport_fields) field->delete_all();
}

void PassportTab::empty_measurements() {
    // The BMI entry is passed over in the loop and emptied through set_bmi_text, so the read-only
    // rule for it stays in one method.
    for (auto& [key, entry] : passport_measurement_fields)
        if (key != "bmi") entry->clear();
    set_bmi_text({});
}

// Writes to the card's BMI go through here, whether they come from typing, a model answer, the
// export or the full editor. Whatever the source, the entry is read-only again when the method
// returns.
void PassportTab::set_bmi_text(const QString& text) {
    auto* bmi = passport_measurement_fields.at("bmi");
    bmi->setReadOnly(false);
    bmi->setText(text);
    bmi->setReadOnly(true);
}

// Runs on textEdited, which Qt raises for typing and not for setText, so code that fills height
// and weight itself has to see to the BMI too. 180 and 80 give "24.69". When either text is not a
// positive number the result is empty, and the old BMI is cleared rather than left beside new
// values.
void PassportTab::recompute_bmi() {
    const auto value = bmi_of(passport_measurement_fields["wzrost"]->text().toStdString(),
                              passport_measurement_fields["waga"]->text().toStdString());
    set_bmi_text(q(value));
}

// The texts are stored under the form keys with their Polish letters, such as "leki stałe", since
// the export looks them up by those and not by the answer keys. Empty fields are included as empty
// texts.
Json PassportTab::section_texts() const {
    Json out = Json::object();
    for (const auto& s : PASSPORT_SECTION_TABLE)
        out[s.key] = passport_fields.at(s.key)->text().toStdString();
    return out;
}

// Gives all measurement entries as they stand, with BMI among them and no units removed.
Json PassportTab::measurement_texts() const {
    Json out = Json::object();
    for (const auto& m : PASSPORT_MEASUREMENT_TABLE)
        out[m.key] = passport_measurement_fields.at(m.key)->text().toStdString();
    return out;
}

// ---- actions

void PassportTab::passport_pull_ocr_stub() {
    // The text is checked before the source box is touched, so an empty main window leaves the box
    // as it was. Otherwise the new text replaces the whole content of the box; nothing is
    // appended.
    const QString text = ctx_.global_ocr_text().trimmed();
    if (text.isEmpty()) {
        ui::info(ctx_.window(), q("Pusto"), q("Brak danych w głównym oknie OCR (Lewy Panel)."));
        return;
    }
    passport_ocr_container->setPlainText(text);
    ctx_.log(q("Pobrano dane z OCR (Historia)."), gui::LogLevel::Info);
}

// Hands the action three steps: collect the source text, call the model with it, and apply the
// answer. Returning nullopt from the first one means there is nothing to send.
void PassportTab::run_passport_synthesis() {
    synthesis_->run(
        [this]() -> std::optional<std::string> {
            QString text = passport_ocr_container->toPlainText().trimmed();
            // A box with fewer than 5 characters, such as "ból" with 3, gives way to the OCR text
            // of the main window. If that is also under 5, the user is warned. The limit matches
            // the history reader, which gives an empty object for shorter text without asking the
            // model.
            if (text.size() < 5) text = ctx_.global_ocr_text().trimmed();
            if (text.size() < 5) {
                ui::warn(ctx_.window(), q("Brak Danych"),
                         q("Kontener OCR jest pusty. Wklej tekst lub wykonaj skanowanie."));
                return std::nullopt;
            }
            return text.toStdString();
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const std::string& raw) {
            // The patient data was copied into the lambda when the action was started. This step
            // therefore reads neither the tab nor the application context, only its own arguments
            // and that copy.
            return logika_paszport::generuj_analize_historii(*agent, raw, patient);
        },
        [this](const Json& result) { _on_passport_synthesis_done(result); });
}

void PassportTab::_on_passport_synthesis_done(const Json& result) {
    // The history reader's failure comes back as its text under "inne" alone: it says what went
    // wrong, and must not stand in for what the user typed there.
    const auto other = result.is_object() ? result.find("inne") : result.end();
    // All the conditions are needed. An answer with "inne" and other keys is a normal card, and so
    // is a lone "inne" whose text does not read as a failure. The string test stands before
    // get_ref, which throws on a value of another type.
    const bool failure = result.is_object() && result.size() == 1 && other != result.end() &&
                         other->is_string() &&
                         gui::is_failure_text(other->get_ref<const std::string&>());
    if (failure) {
        synthesis_->apply_answer(
            gui::Answer::Failure, [] {}, q(other->get<std::string>()));
        return;
    }
    // An answer that is not an object, or one without entries, is reported as empty and the card
    // stays as it is. The lambda refers to `result` without copying it, so it has to run before
    // this method returns.
    synthesis_->apply_answer(!result.is_object() || result.empty(),
                             [&] { _apply_passport_data(result); });
}

// Merges the answer into the card: a missing key or an empty value leaves the field's present text
// alone, and other values replace it. The count in the log covers the fields written. If something
// throws midway, the fields filled until then keep their new text.
void PassportTab::_apply_passport_data(const Json& data) {
    try {
        int count = 0;
        for (const auto& s : PASSPORT_SECTION_TABLE) {
            const auto it = data.find(s.answer_key);
            if (it == data.end()) continue;
            const QString value = answer_text(*it);
            if (value.isEmpty()) continue;
            passport_fields.at(s.key)->set_text(value);
            ++count;
        }
        for (const auto& m : PASSPORT_MEASUREMENT_TABLE) {
            const auto it = data.find(m.key);
            if (it == data.end()) continue;
            QString value = answer_text(*it);
            if (value.isEmpty()) continue;
            // Lower case comes first because the units are removed by exact match. "120 mmHg"
            // becomes "120 mmhg", then "120 ", and trimming leaves "120". Without this the unit
            // would stand in an entry that is later read as a number.
            value = value.toLower();
            for (const char* unit : {"cm", "kg", "mmhg"}) value.remove(QLatin1String(unit));
            value = value.trimmed();
            if (std::string_view(m.key) == "bmi")
                set_bmi_text(value);
            else
                passport_measurement_fields.at(m.key)->setText(value);
            ++count;
        }
        // BMI is counted here only if its entry is still empty after the answer was applied, so a
        // value given by the model is not overwritten. Filling the entries with setText does not
        // start recompute_bmi, which is why the step is needed.
        const QString height = passport_measurement_fields.at("wzrost")->text();
        const QString weight = passport_measurement_fields.at("waga")->text();
        if (!height.isEmpty() && !weight.isEmpty() &&
            passport_measurement_fields.at("bmi")->text().isEmpty()) {
            const auto bmi = bmi_of(height.toStdString(), weight.toStdString());
            if (!bmi.empty()) set_bmi_text(q(bmi));
        }
        ctx_.log(q("✅ Formularz historii wypełniony (") + QString::number(count) + q(" danych)."),
                 gui::LogLevel::Sukces);
    } catch (const std::exception& e) {
        ctx_.log(q("Błąd wstawiania danych: ") + q(e.what()), gui::LogLevel::Blad);
        ui::error(ctx_.window(), q("Błąd GUI"), q(e.what()));
    }
}

// The same three steps as the history synthesis, but the answer is plain text and goes to its own
// window. The card is neither read nor changed.
void PassportTab::run_certificate_generation() {
    certificate_->run(
        [this]() -> std::optional<std::string> {
            QString text = passport_ocr_container->toPlainText().trimmed();
            // There are two limits. A box text under 10 characters, such as "ból głowy" with 9, is
            // replaced by the main window's OCR text, and the limit of 5 is then checked on
            // whichever text was chosen.
            if (text.size() < 10) text = ctx_.global_ocr_text().trimmed();
            if (text.size() < 5) {
                ui::warn(ctx_.window(), q("Pusto"),
                         q("Brak danych OCR do analizy (wklej tekst lub zrób zrzut)."));
                return std::nullopt;
            }
            return text.toStdString();
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const std::string& raw) {
            return logika_paszport::generuj_epikryze_zaswiadczenie(*agent, raw, patient);
        },
        [this](const std::string& result) { _on_certificate_done(result); });
}

void PassportTab::_on_certificate_done(const std::string& text) {
    // A failure is no text ready to paste: it is said as an error, not in the epicrisis window.
    if (gui::is_failure_text(text)) {
        // The error box is passed as the step to run for this outcome, and the same text is given
        // to the action as its failure message.
        certificate_->apply_answer(
            gui::Answer::Failure,
            [&] { ui::error(ctx_.window(), q("Błąd generowania epikryzy"), q(text)); }, q(text));
        return;
    }
    certificate_->apply_answer(text.empty(), [&] {
        // The window deletes itself when closed, so nothing here has to free it. Its parent is the
        // main window and not this tab.
        auto* popup = new EpicrisisResultPopup(ctx_, ctx_.window(), q(text));
        epicrisis_popup_ = popup;
        popup->show();
        popup->raise();
        popup->activateWindow();
        // Focus is given after the window is shown and active, so the user can edit or select the
        // text at once.
        popup->text_area->setFocus();
    });
}

void PassportTab::copy_passport_somed() {
    try {
        // Both lists are passed empty, so the export finds no structured diagnoses or drugs to
        // prefer and builds the line from the form's own texts.
        const Json structured = {{"rozpoznania", Json::array()}, {"leki", Json::array()}};
        const std::string line = logika_paszport::generuj_ciag_somed_paszport(
            structured, section_texts(), measurement_texts());
        if (line.empty()) {
            ui::warn(ctx_.window(), q("Pusto"), q("Brak danych do skopiowania."));
            return;
        }
        ctx_.set_clipboard_text(q(line));
        ctx_.log(q("Skopiowano ciąg SOMED (z autouzupełnianiem BMI)."), gui::LogLevel::Info);
        const QString height = passport_measurement_fields.at("wzrost")->text();
        const QString weight = passport_measurement_fields.at("waga")->text();
        // Fills an empty BMI entry on the card from height and weight. The line has been built and
        // copied by now, so this changes what the user sees and not what is on the clipboard.
        if (passport_measurement_fields.at("bmi")->text().isEmpty() && !height.isEmpty() &&
            !weight.isEmpty()) {
            const auto bmi = bmi_of(height.toStdString(), weight.toStdString());
            if (!bmi.empty()) set_bmi_text(q(bmi));
        }
    } catch (const std::exception& e) {
        ui::error(ctx_.window(), q("Błąd Eksportu"), q(e.what()));
    }
}

// Builds the note in memory first, so an empty form gives a warning and leaves the clipboard
// alone. Measurements share one line, as in "wzrost: 180, waga: 80". Each section begins with its
// own line break, and together with the one from the final join this leaves a blank line above its
// heading.
void PassportTab::copy_passport_text() {
    QStringList parts;
    QStringList measures;
    for (const auto& m : PASSPORT_MEASUREMENT_TABLE) {
        const QString value = passport_measurement_fields.at(m.key)->text().trimmed();
        if (!value.isEmpty()) measures << q(m.key) + QStringLiteral(": ") + value;
    }
    if (!measures.isEmpty())
        parts << QStringLiteral("--- POMIARY ---\n") + measures.join(QStringLiteral(", "));
    for (const auto& s : PASSPORT_SECTION_TABLE) {
        const QString value = passport_fields.at(s.key)->text().trimmed();
        if (!value.isEmpty())
            parts << QStringLiteral("\n") + q(s.note_heading) + QStringLiteral(":\n") + value;
    }
    if (parts.isEmpty()) {
        ui::warn(ctx_.window(), q("Pusto"), q("Brak danych do skopiowania."));
        return;
    }
    ctx_.set_clipboard_text(parts.join(QStringLiteral("\n")));
    ctx_.log(q("Skopiowano notatkę historii do schowka."), gui::LogLevel::Info);
}

// Copies the card's texts into a plain structure, so the page builder works without any widgets.
// Printing reports failure through its result and the rest may throw; both ways end in an error
// box and a log entry.
void PassportTab::generate_passport_html_stub() {
    try {
        templates::PassportCard card;
        for (const auto& s : PASSPORT_SECTION_TABLE)
            card.sections[s.key] = passport_fields.at(s.key)->text().toStdString();
        for (const auto& m : PASSPORT_MEASUREMENT_TABLE)
            card.measurements[m.key] = passport_measurement_fields.at(m.key)->text().toStdString();
        const std::string page = templates::build_passport_page(
            card, ctx_.clinic(), ctx_.staff(), ctx_.patient(), templates::today_dmy(), bmi_of);
        const auto printed = ctx_.print_page(page, templates::PageEncoding::Utf8, "passport");
        if (!printed.ok) {
            ui::error(ctx_.window(), q("Błąd Generowania HTML"), printed.error);
            ctx_.log(q("Błąd HTML: ") + printed.error, gui::LogLevel::Blad);
            return;
        }
        ctx_.log(q("Wygenerowano wydruk Paszportu Medycznego."), gui::LogLevel::Info);
    } catch (const std::exception& e) {
        ui::error(ctx_.window(), q("Błąd Generowania HTML"), q(e.what()));
        ctx_.log(q("Błąd HTML: ") + q(e.what()), gui::LogLevel::Blad);
    }
}

// The default answer is No, so pressing Enter by habit does not wipe the form. The source text
// stays, and the card can be generated from it again.
void PassportTab::clear_passport_form() {
    if (!ui::ask_yes_no(ctx_.window(), q("Potwierdzenie"),
                        q("Czy na pewno wyczyścić formularz historii?"), ui::DefaultAnswer::No))
        return;
    empty_sections();
    empty_measurements();
    ctx_.log(q("Wyczyszczono formularz historii."), gui::LogLevel::Info);
}

// The editor keeps a reference to this tab and writes into its fields on save, so the tab has to
// outlive the window. Each call builds a new editor filled from the card as it is at that moment.
void PassportTab::open_full_history_editor() {
    auto* popup = new FullHistoryEditorPopup(*this, ctx_.window());
    history_editor_ = popup;
    popup->show();
}

// ---- the full editor

FullHistoryEditorPopup::FullHistoryEditorPopup(PassportTab& tab, QWidget* main_window)
    : QDialog(main_window), tab_(tab) {
    // The editor works on copies of the card's texts. Only save_all writes them back, so closing
    // the window any other way drops the changes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(q("Pełna Edycja Historii Choroby"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The main window takes no input while the editor is open, so the user cannot type into the
    // card and then lose that text when the editor's copies are saved.
    setWindowModality(Qt::WindowModal);
    // Over the main window within its screen: on a laptop "💾 ZAPISZ WSZYSTKO" stays in reach.
    fit_to_screen(this, QSize(1100, 1100));

    auto* layout = new QVBoxLayout(this);
    auto* pane = new QSplitter(Qt::Horizontal);
    pane->setHandleWidth(10);

    auto* source_frame = new QGroupBox(q("Tekst Źródłowy (OCR)"));
    auto* source_layout = new QVBoxLayout(source_frame);
    source_text = new QTextEdit;
    source_text->setAcceptRichText(false);
    source_text->setFont(gui::arial_font(9));
    source_text->setMinimumWidth(source_text->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                 40);
    // This is a copy for reading beside the form. Changes made here are not written back to the
    // tab's source box.
    source_text->setPlainText(tab.passport_ocr_container->toPlainText());
    source_text->setAccessibleName(q("Tekst Źródłowy (OCR)"));
    source_layout->addWidget(source_text);

    auto* form_frame = new QGroupBox(q("Formularz Historii (Edycja)"));
    auto* form_layout = new QVBoxLayout(form_frame);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setFont(gui::arial_font(10));
    auto* inner_layout = new QVBoxLayout(inner);
    for (const auto& s : PASSPORT_SECTION_TABLE) {
        auto* field = new AutoResizingText(inner, 1, 20);
        fit_lines(field);
        field->setLineWrapMode(QTextEdit::WidgetWidth);
        inner_layout->addWidget(bold_label(q(s.editor_label), field));
        inner_layout->addWidget(field);
        field->set_text(tab.passport_fields.at(s.key)->text());
        fields[s.key] = field;
    }
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    inner_layout->addWidget(line);
    auto* measures = new QGroupBox(q("Pomiary Antropometryczne"));
    auto* grid = new QGridLayout(measures);
    grid->setContentsMargins(5, 5, 5, 5);
    // The entries here are plain ones. BMI can be typed by hand in this window and does not follow
    // height and weight.
    fill_measurement_grid(grid, measurement_fields, true);
    for (const auto& m : PASSPORT_MEASUREMENT_TABLE)
        measurement_fields[m.key]->setText(tab.passport_measurement_fields.at(m.key)->text());
    inner_layout->addWidget(measures);
    inner_layout->addStretch(1);
    scroll->setWidget(inner);
    form_layout->addWidget(scroll);

    pane->addWidget(source_frame);
    pane->addWidget(form_frame);
    pane->setStretchFactor(0, 1);
    pane->setStretchFactor(1, 2);
    layout->addWidget(pane, 1);

    auto* bar = new QHBoxLayout;
    auto* save = new QPushButton(q("💾 ZAPISZ WSZYSTKO"));
    gui::style_button(save, gui::Role::Success);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a measurement
    // entry would then press one and could save and close the window.
    save->setAutoDefault(false);
    save->setObjectName(QStringLiteral("save_button"));
    auto* cancel = new QPushButton(q("Anuluj"));
    gui::style_button(cancel, gui::Role::Secondary);
    cancel->setAutoDefault(false);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    bar->addStretch(1);
    bar->addWidget(save);
    bar->addWidget(cancel);
    layout->addLayout(bar);
    connect(save, &QPushButton::clicked, this, [this] { save_all(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Unlike a model answer, this copies empty texts too: a section cleared in the editor is cleared
// on the card. BMI is taken as typed, without counting it again, and goes through set_bmi_text so
// that its entry on the card stays read-only.
void FullHistoryEditorPopup::save_all() {
    for (const auto& s : PASSPORT_SECTION_TABLE) {
        auto* target = tab_.passport_fields.at(s.key);
        target->set_text(fields.at(s.key)->text());
        target->adjust_height();
    }
    for (const auto& m : PASSPORT_MEASUREMENT_TABLE) {
        const QString value = measurement_fields.at(m.key)->text().trimmed();
        if (std::string_view(m.key) == "bmi")
            tab_.set_bmi_text(value);
        else
            tab_.passport_measurement_fields.at(m.key)->setText(value);
    }
    // Closing only schedules the deletion of the window, so the reference to the tab can still be
    // used for the log entry that follows.
    accept();
    tab_.context().log(q("Zaktualizowano historię choroby z edytora."), gui::LogLevel::Info);
}

// ---- the epicrisis window

EpicrisisResultPopup::EpicrisisResultPopup(gui::AppContext& context, QWidget* main_window,
                                           const QString& text)
    : QDialog(main_window), ctx_(context) {
    // The window frees itself when closed, by any of its buttons or the title bar. The text in it
    // can be edited, and what is copied is the text as it stands then, not the model's first
    // wording.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(q("Epikryza do Zaświadczenia (AI)"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::WindowModal);
    fit_to_screen(this, QSize(650, 600));

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(q("Syntetyczne podsumowanie (AI):"));
    title->setFont(gui::segoe_font(11, true));
    title->setStyleSheet(
        QStringLiteral("color: %1;").arg(gui::role_color(gui::Role::Primary).name()));
    auto* hint = new QLabel(q("(Gotowe do wklejenia)"));
    hint->setFont(gui::segoe_font(8));
    header->addWidget(title);
    header->addWidget(hint);
    header->addStretch(1);
    layout->addLayout(header);

    text_area = new QTextEdit;
    text_area->setAcceptRichText(false);
    text_area->setFont(gui::arial_font(10));
    text_area->setLineWrapMode(QTextEdit::WidgetWidth);
    text_area->setPlainText(text);
    text_area->setAccessibleName(q("Syntetyczne podsumowanie (AI):"));
    title->setBuddy(text_area);
    layout->addWidget(text_area, 1);

    auto* bar = new QHBoxLayout;
    auto* wipe = new QPushButton(q("🗑️ Wyczyść"));
    gui::style_button(wipe, gui::Role::Danger, gui::Variant::Outline);
    auto* copy = new QPushButton(q("📋 Kopiuj do schowka"));
    gui::style_button(copy, gui::Role::Success);
    auto* close_button = new QPushButton(q("Zamknij"));
    gui::style_button(close_button, gui::Role::Secondary);
    // No button becomes the dialog's default, so a stray Enter does not clear or copy the text.
    for (auto* b : {wipe, copy, close_button}) b->setAutoDefault(false);
    bar->addWidget(wipe);
    bar->addStretch(1);
    bar->addWidget(copy);
    bar->addWidget(close_button);
    layout->addLayout(bar);
    connect(wipe, &QPushButton::clicked, this, [this] { clear_text(); });
    connect(copy, &QPushButton::clicked, this, [this] { copy_and_close(); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
}

// Empties only this window's text; the clipboard and the card are not touched.
void EpicrisisResultPopup::clear_text() { text_area->clear(); }

// The text is read before the window closes. The context is then taken into a local name, so the
// message shown after accept() does not depend on any member of a window that is on its way out.
void EpicrisisResultPopup::copy_and_close() {
    ctx_.set_clipboard_text(text_area->toPlainText());
    auto& context = ctx_;
    accept();  // deletes this window once control returns to the event loop
    ui::info(context.window(), q("Sukces"), q("Treść skopiowana do schowka."));
}

// Describes the tab to the main window: its identifier, its captions and a function that creates
// it. The function captures nothing, so it can be kept and called later; the new tab belongs to
// the parent widget it is given.
gui::WorkspaceRegistration passport_registration() {
    return {QStringLiteral("passport"), q(" Ogólna historia choroby "), q("➡ Historia Choroby"),
            q("Historia"), [](gui::AppContext& c, QWidget* p) -> gui::WorkspaceTab* {
                return new PassportTab(c, p);
            }};
}

}  // namespace kelvora::workspaces

/*
 * Builds the diagnoses and medicines tab and moves text between its four text areas, the two model
 * calls, the clipboard and the printed page. The source area feeds both model calls: the
 * extraction fills the diagnoses and medicines areas, the audit fills the report area. Each run
 * hands its ModelAction three functions: one gathers the input from the widgets or returns nullopt
 * when there is none, one calls the model, and one takes the answer back to the tab. Results are
 * kept in the text areas alone, so copying and printing use whatever stands there at the click.
 */
#include "workspaces/diagnoses/diagnoses_tab.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "ai/local_data_agent.h"
#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/widgets/tab_kit.h"
#include "gui/widgets/tool_tip.h"
#include "platform/clipboard.h"
#include "privacy/utils_rodo.h"
#include "templates/pages.h"
#include "workspaces/diagnoses/logika_diagnostyka.h"

namespace kelvora::workspaces {

namespace {

using gui::Role;
using gui::Variant;

// Texts are UTF-8 in std::string and UTF-16 in QString; both helpers convert between the two, so
// Polish letters survive the way to the model and back.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

}  // namespace

DiagnosesTab::DiagnosesTab(gui::AppContext& context, QWidget* parent)
    : WorkspaceTab(context, parent) {
    // Must come first: the widget pointers are null until build() has run, and the lines below
    // read the button captions and hand over the source area.
    build();
    // The action takes its name from the button, so a changed caption needs no second edit here.
    extraction_ = model_action(
        extraction_button->text(),
        {QStringLiteral("Ekstrakcja danych klinicznych..."), QStringLiteral("Błąd ekstrakcji."),
         QStringLiteral("Ekstrakcja zakończona."), QStringLiteral("✅ Dane wyekstrahowane."),
         QStringLiteral("Błąd"), QStringLiteral("Błąd odczytu: ")});
    extraction_->add_button(extraction_button);
    audit_ = model_action(
        audit_button->text(),
        {QStringLiteral("Przeprowadzam Audyt Bezpieczeństwa..."), QStringLiteral("Błąd audytu."),
         QStringLiteral("Raport bezpieczeństwa gotowy."), QStringLiteral("✅ Audyt zakończony."),
         QStringLiteral("Błąd"), QStringLiteral("Błąd przygotowania danych: ")});
    audit_->add_button(audit_button);
    route_pastes(diagnoses_source_text);
    set_source_area(diagnoses_source_text);
}

void DiagnosesTab::build() {
    // Passing this to the layout installs it on the tab, so widgets added to it become children of
    // the tab.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    diag_pane = new QSplitter(Qt::Horizontal, this);
    diag_pane->setObjectName(QStringLiteral("diag_pane"));
    diag_pane->setChildrenCollapsible(false);
    outer->addWidget(diag_pane);

    // The source pane goes in before the result pane: the order of insertion sets left and right,
    // and the stretch factors below address the panes by that position.
    diag_pane->addWidget(build_source_pane());

    diag_right_v_pane = new QSplitter(Qt::Vertical, diag_pane);
    diag_right_v_pane->setObjectName(QStringLiteral("diag_right_v_pane"));
    diag_right_v_pane->setChildrenCollapsible(false);
    diag_pane->addWidget(diag_right_v_pane);

    // Shared by the three result frames: each build_result_frame call points it at the button row
    // of the frame just made. The buttons of one frame must therefore be added before the next
    // frame is built, or they would land in the wrong row.
    QHBoxLayout* row = nullptr;
    icd_frame =
        build_result_frame(QStringLiteral("Rozpoznania (ICD-10)"), diag_icd_text, 5, 9, row);
    copy_icd_button =
        gui::tab_button(QStringLiteral("📋 KOPIUJ"), Role::Secondary, Variant::Solid, icd_frame);
    copy_icd_button->setAccessibleName(QStringLiteral("Kopiuj rozpoznania"));
    clear_icd_button = gui::trash_button(QStringLiteral("Wyczyść rozpoznania"), icd_frame);
    row->addWidget(copy_icd_button);
    row->addWidget(clear_icd_button);

    // From here on row belongs to the medicines frame, and the diagnoses row can no longer be
    // reached through it.
    meds_frame = build_result_frame(QStringLiteral("Leki i Dawkowanie"), diag_meds_text, 5, 9, row);
    copy_meds_button =
        gui::tab_button(QStringLiteral("📋 KOPIUJ"), Role::Secondary, Variant::Solid, meds_frame);
    copy_meds_button->setAccessibleName(QStringLiteral("Kopiuj leki"));
    clear_meds_button = gui::trash_button(QStringLiteral("Wyczyść leki"), meds_frame);
    row->addWidget(copy_meds_button);
    row->addWidget(clear_meds_button);

    audit_frame = build_result_frame(QStringLiteral("Raport Bezpieczeństwa (AI)"), diag_audit_text,
                                     8, 10, row);
    gui::style_frame(audit_frame, Role::Warning);
    copy_audit_button = gui::tab_button(QStringLiteral("📋 KOPIUJ RAPORT"), Role::Secondary,
                                        Variant::Solid, audit_frame);
    copy_all_button = gui::tab_button(QStringLiteral("📋 KOPIUJ ALL"), Role::Secondary,
                                      Variant::Solid, audit_frame);
    print_button =
        gui::tab_button(QStringLiteral("🖨️ DRUKUJ"), Role::Info, Variant::Solid, audit_frame);
    clear_audit_button = gui::trash_button(QStringLiteral("Wyczyść raport"), audit_frame);
    row->addWidget(copy_audit_button);
    row->addWidget(copy_all_button);
    row->addWidget(print_button);
    row->addWidget(clear_audit_button);

    // The frames were made without a parent; the splitter takes ownership here. Their order gives
    // the indexes 0, 1 and 2 used for the stretch factors, and splitter_slots() counts the
    // boundaries between them in the same order.
    diag_right_v_pane->addWidget(icd_frame);
    diag_right_v_pane->addWidget(meds_frame);
    diag_right_v_pane->addWidget(audit_frame);
    diag_right_v_pane->setStretchFactor(0, 1);
    diag_right_v_pane->setStretchFactor(1, 1);
    // The report has factor 2 against 1 for either list, so it is favoured when spare height is
    // shared out.
    diag_right_v_pane->setStretchFactor(2, 2);
    diag_pane->setStretchFactor(0, 1);
    diag_pane->setStretchFactor(1, 1);

    // All the connections stand at the end because they need the buttons and areas of both panes
    // to exist; connecting a null pointer would only give a warning at run time and a dead button.
    connect(paste_button, &QPushButton::clicked, this, &DiagnosesTab::paste_clipboard);
    connect(pull_ocr_button, &QPushButton::clicked, this, &DiagnosesTab::diag_pull_ocr);
    // The trash buttons are wired straight to the clear slot of one area, so they empty it at
    // once, with no question and without touching the other areas.
    connect(clear_source_button, &QPushButton::clicked, diagnoses_source_text,
            &QPlainTextEdit::clear);
    connect(extraction_button, &QPushButton::clicked, this, &DiagnosesTab::run_diag_extraction);
    connect(audit_button, &QPushButton::clicked, this, &DiagnosesTab::run_diag_audit);
    // A lambda is needed because copy_area takes the area as an argument. With this as the context
    // object the connection ends when the tab is destroyed.
    connect(copy_icd_button, &QPushButton::clicked, this, [this] { copy_area(diag_icd_text); });
    connect(clear_icd_button, &QPushButton::clicked, diag_icd_text, &QPlainTextEdit::clear);
    connect(copy_meds_button, &QPushButton::clicked, this, [this] { copy_area(diag_meds_text); });
    connect(clear_meds_button, &QPushButton::clicked, diag_meds_text, &QPlainTextEdit::clear);
    connect(copy_audit_button, &QPushButton::clicked, this, [this] { copy_area(diag_audit_text); });
    connect(copy_all_button, &QPushButton::clicked, this, &DiagnosesTab::diag_copy_all);
    connect(print_button, &QPushButton::clicked, this, &DiagnosesTab::diag_print_html);
    connect(clear_audit_button, &QPushButton::clicked, diag_audit_text, &QPlainTextEdit::clear);
}

QWidget* DiagnosesTab::build_source_pane() {
    // Created without a parent; build() gives the returned frame to the splitter, which then owns
    // it with everything inside.
    source_frame = new QGroupBox(QStringLiteral("1. Źródło (Wypis / Lista leków)"));
    auto* v = new QVBoxLayout(source_frame);
    v->setContentsMargins(5, 5, 5, 5);

    auto* caption = new QLabel(QStringLiteral("Tekst do analizy:"), source_frame);
    caption->setFont(gui::segoe_font(8, true));
    caption->setStyleSheet(
        QStringLiteral("color: %1;").arg(gui::role_color(Role::Secondary).name()));
    v->addWidget(caption);

    diagnoses_source_text = new gui::LinesTextEdit(10, 9, source_frame);
    diagnoses_source_text->setObjectName(QStringLiteral("diagnoses_source_text"));
    diagnoses_source_text->setAccessibleName(QStringLiteral("Tekst do analizy:"));
    caption->setBuddy(diagnoses_source_text);
    // The only item with a stretch factor in this column, so the text area takes the spare height
    // and the buttons keep theirs.
    v->addWidget(diagnoses_source_text, 1);

    auto* row = new QHBoxLayout;
    // The stretch goes in before the buttons, so it takes the spare width and pushes them to the
    // right edge.
    row->addStretch(1);
    paste_button =
        gui::tab_button(QStringLiteral("📋 WKLEJ"), Role::Secondary, Variant::Outline, source_frame);
    pull_ocr_button = gui::tab_button(QStringLiteral("⬇ POBIERZ OCR"), Role::Info, Variant::Outline,
                                      source_frame);
    clear_source_button = gui::trash_button(QStringLiteral("Wyczyść źródło"), source_frame);
    row->addWidget(paste_button);
    row->addWidget(pull_ocr_button);
    row->addWidget(clear_source_button);
    v->addLayout(row);

    extraction_button = gui::tab_button(QStringLiteral("1. EKSTRAKCJA DANYCH (ICD + LEKI)"),
                                        Role::Success, Variant::Solid, source_frame);
    add_hover_hint(extraction_button, QStringLiteral("Wykryj leki i kody ICD-10 w tekście."));
    audit_button = gui::tab_button(QStringLiteral("2. AUDYT KLINICZNY (BEZPIECZEŃSTWO)"),
                                   Role::Warning, Variant::Solid, source_frame);
    add_hover_hint(audit_button,
                   QStringLiteral("Sprawdź interakcje, dawkowanie i bezpieczeństwo terapii."));
    v->addWidget(extraction_button);
    v->addWidget(audit_button);
    return source_frame;
}

// Both area and row are references to the caller's pointers: area sets the member itself, such as
// diag_icd_text, and row is handed back so the caller can add its buttons. The frame has no parent
// yet, so the caller must put it into a splitter or layout.
QGroupBox* DiagnosesTab::build_result_frame(const QString& caption, QPlainTextEdit*& area,
                                            int lines, int point_size, QHBoxLayout*& row) {
    auto* frame = new QGroupBox(caption);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(5, 5, 5, 5);
    area = new gui::LinesTextEdit(lines, point_size, frame);
    area->setAccessibleName(caption);
    v->addWidget(area, 1);
    row = new QHBoxLayout;
    row->addStretch(1);
    // The row joins the layout while it still holds no buttons; those added later become children
    // of the frame through it.
    v->addLayout(row);
    return frame;
}

// ---- seam hooks

void DiagnosesTab::empty_for_new_patient() {
    // QPlainTextEdit::clear also drops the undo history, so the previous patient's text cannot be
    // brought back with undo. A new text area in this tab must be added to this list.
    diagnoses_source_text->clear();
    diag_icd_text->clear();
    diag_meds_text->clear();
    diag_audit_text->clear();
}

QString DiagnosesTab::reset_failure_text() const { return QStringLiteral("Błąd resetu Leków: "); }

gui::ClearQuestion DiagnosesTab::clear_question() const {
    // The question names the source, the lists and the audit, which are the four areas emptied by
    // empty_for_new_patient(); keep the two in step.
    return {QStringLiteral("Czyść Rozpoznania/Leki"),
            QStringLiteral("Wyczyścić wszystkie pola (źródło, listy i audyt)?")};
}

// Uses the inherited clear_for_new_patient(), so the tab keeps no second list of areas to clear.
void DiagnosesTab::empty_tab() { clear_for_new_patient(); }

std::vector<gui::SplitterSlot> DiagnosesTab::splitter_slots() const {
    // The number is a boundary, not a pane: the outer splitter has two panes and so only boundary
    // 0, the right one has three frames and so boundaries 0 and 1. The order comes from the
    // addWidget calls in build().
    return {{QStringLiteral("diag_sash_pos"), diag_pane, 0},
            {QStringLiteral("diag_sash1"), diag_right_v_pane, 0},
            {QStringLiteral("diag_sash2"), diag_right_v_pane, 1}};
}

// ---- actions

void DiagnosesTab::paste_clipboard() { paste_clipboard_into(diagnoses_source_text); }

void DiagnosesTab::diag_pull_ocr() { pull_ocr_into(diagnoses_source_text, {}); }

void DiagnosesTab::run_diag_extraction() {
    using Extraction = std::optional<std::pair<std::string, std::string>>;
    // The capture reads patient_scrub() when the lambda is built, at the click, so the model step
    // works with the patient of that moment. That step captures neither the tab nor its widgets;
    // keep it so, because only the first and last functions deal with the window.
    extraction_->run(
        [this]() -> std::optional<std::string> {
            // Trimming comes before the check, so a source of spaces and line breaks alone counts
            // as empty and no model call is prepared.
            std::string source = ss(diagnoses_source_text->toPlainText().trimmed());
            if (source.empty()) {
                ui::warn(ctx_.window(), QStringLiteral("Pusto"),
                         QStringLiteral("Brak tekstu źródłowego."));
                return std::nullopt;
            }
            return source;
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const std::string& source) {
            // Wrapped in an optional because the callback also has to express that no result came
            // back. A failed model call is not that case: it arrives as a pair whose first text
            // holds the error.
            return Extraction(
                logika_diagnostyka::generuj_ekstrakcje_strukturalna(*agent, source, patient));
        },
        [this](const Extraction& result) { _on_diag_extraction_done(result); });
}

void DiagnosesTab::_on_diag_extraction_done(
    const std::optional<std::pair<std::string, std::string>>& result) {
    // Only the first text is judged: an error message stands there, while the second then holds
    // just the note about the missing separator. nullopt is mapped to Empty without being
    // dereferenced.
    const gui::Answer answer = result ? gui::answer_kind(result->first) : gui::Answer::Empty;
    // The lambda captures by reference and dereferences result, so it is valid only during this
    // call and only when a pair is present.
    extraction_->apply_answer(
        answer,
        [&] {
            diag_icd_text->setPlainText(qs(result->first));
            diag_meds_text->setPlainText(qs(result->second));
        },
        result ? qs(result->first) : QString());
}

namespace {

// Absent, null, zero or an empty text: the record does not know the age.
bool age_missing(const Record& record) {
    const auto it = record.find("wiek");
    if (it == record.end() || it->is_null()) return true;
    // Compared as a double so that 0 and 0.0 are both taken as missing.
    if (it->is_number()) return it->get<double>() == 0.0;
    if (it->is_string()) return it->get<std::string>().empty();
    if (it->is_boolean()) return !it->get<bool>();
    // Only lists and objects are left at this point; an empty one counts as missing.
    return it->empty();
}

}  // namespace

void DiagnosesTab::run_diag_audit() {
    struct Inputs {
        std::string source;
        // Starts as an empty object, so the audit can run without a verified record and the age
        // can still be stored by key.
        Record record = Record::object();
    };
    audit_->run(
        [this]() -> std::optional<Inputs> {
            Inputs in;
            in.source = ss(diagnoses_source_text->toPlainText().trimmed());
            if (in.source.empty()) {
                ui::warn(ctx_.window(), QStringLiteral("Pusto"),
                         QStringLiteral("Brak tekstu źródłowego."));
                return std::nullopt;
            }
            try {
                // The record is taken over only if it is present and an object; otherwise the
                // empty object stays and the prompt shows the measures as unknown.
                if (auto verified = ctx_.get_validated_data(); verified && verified->is_object())
                    in.record = std::move(*verified);
            } catch (const std::exception&) {
                in.record = Record::object();  // a record that cannot be built counts as empty
            }
            // The age box is free text and reaches the prompt as it stands: it is scrubbed like
            // every other text that leaves (a PESEL typed there is no age).
            const std::string age = ctx_.patient().age;
            // The age box only fills a gap. With 67 in the record and 70 in the box the audit uses
            // 67; with no age in the record it uses the 70.
            if (age_missing(in.record) && !age.empty()) in.record["wiek"] = clean_text(age);
            return in;
        },
        [patient = ctx_.patient_scrub()](const gui::AgentPtr& agent, const Inputs& in) {
            // The source is handed over as typed; generuj_audyt_kliniczny scrubs it before it
            // enters the prompt.
            return logika_diagnostyka::generuj_audyt_kliniczny(*agent, in.source, in.record,
                                                               patient);
        },
        [this](const std::string& report) { _on_diag_audit_done(report); });
}

void DiagnosesTab::_on_diag_audit_done(const std::string& report) {
    // A failed call also arrives as a text, so answer_kind must tell a report from an error before
    // the area is overwritten.
    audit_->apply_answer(
        gui::answer_kind(report), [&] { diag_audit_text->setPlainText(qs(report)); }, qs(report));
}

void DiagnosesTab::copy_area(const QPlainTextEdit* area) {
    ctx_.set_clipboard_text(area->toPlainText());
}

void DiagnosesTab::diag_copy_all() {
    const QString icd = diag_icd_text->toPlainText().trimmed();
    const QString meds = diag_meds_text->toPlainText().trimmed();
    const QString audit = diag_audit_text->toPlainText().trimmed();
    // Empty areas add neither a heading nor a gap: with only medicines and a report filled in, the
    // copy holds two sections.
    QStringList sections;
    if (!icd.isEmpty()) sections << QStringLiteral("--- ROZPOZNANIA (ICD-10) ---\n") + icd;
    if (!meds.isEmpty()) sections << QStringLiteral("--- LEKI I DAWKOWANIE ---\n") + meds;
    if (!audit.isEmpty()) sections << QStringLiteral("--- RAPORT BEZPIECZEŃSTWA ---\n") + audit;
    if (sections.isEmpty()) {
        ui::warn(ctx_.window(), QStringLiteral("Pusto"),
                 QStringLiteral("Brak danych do skopiowania."));
        return;
    }
    // Every section ends in trimmed text, so the two line breaks leave exactly one blank line
    // between sections.
    ctx_.set_clipboard_text(sections.join(QStringLiteral("\n\n")));
    ctx_.log(QStringLiteral("Skopiowano kompletną kartę diagnostyczną."), gui::LogLevel::Info);
}

void DiagnosesTab::diag_print_html() {
    const std::string icd = ss(diag_icd_text->toPlainText().trimmed());
    const std::string meds = ss(diag_meds_text->toPlainText().trimmed());
    const std::string audit = ss(diag_audit_text->toPlainText().trimmed());
    // One filled area is enough to print; only when all three are empty is the page refused.
    if (icd.empty() && meds.empty() && audit.empty()) {
        ui::warn(ctx_.window(), QStringLiteral("Pusto"), QStringLiteral("Brak danych do wydruku."));
        return;
    }
    // Collects the reason from both ways of failing, a result that is not ok and an exception, so
    // one dialog at the end serves both. Success returns before reaching it.
    QString failure;
    try {
        const std::string page = templates::build_diagnoses_page(
            icd, meds, audit, ctx_.staff(), ctx_.patient(), templates::today_dmy());
        const gui::PrintResult printed =
            ctx_.print_page(page, templates::PageEncoding::Utf8, "diagnoses");
        if (printed.ok) {
            ctx_.log(QStringLiteral("Wydruk karty diagnostycznej gotowy."), gui::LogLevel::Info);
            return;
        }
        failure = printed.error;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    ui::error(ctx_.window(), QStringLiteral("Błąd HTML"), failure);
}

gui::WorkspaceRegistration diagnoses_registration() {
    // The id repeats the literal returned by tab_id(); change both together.
    return {QStringLiteral("diagnoses"), QStringLiteral(" Rozpoznania i leki "),
            QStringLiteral("➡ Rozpoznania i Leki"), QStringLiteral("Leki/Rozpoznania"),
            [](gui::AppContext& c, QWidget* p) -> gui::WorkspaceTab* {
                return new DiagnosesTab(c, p);
            }};
}

}  // namespace kelvora::workspaces

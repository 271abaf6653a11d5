/*
 * Builds the header with the staff box and the patient box, keeps both in step with a
 * PatientSession, and refits itself to the width it is given. The constructor creates the fields,
 * button strips and spare button rows once; arrange() afterwards only moves the boxes and strips
 * between layout positions. A resize asks fitting() for the roomiest arrangement whose measured
 * minimum width still fits, and needed_widths() caches those measurements until the font or style
 * changes. bind() fills the fields from the session first and then links both directions, so the
 * first fill is not written back as if typed.
 */
#include "app/header_panel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "app/patient_session.h"
#include "gui/theme.h"

namespace kelvora::app {

using gui::Role;
using gui::Variant;

namespace {

// Keys of the two boxes, in layout order.
constexpr const char* DOC_KEYS[] = {"name", "surname", "title", "npwz"};
// The position of a key here and in DOC_KEYS must match the position of its field in the
// constructor's p and f arrays, which are paired by index.
constexpr const char* PATIENT_KEYS[] = {"name", "surname", "age", "pesel"};

// Room between a field and the caption of the next one, and between neighbouring buttons.
constexpr int FIELD_GAP = 12;
// Also the gap kept between the last field of a row and its button strip.
constexpr int BUTTON_GAP = 6;

int char_width(const QWidget* w) { return w->fontMetrics().horizontalAdvance(QLatin1Char('0')); }

// chars > 0: that many characters wide, fixed; otherwise stretching, but never narrower than
// `least` characters, so a name stays legible when the header is narrow.
QLineEdit* sized_field(QWidget* parent, int chars, int least = 0) {
    // A width is counted in zeros of the field's own font plus 14 pixels for frame and margins:
    // with 7-pixel digits, 8 characters give 8 * 7 + 14 = 70.
    auto* e = new QLineEdit(parent);
    if (chars > 0) e->setFixedWidth(char_width(e) * chars + 14);
    if (least > 0) e->setMinimumWidth(char_width(e) * least + 14);
    return e;
}

// The caption names its field for screen readers and Alt+letter.
QLabel* caption(const QString& text, QLineEdit* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

// Each caption and field pair takes two neighbouring columns, so two pairs fill columns 0 to 3 and
// three pairs fill 0 to 5. The rows below span 4 and 6 columns for that reason.
void add(QGridLayout* g, int row, int col, const QString& label, QLineEdit* field, bool stretch) {
    g->addWidget(caption(label, field), row, col);
    g->addWidget(field, row, col + 1);
    if (stretch) g->setColumnStretch(col + 1, 1);
}

// A row of buttons that moves as one between the fields' row and a row of its own.
QWidget* button_strip(QWidget* parent, std::initializer_list<QPushButton*> buttons) {
    auto* strip = new QWidget(parent);
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(BUTTON_GAP);
    for (QPushButton* b : buttons) {
        // The buttons are created without a parent; from here the strip owns them and they move
        // with it.
        b->setParent(strip);
        h->addWidget(b);
    }
    return strip;
}

// Does nothing when the widget is already in the target row, so arrange() may call it for every
// change. The widget is appended after the row's stretch, which keeps the strip at the right edge
// in either row.
void move_to(QWidget* w, QBoxLayout* from, QBoxLayout* to) {
    if (to->indexOf(w) >= 0) return;
    from->removeWidget(w);
    to->addWidget(w);
}

}  // namespace

HeaderPanel::HeaderPanel(QWidget* parent) : QWidget(parent) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(5, 5, 5, 5);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(4);

    doc_box_ = new QGroupBox(QStringLiteral("Wykonawca"), this);
    auto* dg = new QGridLayout(doc_box_);
    dg->setVerticalSpacing(4);
    patient_box_ = new QGroupBox(QStringLiteral("Pacjent"), this);
    style_frame(patient_box_, Role::Info);
    auto* pg = new QGridLayout(patient_box_);
    pg->setVerticalSpacing(4);

    // "Wykonawca": name, surname / title, npwz, clinic data.
    QLineEdit* f[4] = {sized_field(doc_box_, 0, 8), sized_field(doc_box_, 0, 8),
                       sized_field(doc_box_, 8), sized_field(doc_box_, 10)};
    add(dg, 0, 0, QStringLiteral("Imię:"), f[0], true);
    add(dg, 0, 2, QStringLiteral("Nazwisko:"), f[1], true);
    doc_fields_row_ = new QHBoxLayout;
    doc_fields_row_->addWidget(caption(QStringLiteral("Tytuł:"), f[2]));
    doc_fields_row_->addWidget(f[2]);
    doc_fields_row_->addSpacing(FIELD_GAP);
    doc_fields_row_->addWidget(caption(QStringLiteral("NPWZ:"), f[3]));
    doc_fields_row_->addWidget(f[3]);
    // The buttons never touch the entry before them, however narrow the header; as little
    // room as between two buttons, so that the boxes still fit side by side on 1280 x 720.
    doc_fields_row_->addSpacing(BUTTON_GAP);
    doc_fields_row_->addStretch();
    clinic_button = new QPushButton(QStringLiteral("🏥 Dane Poradni"));
    style_button(clinic_button, Role::Secondary, Variant::Outline, true);
    doc_buttons_ = button_strip(doc_box_, {clinic_button});
    doc_fields_row_->addWidget(doc_buttons_);
    // The row and its captions had no parent until now; adding the row to the box's grid makes the
    // box their parent.
    dg->addLayout(doc_fields_row_, 1, 0, 1, 4);
    // Holds only a stretch until ButtonsBelow moves the strip here.
    doc_buttons_row_ = new QHBoxLayout;
    doc_buttons_row_->addStretch();
    dg->addLayout(doc_buttons_row_, 2, 0, 1, 4);

    // "Pacjent": name, surname, age / PESEL, clear tab, new patient.
    QLineEdit* p[4] = {sized_field(patient_box_, 0, 8), sized_field(patient_box_, 0, 8),
                       sized_field(patient_box_, 4), sized_field(patient_box_, 12)};
    add(pg, 0, 0, QStringLiteral("Imię:"), p[0], true);
    add(pg, 0, 2, QStringLiteral("Nazwisko:"), p[1], true);
    add(pg, 0, 4, QStringLiteral("Wiek:"), p[2], false);
    patient_fields_row_ = new QHBoxLayout;
    patient_fields_row_->addWidget(caption(QStringLiteral("PESEL:"), p[3]));
    patient_fields_row_->addWidget(p[3]);
    patient_fields_row_->addSpacing(BUTTON_GAP);
    patient_fields_row_->addStretch();
    clear_tab_button = new QPushButton(QStringLiteral("🧹 CZYŚĆ ZAKŁADKĘ"));
    style_button(clear_tab_button, Role::Danger, Variant::Outline, true);
    new_patient_button = new QPushButton(QStringLiteral("⚠️ NOWY PACJENT"));
    style_button(new_patient_button, Role::Danger, Variant::Solid, true);
    patient_buttons_ = button_strip(patient_box_, {clear_tab_button, new_patient_button});
    patient_fields_row_->addWidget(patient_buttons_);
    pg->addLayout(patient_fields_row_, 1, 0, 1, 6);
    patient_buttons_row_ = new QHBoxLayout;
    patient_buttons_row_->addStretch();
    pg->addLayout(patient_buttons_row_, 2, 0, 1, 6);

    // Pairs keys and fields by index: i = 2 stores f[2] under "title" as "doc_title" and p[2]
    // under "age" as "patient_age".
    for (int i = 0; i < 4; ++i) {
        doc_fields_[QString::fromLatin1(DOC_KEYS[i])] = f[i];
        f[i]->setObjectName(QStringLiteral("doc_") + QString::fromLatin1(DOC_KEYS[i]));
        patient_fields_[QString::fromLatin1(PATIENT_KEYS[i])] = p[i];
        p[i]->setObjectName(QStringLiteral("patient_") + QString::fromLatin1(PATIENT_KEYS[i]));
    }

    separator_ = new QFrame(this);
    separator_->setFrameShape(QFrame::VLine);
    separator_->setFrameShadow(QFrame::Sunken);
    // The boxes' columns share spare width equally, and the separator's column 1 gets none of it.
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(2, 1);
    arrangement_ = Arrangement::Stacked;  // so that the next line lays the grid out
    arrange(Arrangement::SideBySide);
}

namespace {
// Gives null for an unknown key and also for a field that has since been deleted, as QPointer
// clears itself.
QLineEdit* field_of(const std::map<QString, QPointer<QLineEdit>>& fields, const QString& key) {
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : it->second.data();
}
// The box shows `value`; set only when it differs, so the cursor stays where the user types.
void show_value(QLineEdit* field, const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (field && field->text() != text) field->setText(text);
}
}  // namespace

QLineEdit* HeaderPanel::doc_field(const QString& key) const { return field_of(doc_fields_, key); }
QLineEdit* HeaderPanel::patient_field(const QString& key) const {
    return field_of(patient_fields_, key);
}

// Call once per session: a second call would connect everything again. The session is the context
// of the field connections, so they end when it is destroyed and their captured reference is not
// used afterwards.
void HeaderPanel::bind(PatientSession& session) {
    auto show_staff = [this, &session] {
        templates::DoctorFields staff = session.staff();
        // Each key of the map must be one staff_member knows, since its result is dereferenced
        // unchecked.
        for (const auto& [key, field] : doc_fields_) show_value(field, *staff_member(staff, key));
    };
    auto show_patient = [this, &session] {
        templates::PatientFields patient = session.patient();
        for (const auto& [key, field] : patient_fields_)
            show_value(field, *patient_member(patient, key));
    };
    show_staff();
    show_patient();
    connect(&session, &PatientSession::staff_changed, this, show_staff);
    connect(&session, &PatientSession::patient_changed, this, show_patient);
    // An edit goes to the session, and a change signal coming back finds the same text in
    // show_value, so no further textChanged follows and the loop ends.
    for (const auto& [key, field] : doc_fields_)
        connect(field, &QLineEdit::textChanged, &session,
                [&session, key](const QString& text) { session.set_staff_field(key, text); });
    for (const auto& [key, field] : patient_fields_)
        connect(field, &QLineEdit::textChanged, &session,
                [&session, key](const QString& text) { session.set_patient_field(key, text); });
}

// Both stacked forms let each box span all three columns; ButtonsBelow differs only in moving the
// strips to their own rows.
void HeaderPanel::arrange(Arrangement a) {
    if (a == arrangement_) return;
    arrangement_ = a;
    grid_->removeWidget(doc_box_);
    grid_->removeWidget(patient_box_);
    grid_->removeWidget(separator_);
    if (a == Arrangement::SideBySide) {
        grid_->addWidget(doc_box_, 0, 0);
        grid_->addWidget(separator_, 0, 1);
        grid_->addWidget(patient_box_, 0, 2);
        separator_->show();
    } else {
        grid_->addWidget(doc_box_, 0, 0, 1, 3);
        grid_->addWidget(patient_box_, 1, 0, 1, 3);
        separator_->hide();
    }
    const bool below = a == Arrangement::ButtonsBelow;
    move_to(doc_buttons_, below ? doc_fields_row_ : doc_buttons_row_,
            below ? doc_buttons_row_ : doc_fields_row_);
    move_to(patient_buttons_, below ? patient_fields_row_ : patient_buttons_row_,
            below ? patient_buttons_row_ : patient_fields_row_);
    // Sizes cached along the way are stale now.
    for (QWidget* w : {static_cast<QWidget*>(doc_box_), static_cast<QWidget*>(patient_box_)}) {
        w->layout()->invalidate();
        w->updateGeometry();
    }
    grid_->invalidate();
    updateGeometry();
}

// Measures by really switching to each arrangement in turn and reading the grid's minimum width,
// margins included. The arrangement in use is put back before the result is cached.
const std::array<int, 3>& HeaderPanel::needed_widths() {
    if (!needed_widths_) {
        const Arrangement current = arrangement_;
        std::array<int, 3> widths{};
        for (Arrangement a :
             {Arrangement::SideBySide, Arrangement::Stacked, Arrangement::ButtonsBelow}) {
            arrange(a);
            widths[static_cast<size_t>(a)] = grid_->totalMinimumSize().width();
        }
        arrange(current);
        needed_widths_ = widths;
    }
    return *needed_widths_;
}

// Relies on the enum values 0, 1 and 2 running from widest to narrowest. With needs of 900, 620
// and 480, a width of 900 gives SideBySide, 700 Stacked, and 500 or anything smaller ButtonsBelow.
HeaderPanel::Arrangement HeaderPanel::fitting(int width) {
    const auto& needed = needed_widths();
    if (width >= needed[0]) return Arrangement::SideBySide;
    if (width >= needed[1]) return Arrangement::Stacked;
    return Arrangement::ButtonsBelow;
}

// Reports the width of the narrowest arrangement, not of the current one; otherwise a parent
// layout would hold the header too wide for it ever to switch. The height is that of the current
// arrangement. The cast is needed because measuring rearranges the grid for a moment.
QSize HeaderPanel::minimumSizeHint() const {
    auto* self = const_cast<HeaderPanel*>(this);
    const int narrowest = self->needed_widths()[static_cast<size_t>(Arrangement::ButtonsBelow)];
    return {narrowest, grid_->totalMinimumSize().height()};
}

void HeaderPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The arrangement depends on the width alone, and changes only the height asked for.
    arrange(fitting(event->size().width()));
}

void HeaderPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The cached widths were measured with the old font or style; updateGeometry makes the
        // parent layout ask for the hint again, which measures anew.
        needed_widths_.reset();
        updateGeometry();
    }
}

}  // namespace kelvora::app

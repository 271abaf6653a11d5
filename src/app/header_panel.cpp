#include "app/header_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/theme.h"

namespace kelvora::app {

using gui::Role;
using gui::Variant;

namespace {

// Keys of the two boxes, in layout order.
constexpr const char* DOC_KEYS[] = {"name", "surname", "title", "npwz"};
constexpr const char* PATIENT_KEYS[] = {"name", "surname", "age", "pesel"};

QLineEdit* sized_field(QWidget* parent, int chars) {
    auto* e = new QLineEdit(parent);
    if (chars > 0) {
        const int w = e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 14;
        e->setFixedWidth(w);
    }
    return e;
}

// The caption names its field for screen readers and Alt+letter.
QLabel* caption(const QString& text, QLineEdit* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

void add(QGridLayout* g, int row, int col, const QString& label, QLineEdit* field, bool stretch) {
    g->addWidget(caption(label, field), row, col);
    g->addWidget(field, row, col + 1);
    if (stretch) g->setColumnStretch(col + 1, 1);
}

}  // namespace

HeaderPanel::HeaderPanel(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setHorizontalSpacing(8);

    auto* doc = new QGroupBox(QStringLiteral("Wykonawca"), this);
    auto* dg = new QGridLayout(doc);
    dg->setVerticalSpacing(4);
    auto* pat = new QGroupBox(QStringLiteral("Pacjent"), this);
    style_frame(pat, Role::Info);
    auto* pg = new QGridLayout(pat);
    pg->setVerticalSpacing(4);

    // "Wykonawca": name, surname / title, npwz, clinic data.
    QLineEdit* f[4] = {sized_field(doc, 0), sized_field(doc, 0), sized_field(doc, 8),
                       sized_field(doc, 10)};
    add(dg, 0, 0, QStringLiteral("Imię:"), f[0], true);
    add(dg, 0, 2, QStringLiteral("Nazwisko:"), f[1], true);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(caption(QStringLiteral("Tytuł:"), f[2]));
    row2->addWidget(f[2]);
    row2->addWidget(caption(QStringLiteral("NPWZ:"), f[3]));
    row2->addWidget(f[3]);
    row2->addStretch();
    clinic_button = new QPushButton(QStringLiteral("🏥 Dane Poradni"), doc);
    style_button(clinic_button, Role::Secondary, Variant::Outline, true);
    row2->addWidget(clinic_button);
    dg->addLayout(row2, 1, 0, 1, 4);

    // "Pacjent": name, surname, age / PESEL, clear tab, new patient.
    QLineEdit* p[4] = {sized_field(pat, 0), sized_field(pat, 0), sized_field(pat, 4),
                       sized_field(pat, 12)};
    add(pg, 0, 0, QStringLiteral("Imię:"), p[0], true);
    add(pg, 0, 2, QStringLiteral("Nazwisko:"), p[1], true);
    add(pg, 0, 4, QStringLiteral("Wiek:"), p[2], false);
    auto* prow2 = new QHBoxLayout;
    prow2->addWidget(caption(QStringLiteral("PESEL:"), p[3]));
    prow2->addWidget(p[3]);
    prow2->addStretch();
    clear_tab_button = new QPushButton(QStringLiteral("🧹 CZYŚĆ ZAKŁADKĘ"), pat);
    style_button(clear_tab_button, Role::Danger, Variant::Outline, true);
    new_patient_button = new QPushButton(QStringLiteral("⚠️ NOWY PACJENT"), pat);
    style_button(new_patient_button, Role::Danger, Variant::Solid, true);
    prow2->addWidget(clear_tab_button);
    prow2->addWidget(new_patient_button);
    pg->addLayout(prow2, 1, 0, 1, 6);

    for (int i = 0; i < 4; ++i) {
        doc_fields_[QString::fromLatin1(DOC_KEYS[i])] = f[i];
        patient_fields_[QString::fromLatin1(PATIENT_KEYS[i])] = p[i];
    }

    auto* sep = new QFrame(this);
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Sunken);
    grid->addWidget(doc, 0, 0);
    grid->addWidget(sep, 0, 1);
    grid->addWidget(pat, 0, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
}

}  // namespace kelvora::app

/*
 * Keeps the field's text as the single source of its value: each question about the number parses
 * the text anew, and nothing corrects it while it is being typed. Stepping is where the range is
 * enforced, by writing a clamped number back. The hint label listens to the same text and reports
 * when it is unusable.
 */
#include "gui/widgets/typed_spin_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

#include "gui/theme.h"

namespace kelvora::gui {

TypedSpinBox::TypedSpinBox(int minimum, int maximum, int initial, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum), initial_(initial) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    reset();
}

QString TypedSpinBox::text_as_typed() const { return lineEdit()->text(); }

void TypedSpinBox::set_text(const QString& text) { lineEdit()->setText(text); }

// Surrounding blanks are allowed: with a range of 1 to 10, " 7 " gives 7, while "11", "2.5" and an
// empty text give none.
std::optional<int> TypedSpinBox::count_in_range() const {
    int value = 0;
    if (!typed_number(value) || value < minimum_ || value > maximum_) return std::nullopt;
    return value;
}

QLabel* count_hint(TypedSpinBox* field, QWidget* parent) {
    auto* hint = new QLabel(parent);
    hint->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(role_color(Role::Danger).name()));
    auto update = [field, hint] {
        hint->setText(field->count_in_range()
                          ? QString()
                          : QStringLiteral("Wpisz liczbę całkowitą od %1 do %2.")
                                .arg(field->minimum())
                                .arg(field->maximum()));
    };
    // The inner line edit is looked up as a child because lineEdit() is protected. Using the hint
    // as context ends the connection when the hint is destroyed.
    QObject::connect(field->findChild<QLineEdit*>(), &QLineEdit::textChanged, hint, update);
    update();
    return hint;
}

// Leaves `value` untouched on failure, which includes numbers too large for int.
bool TypedSpinBox::typed_number(int& value) const {
    bool ok = false;
    const int n = lineEdit()->text().trimmed().toInt(&ok);
    if (ok) value = n;
    return ok;
}

// A text that is not a number starts again at the lowest value, as classic spin boxes do.
void TypedSpinBox::stepBy(int steps) {
    int value = 0;
    // With a range of 1 to 60, "59" stepped by 10 becomes 60 and "abc" becomes 1.
    const int next = typed_number(value) ? std::clamp(value + steps, minimum_, maximum_) : minimum_;
    set_text(QString::number(next));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TypedSpinBox::stepEnabled() const {
    int value = initial_;
    // Both arrows stay live on unreadable text, so a step can replace it with the minimum.
    if (!typed_number(value)) return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (value < maximum_) enabled |= StepUpEnabled;
    if (value > minimum_) enabled |= StepDownEnabled;
    return enabled;
}

// Three characters wide, whatever the style adds for its arrows.
QSize TypedSpinBox::sizeHint() const {
    ensurePolished();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8,
                        lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

QSize TypedSpinBox::minimumSizeHint() const { return sizeHint(); }

}  // namespace kelvora::gui

/*
 * Typed text is reduced to a leading number, and its sign decides which style the field shows. The
 * style in use before a refusal is kept in a property on the field itself, whose presence also
 * marks the field as refused.
 */
#include "gui/widgets/number_field.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <cmath>

#include "gui/theme.h"

namespace kelvora::gui {
namespace {

// The colour the field had before a refusal; unset while nothing is refused.
constexpr char COLOUR_BEFORE_REFUSAL[] = "colourBeforeRefusal";

}  // namespace

std::optional<double> leading_number(const QString& text) {
    // "5,2 mmol/L" gives 5.2, while "58lat" has no blank to split at and gives none.
    const QString word = text.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    if (word.isEmpty()) return std::nullopt;
    QString number = word;
    number.replace(',', '.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool is_negative_number(const QString& text) {
    const std::optional<double> value = leading_number(text);
    return value && *value < 0.0;
}

void refuse_negative_numbers(QLineEdit* field) {
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        const QVariant before = field->property(COLOUR_BEFORE_REFUSAL);
        if (is_negative_number(text)) {
            // Saved at the first refusal only: going from "-5" to "-52" would otherwise store
            // OutOfRange as the style to restore.
            if (!before.isValid())
                field->setProperty(COLOUR_BEFORE_REFUSAL, field->property("fieldStyle").toString());
            set_field_style(field, QStringLiteral("OutOfRange"));
        } else if (before.isValid()) {
            field->setProperty(COLOUR_BEFORE_REFUSAL, QVariant());
            set_field_style(field, before.toString());
        }
    });
}

}  // namespace kelvora::gui

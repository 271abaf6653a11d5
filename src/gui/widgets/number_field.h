#pragma once
// Numbers typed into measurement fields. Staff type the unit with the value ("58 lat",
// "5,2 mmol/L"), and a measurement is never below zero.
#include <optional>

class QLineEdit;
class QString;

namespace kelvora::gui {

// The number at the start of a typed value: its first blank-separated word, "," read as ".".
// None for a blank text or a first word that is not a number.
std::optional<double> leading_number(const QString& text);

// True when the text starts with a number below zero: such a value is refused.
bool is_negative_number(const QString& text);

// From now on `field` shows the out-of-range colour while the user's text is a negative
// number, and gets its own colour back once it is not.
void refuse_negative_numbers(QLineEdit* field);

}  // namespace kelvora::gui

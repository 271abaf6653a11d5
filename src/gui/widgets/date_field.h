#pragma once
// A date field that takes a whole date typed over it. Qt's date field edits one part at a time:
// with the whole text selected a typed digit is refused, and a dot typed after a part that
// filled itself skips the next part ("15.03.2027" became 15.01.0000).
class QDateEdit;

namespace kelvora::gui {

// From now on a digit typed over a selection of more than one part starts at the day, and a
// separator right after a part that moved on by itself is the separator already passed.
void accept_typed_dates(QDateEdit* field);

}  // namespace kelvora::gui

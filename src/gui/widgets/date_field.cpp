/*
 * An event filter looks at key presses before the date field does. It may move the selection
 * before a digit is handled, or swallow a separator. The two cases are linked by the section
 * remembered at the last digit, which a separator, another key or loss of focus clears.
 */
#include "gui/widgets/date_field.h"

#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace kelvora::gui {

namespace {

class TypedDateFilter final : public QObject {
  public:
    explicit TypedDateFilter(QDateEdit* field) : QObject(field), field_(field) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_) return false;
        if (event->type() == QEvent::FocusOut) last_digit_section_ = QDateTimeEdit::NoSection;
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() != 1 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            last_digit_section_ = QDateTimeEdit::NoSection;
            return false;
        }
        const QChar c = text.front();
        if (c.isDigit()) {
            const QLineEdit* line = field_->findChild<QLineEdit*>();
            // With "15.03.2027" wholly selected, 10 characters exceed the current section's 2, so
            // the first section is selected and takes the digit.
            if (line && line->hasSelectedText() &&
                line->selectedText().size() > field_->sectionText(field_->currentSection()).size())
                field_->setSelectedSection(field_->sectionAt(0));
            last_digit_section_ = field_->currentSection();
            return false;
        }
        const bool separator = c == '.' || c == ',' || c == '-' || c == '/' || c == ' ';
        // After "15" the field may already stand on the month, so the dot is swallowed. After "1"
        // it is still on the day, and the dot passes through.
        const bool moved_on = last_digit_section_ != QDateTimeEdit::NoSection &&
                              field_->currentSection() != last_digit_section_;
        last_digit_section_ = QDateTimeEdit::NoSection;
        // The part filled itself and the field moved on: this separator closes that part.
        return separator && moved_on;
    }

  private:
    QDateEdit* field_;
    QDateTimeEdit::Section last_digit_section_ = QDateTimeEdit::NoSection;
};

}  // namespace

void accept_typed_dates(QDateEdit* field) {
    if (field) field->installEventFilter(new TypedDateFilter(field));
}

}  // namespace kelvora::gui

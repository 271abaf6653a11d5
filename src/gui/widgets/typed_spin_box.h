#pragma once
// A number field whose arrows step within a range while the text stays exactly as typed (25, or a
// word): the workspaces hand the typed text on and judge it where it is used.
#include <QAbstractSpinBox>
#include <QString>
#include <optional>

class QLabel;

namespace kelvora::gui {

class TypedSpinBox final : public QAbstractSpinBox {
    Q_OBJECT
  public:
    TypedSpinBox(int minimum, int maximum, int initial, QWidget* parent = nullptr);

    [[nodiscard]] QString text_as_typed() const;
    void set_text(const QString& text);
    // Back to the number the field starts with.
    void reset() { set_text(QString::number(initial_)); }
    [[nodiscard]] int initial() const { return initial_; }
    [[nodiscard]] int minimum() const { return minimum_; }
    [[nodiscard]] int maximum() const { return maximum_; }
    // The typed text when it is a whole number within the range; none otherwise.
    [[nodiscard]] std::optional<int> count_in_range() const;

    void stepBy(int steps) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    [[nodiscard]] StepEnabled stepEnabled() const override;

  private:
    // The typed number, or false when the text is not one.
    [[nodiscard]] bool typed_number(int& value) const;

    int minimum_;
    int maximum_;
    int initial_;
};

// A label for beside a count field: empty while the field holds a whole number in its range,
// otherwise saying in red what it must hold. It follows the field's text as it changes.
QLabel* count_hint(TypedSpinBox* field, QWidget* parent);

}  // namespace kelvora::gui

#pragma once
// The header above the notebook: the staff box "Wykonawca" with the clinic data button, and the
// patient box "Pacjent" with the clear-tab and new-patient buttons. It rearranges itself to the
// width it gets, so it stays readable from the window's least size up.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <map>
#include <optional>

class QBoxLayout;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kelvora::app {

class PatientSession;

class HeaderPanel : public QWidget {
    Q_OBJECT
  public:
    // Widest first: the boxes side by side; the boxes one above the other; and, narrower
    // still, each box's buttons on a row of their own.
    enum class Arrangement { SideBySide, Stacked, ButtonsBelow };

    explicit HeaderPanel(QWidget* parent = nullptr);

    // doc_fields name/surname/title/npwz and patient_fields name/surname/age/pesel.
    [[nodiscard]] const std::map<QString, QPointer<QLineEdit>>& doc_fields() const {
        return doc_fields_;
    }
    [[nodiscard]] const std::map<QString, QPointer<QLineEdit>>& patient_fields() const {
        return patient_fields_;
    }
    // One box by its key (object names "doc_<key>", "patient_<key>"); nullptr for another key.
    [[nodiscard]] QLineEdit* doc_field(const QString& key) const;
    [[nodiscard]] QLineEdit* patient_field(const QString& key) const;
    // The boxes show the session's staff and patient and write back what the user types.
    void bind(PatientSession& session);
    [[nodiscard]] Arrangement arrangement() const { return arrangement_; }

    // As narrow as the narrowest arrangement allows.
    [[nodiscard]] QSize minimumSizeHint() const override;

    QPushButton* clinic_button = nullptr;
    QPushButton* clear_tab_button = nullptr;
    QPushButton* new_patient_button = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void arrange(Arrangement arrangement);
    // The least width of every arrangement, measured once per font and style.
    const std::array<int, 3>& needed_widths();
    [[nodiscard]] Arrangement fitting(int width);

    std::map<QString, QPointer<QLineEdit>> doc_fields_, patient_fields_;
    QGridLayout* grid_ = nullptr;
    QGroupBox* doc_box_ = nullptr;
    QGroupBox* patient_box_ = nullptr;
    QFrame* separator_ = nullptr;
    // Each box: the row of the small fields, the row below it, and its buttons.
    QBoxLayout* doc_fields_row_ = nullptr;
    QBoxLayout* doc_buttons_row_ = nullptr;
    QWidget* doc_buttons_ = nullptr;
    QBoxLayout* patient_fields_row_ = nullptr;
    QBoxLayout* patient_buttons_row_ = nullptr;
    QWidget* patient_buttons_ = nullptr;
    Arrangement arrangement_ = Arrangement::SideBySide;
    std::optional<std::array<int, 3>> needed_widths_;
};

}  // namespace kelvora::app

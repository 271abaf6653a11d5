#pragma once
// The header above the notebook: the staff box "Wykonawca" with the clinic data button, and the
// patient box "Pacjent" with the clear-tab and new-patient buttons.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>

class QLineEdit;
class QPushButton;

namespace kelvora::app {

class HeaderPanel : public QWidget {
    Q_OBJECT
  public:
    explicit HeaderPanel(QWidget* parent = nullptr);

    // doc_fields name/surname/title/npwz and patient_fields name/surname/age/pesel.
    [[nodiscard]] const std::map<QString, QPointer<QLineEdit>>& doc_fields() const {
        return doc_fields_;
    }
    [[nodiscard]] const std::map<QString, QPointer<QLineEdit>>& patient_fields() const {
        return patient_fields_;
    }

    QPushButton* clinic_button = nullptr;
    QPushButton* clear_tab_button = nullptr;
    QPushButton* new_patient_button = nullptr;

  private:
    std::map<QString, QPointer<QLineEdit>> doc_fields_, patient_fields_;
};

}  // namespace kelvora::app

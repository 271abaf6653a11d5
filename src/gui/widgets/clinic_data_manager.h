#pragma once
// The window that edits the clinic's data printed on the printouts.
#include <QDialog>
#include <functional>
#include <nlohmann/json.hpp>

class QLabel;
class QLineEdit;

namespace kelvora {

class ClinicDataManager : public QDialog {
    Q_OBJECT
  public:
    // on_save receives the new clinic data; the main window stores them and saves the profile.
    // It returns false, with the reason in `error`, when the profile could not be written.
    using SaveFn = std::function<bool(const nlohmann::ordered_json& data, QString* error)>;
    ClinicDataManager(QWidget* parent, nlohmann::ordered_json clinic_data, SaveFn on_save);

    [[nodiscard]] const nlohmann::ordered_json& working_copy() const { return data_; }
    [[nodiscard]] QString logo_label_text() const;
    void choose_logo();
    void save();

    // What the logo label shows for a path: the path, or "..." and its last 35 characters
    // when it is 40 characters or longer.
    [[nodiscard]] static QString shorten_logo_path(const QString& path);

  private:
    void show_logo_path();

    nlohmann::ordered_json data_;
    SaveFn on_save_;
    QLineEdit* name_;
    QLineEdit* address_;
    QLineEdit* phone_;
    QLabel* logo_label_;
};

}  // namespace kelvora

#pragma once
// LoginPopup: choose, delete or create a staff profile before the main window is shown.
#include <QDialog>
#include <QString>

#include "app/config/config_store.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kelvora::login {

class LoginPopup : public QDialog {
    Q_OBJECT
  public:
    // The window sets store.config_file when a profile is chosen or created; closing it without a
    // choice leaves config_file empty.
    LoginPopup(QWidget* parent, config::ConfigStore& store);

    void refresh_profiles();
    void login();
    void delete_profile();
    void create();
    void on_close();
    // A master that exists but cannot be read: says so and offers the packaged default. Runs
    // once, right after the window is first shown.
    void check_master_config();

    // The chosen profile's path, empty when the window was closed without a choice.
    [[nodiscard]] QString config_file() const { return chosen_; }

    // Controls, for tests and tooltips.
    QComboBox* profile_combo() const { return combo_; }
    QLineEdit* name_field() const { return name_; }
    QLineEdit* surname_field() const { return surname_; }
    QLineEdit* title_field() const { return title_; }
    QLineEdit* npwz_field() const { return npwz_; }
    QPushButton* login_button() const { return login_button_; }
    QPushButton* delete_button() const { return delete_button_; }
    QPushButton* create_button() const { return create_button_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;
    // Enter in the new user's fields creates the profile instead of logging in.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    config::ConfigStore& store_;
    QString chosen_;
    bool closing_by_choice_ = false;
    bool master_checked_ = false;
    QComboBox* combo_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* surname_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* npwz_ = nullptr;
    QPushButton* login_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* create_button_ = nullptr;
};

// Runs the window modally and returns the chosen profile path (empty: no choice).
[[nodiscard]] QString ask_for_profile(QWidget* parent, config::ConfigStore& store);

}  // namespace kelvora::login

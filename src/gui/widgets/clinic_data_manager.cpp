/*
 * Edits a private copy of the clinic's JSON data in a modal form. The constructor fills the fields
 * from the copy; a chosen logo goes into the copy at once, while name, address and phone are read
 * from their fields only in save(). That method hands the copy to the callback and closes the
 * dialog whether or not the profile was written. Keys the form does not show pass through
 * unchanged.
 */
#include "clinic_data_manager.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_buttons.h"
#include "gui/dialogs.h"
#include "window_placement.h"

namespace kelvora {

namespace {

// A missing key and a value of another type both give an empty string, so a number stored under
// "phone" shows as a blank field instead of making get() throw.
QString text_of(const nlohmann::ordered_json& data, const char* key) {
    auto it = data.find(key);
    if (it == data.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

QLineEdit* add_field(QVBoxLayout* layout, QWidget* parent, const QString& caption,
                     const QString& value) {
    layout->addWidget(new QLabel(caption, parent));
    auto* edit = new QLineEdit(value, parent);
    layout->addWidget(edit);
    return edit;
}

}  // namespace

// Data that are not a JSON object, null included, are replaced by an empty object, because
// operator[] with a string key throws on arrays and plain values.
ClinicDataManager::ClinicDataManager(QWidget* parent, nlohmann::ordered_json clinic_data,
                                     SaveFn on_save)
    : QDialog(parent),
      data_(clinic_data.is_object() ? std::move(clinic_data) : nlohmann::ordered_json::object()),
      on_save_(std::move(on_save)) {
    setWindowTitle(QStringLiteral("Konfiguracja Poradni"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);
    resize(500, 500);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Dane Placówki Medycznej:"), this);
    QFont hf = heading->font();
    hf.setPointSize(11);
    hf.setBold(true);
    heading->setFont(hf);
    heading->setProperty("role", "primary");
    layout->addWidget(heading);

    name_ = add_field(layout, this, QStringLiteral("Nazwa Poradni:"), text_of(data_, "name"));
    address_ = add_field(layout, this, QStringLiteral("Adres (Ulica, Kod, Miasto):"),
                         text_of(data_, "address"));
    phone_ = add_field(layout, this, QStringLiteral("Telefon / Kontakt:"), text_of(data_, "phone"));
    name_->setObjectName(QStringLiteral("name"));
    address_->setObjectName(QStringLiteral("address"));
    phone_->setObjectName(QStringLiteral("phone"));

    auto* logo_box = new QGroupBox(QStringLiteral("Logotyp (do wydruków)"), this);
    auto* logo_layout = new QHBoxLayout(logo_box);
    logo_label_ = new QLabel(logo_box);
    logo_label_->setObjectName(QStringLiteral("logo_label"));
    auto* choose_btn = new QPushButton(QStringLiteral("📂 Wybierz..."), logo_box);
    // The stretch gives the path label the spare width, and the button keeps its own.
    logo_layout->addWidget(logo_label_, 1);
    logo_layout->addWidget(choose_btn);
    layout->addWidget(logo_box);
    layout->addStretch(1);

    const auto bottom = gui::make_save_cancel_row(this, QStringLiteral("💾 ZAPISZ"), "success");
    layout->addLayout(bottom.layout);

    connect(choose_btn, &QPushButton::clicked, this, &ClinicDataManager::choose_logo);
    connect(bottom.save, &QPushButton::clicked, this, &ClinicDataManager::save);

    show_logo_path();
    center_over_parent(this);
}

QString ClinicDataManager::shorten_logo_path(const QString& path) {
    // A path of 40 characters becomes 3 + 35 = 38, while one of 39 is shown whole. The end is kept
    // because it holds the file name.
    if (path.size() >= 40) return QStringLiteral("...") + path.right(35);
    return path;
}

QString ClinicDataManager::logo_label_text() const { return logo_label_->text(); }

// Reads the working copy, so it has to run again after each change of "logo_path".
void ClinicDataManager::show_logo_path() {
    const QString path = text_of(data_, "logo_path");
    if (path.isEmpty()) {
        logo_label_->setText(QStringLiteral("Brak wybranego pliku"));
        logo_label_->setStyleSheet(QStringLiteral("color: grey;"));
    } else {
        logo_label_->setText(shorten_logo_path(path));
        logo_label_->setStyleSheet(QStringLiteral("color: black;"));
    }
}

void ClinicDataManager::choose_logo() {
    const auto chosen = ui::choose_file(this, QStringLiteral("Wybierz logo poradni"),
                                        QStringLiteral("Obrazy (*.png *.jpg *.jpeg *.bmp)"));
    // A cancelled or empty choice leaves the previous logo in place.
    if (!chosen || chosen->isEmpty()) return;
    // Changes only the working copy; the caller sees the new path once save() runs.
    data_["logo_path"] = chosen->toStdString();
    show_logo_path();
}

void ClinicDataManager::save() {
    // Surrounding spaces are dropped. Assigning to an existing key keeps its place in the ordered
    // object, and a missing key is appended.
    data_["name"] = name_->text().trimmed().toStdString();
    data_["address"] = address_->text().trimmed().toStdString();
    data_["phone"] = phone_->text().trimmed().toStdString();
    // The callback can count on the key being present, empty when no logo was chosen.
    if (!data_.contains("logo_path")) data_["logo_path"] = "";
    QString error;
    // Without a callback the condition is false and the dialog goes on to the success message.
    if (on_save_ && !on_save_(data_, &error)) {
        // The data are in use for this session's printouts, but the profile on disk is older.
        ui::error(this, QStringLiteral("Błąd Zapisu"),
                  QStringLiteral("Nie udało się zapisać danych poradni w profilu: %1\n\n"
                                 "Zmienione dane obowiązują w tej sesji, ale nie są zapisane "
                                 "w pliku profilu.")
                      .arg(error));
        accept();
        return;
    }
    ui::info(this, QStringLiteral("Zapisano"),
             QStringLiteral("Dane poradni zostały zaktualizowane."));
    accept();
}

}  // namespace kelvora

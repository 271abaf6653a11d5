#include "app/config/config_flows.h"

#include <QFile>
#include <QFileInfo>

#include "gui/dialogs.h"

namespace kelvora::config {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The save itself; `error` receives the reason when the file was not written.
bool save_profile(QWidget* parent, ConfigStore& store, const GuiConfigOut& values, bool silent,
                  std::string* error) {
    if (!silent) store.log("KONFIG", "Zapisywanie konfiguracji...");
    try {
        Json doc = build_profile_document(values, store.app_config);
        if (store.config_file.isEmpty()) {
            if (!silent) store.log("BŁĄD", "Błąd: Nie wybrano pliku profilu.");
            if (error) *error = "Nie wybrano pliku profilu.";
            return false;
        }
        std::string why;
        if (!store.write_document(store.config_file, doc, &why)) throw std::runtime_error(why);
        store.app_config = std::move(doc);
        if (!silent)
            ui::info(parent, QStringLiteral("Zapisano"),
                     QStringLiteral("Konfiguracja została zapisana."));
        return true;
    } catch (const std::exception& e) {
        store.log("BŁĄD", std::string("Błąd zapisu: ") + e.what());
        if (!silent) ui::error(parent, QStringLiteral("Błąd Zapisu"), q(e.what()));
        if (error) *error = e.what();
        return false;
    }
}

}  // namespace

bool save_gui_config(QWidget* parent, ConfigStore& store, const GuiConfigOut& values, bool silent) {
    return save_profile(parent, store, values, silent, nullptr);
}

bool save_as_new_profile(QWidget* parent, ConfigStore& store, const GuiConfigOut& values) {
    const auto answer =
        ui::ask_text(parent, QStringLiteral("Nowy Profil"),
                     QStringLiteral("Podaj nazwę dla nowego profilu\n(np. Jan Kowalski):"));
    if (!answer || answer->isEmpty()) return false;
    const QString name = clean_save_as_name(*answer);
    if (name.isEmpty()) {
        ui::warn(parent, QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowa nazwa pliku."));
        return false;
    }
    const QString path = store.paths().profile_path(name);
    if (QFileInfo::exists(path) &&
        !ui::ask_yes_no(parent, QStringLiteral("Nadpisać?"),
                        QStringLiteral("Profil '%1' już istnieje. Czy nadpisać?").arg(name)))
        return false;

    const QString previous = store.config_file;
    store.config_file = path;
    std::string error;
    if (save_profile(parent, store, values, true, &error)) {
        store.log("SUKCES", "Utworzono nowy profil: " + name.toStdString());
        ui::info(parent, QStringLiteral("Sukces"),
                 QStringLiteral("Pomyślnie utworzono profil: %1\n\nTeraz pracujesz na nowym pliku.")
                     .arg(name));
        return true;
    }
    store.config_file = previous;
    ui::error(parent, QStringLiteral("Błąd"),
              QStringLiteral("Nie udało się utworzyć profilu: ") + q(error));
    return false;
}

bool save_master_config(QWidget* parent, ConfigStore& store, const GuiConfigOut& values) {
    if (!ui::ask_yes_no(
            parent, QStringLiteral("Zapis Wzorca (MASTER)"),
            QStringLiteral(
                "Czy chcesz nadpisać GLOBALNE ustawienia fabryczne (config.json)?\n\n"
                "Zapisane zostaną:\n✅ Obecne klucze API i ustawienia AI\n✅ Dane Poradni i "
                "Logo\n✅ Obecny układ okien, suwaków i szablony\n\n❌ Dane osobowe lekarza "
                "zostaną WYCZYSZCZONE (dla bezpieczeństwa).")))
        return false;
    try {
        const Json doc = build_master_document(values, store.app_config);
        std::string why;
        if (!store.write_document(store.paths().master_path, doc, &why))
            throw std::runtime_error(why);
        store.log("SUKCES", "✅ Zapisano konfigurację MASTER.");
        ui::info(parent, QStringLiteral("Sukces"),
                 QStringLiteral("Ustawienia Wzorcowe zapisane w config.json.\nNowi użytkownicy "
                                "odziedziczą te ustawienia."));
        return true;
    } catch (const std::exception& e) {
        store.log("BŁĄD", std::string("Błąd zapisu Master: ") + e.what());
        ui::error(parent, QStringLiteral("Błąd"), q(e.what()));
        return false;
    }
}

bool load_factory_defaults(QWidget* parent, ConfigStore& store,
                           const std::function<void()>& reload) {
    if (!ui::ask_yes_no(parent, QStringLiteral("Reset"),
                        QStringLiteral("Czy na pewno chcesz przywrócić ustawienia FABRYCZNE?\n"
                                       "(Nadpisze to obecne ustawienia profilu!)")))
        return false;
    try {
        if (!store.config_file.isEmpty() && QFileInfo::exists(store.config_file)) {
            QFile file(store.config_file);
            if (!file.remove()) throw std::runtime_error(file.errorString().toStdString());
        }
        if (reload) reload();
        ui::info(parent, QStringLiteral("Zresetowano"),
                 QStringLiteral("Przywrócono ustawienia fabryczne."));
        return true;
    } catch (const std::exception& e) {
        ui::error(parent, QStringLiteral("Błąd"),
                  QStringLiteral("Nie udało się zresetować: ") + q(e.what()));
        return false;
    }
}

QString save_menu_profile_entry(const ConfigStore& store) {
    return QStringLiteral("💾 Zapisz (Profil: %1)").arg(store.active_profile_name());
}

}  // namespace kelvora::config

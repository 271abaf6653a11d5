/*
 * Carries out the profile, master and reset operations around ConfigStore: ask where existing data
 * would be replaced, do the file work, then log and show the outcome. Both profile saves run
 * through save_profile, which checks for a damaged file before writing and makes the written
 * document store.app_config. The master save writes its own document and leaves app_config alone.
 * store.config_file says which profile is active, and save_as_new_profile is the one function here
 * that switches it.
 */
#include "app/config/config_flows.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "gui/dialogs.h"

namespace kelvora::config {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A profile the last load could not read: written over only when the user says so.
bool may_overwrite_damaged(QWidget* parent, ConfigStore& store, bool silent, std::string* error) {
    // Only the file that the last load failed to read is held back; a save to another path passes
    // without a question.
    if (!store.must_not_overwrite(store.config_file)) return true;
    const QString name = store.active_profile_name();
    // A silent save cannot ask, so it refuses, and the reason goes both to the log and to the
    // caller.
    if (silent) {
        const std::string why = "Profil '" + name.toStdString() +
                                "' nie został wczytany (plik uszkodzony), więc nie został "
                                "nadpisany. Zapisz go przyciskiem 💾 Zapisz, jeśli chcesz go "
                                "zastąpić obecnymi ustawieniami.";
        store.log("WARN", "Pominięto zapis: " + why);
        if (error) *error = why;
        return false;
    }
    const auto& damaged = store.damaged_profile();
    QString text = QStringLiteral(
                       "Profil '%1' nie został wczytany, bo jego plik jest uszkodzony.\n\n"
                       "Zapis zastąpi ten plik obecnymi ustawieniami.")
                       .arg(name);
    if (damaged && !damaged->copy_path.isEmpty())
        text += QStringLiteral(" Kopia uszkodzonego pliku zostaje: %1.")
                    .arg(QFileInfo(damaged->copy_path).fileName());
    text += QStringLiteral("\n\nCzy zapisać?");
    // No is the default answer, so confirming the dialog without choosing keeps the damaged file.
    if (!ui::ask_yes_no(parent, QStringLiteral("Uszkodzony profil"), text, ui::DefaultAnswer::No)) {
        store.log("KONFIG", "Zapis anulowany: uszkodzony plik profilu pozostaje bez zmian.");
        if (error) *error = "Zapis anulowany.";
        return false;
    }
    store.allow_overwrite_of_damaged_profile();
    return true;
}

// The save itself; `error` receives the reason when the file was not written.
bool save_profile(QWidget* parent, ConfigStore& store, const GuiConfigOut& values, bool silent,
                  std::string* error) {
    if (!silent) store.log("KONFIG", "Zapisywanie konfiguracji...");
    try {
        // app_config serves only as a fallback for the AI section, used when the window supplies
        // no AI settings.
        Json doc = build_profile_document(values, store.app_config);
        if (store.config_file.isEmpty()) {
            if (!silent) store.log("BŁĄD", "Błąd: Nie wybrano pliku profilu.");
            if (error) *error = "Nie wybrano pliku profilu.";
            return false;
        }
        // This has to come before write_document, which does no such check itself and would
        // replace the damaged file.
        if (!may_overwrite_damaged(parent, store, silent, error)) return false;
        std::string why;
        // Thrown so that a failed write and an exception from building the document share the one
        // report in the catch below.
        if (!store.write_document(store.config_file, doc, &why)) throw std::runtime_error(why);
        // Replaced only once the file is written, so after a failure app_config still holds the
        // previous document. The keys in doc are still readable, because write_document protects
        // them in its own copy.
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

bool save_gui_config(QWidget* parent, ConfigStore& store, const GuiConfigOut& values, bool silent,
                     std::string* error) {
    return save_profile(parent, store, values, silent, error);
}

// Switches store.config_file to the new file before saving, because save_profile writes to
// whatever file is active, and switches it back when the save fails.
bool save_as_new_profile(QWidget* parent, ConfigStore& store, const GuiConfigOut& values) {
    const auto answer =
        ui::ask_text(parent, QStringLiteral("Nowy Profil"),
                     QStringLiteral("Podaj nazwę dla nowego profilu\n(np. Jan Kowalski):"));
    // A cancelled dialog and an empty answer both end here without a message; only a name that
    // cleaning leaves empty gets a warning.
    if (!answer || answer->isEmpty()) return false;
    const QString name = clean_save_as_name(*answer);
    if (name.isEmpty()) {
        ui::warn(parent, QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowa nazwa pliku."));
        return false;
    }
    const QString path = store.paths().profile_path(name);
    if (QFileInfo::exists(path) &&
        !ui::ask_yes_no(parent, QStringLiteral("Nadpisać?"),
                        QStringLiteral("Profil '%1' już istnieje. Czy nadpisać?").arg(name),
                        ui::DefaultAnswer::No))
        return false;

    // Remembered for the failure path below: without it, a failed save would leave the store
    // pointing at a profile that was never written.
    const QString previous = store.config_file;
    store.config_file = path;
    std::string error;
    // Saved silently so that the general "Zapisano" box does not appear beside the message below;
    // the reason for a failure comes back in error and is shown here instead.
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
                "zostaną WYCZYSZCZONE (dla bezpieczeństwa)."),
            ui::DefaultAnswer::No))
        return false;
    try {
        // The document is built with empty doctor fields but with the current keys, clinic data
        // and layout. The active profile and store.app_config stay as they are.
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

// Resets by deleting the profile file, not by writing defaults into it: the reload then finds no
// profile and takes its values from the master, or from the built-in configuration when no master
// can be read.
bool load_factory_defaults(QWidget* parent, ConfigStore& store,
                           const std::function<void()>& reload) {
    if (!ui::ask_yes_no(parent, QStringLiteral("Reset"),
                        QStringLiteral("Czy na pewno chcesz przywrócić ustawienia FABRYCZNE?\n"
                                       "(Nadpisze to obecne ustawienia profilu!)"),
                        ui::DefaultAnswer::No))
        return false;
    try {
        // No active profile, or one without a file yet, counts as already reset, and only the
        // reload is left to do.
        if (!store.config_file.isEmpty() && QFileInfo::exists(store.config_file)) {
            QFile file(store.config_file);
            if (!file.remove())
                throw std::runtime_error(
                    describe_file_error(store.config_file, file.errorString()));
        }
        // Has to follow the removal, since a reload before it would read the old profile again.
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

// A missing master is not a damaged one. The file is read and parsed in full on each call, so the
// answer describes the disk at this moment.
bool master_is_damaged(const ConfigStore& store, std::string* reason) {
    const QString& master = store.paths().master_path;
    if (!QFileInfo::exists(master)) return false;
    ReadResult read = read_json_file(master);
    if (read.document) return false;
    if (reason) *reason = read.error;
    return true;
}

bool offer_master_repair(QWidget* parent, const ConfigStore& store,
                         const QString& packaged_default) {
    std::string reason;
    // A missing or readable master needs no repair, and the false returned here means only that
    // nothing was restored.
    if (!master_is_damaged(store, &reason)) return false;
    const QString master = QDir::toNativeSeparators(store.paths().master_path);
    // Both texts go into one arg call, which fills the markers together, so a percent sign in the
    // reason or the path is not taken for a marker.
    if (!ui::ask_yes_no(
            parent, QStringLiteral("Uszkodzony config.json"),
            QStringLiteral("Główny plik konfiguracji jest uszkodzony i nie można go wczytać "
                           "(%1).\n\nPlik: %2\n\nNowe profile dostają z niego klucze API, "
                           "dane poradni i szablony; dopóki jest uszkodzony, dostaną tylko "
                           "ustawienia podstawowe z pustymi listami szablonów.\n\nCzy przywrócić "
                           "domyślny plik config.json? Uszkodzony plik zostanie zachowany obok "
                           "jako kopia.")
                .arg(q(reason), master)))
        return false;
    std::string error;
    // The result is the name of the kept copy. It is empty after a failure at any step, even one
    // where the copy was made but the new master could not be written.
    const QString copy =
        restore_packaged_master(store.paths(), QDate::currentDate(), &error, packaged_default);
    if (copy.isEmpty()) {
        store.print("[LOGIN] Nie udało się przywrócić Master Config: " + error);
        ui::error(parent, QStringLiteral("Błąd"),
                  QStringLiteral("Nie udało się przywrócić pliku config.json: ") + q(error));
        return false;
    }
    store.print("[LOGIN] Przywrócono domyślny Master Config; uszkodzony zachowano jako: " +
                QDir::toNativeSeparators(copy).toStdString());
    ui::info(parent, QStringLiteral("Przywrócono"),
             QStringLiteral("Przywrócono domyślny plik config.json.\nUszkodzony plik zachowano "
                            "jako: %1")
                 .arg(QFileInfo(copy).fileName()));
    return true;
}

QString save_menu_profile_entry(const ConfigStore& store) {
    return QStringLiteral("💾 Zapisz (Profil: %1)").arg(store.active_profile_name());
}

}  // namespace kelvora::config

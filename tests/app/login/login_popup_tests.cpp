// LoginPopup through the dialogs seam: choose, delete, create, close.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "app/config/config_defaults.h"
#include "app/login/login_popup.h"
#include "core/log.h"
#include "gui/scripted_responder.h"
#include "platform/dummy_secret_protector.h"

using namespace kelvora;
using ui::DialogKind;

// Each test puts files on disk, installs a ScriptedResponder, then builds a LoginPopup and drives
// it by clicks, keys or direct calls. The outcome is read from four places: the dialogs shown, the
// popup's result and config_file(), the store's config_file, and the files left behind. A login
// must set both config_file values; a refusal or a plain close must leave both empty.
class LoginPopupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<config::ConfigStore> store;
    // Declared before the sinks so that it is destroyed after them: the log sink appends to this
    // vector through the captured this pointer.
    std::vector<std::string> console;
    std::optional<kelvora::log::ScopedSinks> sinks;

    // Opening for writing does not create folders, so callers make the directory with mkpath()
    // first. A failed QVERIFY here marks the test as failed but returns only from this helper.
    void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing file and an empty one both give an empty array, so compare the result with bytes
    // that are known not to be empty.
    QByteArray read_bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A file that yields no document becomes a null Json, so a comparison with the expected
    // content fails instead of throwing here.
    Json read(const QString& path) {
        auto r = config::read_json_file(path);
        return r.document.value_or(Json());
    }
    // Sets all four fields each time: a title or npwz left out is cleared, not kept from before.
    void fill(login::LoginPopup& popup, const QString& name, const QString& surname,
              const QString& title = {}, const QString& npwz = {}) {
        popup.name_field()->setText(name);
        popup.surname_field()->setText(surname);
        popup.title_field()->setText(title);
        popup.npwz_field()->setText(npwz);
    }
    const config::AppPaths& paths() const { return store->paths(); }

  private slots:
    // Qt Test calls init() before every test function, so each starts with a new temporary folder,
    // a new store and an empty console. Replacing the old QTemporaryDir also deletes its folder.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        store = std::make_unique<config::ConfigStore>(
            config::AppPaths::under(dir->filePath("Kelvora")),
            std::make_shared<platform::DummySecretProtector>());
        console.clear();
        sinks.emplace(
            kelvora::log::Sinks{[this](const std::string& line) { console.push_back(line); },
                                [](const std::string&, const std::string&) {}});
    }

    void creates_missing_folder_and_warns_on_empty_list() {
        ui::ScriptedResponder dialogs;
        // Building the window is enough to create the profiles folder; nothing has been clicked or
        // shown yet.
        login::LoginPopup popup(nullptr, *store);
        QVERIFY(QDir(paths().profiles_dir).exists());
        QCOMPARE(popup.profile_combo()->count(), 0);
        QCOMPARE(popup.windowTitle(), QString("Logowanie / Rejestracja"));
        QTest::mouseClick(popup.login_button(), Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].kind, DialogKind::Warn);
        QCOMPARE(dialogs.shown[0].title, QString("Błąd"));
        QCOMPARE(dialogs.shown[0].text, QString("Wybierz profil z listy."));
        QVERIFY(popup.config_file().isEmpty());
        QVERIFY(store->config_file.isEmpty());
        // Rejected is also the result of a dialog nobody has answered, so this shows that the
        // failed login did not accept the window.
        QCOMPARE(popup.result(), int(QDialog::Rejected));

        // Deleting with nothing selected asks nothing.
        QTest::mouseClick(popup.delete_button(), Qt::LeftButton);
        // Still one: the warning from the login click above.
        QCOMPARE(dialogs.shown.size(), size_t(1));
    }

    void lists_json_profiles_and_logs_in_with_the_chosen_one() {
        QDir().mkpath(paths().profiles_dir);
        write(paths().profile_path("Anna Nowak"), "{}");
        write(paths().profile_path("Jan Kowalski"), "{}");
        // A third file without the .json ending, which the list must leave out: three files on
        // disk, two entries in the combo.
        write(paths().profiles_dir + "/notatki.txt", "x");
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        QCOMPARE(popup.profile_combo()->count(), 2);
        QCOMPARE(popup.profile_combo()->currentText(), QString("Anna Nowak"));
        // The first entry is selected on opening, so the test moves to the second. A login that
        // ignored the selection would return Anna Nowak and fail below.
        popup.profile_combo()->setCurrentIndex(1);
        QTest::mouseClick(popup.login_button(), Qt::LeftButton);
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(popup.result(), int(QDialog::Accepted));
        QCOMPARE(popup.config_file(), paths().profile_path("Jan Kowalski"));
        QCOMPARE(store->config_file, paths().profile_path("Jan Kowalski"));
        // The message must be the last line logged, so nothing may be logged after it during a
        // login.
        QCOMPARE(console.back(), std::string("✅ Wybrano profil: Jan Kowalski"));
    }

    void delete_asks_and_refreshes() {
        QDir().mkpath(paths().profiles_dir);
        write(paths().profile_path("Anna"), "{}");
        write(paths().profile_path("Jan"), "{}");
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);

        // The answer is set before the call because delete_profile() asks, gets its answer and
        // acts on it before it returns.
        dialogs.no();
        popup.delete_profile();
        QCOMPARE(dialogs.shown[0].title, QString("Usuwanie"));
        QCOMPARE(dialogs.shown[0].text, QString("Czy usunąć profil 'Anna'?"));
        // A deleted profile cannot be brought back: Enter must not answer "Tak".
        QCOMPARE(dialogs.shown[0].default_answer, ui::DefaultAnswer::No);
        QVERIFY(QFile::exists(paths().profile_path("Anna")));

        // Emptied so that the indexes start again: the question is 0 and the confirmation 1.
        dialogs.shown.clear();
        dialogs.yes();
        QTest::mouseClick(popup.delete_button(), Qt::LeftButton);
        QVERIFY(!QFile::exists(paths().profile_path("Anna")));
        // The combo is filled again after the deletion and the remaining profile becomes the
        // current one, but that selection alone logs nobody in.
        QCOMPARE(popup.profile_combo()->count(), 1);
        QCOMPARE(popup.profile_combo()->currentText(), QString("Jan"));
        QCOMPARE(dialogs.shown.size(), size_t(2));
        QCOMPARE(dialogs.shown[1].title, QString("Gotowe"));
        QCOMPARE(dialogs.shown[1].text, QString("Profil usunięty."));
        QVERIFY(popup.config_file().isEmpty());
    }

    void delete_failure_shows_error() {
        QDir().mkpath(paths().profiles_dir);
        write(paths().profile_path("Anna"), "{}");
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        QFile::remove(paths().profile_path("Anna"));  // gone behind the window's back
        dialogs.yes();
        popup.delete_profile();
        // The question comes first and the error second. A file that is already gone counts as a
        // failed deletion, not as a finished one.
        QCOMPARE(dialogs.shown.size(), size_t(2));
        QCOMPARE(dialogs.shown[1].kind, DialogKind::Error);
        QCOMPARE(dialogs.shown[1].title, QString("Błąd"));
        // The system's reason alone does not say which file.
        QVERIFY2(
            dialogs.shown[1].text.contains(QDir::toNativeSeparators(paths().profile_path("Anna"))),
            qPrintable(dialogs.shown[1].text));
    }

    void enter_never_logs_into_another_profile() {
        // Enter in the new user's fields (or on the create button) creates and logs into the
        // new profile; Enter on the list or "WEJDŹ" logs into the one selected.
        struct Case {
            const char* where;
            // A function and not a widget pointer, because every case builds its own popup and the
            // widget does not exist yet when the table is written.
            QWidget* (*widget)(login::LoginPopup&);
            QString expected;  // profile logged into
        };
        const std::vector<Case> cases = {
            {"Imię", [](login::LoginPopup& p) -> QWidget* { return p.name_field(); }, "Ewa Lis"},
            {"Nazwisko", [](login::LoginPopup& p) -> QWidget* { return p.surname_field(); },
             "Ewa Lis"},
            {"Tytuł", [](login::LoginPopup& p) -> QWidget* { return p.title_field(); }, "Ewa Lis"},
            {"PWZ", [](login::LoginPopup& p) -> QWidget* { return p.npwz_field(); }, "Ewa Lis"},
            {"UTWÓRZ", [](login::LoginPopup& p) -> QWidget* { return p.create_button(); },
             "Ewa Lis"},
            {"lista", [](login::LoginPopup& p) -> QWidget* { return p.profile_combo(); },
             "Jan Kowalski"},
            {"WEJDŹ", [](login::LoginPopup& p) -> QWidget* { return p.login_button(); },
             "Jan Kowalski"},
        };
        for (const auto& c : cases) {
            // Cases share one temporary folder and one store, so both are reset. Otherwise the Ewa
            // Lis file made by the first case would make the second one stop at "Taki profil już
            // istnieje.", and an old config_file could pass for a new login.
            QDir(paths().profiles_dir).removeRecursively();
            QDir().mkpath(paths().profiles_dir);
            write(paths().profile_path("Anna Nowak"), "{}");
            write(paths().profile_path("Jan Kowalski"), "{}");
            store->config_file.clear();
            ui::ScriptedResponder dialogs;
            login::LoginPopup popup(nullptr, *store);
            popup.show();
            QVERIFY(QTest::qWaitForWindowExposed(&popup));
            // Both ways in are made possible at once: a selected profile that is not the first,
            // and a complete form. Each wrong path then gives a visibly wrong name, Jan Kowalski
            // where Ewa Lis is expected or the other way round.
            popup.profile_combo()->setCurrentIndex(1);
            fill(popup, "Ewa", "Lis");
            QTest::keyClick(c.widget(popup), Qt::Key_Return);
            QVERIFY2(!popup.isVisible(), c.where);
            QCOMPARE(popup.config_file(), paths().profile_path(c.expected));
            // The new file exists exactly when the new user is expected, so Enter on the list or
            // on the login button must not create a profile on the side.
            QCOMPARE(QFile::exists(paths().profile_path("Ewa Lis")), c.expected == "Ewa Lis");
        }

        // Enter in a field of an incomplete form refuses to create and logs into nobody.
        ui::ScriptedResponder dialogs;
        // The last case left Anna Nowak and Jan Kowalski on disk, so this popup has a profile it
        // could log into. That makes the empty config_file() below a real check.
        login::LoginPopup popup(nullptr, *store);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        fill(popup, "Ewa", "");
        // Key_Enter is the numeric keypad's key, while the loop above uses Key_Return; both have
        // to work.
        QTest::keyClick(popup.name_field(), Qt::Key_Enter);
        QVERIFY(popup.isVisible());
        QVERIFY(popup.config_file().isEmpty());
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].text, QString("Podaj Imię oraz Nazwisko."));

        // Enter on the delete button asks to delete, "Nie" by default.
        QTest::keyClick(popup.delete_button(), Qt::Key_Return);
        QCOMPARE(dialogs.shown.size(), size_t(2));
        QCOMPARE(dialogs.shown[1].title, QString("Usuwanie"));
        QVERIFY(popup.isVisible());
        QVERIFY(popup.config_file().isEmpty());
    }

    void create_copies_the_master_and_logs_in() {
        QDir().mkpath(paths().app_data_dir);
        // The master holds a plain key, which must be protected on the way, and settings of
        // several types, which must arrive unchanged. Its doc_fields has empty names and lacks
        // title and npwz, so all four values in the new file must come from the form.
        const Json master = {{"ai_config", {{"gemini", {{"key", "sk-plain-old"}}}}},
                             {"doc_fields", {{"name", ""}, {"surname", ""}}},
                             {"visit_templates", {"Wizyta"}},
                             {"main_window_geometry", "1400x900+1+1"},
                             {"ipz_sash_pos", 640}};
        write(paths().master_path, QByteArray::fromStdString(master.dump(4)));
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        // The spaces around the names must be trimmed before they are joined: "  Jan " and "
        // Kowalski" become the profile "Jan Kowalski", in the file name as well as in doc_fields.
        fill(popup, "  Jan ", " Kowalski", "lek.", "1234567");
        QTest::mouseClick(popup.create_button(), Qt::LeftButton);

        const QString path = paths().profile_path("Jan Kowalski");
        QVERIFY(QFile::exists(path));
        const Json doc = read(path);
        // Equal size together with the contains() check in the loop means the same set of
        // top-level keys, none lost and none added. The loop compares values too, except for the
        // two sections that creation changes.
        QCOMPARE(doc.size(), master.size());
        for (const auto& [key, value] : master.items()) {
            QVERIFY2(doc.contains(key), key.c_str());
            if (key != "doc_fields" && key != "ai_config") QCOMPARE(doc[key], value);
        }
        QCOMPARE(doc["doc_fields"], Json({{"name", "Jan"},
                                          {"surname", "Kowalski"},
                                          {"title", "lek."},
                                          {"npwz", "1234567"}}));
        // A plain key of an older master does not reach the new file in the clear.
        QVERIFY(!QByteArray::fromStdString(doc.dump()).contains("sk-plain-old"));

        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].title, QString("Sukces"));
        QCOMPARE(dialogs.shown[0].text,
                 QString("Profil 'Jan Kowalski' utworzony.\n✅ Pomyślnie skopiowano ustawienia "
                         "(API, Szablony)."));
        QCOMPARE(popup.result(), int(QDialog::Accepted));
        QCOMPARE(store->config_file, path);
        // Searched for in the whole log, since creating and logging in may write other lines after
        // it.
        QVERIFY(std::find(console.begin(), console.end(),
                          "[LOGIN] Pobrano ustawienia z Master Config dla: Jan Kowalski") !=
                console.end());
    }

    void create_without_master_uses_the_minimal_document() {
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        fill(popup, "Anna", "Nowak");
        popup.create();
        const Json doc = read(paths().profile_path("Anna Nowak"));
        // The expected document is the minimal one with two changes: the form's values, with empty
        // strings for the fields left blank, and the window size. Comparing whole documents
        // catches any other key that slips in.
        Json expected = config::minimal_profile_document();
        expected["doc_fields"] = {
            {"name", "Anna"}, {"surname", "Nowak"}, {"title", ""}, {"npwz", ""}};
        expected["main_window_geometry"] = "1200x1000";
        QCOMPARE(doc, expected);
        // With no master there is nothing to copy, so the message has no second line about copied
        // settings.
        QCOMPARE(dialogs.shown[0].text, QString("Profil 'Anna Nowak' utworzony."));
        QCOMPARE(popup.result(), int(QDialog::Accepted));
    }

    void create_with_unreadable_master_says_so() {
        QDir().mkpath(paths().app_data_dir);
        write(paths().master_path, "{zepsuty");
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        fill(popup, "Anna", "Nowak");
        popup.create();
        QVERIFY(QFile::exists(paths().profile_path("Anna Nowak")));
        QVERIFY(std::any_of(console.begin(), console.end(), [](const std::string& l) {
            // rfind() with position 0 can match only at the start, so this is a "starts with"
            // test. The parser's own text after the prefix is left unchecked.
            return l.rfind("[LOGIN] Błąd odczytu Master Config: ", 0) == 0;
        }));
        // A broken master does not stop the creation: the profile is written with an empty
        // template list.
        QCOMPARE(read(paths().profile_path("Anna Nowak"))["physio_templates"], Json::array());
    }

    // The master's damaged copies beside it: "config.damaged-<date>.json".
    QStringList master_copies() const {
        return QDir(paths().app_data_dir)
            .entryList({"config.damaged-*.json"}, QDir::Files, QDir::Name);
    }
    // Like master_copies() above, this sits among the private slots but does not run as a test,
    // because Qt Test takes only slots that return void and have no parameters.
    static QByteArray packaged_default() {
        QFile f(QString::fromUtf8(config::PACKAGED_DEFAULT_CONFIG));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void damaged_master_is_reported_and_can_be_restored() {
        struct Case {
            bool restore;
        };
        for (const Case c : {Case{false}, Case{true}}) {
            QDir(paths().app_data_dir).removeRecursively();
            QDir().mkpath(paths().app_data_dir);
            write(paths().master_path, "{\"ai_config\": {\"gemini\"");  // cut off
            ui::ScriptedResponder dialogs;
            // Only the "yes" is scripted. Without it the question counts as refused, which is what
            // the first pass relies on.
            if (c.restore) dialogs.yes();
            login::LoginPopup popup(nullptr, *store);
            QVERIFY(dialogs.shown.empty());  // asked over the window, once it is up
            popup.show();
            QVERIFY(QTest::qWaitForWindowExposed(&popup));
            // The question may still be waiting in the event queue when the window appears, so
            // pending events are run before looking for it.
            QCoreApplication::processEvents();
            QVERIFY(!dialogs.shown.empty());
            QCOMPARE(dialogs.shown[0].kind, DialogKind::AskYesNo);
            QCOMPARE(dialogs.shown[0].title, QString("Uszkodzony config.json"));
            QVERIFY(dialogs.shown[0].text.contains(QDir::toNativeSeparators(paths().master_path)));
            QVERIFY(dialogs.shown[0].text.contains("Czy przywrócić domyślny plik config.json?"));
            if (!c.restore) {
                // Refusing leaves the damaged file as it was, byte for byte, and makes no copy of
                // it.
                QCOMPARE(dialogs.shown.size(), size_t(1));
                QCOMPARE(read_bytes(paths().master_path),
                         QByteArray("{\"ai_config\": {\"gemini\""));
                QVERIFY(master_copies().isEmpty());
            } else {
                // Restoring puts the packaged default in place and keeps the damaged text in
                // exactly one copy beside it. The second dialog tells the user that copy's name.
                QCOMPARE(read_bytes(paths().master_path), packaged_default());
                const QStringList copies = master_copies();
                QCOMPARE(copies.size(), 1);
                QCOMPARE(read_bytes(paths().app_data_dir + "/" + copies[0]),
                         QByteArray("{\"ai_config\": {\"gemini\""));
                QCOMPARE(dialogs.shown.size(), size_t(2));
                QCOMPARE(dialogs.shown[1].kind, DialogKind::Info);
                QVERIFY(dialogs.shown[1].text.contains(copies[0]));
            }
            // Shown again (after a logout), the same window does not ask twice.
            popup.hide();
            popup.show();
            QCoreApplication::processEvents();
            // The counts stay as they were: the question alone after a refusal, the question and
            // the notice after a restore.
            QCOMPARE(dialogs.shown.size(), size_t(c.restore ? 2 : 1));
        }
    }

    void create_with_damaged_master_offers_the_default_and_says_what_it_got() {
        struct Case {
            bool restore;
            QString message;
        };
        const std::vector<Case> cases = {
            {false,
             "Profil 'Anna Nowak' utworzony.\n⚠️ Plik config.json jest uszkodzony: profil "
             "dostał "
             "tylko ustawienia podstawowe (bez szablonów i kluczy API)."},
            {true,
             "Profil 'Anna Nowak' utworzony.\n✅ Pomyślnie skopiowano ustawienia (API, Szablony)."},
        };
        for (const auto& c : cases) {
            QDir(paths().app_data_dir).removeRecursively();
            QDir().mkpath(paths().app_data_dir);
            write(paths().master_path, "{zepsuty");
            ui::ScriptedResponder dialogs;
            if (c.restore) dialogs.yes();
            login::LoginPopup popup(nullptr, *store);
            fill(popup, "Anna", "Nowak");
            // The popup is never shown here, and building it asks nothing, so the question about
            // the damaged file has to come from create() itself. It must come before the copying,
            // since the answer decides what the profile receives.
            popup.create();
            QCOMPARE(dialogs.shown[0].title, QString("Uszkodzony config.json"));
            // Looked up with back() because the number of dialogs before it depends on the answer:
            // a restore can add its own notice between the question and the success message.
            QCOMPARE(dialogs.shown.back().title, QString("Sukces"));
            QCOMPARE(dialogs.shown.back().text, c.message);
            const Json doc = read(paths().profile_path("Anna Nowak"));
            // Templates are empty exactly when the default was refused; after a restore they come
            // from the packaged file.
            QCOMPARE(doc["physio_templates"].empty(), !c.restore);
        }
    }

    void create_refusals_keep_the_window_open() {
        struct Case {
            QString name, surname;
            DialogKind kind;
            QString text;
        };
        QDir().mkpath(paths().profiles_dir);
        write(paths().profile_path("Jan Kowalski"), "{}");
        // Two spaces count as no surname. "/" and ":" are not empty, so they pass the
        // required-field check, but nothing is left of them once path characters are dropped, and
        // that refusal is a warning instead of an error. The third case repeats the profile
        // written above.
        const std::vector<Case> cases = {
            {"Jan", "  ", DialogKind::Error, "Podaj Imię oraz Nazwisko."},
            {"", "Kowalski", DialogKind::Error, "Podaj Imię oraz Nazwisko."},
            {"Jan", "Kowalski", DialogKind::Error, "Taki profil już istnieje."},
            {"/", ":", DialogKind::Warn, "Nieprawidłowa nazwa pliku."},
        };
        for (const auto& c : cases) {
            ui::ScriptedResponder dialogs;
            login::LoginPopup popup(nullptr, *store);
            fill(popup, c.name, c.surname);
            popup.create();
            // One dialog only: a refusal stops the creation, so neither a second complaint nor a
            // success message follows.
            QCOMPARE(dialogs.shown.size(), size_t(1));
            QCOMPARE(dialogs.shown[0].kind, c.kind);
            QCOMPARE(dialogs.shown[0].text, c.text);
            QVERIFY(popup.config_file().isEmpty());
        }
        // After all the refusals the folder still lists only the profile that was there at the
        // start.
        QCOMPARE(config::list_profiles(paths().profiles_dir), QStringList{"Jan Kowalski"});
    }

    void file_name_drops_path_characters_but_fields_keep_them() {
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        // The full name is "Łucja Ćwik/Nowak: ..". Without the slash, the colon and the dots it is
        // "Łucja ĆwikNowak" plus a trailing space, which goes too. The form values and the message
        // keep the name as typed.
        fill(popup, "Łucja", "Ćwik/Nowak: ..");
        popup.create();
        const QString path = paths().profile_path("Łucja ĆwikNowak");
        // On failure the message lists what the folder does hold, which shows the name that was
        // really used.
        QVERIFY2(QFile::exists(path), qPrintable(QDir(paths().profiles_dir).entryList().join(",")));
        QCOMPARE(read(path)["doc_fields"]["surname"], Json("Ćwik/Nowak: .."));
        QCOMPARE(dialogs.shown[0].text, QString("Profil 'Łucja Ćwik/Nowak: ..' utworzony."));
        QCOMPARE(store->config_file, path);
    }

    void create_after_logout_takes_nothing_of_the_previous_profile() {
        // The previous user's profile, loaded before the logout, held a key that cannot be
        // opened here; the store still remembers it for that profile's own saves.
        QDir().mkpath(paths().profiles_dir);
        // Set before the load, which reads the profile named here, and cleared after it to stand
        // for the logout. The store object itself lives on, as it does when the login window comes
        // back.
        store->config_file = paths().profile_path("Jan Kowalski");
        write(store->config_file,
              R"({"api_key": "enc:v1:dpapi:AAAA",
                  "ai_config": {"gemini": {"key": "enc:v1:dpapi:BBBB"}}})");
        (void)store->load_gui_config(true);
        store->config_file.clear();

        QDir().mkpath(paths().app_data_dir);
        // The master's keys are empty on purpose: any text found in the new profile's keys could
        // then only come from the previous user.
        write(paths().master_path, R"({"api_key": "", "ai_config": {"gemini": {"key": ""}}})");
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        fill(popup, "Anna", "Nowak");
        popup.create();
        const Json doc = read(paths().profile_path("Anna Nowak"));
        QCOMPARE(doc["api_key"], Json(""));
        QCOMPARE(doc["ai_config"]["gemini"]["key"], Json(""));
    }

    void create_write_failure_shows_error_and_stays() {
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        // Removed after the popup is built, because its constructor creates this folder; done
        // earlier, the removal would be undone and the write would succeed.
        QDir(paths().profiles_dir).removeRecursively();
        fill(popup, "Anna", "Nowak");
        popup.create();
        // The error is the only dialog, so no success message may precede or follow it, and the
        // window is not accepted.
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].kind, DialogKind::Error);
        QCOMPARE(dialogs.shown[0].title, QString("Błąd Zapisu"));
        QVERIFY(popup.config_file().isEmpty());
        QCOMPARE(popup.result(), int(QDialog::Rejected));
    }

    void closing_without_choice_leaves_config_file_empty() {
        QDir().mkpath(paths().profiles_dir);
        write(paths().profile_path("Jan"), "{}");
        ui::ScriptedResponder dialogs;
        login::LoginPopup popup(nullptr, *store);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        popup.close();  // the window's close button
        QVERIFY(!popup.isVisible());
        QCOMPARE(popup.result(), int(QDialog::Rejected));
        QVERIFY(popup.config_file().isEmpty());
        QVERIFY(store->config_file.isEmpty());

        // A second popup, since the first is already closed: Escape must end the same way as the
        // close button, with no profile chosen.
        login::LoginPopup again(nullptr, *store);
        again.show();
        QTest::keyClick(&again, Qt::Key_Escape);
        QVERIFY(!again.isVisible());
        QVERIFY(again.config_file().isEmpty());
        // Covers both popups: leaving without a choice asks no question and gives no warning.
        QVERIFY(dialogs.shown.empty());
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(LoginPopupTest)
#include "login_popup_tests.moc"

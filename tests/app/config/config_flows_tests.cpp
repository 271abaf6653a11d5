// Save, save-as, master and factory reset with their questions and messages.
#include <gtest/gtest.h>
#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/config/config_flows.h"
#include "core/log.h"
#include "gui/scripted_responder.h"
#include "platform/dummy_secret_protector.h"
#include "platform/replace_file.h"

namespace kelvora::config {
namespace {

using ui::DialogKind;

// Runs the save, save-as, master, reset and repair flows against a real ConfigStore in a temporary
// folder. A test sets store->config_file, queues the user's answers on dialogs, calls a flow, then
// checks four things: the result, the boxes in dialogs.shown, the log lines and the files on disk.
// Answers have to be queued before the call that asks for them. The lists of boxes and log lines
// grow from call to call, so tests clear them before counting again. After a damaged file is
// planted, the store has to load it before a save can know about the damage.
class FlowTest : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without its
    // temporary folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths = AppPaths::under(dir.filePath("Kelvora"));
        // Tests open files in this folder with plain QFile, which creates no missing folders.
        QDir().mkpath(paths.profiles_dir);
        // With the dummy protector, keys on disk differ from the clear text, which the master test
        // relies on.
        store = std::make_unique<ConfigStore>(paths,
                                              std::make_shared<platform::DummySecretProtector>());
        // Console lines are dropped and log lines are kept as "LEVEL|text", the form that logged()
        // compares.
        sinks.emplace(
            kelvora::log::Sinks{[](const std::string&) {},
                                [this](const std::string& level, const std::string& text) {
                                    // The level is joined to the text so that a right message
                                    // logged at the wrong level also fails the test.
                                    log.push_back(level + "|" + text);
                                }});
        // The order is name, surname, title, number: the second value comes back as "surname" in
        // the saved file.
        values.doc_fields = {"Jan", "Kowalski", "lek.", "123"};
        // The same key is looked for in clear text in memory and must not appear so in the master
        // file.
        values.ai_settings = {{"active_provider", "gemini"}, {"gemini", {{"key", "g-key"}}}};
        values.main_window_geometry = "1400x900+10+10";
    }
    // The check is not fatal: an unreadable file is reported with the reader's own error, and the
    // caller gets a null document instead of an empty optional being opened.
    Json read(const QString& path) {
        auto r = read_json_file(path);
        EXPECT_TRUE(r.document) << r.error;
        return r.document.value_or(Json());
    }
    // The whole line has to match, level included; a part of the text is not enough. Tests with a
    // varying ending look into log directly.
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // Declared first and so destroyed last: the folder is removed after the store and the sinks
    // are gone.
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<ConfigStore> store;
    std::vector<std::string> log;
    // Declared after log, so the sinks are destroyed before the vector their callback writes to.
    // The optional delays construction until SetUp.
    std::optional<kelvora::log::ScopedSinks> sinks;
    // Stands for what the window would hand over when the user saves.
    GuiConfigOut values;
    // Answers questions from the queue and records the boxes in shown, in the order they came up.
    ui::ScriptedResponder dialogs;
};

// The old key is planted straight on disk and never loaded, so its absence afterwards shows that a
// save replaces the file and does not merge into it.
TEST_F(FlowTest, SaveWritesProfileAndDropsLegacyKey) {
    store->config_file = paths.profile_path("jan");
    {
        // The block closes the file, which flushes its bytes, before the flow replaces it.
        QFile f(store->config_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"lekarz": {"imie": "Jan"}})");
    }
    ASSERT_TRUE(save_gui_config(nullptr, *store, values));
    const Json doc = read(store->config_file);
    EXPECT_FALSE(doc.contains("lekarz"));
    EXPECT_EQ(doc["doc_fields"]["surname"], "Kowalski");
    // The save also carries the window's AI section into the store's memory, with the key in
    // clear.
    EXPECT_EQ(store->app_config["ai_config"]["gemini"]["key"], "g-key");
    // The size is asserted before indexing: a missing box then ends the test instead of reading
    // past the vector.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Info);
    EXPECT_EQ(dialogs.shown[0].title, "Zapisano");
    EXPECT_EQ(dialogs.shown[0].text, "Konfiguracja została zapisana.");
    EXPECT_TRUE(logged("KONFIG|Zapisywanie konfiguracji..."));
}

// Three refusals: no profile chosen, a silent save that cannot write, and the same save with its
// box. The log gets its line in both of the first two; what differs is who else is told.
TEST_F(FlowTest, SaveWithoutProfileOrWithFailingWrite) {
    // config_file was not set, so the flow has no target and stops before it shows a box.
    EXPECT_FALSE(save_gui_config(nullptr, *store, values));
    EXPECT_TRUE(logged("BŁĄD|Błąd: Nie wybrano pliku profilu."));
    EXPECT_TRUE(dialogs.shown.empty());

    // The parent folders do not exist and a save does not create them, so the write fails.
    store->config_file = dir.filePath("brak/folderu/jan.json");
    // Drops the line of the first refusal, so that the count below covers one call.
    log.clear();
    std::string error;
    EXPECT_FALSE(save_gui_config(nullptr, *store, values, true, &error));
    ASSERT_EQ(log.size(), 1u);  // logged also when silent, no box
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // test. The rest of the line depends on the system's error.
    EXPECT_EQ(log[0].rfind("BŁĄD|Błąd zapisu: ", 0), 0u);
    EXPECT_TRUE(dialogs.shown.empty());
    // A silent caller acting for the user gets the reason to show, with the file's path.
    EXPECT_NE(error.find(QDir::toNativeSeparators(store->config_file).toStdString()),
              std::string::npos)
        << error;

    // The same failing save, not silent: now the reason also goes into a box.
    EXPECT_FALSE(save_gui_config(nullptr, *store, values, false));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Error);
    EXPECT_EQ(dialogs.shown[0].title, "Błąd Zapisu");
}

// A refused name must leave the current profile active; an accepted one is written to its own file
// and becomes the active profile.
TEST_F(FlowTest, SaveAsCleansTheNameAndSwitchesProfile) {
    struct Case {
        QString answer;
        QString file;  // empty: refused
    };
    // "Jan/Kowalski" loses its slash and gets no space in its place. "***" has nothing left after
    // cleaning, so it is refused.
    const std::vector<Case> cases = {
        {"Jan/Kowalski", "JanKowalski.json"}, {"Łucja Ćwik", "ucja wik.json"}, {"***", ""}};
    for (const auto& c : cases) {
        // A successful round moves config_file to the new profile; it is set back so that a
        // refusal can be seen to leave "stary" active.
        store->config_file = paths.profile_path("stary");
        dialogs.shown.clear();
        dialogs.text(c.answer);
        const bool made = save_as_new_profile(nullptr, *store, values);
        const QString answer = c.answer;
        if (c.file.isEmpty()) {
            EXPECT_FALSE(made);
            // The first box is the question for a name, the second the warning.
            ASSERT_EQ(dialogs.shown.size(), 2u);
            EXPECT_EQ(dialogs.shown[1].kind, DialogKind::Warn);
            EXPECT_EQ(dialogs.shown[1].text, "Nieprawidłowa nazwa pliku.");
            EXPECT_EQ(store->config_file, paths.profile_path("stary"));
            continue;
        }
        ASSERT_TRUE(made) << answer.toStdString();
        const QString path = QDir(paths.profiles_dir).filePath(c.file);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // Later saves go to the new file, because the flow moved config_file.
        EXPECT_EQ(store->config_file, path);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[0].title, "Nowy Profil");
        EXPECT_EQ(dialogs.shown[0].text, "Podaj nazwę dla nowego profilu\n(np. Jan Kowalski):");
        // Cuts the five characters of ".json": "JanKowalski.json" has 16 and leaves the 11 of
        // "JanKowalski", the name as the messages show it.
        const QString name = c.file.chopped(5);
        EXPECT_EQ(dialogs.shown[1].text,
                  "Pomyślnie utworzono profil: " + name + "\n\nTeraz pracujesz na nowym pliku.");
        EXPECT_TRUE(logged("SUKCES|Utworzono nowy profil: " + name.toStdString()));
    }
}

// Three ways to end without a new profile: the name is cancelled, overwriting is declined, the
// write fails.
TEST_F(FlowTest, SaveAsCancelOverwriteAndFailure) {
    store->config_file = paths.profile_path("stary");
    dialogs.cancel();
    EXPECT_FALSE(save_as_new_profile(nullptr, *store, values));
    // Cancelling ends at the question for a name, with no second box.
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // An existing name asks first; "No" ends without writing.
    QFile existing(paths.profile_path("Anna"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("{}");
    existing.close();
    dialogs.shown.clear();
    // The answers are used in order: the name first, then "No" to the question about overwriting.
    dialogs.text("Anna").no();
    EXPECT_FALSE(save_as_new_profile(nullptr, *store, values));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "Nadpisać?");
    EXPECT_EQ(dialogs.shown[1].text, "Profil 'Anna' już istnieje. Czy nadpisać?");
    // Pressing Enter without reading must not cost the user an existing profile.
    EXPECT_EQ(dialogs.shown[1].default_answer, ui::DefaultAnswer::No);
    // The file was planted as "{}"; a save would have filled it with the profile's keys.
    EXPECT_EQ(read(paths.profile_path("Anna")), Json::object());

    // A failing write keeps the previous profile active.
    QDir(paths.profiles_dir).removeRecursively();
    dialogs.shown.clear();
    // With the folder gone no "Nowy" can exist, so nothing is asked about overwriting and the
    // second box is the error.
    dialogs.text("Nowy");
    EXPECT_FALSE(save_as_new_profile(nullptr, *store, values));
    EXPECT_EQ(store->config_file, paths.profile_path("stary"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, DialogKind::Error);
    EXPECT_EQ(dialogs.shown[1].title, "Błąd");
    // Only the beginning is fixed, since the cause of the failure follows it.
    EXPECT_TRUE(dialogs.shown[1].text.startsWith("Nie udało się utworzyć profilu: "));
}

// The window holds a doctor's data, yet the master goes to new users, so its four doctor fields
// are written blank.
TEST_F(FlowTest, MasterHasNoDoctorWhateverTheWindowShows) {
    dialogs.no();
    EXPECT_FALSE(save_master_config(nullptr, *store, values));
    // Declining must not even create the file.
    EXPECT_FALSE(QFile::exists(paths.master_path));
    EXPECT_EQ(dialogs.shown[0].title, "Zapis Wzorca (MASTER)");
    EXPECT_EQ(dialogs.shown[0].default_answer, ui::DefaultAnswer::No);

    dialogs.shown.clear();
    dialogs.yes();
    ASSERT_TRUE(save_master_config(nullptr, *store, values));
    const Json doc = read(paths.master_path);
    EXPECT_EQ(doc["doc_fields"],
              Json({{"title", ""}, {"name", ""}, {"surname", ""}, {"npwz", ""}}));
    // This pane position belongs to profiles and is left out of the master.
    EXPECT_FALSE(doc.contains("diag_sash2"));
    EXPECT_NE(doc["ai_config"]["gemini"]["key"], "g-key");  // protected on disk
    EXPECT_TRUE(logged("SUKCES|✅ Zapisano konfigurację MASTER."));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].text,
              "Ustawienia Wzorcowe zapisane w config.json.\nNowi użytkownicy odziedziczą te "
              "ustawienia.");
}

// Reset removes the profile's file and has the caller reload; the store still points at the same
// path afterwards.
TEST_F(FlowTest, FactoryResetDeletesProfileAndReloads) {
    store->config_file = paths.profile_path("jan");
    // A silent save makes the file to be deleted without leaving a box, so shown[0] below is the
    // reset question.
    ASSERT_TRUE(save_gui_config(nullptr, *store, values, true));
    // Counts calls of the reload callback: none after "No", one after "Yes".
    int reloads = 0;
    dialogs.no();
    EXPECT_FALSE(load_factory_defaults(nullptr, *store, [&] { ++reloads; }));
    EXPECT_TRUE(QFile::exists(store->config_file));
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(dialogs.shown[0].default_answer, ui::DefaultAnswer::No);

    dialogs.shown.clear();
    dialogs.yes();
    EXPECT_TRUE(load_factory_defaults(nullptr, *store, [&] { ++reloads; }));
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(QFile::exists(store->config_file));
    // The active path may therefore name a file that does not exist; the next save creates it
    // again.
    EXPECT_EQ(store->config_file, paths.profile_path("jan"));  // stays active
    EXPECT_TRUE(list_profiles(paths.profiles_dir).isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text,
              "Czy na pewno chcesz przywrócić ustawienia FABRYCZNE?\n(Nadpisze to obecne "
              "ustawienia profilu!)");
    EXPECT_EQ(dialogs.shown[1].title, "Zresetowano");
    EXPECT_EQ(dialogs.shown[1].text, "Przywrócono ustawienia fabryczne.");
}

// A damaged profile blocks silent saves and makes an open save ask, until the user agrees to lose
// the file.
TEST_F(FlowTest, DamagedProfileIsWrittenOverOnlyWhenTheUserSaysSo) {
    store->config_file = paths.profile_path("jan");
    // Cut off in the middle of a key, as an interrupted write would leave it.
    const QByteArray damaged = R"({"doc_fields": {"name": "Jan", "surn)";
    // Reads raw bytes, because the file cannot be parsed. A file that cannot be opened gives empty
    // bytes, which never equal the damaged ones.
    const auto on_disk = [&] {
        QFile f(store->config_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        QFile f(store->config_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    // The load discovers the damage, and the saves below are judged by it.
    ASSERT_TRUE(store->load_gui_config(true).damaged_profile);

    // Logout, restart, the clinic and AI windows save silently: skipped, with the reason.
    log.clear();
    std::string error;
    EXPECT_FALSE(save_gui_config(nullptr, *store, values, true, &error));
    EXPECT_EQ(on_disk(), damaged);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_NE(error.find("Profil 'jan' nie został wczytany (plik uszkodzony)"), std::string::npos)
        << error;
    // The caller and the log get the same reason. It is a warning, since the save was skipped on
    // purpose and did not fail.
    EXPECT_TRUE(logged("WARN|Pominięto zapis: " + error));

    // "💾 Zapisz" asks first, "Nie" by default; "Nie" keeps the file.
    dialogs.no();
    EXPECT_FALSE(save_gui_config(nullptr, *store, values));
    EXPECT_EQ(on_disk(), damaged);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::AskYesNo);
    EXPECT_EQ(dialogs.shown[0].title, "Uszkodzony profil");
    EXPECT_EQ(dialogs.shown[0].default_answer, ui::DefaultAnswer::No);
    // The question names the copy, so the user knows where the old bytes remain before agreeing.
    EXPECT_TRUE(
        dialogs.shown[0].text.contains(QFileInfo(store->damaged_profile()->copy_path).fileName()));

    dialogs.shown.clear();
    dialogs.yes();
    EXPECT_TRUE(save_gui_config(nullptr, *store, values));
    EXPECT_EQ(read(store->config_file)["doc_fields"]["surname"], "Kowalski");
    // The question and then the usual confirmation.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].text, "Konfiguracja została zapisana.");
    // From now on the file is the user's choice: silent saves go through again.
    EXPECT_TRUE(save_gui_config(nullptr, *store, values, true));

    // Save-as from a damaged profile writes the new file and leaves the damaged one alone.
    {
        // Damages the file again after the successful save, for the save-as part.
        QFile f(store->config_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    // Agreeing to the overwrite lifted the block, so the file has to be loaded again to be known
    // as damaged.
    ASSERT_TRUE(store->load_gui_config(true).damaged_profile);
    dialogs.shown.clear();
    // No profile has this name yet, so the name is the only answer needed.
    dialogs.text("Jan nowy");
    EXPECT_TRUE(save_as_new_profile(nullptr, *store, values));
    EXPECT_EQ(read(paths.profile_path("Jan nowy"))["doc_fields"]["name"], "Jan");
    QFile old(paths.profile_path("jan"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), damaged);
}

// The repair offer appears only for a master that exists and cannot be read. "Yes" puts the
// packaged default in place and keeps the damaged bytes in a copy.
TEST_F(FlowTest, DamagedMasterIsOfferedThePackagedDefault) {
    const auto master_bytes = [&] {
        QFile f(paths.master_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Finds the copies by pattern, because their names carry the day's date.
    const auto copies = [&] {
        return QDir(paths.app_data_dir).entryList({"config.damaged-*.json"}, QDir::Files);
    };
    // Missing or sound: nothing to say.
    EXPECT_FALSE(offer_master_repair(nullptr, *store));
    {
        QFile f(paths.master_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    // An empty object is a sound document, even though it sets nothing.
    EXPECT_FALSE(master_is_damaged(*store));
    EXPECT_FALSE(offer_master_repair(nullptr, *store));
    EXPECT_TRUE(dialogs.shown.empty());

    {
        QFile f(paths.master_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"ai_config\"");
    }
    std::string reason;
    EXPECT_TRUE(master_is_damaged(*store, &reason));
    EXPECT_EQ(reason, "plik urywa się przed końcem dokumentu JSON");

    struct Case {
        const char* what;
        bool answer;
        // Names a packaged file to use instead of the default argument; a path that does not exist
        // makes the repair fail.
        QString packaged;  // empty: the real one
        bool restored;
    };
    // "yes" has to come last: it repairs the master, while the two rows before it leave the damage
    // for the next round.
    const std::vector<Case> cases = {
        {"no", false, {}, false},
        {"packaged default missing", true, dir.filePath("brak.json"), false},
        {"yes", true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        c.answer ? dialogs.yes() : dialogs.no();
        const bool restored = c.packaged.isEmpty()
                                  ? offer_master_repair(nullptr, *store)
                                  : offer_master_repair(nullptr, *store, c.packaged);
        EXPECT_EQ(restored, c.restored);
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_EQ(dialogs.shown[0].title, "Uszkodzony config.json");
        EXPECT_TRUE(dialogs.shown[0].text.contains(reason.c_str()));
        if (!c.restored) {
            // Without a repair the damaged bytes stay in place and no copy is left behind.
            EXPECT_EQ(master_bytes(), "{\"ai_config\"");
            EXPECT_TRUE(copies().isEmpty());
            // "No" ends after the question; "Yes" without a packaged file adds an error box.
            EXPECT_EQ(dialogs.shown.size(), c.answer ? 2u : 1u);
            if (c.answer) {
                EXPECT_EQ(dialogs.shown[1].kind, DialogKind::Error);
            }
            continue;
        }
        ASSERT_EQ(copies().size(), 1);
        QFile kept(QDir(paths.app_data_dir).filePath(copies()[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "{\"ai_config\"");
        EXPECT_FALSE(master_is_damaged(*store));
        EXPECT_EQ(dialogs.shown.back().kind, DialogKind::Info);
        // The closing message tells the user the name of the copy.
        EXPECT_TRUE(dialogs.shown.back().text.contains(copies()[0]));
    }
}

// The entry shows the file name without ".json", or "Nieznany" while no profile is active.
TEST_F(FlowTest, SaveMenuEntryNamesTheProfile) {
    EXPECT_EQ(save_menu_profile_entry(*store), "💾 Zapisz (Profil: Nieznany)");
    store->config_file = paths.profile_path("Jan Kowalski");
    EXPECT_EQ(save_menu_profile_entry(*store), "💾 Zapisz (Profil: Jan Kowalski)");
}

// On a full disk every save said it was done (or said nothing) and left an empty file. Each one
// now fails in Polish and the file stays as it was. The disk fills after 100 bytes of each copy.
TEST_F(FlowTest, EverySaveOnAFullDiskFailsAndSaysSo) {
    struct Case {
        const char* name;
        QString path;
        // The silent row fills error; the other two ignore it and report through a box.
        std::function<bool(std::string* error)> save;
        const char* box_title;  // nullptr: a silent save, no box
    };
    const QString profile = paths.profile_path("jan");
    const std::vector<Case> cases = {
        {"💾 Zapisz", profile,
         [&](std::string*) { return save_gui_config(nullptr, *store, values); }, "Błąd Zapisu"},
        {"logout, AI settings, clinic data (silent)", profile,
         [&](std::string* error) { return save_gui_config(nullptr, *store, values, true, error); },
         nullptr},
        {"master", paths.master_path,
         [&](std::string*) {
             // The master flow asks first, and without this answer it would not get as far as
             // writing.
             dialogs.yes();
             return save_master_config(nullptr, *store, values);
         },
         "Błąd"},
    };
    // Sets the limit for one scope and lifts it in the destructor, so that a test which ends early
    // leaves no limit for the next one.
    struct FullDisk {
        FullDisk() { platform::detail::set_disk_space_limit(100); }
        ~FullDisk() { platform::detail::set_disk_space_limit(std::nullopt); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->config_file = profile;
        QFile old(c.path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // These 19 bytes are written by plain QFile before the limit applies, and are what must
        // survive the failed save.
        old.write(R"({"stary": "profil"})");
        old.close();
        dialogs.shown.clear();
        log.clear();
        std::string error;
        // Starts as true, so the check fails unless the save really returned false.
        bool saved = true;
        {
            // The limit covers the save alone; reading back and preparing the next round run
            // without it.
            FullDisk full;
            saved = c.save(&error);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(read(c.path), Json({{"stary", "profil"}}));
        const std::string expected = "Brak miejsca na dysku: plik " +
                                     QDir::toNativeSeparators(c.path).toStdString() +
                                     " nie został zapisany. Poprzednia wersja pliku pozostała bez "
                                     "zmian; zwolnij miejsce na dysku i zapisz ponownie.";
        // The log prefix tells a master from a profile, while the explanation after it is the
        // same.
        EXPECT_TRUE(logged(std::string(c.path == paths.master_path ? "BŁĄD|Błąd zapisu Master: "
                                                                   : "BŁĄD|Błąd zapisu: ") +
                           expected));
        // The master row also shows its question; questions are left out so that the rows can be
        // compared by their messages.
        std::vector<ui::DialogKind> messages;
        for (const auto& shown : dialogs.shown)
            if (shown.kind != DialogKind::AskYesNo) {
                messages.push_back(shown.kind);
                // A null title becomes an empty one, so an unexpected box in the silent row fails
                // the comparison without a null pointer being read.
                EXPECT_EQ(shown.title.toStdString(), c.box_title ? c.box_title : "");
                EXPECT_EQ(shown.text.toStdString(), expected);
            }
        EXPECT_EQ(messages,
                  c.box_title ? std::vector{DialogKind::Error} : std::vector<ui::DialogKind>{});
        // A silent caller gets through error the text that the others show in the box.
        if (!c.box_title) {
            EXPECT_EQ(error, expected);
        }
    }
    // With room again the same save goes through.
    EXPECT_TRUE(save_gui_config(nullptr, *store, values, true));
    EXPECT_EQ(read(profile)["doc_fields"]["surname"], "Kowalski");
}

}  // namespace
}  // namespace kelvora::config

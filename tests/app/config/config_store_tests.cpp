// Merge, normalisation, documents and files of the configuration store.
#include <gtest/gtest.h>
#include <optional>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ai/model_defaults.h"
#include "app/config/config_defaults.h"
#include "app/config/config_store.h"
#include "core/log.h"
#include "platform/dummy_secret_protector.h"

namespace kelvora::config {
namespace {

// Checks the rules for configuration data first, with tables of cases, then the store's work on
// real files in a temporary folder. On loading, the master and the profile are read, merged by
// top-level key and turned into a GuiConfigIn; on saving, a document is built from a GuiConfigOut,
// its keys are protected and the file is replaced as a whole. A load also notes whether the
// profile is damaged, and later saves depend on that. Tests that need file modes, links, signals
// or mounts are built only outside Windows.
std::vector<std::string> ids(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

// Returns the bytes unparsed, for checks that a file is untouched. A failed open is reported and
// gives empty bytes.
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Writes in place, past the store's own writer, so a test can plant damaged content. The ASSERT
// leaves only this helper; the calling test goes on.
void write_text(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Gives a test its own folders, a store with the dummy protector, and separate lists of log and
// console lines. The active profile is left unset, so a test that needs one sets config_file
// itself.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths = AppPaths::under(dir.filePath("Kelvora"));
        // The tests write profiles here directly, without calling provision() first.
        QDir().mkpath(paths.profiles_dir);
        store = std::make_unique<ConfigStore>(paths,
                                              std::make_shared<platform::DummySecretProtector>());
        // Console lines are kept here too, since provisioning and the early read of the tab order
        // report there.
        sinks.emplace(
            kelvora::log::Sinks{[this](const std::string& line) { console.push_back(line); },
                                [this](const std::string& level, const std::string& text) {
                                    log.push_back(level + "|" + text);
                                }});
    }
    // Keys in the document go to disk as given, without protection; several tests need such files.
    void write_json(const QString& path, const Json& doc) {
        write_text(path, QByteArray::fromStdString(doc.dump(4)));
    }
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<ConfigStore> store;
    // Kept apart, because some messages must reach one channel and not the other.
    std::vector<std::string> log, console;
    // Declared after log and console, so the callbacks are gone before the vectors they write to.
    std::optional<kelvora::log::ScopedSinks> sinks;
};

// Known tabs keep their saved order and missing ones follow in default order, so a tab added to
// the program still shows up for users with an older saved order.
TEST(TabOrder, KeepsKnownInSavedOrderThenAppendsMissing) {
    struct Case {
        Json saved;
        std::vector<std::string> expected;
        // True when at least one saved id was known; this tells a user's own order from one made
        // up of defaults.
        bool any_valid;
    };
    // In the row with "ipz", "ipz", 7, "ocr", the second "ipz" and the number are dropped, leaving
    // ipz and ocr; the four missing tabs are appended. The last row is a string instead of an
    // array and gives the default order.
    const std::vector<Case> cases = {
        {Json::array(), ids({"ipz", "ocr", "passport", "diagnoses", "education", "physio"}), false},
        {Json::array({"physio", "ipz"}),
         ids({"physio", "ipz", "ocr", "passport", "diagnoses", "education"}), true},
        {Json::array({"physio", "nieznana", "ipz"}),
         ids({"physio", "ipz", "ocr", "passport", "diagnoses", "education"}), true},
        {Json::array({"ipz", "ipz", 7, "ocr"}),
         ids({"ipz", "ocr", "passport", "diagnoses", "education", "physio"}), true},
        {Json::array({"x", "y"}),
         ids({"ipz", "ocr", "passport", "diagnoses", "education", "physio"}), false},
        {Json("ipz"), ids({"ipz", "ocr", "passport", "diagnoses", "education", "physio"}), false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so a call that never sets the flag fails.
        bool any = !c.any_valid;
        EXPECT_EQ(normalize_tab_order(c.saved, &any), c.expected) << c.saved.dump();
        EXPECT_EQ(any, c.any_valid) << c.saved.dump();
    }
}

// A key in the profile replaces the master's key whole. The built-in defaults apply only when
// neither document holds anything.
TEST(Merge, LayersReplaceWholeTopLevelKeys) {
    EXPECT_EQ(merge_documents(std::nullopt, std::nullopt), default_config());
    EXPECT_EQ(merge_documents(Json::object(), Json::object()), default_config());

    const Json master = {{"ai_config", {{"active_provider", "openai"}, {"openai", {{"key", "m"}}}}},
                         {"visit_templates", {"A"}}};
    // A master that has content is taken as it is; keys it lacks are not filled in from the
    // defaults.
    EXPECT_EQ(merge_documents(master, std::nullopt), master);

    const Json profile = {{"ai_config", {{"gemini", {{"key", "p"}, {"ocr_model", "g"}}}}}};
    // The profile's ai_config names only gemini, so the master's openai key "m" is gone from the
    // result, while visit_templates comes through from the master.
    const Json merged = merge_documents(master, profile);
    EXPECT_EQ(merged["ai_config"], profile["ai_config"]);  // whole object, not merged inside
    EXPECT_EQ(merged["visit_templates"], master["visit_templates"]);

    // Providers lost in the merge come back with empty fields, so code that reads the settings
    // finds an entry for them.
    const AiState ai = ai_state_of(merged);
    EXPECT_EQ(ai.ai_settings["gemini"]["key"], "p");
    for (const char* missing : {"openai", "claude"})
        EXPECT_EQ(ai.ai_settings[missing], Json({{"key", ""}, {"model", ""}})) << missing;
}

// OCR and reports can use different providers. A specific choice beats active_provider, and gemini
// stands in when neither is set.
TEST(AiSection, RoutesKeyAgentAndLabels) {
    struct Case {
        Json ai_config;
        std::string ocr, report, key;
        // Follows whether the section holds anything, not whether there is a key: the third row
        // has an empty key and still gives true.
        bool init_agent;
        std::string report_label, ocr_label;
    };
    // In the third row a blank ocr_model gives way to the name "bielik", and the 23 letters of
    // report_model are cut to 19 plus three dots. In the second row the single "model" field
    // serves both labels. In the last row the openai entry is no object, so its label falls back
    // to the provider's name.
    const std::vector<Case> cases = {
        {Json::object(), "gemini", "gemini", "", false, "RAPORT: gemini", "OCR:  gemini"},
        {{{"active_provider", "claude"}, {"claude", {{"key", "k1"}, {"model", "c-old"}}}},
         "claude",
         "claude",
         "k1",
         true,
         "RAPORT: c-old",
         "OCR:  c-old"},
        {{{"active_provider", "gemini"},
          {"active_ocr_provider", "custom"},
          {"custom", {{"ocr_model", "  "}, {"name", "bielik"}}},
          {"gemini", {{"key", ""}, {"report_model", "abcdefghijklmnopqrstuvw"}}}},
         "custom",
         "gemini",
         "",
         true,
         "RAPORT: abcdefghijklmnopqrs...",
         "OCR:  bielik"},
        {{{"active_report_provider", "openai"}, {"openai", "not an object"}},
         "gemini",
         "openai",
         "",
         true,
         "RAPORT: openai",
         "OCR:  gemini"},
    };
    for (const auto& c : cases) {
        // The section is wrapped as it would stand in a merged document.
        const AiState s = ai_state_of(Json{{"ai_config", c.ai_config}});
        EXPECT_EQ(s.ocr_provider, c.ocr) << c.ai_config.dump();
        EXPECT_EQ(s.report_provider, c.report) << c.ai_config.dump();
        EXPECT_EQ(s.api_key, c.key) << c.ai_config.dump();
        EXPECT_EQ(s.init_agent, c.init_agent) << c.ai_config.dump();
        EXPECT_EQ(s.report_label, c.report_label) << c.ai_config.dump();
        EXPECT_EQ(s.ocr_label, c.ocr_label) << c.ai_config.dump();
    }
    // Without a section at all the default one is used.
    EXPECT_EQ(ai_state_of(Json::object()).ai_settings, default_ai_config());
}

// The limit is 22 characters. A longer name keeps 19 and gets "...", which makes 22 again.
TEST(AiSection, ShortensByCharactersNotBytes) {
    // These 22 letters take 44 bytes in UTF-8; counting bytes would shorten a name that fits and
    // could cut a letter in half.
    EXPECT_EQ(shorten_model_name("ąęćśźżółńąęćśźżółńąęćś"), "ąęćśźżółńąęćśźżółńąęćś");  // 22
    EXPECT_EQ(shorten_model_name("ąęćśźżółńąęćśźżółńąęćśź"), "ąęćśźżółńąęćśźżółńą...");
}

// The older "lekarz" object is used as a whole, and only when doc_fields is missing or empty.
TEST(DocFields, LegacyLekarzStandsInForMissingOrEmptyFields) {
    // The number is stored as a JSON number here and has to come out as text.
    const Json lekarz = {
        {"imie", "Anna"}, {"nazwisko", "Nowak"}, {"tytul", "lek."}, {"pwz", 1234567}};
    const DocFields anna{"Anna", "Nowak", "lek.", "1234567"};
    EXPECT_EQ(doc_fields_of({{"lekarz", lekarz}}), anna);
    EXPECT_EQ(doc_fields_of({{"doc_fields", Json::object()}, {"lekarz", lekarz}}), anna);
    // One filled field is enough to shut out the old object: surname stays empty and does not
    // become "Nowak", so data of two people is never mixed.
    const DocFields jan{"Jan", "", "", ""};
    EXPECT_EQ(doc_fields_of({{"doc_fields", {{"name", "Jan"}}}, {"lekarz", lekarz}}), jan);
    EXPECT_EQ(doc_fields_of(Json::object()), DocFields{});
}

// The form is WIDTHxHEIGHT, optionally followed by both offsets. Text that does not match to its
// end gives nothing, not a partial result.
TEST(Geometry, ParsesToolkitGeometryText) {
    struct Case {
        const char* text;
        std::optional<Geometry> expected;
    };
    // "+-8" and "-8" both mean minus eight. One offset alone, a zero width, trailing text and a
    // number too large for an int are refused.
    const std::vector<Case> cases = {
        {"1200x1000", Geometry{1200, 1000, std::nullopt, std::nullopt}},
        {"1400x900+10+10", Geometry{1400, 900, 10, 10}},
        {"1400x900+-8+-8", Geometry{1400, 900, -8, -8}},
        {"1400x900-8+20", Geometry{1400, 900, -8, 20}},
        {"1400x900+10", std::nullopt},
        {"1400x900+10+10junk", std::nullopt},
        {"x900+1+1", std::nullopt},
        {"0x900+1+1", std::nullopt},
        {"99999999999x900", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_geometry(c.text), c.expected) << c.text;
    // A negative offset is written as "+-8", with the plus kept, and the next line checks that the
    // parser reads this form back.
    EXPECT_EQ(format_geometry(1400, 900, -8, 10), "1400x900+-8+10");
    EXPECT_EQ(parse_geometry(format_geometry(1400, 900, -8, 10)), (Geometry{1400, 900, -8, 10}));
}

// "Zapisz jako" names a file by the same rule as a profile made at login.
TEST(ProfileNames, SaveAsKeepsPolishLettersLikeTheLogin) {
    // Characters that cannot stand in a file name are dropped without a replacement, so "Ewa:Żak?"
    // becomes "EwaŻak". Brackets, underscores, hyphens and inner dots stay; outer spaces go.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Jan/Kowalski", "JanKowalski"},
        {"Łucja Ćwik", "Łucja Ćwik"},
        {"Piotr Zieliński", "Piotr Zieliński"},
        {"Ewa:Żak?", "EwaŻak"},
        {"***", ""},
        {"  dr (Anna)_N-1.2  ", "dr (Anna)_N-1.2"},
        {"con", "con_"},        // a Windows device name is no file
        {"COM1.x", "COM1_.x"},  // a device name takes any extension: "COM1.x_" is COM1 too
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(clean_save_as_name(in), out) << in.toStdString();
}

// Letters of any alphabet stay; path separators, wildcards, control characters and outer dots and
// spaces go.
TEST(ProfileNames, LoginKeepsLettersOfAnyAlphabet) {
    // "../../etc/passwd" first loses its slashes, then its leading dots, so no path part remains.
    // "NUL " is trimmed before the underscore is added. In "Aux.Nowak" the underscore goes before
    // the dot, because Windows recognises a device by the part before it.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Jan Kowalski", "Jan Kowalski"},
        {"Łucja Ćwik", "Łucja Ćwik"},
        {"Jan Kowal/ski:", "Jan Kowalski"},
        {"a\\b*c?d\"e<f>g|h", "abcdefgh"},
        {QString("Jan\tNo") + QChar(0x7F) + QChar(0x85) + "wak", "JanNowak"},
        {" ..Jan Nowak.. ", "Jan Nowak"},
        {"../../etc/passwd", "etcpasswd"},
        {". . /", ""},
        {"NUL ", "NUL_"},
        {"Aux.Nowak", "Aux_.Nowak"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(clean_profile_file_name(in), out) << in.toStdString();
}

// Fixes the exact set and order of keys in a profile, so a key added or moved in the builder has
// to be changed here too.
TEST(Documents, ProfileHasExactKeysInOrderAndDropsLegacy) {
    GuiConfigOut v;
    // The key field and the doctor's fields are trimmed of outer spaces.
    v.api_key_entry = "  key  ";
    v.doc_fields = {" Jan ", "Kowalski ", "lek.", " 123 "};
    // A value of the wrong type is replaced by an empty object, so the file keeps the shape the
    // loader expects.
    v.clinic_data = "not an object";
    v.main_window_geometry = "1400x900+10+10";
    v.physio_templates = {"Masaż klasyczny"};
    // Only two panes are given; the others must get the default position.
    v.sash_positions = {{"main_pane_sash_pos", 420}, {"diag_sash2", 444}};
    // app_config holds what was loaded earlier. Its ai_config is the fallback for a window without
    // one, and its "lekarz" must not reach the new document.
    const Json app_config = {{"lekarz", {{"imie", "X"}}},
                             {"ai_config", {{"active_provider", "claude"}}}};
    const Json doc = build_profile_document(v, app_config);

    // The keys are collected in document order, so the comparison checks their order as well as
    // their presence.
    std::vector<std::string> keys;
    for (const auto& [k, _] : doc.items()) keys.push_back(k);
    std::vector<std::string> expected = {"api_key",
                                         "ai_config",
                                         "doc_fields",
                                         "clinic_data",
                                         "always_on_top",
                                         "main_window_geometry",
                                         "education_templates",
                                         "physio_templates",
                                         "visit_templates",
                                         "tab_order"};
    // Taken from the store's own table, so a new pane needs no change in this list.
    for (const auto& s : SASH_KEYS) expected.emplace_back(s.key);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(doc["api_key"], "key");
    EXPECT_EQ(doc["ai_config"], app_config["ai_config"]);  // window had no section of its own
    EXPECT_EQ(doc["doc_fields"],
              Json({{"name", "Jan"}, {"surname", "Kowalski"}, {"title", "lek."}, {"npwz", "123"}}));
    EXPECT_EQ(doc["clinic_data"], Json::object());
    // No order was given, so the six default tabs are written out.
    EXPECT_EQ(doc["tab_order"].size(), 6u);
    EXPECT_EQ(doc["main_pane_sash_pos"], 420);
    EXPECT_EQ(doc["diag_sash2"], 444);
    EXPECT_EQ(doc["ipz_sash_pos"], 400);  // pane not there

    // Once the window has an AI section, it wins over the loaded one.
    v.ai_settings = {{"active_provider", "openai"}};
    EXPECT_EQ(build_profile_document(v, app_config)["ai_config"], v.ai_settings);
    // With neither a window section nor a loaded one, the built-in section is written.
    EXPECT_EQ(build_profile_document(GuiConfigOut{}, Json::object())["ai_config"],
              default_ai_config());
}

// A master shares most of a profile's keys, but has blank doctor fields, lacks diag_sash2 and uses
// 300 instead of 400 for a pane with no position.
TEST(Documents, MasterHasBlankDoctorNoSecondDiagSplitterAnd300Default) {
    GuiConfigOut v;
    v.doc_fields = {"Jan", "Kowalski", "lek.", "123"};
    v.sash_positions = {{"ipz_sash_pos", 640}, {"diag_sash2", 444}};
    const Json doc = build_master_document(v, Json::object());
    EXPECT_EQ(doc["doc_fields"],
              Json({{"title", ""}, {"name", ""}, {"surname", ""}, {"npwz", ""}}));
    EXPECT_FALSE(doc.contains("diag_sash2"));
    EXPECT_EQ(doc["ipz_sash_pos"], 640);
    EXPECT_EQ(doc["main_pane_sash_pos"], 300);
    // A profile begins with api_key; the master begins with its AI section.
    EXPECT_EQ(doc.begin().key(), "ai_config");
}

// Model names stand in the packaged JSON and in the model table, and the defaults must equal the
// packaged file. Changing one without the others fails here.
TEST(PackagedDefault, AgreesWithModelTableAndDefaults) {
    const ReadResult read = read_json_file(QString::fromUtf8(PACKAGED_DEFAULT_CONFIG));
    ASSERT_TRUE(read.document) << read.error;
    const Json& ai = (*read.document)["ai_config"];
    for (const auto& d : models::defaults()) {
        const std::string p(d.provider);
        ASSERT_TRUE(ai.contains(p)) << p;
        EXPECT_EQ(ai[p]["ocr_model"], std::string(d.ocr_model)) << p;
        EXPECT_EQ(ai[p]["report_model"], std::string(d.report_model)) << p;
    }
    // Compares the whole document, so a difference outside the AI section is found as well.
    EXPECT_EQ(*read.document, default_config());
    // The minimal profile document takes its names from the same table.
    const Json minimal = minimal_profile_document();
    // The single "model" field takes the OCR model for gemini but the report model for openai.
    EXPECT_EQ(minimal["ai_config"]["gemini"]["model"],
              std::string(models::find("gemini")->ocr_model));
    EXPECT_EQ(minimal["ai_config"]["openai"]["model"],
              std::string(models::find("openai")->report_model));
}

// A first start has to create the folders and copy the packaged default; a second start must leave
// the user's master alone.
TEST_F(StoreTest, ProvisioningIntoEmptyXdgConfigHome) {
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // The environment belongs to the whole process, so the variable is changed only for the call
    // that works out the paths.
    qputenv("XDG_CONFIG_HOME", dir.filePath("xdg").toUtf8());
    const AppPaths fresh = default_paths();
    qputenv("XDG_CONFIG_HOME", old);
    EXPECT_EQ(fresh.app_data_dir, dir.filePath("xdg/Kelvora"));

    // A separate store, because the fixture's one has other paths.
    ConfigStore s(fresh, std::make_shared<platform::DummySecretProtector>());
    s.provision();
    // The packaged file is copied byte for byte, not parsed and written anew.
    EXPECT_EQ(read_bytes(fresh.master_path),
              read_bytes(QString::fromUtf8(PACKAGED_DEFAULT_CONFIG)));
    EXPECT_TRUE(QDir(fresh.profiles_dir).exists());
    EXPECT_EQ(console, std::vector<std::string>{"Skopiowano domyślną konfigurację do AppData."});

    // An existing master is never replaced.
    write_text(fresh.master_path, "{\"mine\": 1}");
    s.provision();
    EXPECT_EQ(read_bytes(fresh.master_path), "{\"mine\": 1}");
    // The second run says nothing, as it copied nothing.
    EXPECT_EQ(console.size(), 1u);
}

// A failed copy is one reported line, not an exception, so the program can still start with its
// built-in defaults.
TEST_F(StoreTest, ProvisioningReportsFailedCopy) {
    write_text(dir.filePath("plik"), "x");  // the app-data folder cannot be made under a file
    // The free function returns its lines to the caller; the store's method is the one whose lines
    // reach the console.
    const auto lines = provision(AppPaths::under(dir.filePath("plik/Kelvora")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Nie udało się skopiować configu: ", 0), 0u) << lines[0];
}

TEST_F(StoreTest, LoadNeitherFileGivesDefaults) {
    // A profile path without a file is no damage: the load simply goes on with the defaults.
    store->config_file = paths.profile_path("brak");
    const GuiConfigIn in = store->load_gui_config();
    EXPECT_EQ(in.app_config, default_config());
    EXPECT_EQ(store->app_config, default_config());
    EXPECT_EQ(in.physio_templates.size(), 21u);
    EXPECT_FALSE(in.geometry);  // "1200x1000" has no position
    EXPECT_TRUE(logged("KONFIG|Wczytywanie konfiguracji..."));
    // The success line is the window's to write, once it has applied the profile.
    EXPECT_FALSE(logged("SUKCES|Konfiguracja wczytana poprawnie."));
    // The store hands the text over and leaves it to the window to log it after the profile is
    // applied.
    EXPECT_EQ(in.loaded_note, "Konfiguracja wczytana poprawnie.");
}

// A profile over a master, with old and unknown content in both the doctor's data and the tab
// order.
TEST_F(StoreTest, LoadMergesMasterAndProfile) {
    write_json(paths.master_path, {{"visit_templates", {"M"}},
                                   {"clinic_data", {{"name", "Poradnia"}}},
                                   {"main_window_geometry", "1200x1000"}});
    store->config_file = paths.profile_path("jan");
    // The profile brings the older doctor object, an unknown tab and a full geometry; the lines
    // below check how each of them is taken in.
    write_json(store->config_file, {{"lekarz", {{"imie", "Jan"}}},
                                    {"tab_order", {"physio", "nieznana", "ipz"}},
                                    {"main_window_geometry", "1400x900+10+10"}});
    // A silent load returns no log lines when nothing went wrong.
    const GuiConfigIn in = store->load_gui_config(true);
    EXPECT_TRUE(in.log.empty());
    EXPECT_TRUE(in.physio_templates.empty());  // absent from both: empty, not the defaults
    EXPECT_EQ(in.visit_templates, ids({"M"}));
    // The profile has no clinic data, so the master's come through.
    EXPECT_EQ(in.clinic_data, Json({{"name", "Poradnia"}}));
    EXPECT_EQ(in.doc_fields.name, "Jan");
    EXPECT_EQ(in.tab_order,
              std::optional(ids({"physio", "ipz", "ocr", "passport", "diagnoses", "education"})));
    // The profile's text replaces the master's; it has a position and therefore gives a geometry.
    EXPECT_EQ(in.geometry, (Geometry{1400, 900, 10, 10}));
}

// A broken file counts as absent and the other one is still used. Only a broken profile is logged;
// the master's damage is handled separately.
TEST_F(StoreTest, UnreadableProfileIsLoggedAndMasterUsed) {
    write_json(paths.master_path, {{"visit_templates", {"M"}}});
    store->config_file = paths.profile_path("zepsuty");
    write_text(store->config_file, "{ to nie jest json");
    const GuiConfigIn in = store->load_gui_config(true);  // logged even when silent
    ASSERT_EQ(in.log.size(), 1u);
    EXPECT_EQ(in.log[0].level, "BŁĄD");
    EXPECT_EQ(in.log[0].text.rfind("Błąd profilu: ", 0), 0u);
    // The master's templates show that loading went on after the profile failed.
    EXPECT_EQ(in.visit_templates, ids({"M"}));

    // An unreadable master is ignored without a word.
    write_text(paths.master_path, "\xff\xfe garbage");
    write_json(store->config_file, {{"visit_templates", {"P"}}});
    const GuiConfigIn second = store->load_gui_config(true);
    EXPECT_TRUE(second.log.empty());
    EXPECT_EQ(second.visit_templates, ids({"P"}));
}

// For five kinds of damage the profile stays as it was, one copy is kept beside it, and saves to
// it are blocked until a load finds it sound.
TEST_F(StoreTest, DamagedProfileIsLeftAsItIsWithACopyBeside) {
    struct Case {
        const char* what;
        QByteArray bytes;
        std::string reason;  // Polish, no parser internals
    };
    // In {"a": x} the x is the seventh byte, counted from one. The last row is one byte over the
    // limit; its size is rounded, so the message shows 16.0 against 16.
    const std::vector<Case> cases = {
        {"cut off", R"({"doc_fields": {"name": "Jan")",
         "plik urywa się przed końcem dokumentu JSON"},
        {"garbage", R"({"a": x})", "plik nie jest poprawnym dokumentem JSON (błąd w bajcie 7)"},
        {"not an object", "[1, 2]", "dokument nie jest obiektem JSON"},
        {"empty", "", "plik jest pusty"},
        {"over 16 MiB", QByteArray(16 * 1024 * 1024 + 1, ' '),
         "plik jest za duży: ma 16.0 MiB, dozwolone najwyżej 16 MiB"},
    };
    write_json(paths.master_path, {{"visit_templates", {"M"}}});
    // Matches any date, because the store uses the current day here.
    const QRegularExpression copy_name(R"(^Jan\.damaged-\d{4}-\d{2}-\d{2}\.json$)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies from the row before would spoil the file count further down.
        QDir(paths.profiles_dir).removeRecursively();
        QDir().mkpath(paths.profiles_dir);
        log.clear();
        // A new store per row, since first_time depends on what this store has already reported.
        ConfigStore s(paths, std::make_shared<platform::DummySecretProtector>());
        s.config_file = paths.profile_path("Jan");
        write_text(s.config_file, c.bytes);

        const GuiConfigIn in = s.load_gui_config();
        ASSERT_TRUE(in.damaged_profile);
        EXPECT_EQ(in.damaged_profile->path, s.config_file);
        EXPECT_EQ(in.damaged_profile->reason, c.reason);
        EXPECT_TRUE(in.damaged_profile->first_time);
        // The profile contributes nothing, not even parts that could have been read before the
        // break.
        EXPECT_EQ(in.visit_templates, ids({"M"}));  // the master alone
        const QString copy = in.damaged_profile->copy_path;
        EXPECT_TRUE(copy_name.match(QFileInfo(copy).fileName()).hasMatch()) << copy.toStdString();
        EXPECT_EQ(QFileInfo(copy).dir(), QFileInfo(s.config_file).dir());
        // The copy holds the same bytes, so a cut-off file can still be mended by hand.
        EXPECT_EQ(read_bytes(copy), c.bytes);
        // This block is what makes a silent save skip and an open save ask.
        EXPECT_TRUE(s.must_not_overwrite(s.config_file));
        // Loaded without the profile is no success, and the copy is no profile of its own.
        EXPECT_TRUE(in.loaded_note.empty());
        EXPECT_TRUE(
            logged("WARN|Profil nie został wczytany (plik uszkodzony): obowiązują "
                   "ustawienia wzorcowe."));
        EXPECT_TRUE(logged("BŁĄD|Błąd profilu: " + c.reason +
                           ". Plik pozostaje bez zmian; kopia: " +
                           QDir::toNativeSeparators(copy).toStdString() + "."));
        // The copy also ends in ".json" and lies in the same folder, so the list has to leave it
        // out by its name.
        EXPECT_EQ(list_profiles(paths.profiles_dir), QStringList{"Jan"});
        const QString message = damaged_profile_message(*in.damaged_profile);
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(s.config_file)));
        EXPECT_TRUE(message.contains(QFileInfo(copy).fileName()));
        EXPECT_TRUE(message.contains("Plik pozostaje nietknięty"));

        // Loading again (the key gate, a logout) reports nothing new and makes no new copy.
        const GuiConfigIn again = s.load_gui_config(true);
        ASSERT_TRUE(again.damaged_profile);
        EXPECT_FALSE(again.damaged_profile->first_time);
        EXPECT_EQ(again.damaged_profile->copy_path, copy);
        // The profile and its single copy.
        EXPECT_EQ(QDir(paths.profiles_dir).entryList(QDir::Files).size(), 2);
        EXPECT_EQ(read_bytes(s.config_file), c.bytes);

        // Repaired by hand, the file is read and may be saved to again.
        write_json(s.config_file, {{"visit_templates", {"P"}}});
        const GuiConfigIn repaired = s.load_gui_config(true);
        EXPECT_FALSE(repaired.damaged_profile);
        // A load that finds a sound document lifts the block; nothing has to be reset by hand.
        EXPECT_FALSE(s.must_not_overwrite(s.config_file));
        EXPECT_EQ(repaired.visit_templates, ids({"P"}));
    }
}

// Copies are numbered within a day, so a second, different damage does not replace the bytes kept
// from the first.
TEST_F(StoreTest, DamagedCopiesKeepEveryVersion) {
    const QDate day(2026, 1, 31);
    const QString path = paths.profile_path("Jan Kowalski");
    // The date goes between the name and ".json"; from the second copy on, a number follows the
    // date.
    EXPECT_EQ(damaged_copy_name(path, day), "Jan Kowalski.damaged-2026-01-31.json");
    EXPECT_EQ(damaged_copy_name(paths.master_path, day, 3), "config.damaged-2026-01-31-3.json");

    std::string error;
    write_text(path, "{ pierwsza");
    const QString first = keep_damaged_copy(path, day, &error);
    EXPECT_EQ(QFileInfo(first).fileName(), "Jan Kowalski.damaged-2026-01-31.json") << error;
    EXPECT_EQ(keep_damaged_copy(path, day, &error), first);  // same bytes: the same copy
    write_text(path, "{ druga");
    // The content differs from the first copy, so it gets the next free number, 2, and both
    // versions remain.
    const QString second = keep_damaged_copy(path, day, &error);
    EXPECT_EQ(QFileInfo(second).fileName(), "Jan Kowalski.damaged-2026-01-31-2.json") << error;
    EXPECT_EQ(read_bytes(first), "{ pierwsza");
    EXPECT_EQ(read_bytes(second), "{ druga");
    EXPECT_EQ(list_profiles(paths.profiles_dir), QStringList{"Jan Kowalski"});

    // A copy that cannot be made says where it was to go.
    EXPECT_TRUE(keep_damaged_copy(dir.filePath("brak/x.json"), day, &error).isEmpty());
    // The message has the file name of the intended copy, not just the system's error.
    EXPECT_NE(error.find("x.damaged-2026-01-31.json"), std::string::npos) << error;
}

// The damaged master may be replaced only once its bytes are kept in a copy, and a failed attempt
// must change nothing. An empty result means failure.
TEST_F(StoreTest, RestoringThePackagedMasterKeepsTheDamagedOne) {
    const QDate day(2026, 1, 31);
    write_text(paths.master_path, "{\"ai_config\": ");
    std::string error;
    // Without the packaged default nothing is touched.
    EXPECT_TRUE(restore_packaged_master(paths, day, &error, dir.filePath("brak.json")).isEmpty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_bytes(paths.master_path), "{\"ai_config\": ");
    // No copy is left either, so a failed repair does not fill the folder.
    EXPECT_EQ(QDir(paths.app_data_dir).entryList({"config.damaged-*"}, QDir::Files).size(), 0);

    const QString copy = restore_packaged_master(paths, day, &error);
    ASSERT_FALSE(copy.isEmpty()) << error;
    // The result is the path of the copy, which the repair flow shows to the user.
    EXPECT_EQ(copy, QDir(paths.app_data_dir).filePath("config.damaged-2026-01-31.json"));
    EXPECT_EQ(read_bytes(copy), "{\"ai_config\": ");
    EXPECT_EQ(read_bytes(paths.master_path),
              read_bytes(QString::fromUtf8(PACKAGED_DEFAULT_CONFIG)));
}

// Messages have to name the file or folder concerned, so that the user can act on them.
TEST_F(StoreTest, FileErrorsNameTheFileAndTheNameLimit) {
    std::string error;
    const QString missing = dir.filePath("brak/folderu/jan.json");
    EXPECT_FALSE(write_json_atomic(missing, Json::object(), &error));
    EXPECT_NE(error.find("(plik: " + QDir::toNativeSeparators(missing).toStdString() + ")"),
              std::string::npos)
        << error;
    EXPECT_FALSE(read_json_file(missing).document);
    EXPECT_NE(read_json_file(missing).error.find(QDir::toNativeSeparators(missing).toStdString()),
              std::string::npos);

    // The longest name the folder takes is written; one more and the message gives the limit.
    const QString longest = paths.profile_path(QString(MAX_FILE_NAME_LENGTH - 5, 'a'));
    EXPECT_TRUE(write_json_atomic(longest, Json::object(), &error)) << error;
    // One letter more gives 251 + 5 = 256, the length that the message has to state.
    const QString too_long = paths.profile_path(QString(MAX_FILE_NAME_LENGTH - 4, 'a'));
    EXPECT_FALSE(write_json_atomic(too_long, Json::object(), &error));
    EXPECT_NE(error.find("nazwa pliku może mieć najwyżej 255 "), std::string::npos) << error;
    EXPECT_NE(error.find(", a ta ma 256 (folder: " +
                         QDir::toNativeSeparators(paths.profiles_dir).toStdString() + ")"),
              std::string::npos)
        << error;
}

// Reads the tab order from the profile before the full load. It has to give a usable order
// whatever the file holds.
TEST_F(StoreTest, PreLoadTabOrder) {
    // With no active profile the default order comes back without a console line; the count at the
    // end relies on that.
    EXPECT_EQ(store->_pre_load_config(),
              ids({"ipz", "ocr", "passport", "diagnoses", "education", "physio"}));
    store->config_file = paths.profile_path("jan");
    write_json(store->config_file, {{"tab_order", {"physio", "ipz"}}});
    EXPECT_EQ(store->_pre_load_config(),
              ids({"physio", "ipz", "ocr", "passport", "diagnoses", "education"}));
    write_text(store->config_file, "[1,2");
    // A broken file gives the default order again, whose first tab is "ipz".
    EXPECT_EQ(store->_pre_load_config()[0], "ipz");
    // The error goes to the console and is the only line of this test.
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].rfind("Błąd wczytywania kolejności zakładek: ", 0), 0u);
}

// Keys are protected on the way to disk and opened on the way back; callers work with clear text
// throughout.
TEST_F(StoreTest, KeysAreProtectedOnDiskAndClearInMemory) {
    // Covers a key at the top level, one inside a provider, an empty one, and a provider entry
    // that is no object and has to pass through.
    Json doc = {
        {"api_key", "sk-top"},
        {"ai_config", {{"gemini", {{"key", "g-secret"}}}, {"custom", {{"key", ""}}}, {"x", "y"}}}};
    const QString path = paths.profile_path("jan");
    std::string error;
    ASSERT_TRUE(store->write_document(path, doc, &error)) << error;
    const QByteArray on_disk = read_bytes(path);
    EXPECT_FALSE(on_disk.contains("g-secret"));
    EXPECT_FALSE(on_disk.contains("sk-top"));
    // write_document protects a copy of its own. If it changed the caller's document, the running
    // program would go on with an unusable key.
    EXPECT_EQ(doc["ai_config"]["gemini"]["key"], "g-secret");  // the caller's copy stays clear

    store->config_file = path;
    const GuiConfigIn in = store->load_gui_config(true);
    EXPECT_EQ(in.ai.api_key, "g-secret");
    EXPECT_EQ(in.app_config["api_key"], "sk-top");
    // An empty key is stored as empty, so it does not come back as something that looks like a
    // key.
    EXPECT_EQ(in.app_config["ai_config"]["custom"]["key"], "");
}

// A key without the "enc:" mark is taken as it is. One that cannot be opened reads as empty, with
// a warning, and the rest of the profile still loads.
TEST_F(StoreTest, PlainKeysOfOlderFilesAreReadAndUnopenableOnesReadEmpty) {
    store->config_file = paths.profile_path("stary");
    // The claude key is marked for dpapi while the store uses the dummy protector; the gemini key
    // has the dummy's mark but content it cannot open.
    write_json(store->config_file, {{"ai_config",
                                     {{"active_provider", "openai"},
                                      {"openai", {{"key", "sk-plain"}}},
                                      {"claude", {{"key", "enc:v1:dpapi:AAAA"}}},
                                      {"gemini", {{"key", "enc:v1:dummy:@@@"}}}}}});
    const GuiConfigIn in = store->load_gui_config(true);
    EXPECT_EQ(in.ai.api_key, "sk-plain");
    EXPECT_EQ(in.ai.ai_settings["claude"]["key"], "");
    EXPECT_EQ(in.ai.ai_settings["gemini"]["key"], "");
    // Two keys failed, so there are two warnings; the plain key gives none. They are returned even
    // though the load is silent.
    ASSERT_EQ(in.log.size(), 2u);
    for (const auto& line : in.log) {
        EXPECT_EQ(line.level, "WARN");
        EXPECT_NE(line.text.find("Nie można odczytać zabezpieczonego klucza API"),
                  std::string::npos);
        EXPECT_EQ(line.text.find("AAAA"), std::string::npos);  // nothing of the stored value
    }
}

// A key that cannot be opened on this machine looks empty in memory. Saving that emptiness would
// destroy a key that may still open elsewhere, so its stored text is put back on writing.
TEST_F(StoreTest, SavingWhileAKeyCannotBeOpenedKeepsItOnDisk) {
    store->config_file = paths.profile_path("jan");
    write_json(store->config_file, {{"ai_config",
                                     {{"claude", {{"key", "enc:v1:dpapi:AAAA"}}},
                                      {"gemini", {{"key", "enc:v1:dpapi:BBBB"}}}}}});
    GuiConfigIn in = store->load_gui_config(true);
    // The window therefore sees no key, just as if none had been entered.
    ASSERT_EQ(in.app_config["ai_config"]["claude"]["key"], "");
    // The user typed a new Gemini key; Claude's stays as it was read (empty).
    Json doc = in.app_config;
    doc["ai_config"]["gemini"]["key"] = "g-new";
    std::string error;
    ASSERT_TRUE(store->write_document(store->config_file, doc, &error)) << error;
    // Parses the raw file, because loading through the store would show the unopened key as empty
    // again.
    const Json written = Json::parse(read_bytes(store->config_file).toStdString());
    // Still empty when saved, so the stored text returns unchanged.
    EXPECT_EQ(written["ai_config"]["claude"]["key"], "enc:v1:dpapi:AAAA");
    // A newly typed key replaces the stored one, although that one could not be opened either.
    EXPECT_NE(written["ai_config"]["gemini"]["key"], "enc:v1:dpapi:BBBB");
    EXPECT_EQ(read_bytes(store->config_file).indexOf("g-new"), -1);
    store->config_file = store->config_file;
    // The new key was protected by the store's own protector, so it opens again.
    EXPECT_EQ(store->load_gui_config(true).app_config["ai_config"]["gemini"]["key"], "g-new");
}

// The store may put back only a stored key whose section was actually used after the merge;
// otherwise a key from the master would slip into the user's profile.
TEST_F(StoreTest, UnopenableKeyIsKeptOnlyWhereItsLayerWon) {
    // The master's unopenable keys: its ai_config loses to the profile's, its api_key wins.
    write_json(paths.master_path, {{"api_key", "enc:v1:dpapi:MMMM"},
                                   {"ai_config", {{"gemini", {{"key", "enc:v1:dpapi:GGGG"}}}}}});
    store->config_file = paths.profile_path("jan");
    // The profile has its own ai_config with an empty key, and that section replaces the master's
    // whole.
    write_json(store->config_file, {{"ai_config", {{"gemini", {{"key", ""}}}}}});
    const GuiConfigIn in = store->load_gui_config(true);
    std::string error;
    ASSERT_TRUE(store->write_document(store->config_file, in.app_config, &error)) << error;
    const Json written = Json::parse(read_bytes(store->config_file).toStdString());
    // Empty by the profile's own choice, so the master's GGGG must not be put in.
    EXPECT_EQ(written["ai_config"]["gemini"]["key"], "");
    // The profile had no api_key, so the master's value was in force and is written as it was
    // stored.
    EXPECT_EQ(written["api_key"], "enc:v1:dpapi:MMMM");
}

// A protector that can never protect a key, as when the system's key storage is unavailable.
// Reading hands the text back unchanged.
class FailingProtector : public platform::SecretProtector {
  public:
    // Sets the reason only if the caller asked for one, then reports failure with an empty
    // optional.
    std::optional<std::string> protect(std::string_view, std::string* error) override {
        if (error) *error = "brak magazynu";
        return std::nullopt;
    }
    std::optional<std::string> unprotect(std::string_view s, std::string*) override {
        return std::string(s);
    }
};

// Losing a save is better than writing a key in clear text, so the whole write fails and the old
// file stays.
TEST_F(StoreTest, KeyThatCannotBeProtectedIsNeverWrittenInClear) {
    ConfigStore s(paths, std::make_shared<FailingProtector>());
    const QString path = paths.profile_path("jan");
    write_text(path, "{\"old\": true}");
    std::string error;
    EXPECT_FALSE(s.write_document(path, {{"api_key", "sk-live"}}, &error));
    // The protector's own reason reaches the caller.
    EXPECT_NE(error.find("brak magazynu"), std::string::npos);
    EXPECT_EQ(read_bytes(path), "{\"old\": true}");
    // Without a key there is nothing to protect and the write goes through.
    EXPECT_TRUE(s.write_document(path, {{"api_key", ""}}, &error)) << error;
}

#ifndef _WIN32
// Whether the write breaks off early or only at the final flush, the old file must stay and no
// temporary copy may be left.
TEST_F(StoreTest, FailedWriteLeavesTheOldFileWhole) {
    const QString path = paths.profile_path("jan");
    // A large document fails while it is written; a small one used to fail only when its
    // buffered bytes were flushed at the end, and was put in place anyway, empty.
    struct Case {
        const char* name;
        int templates;
        // Size in bytes at which the system refuses to let a file grow.
        rlim_t limit;
    };
    // The large document passes 4096 bytes while it is still being written. The small one passes
    // 1000 bytes but fits into the write buffer, so its error shows up only at the flush.
    for (const Case c : {Case{"large", 5000, 4096}, Case{"small", 60, 1000}}) {
        write_text(path, "{\"old\": true}");
        Json doc = Json::object();
        doc["education_templates"] = Json::array();
        for (int i = 0; i < c.templates; ++i)
            doc["education_templates"].push_back("Temat numer " + std::to_string(i));
        // Guards the test itself: a document below the limit would be written without an error and
        // prove nothing.
        ASSERT_GT(dump_document(doc).size(), c.limit) << c.name;

        // The file-size limit makes the write fail part-way, as a full disk would (root ignores
        // permissions, so a read-only folder would prove nothing here).
        struct rlimit old_limit {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        // Passing the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
        // the write returns an error instead.
        auto* old_handler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_limit;
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights.
        small.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string error;
        const bool written = write_json_atomic(path, doc, &error);
        // Lifted before the checks, so that neither they nor later tests run under the limit.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        signal(SIGXFSZ, old_handler);

        EXPECT_FALSE(written) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(read_bytes(path), "{\"old\": true}") << c.name;
        // Hidden files are listed too, because the temporary copies have names that begin with a
        // dot.
        EXPECT_EQ(QDir(paths.profiles_dir).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"jan.json"})
            << c.name;
    }
}

#endif

TEST_F(StoreTest, WrittenDocumentsAreUtf8WithFourSpaces) {
    const QString path = paths.profile_path("jan");
    std::string error;
    // "\xff" is not valid UTF-8. The JSON library throws on such text by default, so one bad
    // character could otherwise prevent every save.
    ASSERT_TRUE(write_json_atomic(path, {{"a", {{"b", "Łódź"}}}, {"c", "\xff"}}, &error)) << error;
    const QByteArray text = read_bytes(path);
    EXPECT_TRUE(text.contains("\n    \"a\": {\n        \"b\": \"Łódź\""));
    EXPECT_TRUE(ReadResult(read_json_file(path)).document);  // invalid UTF-8 was replaced
}

// Only files ending in ".json" count as profiles, and they are listed by name without the ending.
TEST_F(StoreTest, ListsJsonFilesOnlyAndNamesTheActiveProfile) {
    write_text(paths.profile_path("Jan Kowalski"), "{}");
    write_text(paths.profile_path("Anna"), "{}");
    write_text(paths.profiles_dir + "/notatka.txt", "x");
    write_text(paths.profiles_dir + "/kopia.json.bak", "x");
    // A folder can carry the ending too; it is no profile.
    QDir().mkpath(paths.profiles_dir + "/folder.json");
    // Sorted by name: Anna comes first although she was written second.
    EXPECT_EQ(list_profiles(paths.profiles_dir), (QStringList{"Anna", "Jan Kowalski"}));
    EXPECT_EQ(store->active_profile_name(), "Nieznany");
    store->config_file = paths.profile_path("Jan Kowalski");
    EXPECT_EQ(store->active_profile_name(), "Jan Kowalski");
}

}  // namespace
}  // namespace kelvora::config

namespace kelvora::config {
namespace {

// A million levels in a profile (or a master) overflowed the stack while the documents were
// merged: the program died at login without a word.
TEST_F(StoreTest, DeeplyNestedFilesAreRefusedWithAReason) {
    // About two million bytes, well below the 16 MiB size limit, so it is the depth that gets the
    // file refused.
    const QByteArray deep =
        "{\"clinic_data\": " + QByteArray(1'000'000, '[') + QByteArray(1'000'000, ']') + "}";
    struct Case {
        const char* name;
        bool in_master;
    };
    // The deep file is placed once as the profile and once as the master, since either one goes
    // into the merge.
    for (const Case c : {Case{"profile", false}, Case{"master", true}}) {
        log.clear();
        // Both files get the same good content, so whichever one survives can supply the values
        // checked below.
        const Json good = {{"visit_templates", {"M"}}, {"doc_fields", {{"name", "Jan"}}}};
        write_json(paths.master_path, good);
        store->config_file = paths.profile_path("jan");
        write_json(store->config_file, good);
        write_text(c.in_master ? paths.master_path : store->config_file, deep);

        const ReadResult read =
            read_json_file(c.in_master ? paths.master_path : store->config_file);
        EXPECT_FALSE(read.document) << c.name;
        EXPECT_EQ(read.error,
                  "plik ma zbyt głęboko zagnieżdżone dane (dozwolone najwyżej 64 poziomy)")
            << c.name;

        const GuiConfigIn in = store->load_gui_config();
        // Refusing one of the files does not make the load as a whole fail.
        EXPECT_TRUE(in.ok) << c.name;
        // The other file still counts.
        EXPECT_EQ(in.visit_templates, ids({"M"})) << c.name;
        EXPECT_EQ(in.doc_fields.name, "Jan") << c.name;
        // damaged_profile speaks of the profile only; a refused master leaves it empty.
        EXPECT_EQ(in.damaged_profile.has_value(), !c.in_master) << c.name;
    }
}

// Objects are read and merged through a key index: 80 000 keys took 23 s at login. The content
// and order of a merge of many keys stay those of the plain rule.
TEST_F(StoreTest, ProfileWithManyKeysLoadsWithItsKeysInOrder) {
    // Large enough that a search through all earlier keys for each new one would make the test
    // visibly slow.
    constexpr int KEYS = 200'000;
    Json master = Json::object(), profile = Json::object();
    std::string text = "{";
    // The text is put together by hand, so building the input does not depend on the speed of the
    // Json type under test.
    for (int i = 0; i < KEYS; ++i) {
        if (i) text += ',';
        text += "\"p" + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += ",\"visit_templates\":[\"P\"]}";
    // The master shares p7 and visit_templates with the profile and has "m" for itself.
    write_text(paths.master_path, R"({"p7": "master", "m": 1, "visit_templates": ["M"]})");
    store->config_file = paths.profile_path("jan");
    write_text(store->config_file, QByteArray::fromStdString(text));
    const GuiConfigIn in = store->load_gui_config(true);
    ASSERT_TRUE(in.ok);
    // Viewed as the underlying container, the members can be checked by position; access by key
    // would not show their order.
    const auto& members = static_cast<const Json::object_t::Container&>(
        in.app_config.get_ref<const Json::object_t&>());
    // The profile has 200 000 numbered keys and visit_templates; the master adds only "m". That
    // makes 200 002.
    ASSERT_EQ(members.size(), std::size_t(KEYS) + 2);
    // Master order first, the profile's values over it, then the profile's new keys.
    EXPECT_EQ(members[0].first, "p7");
    // The place comes from the master, the value from the profile: 7, not "master".
    EXPECT_EQ(members[0].second, 7);
    EXPECT_EQ(members[1].first, "m");
    EXPECT_EQ(members[2].first, "visit_templates");
    EXPECT_EQ(members[3].first, "p0");
    // visit_templates ends the profile's text but already has its place from the master, so the
    // last new key is p199999.
    EXPECT_EQ(members.back().first, "p" + std::to_string(KEYS - 1));
    EXPECT_EQ(in.visit_templates, ids({"P"}));
}

#ifndef _WIN32
// Gives the permission bits alone, without the file type. stat follows a link, so for a link this
// is the mode of its target.
mode_t mode_of(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// Profiles hold staff names, NPWZ numbers, clinic data and protected keys; they were 0644 in a
// 0755 folder.
TEST_F(StoreTest, FoldersAndFilesAreTheOwnersOnly) {
    // With this mask new files would normally become 0644 and folders 0755, so the narrower modes
    // below have to come from the store itself.
    const mode_t old_mask = ::umask(022);
    // Neither folder exists yet, so provisioning has to create both with the right mode.
    const AppPaths fresh = AppPaths::under(dir.filePath("nowy/Kelvora"));
    ConfigStore s(fresh, std::make_shared<platform::DummySecretProtector>());
    s.provision();
    EXPECT_EQ(mode_of(fresh.app_data_dir), 0700u);
    EXPECT_EQ(mode_of(fresh.profiles_dir), 0700u);
    EXPECT_EQ(mode_of(fresh.master_path), 0600u);

    std::string error;
    const QString profile = fresh.profile_path("jan");
    ASSERT_TRUE(s.write_document(profile, Json{{"doc_fields", {{"npwz", "1234567"}}}}, &error))
        << error;
    EXPECT_EQ(mode_of(profile), 0600u);

    // Files and folders of an older version are tightened: folders at start, files when saved.
    ::chmod(QFile::encodeName(profile).constData(), 0644);
    ::chmod(QFile::encodeName(fresh.master_path).constData(), 0644);
    ::chmod(QFile::encodeName(fresh.profiles_dir).constData(), 0755);
    ::chmod(QFile::encodeName(fresh.app_data_dir).constData(), 0755);
    // A second start finds existing folders and has to correct their modes, not just create
    // missing ones.
    s.provision();
    EXPECT_EQ(mode_of(fresh.app_data_dir), 0700u);
    EXPECT_EQ(mode_of(fresh.profiles_dir), 0700u);
    ASSERT_TRUE(s.write_document(profile, Json{{"doc_fields", {{"npwz", "7654321"}}}}, &error))
        << error;
    // Goes through the plain byte writer, showing that the narrow mode comes from there and not
    // from write_document.
    ASSERT_TRUE(write_bytes_atomic(fresh.master_path, "{}", &error)) << error;
    EXPECT_EQ(mode_of(profile), 0600u);
    EXPECT_EQ(mode_of(fresh.master_path), 0600u);

    // The copy kept of a damaged file is just as private.
    write_text(profile, "{uszkodzony");
    ::chmod(QFile::encodeName(profile).constData(), 0644);
    // The source was opened up to 0644 just before; the copy must not take over that mode.
    const QString copy = keep_damaged_copy(profile, QDate(2026, 1, 31), &error);
    ASSERT_FALSE(copy.isEmpty()) << error;
    EXPECT_EQ(mode_of(copy), 0600u);
    ::umask(old_mask);
}
#endif

// A kill between writing the temp copy and renaming it leaves one behind; only stale copies of
// the program's own naming go at start. Users' own backups beside a profile stay: they were
// taken for temp copies and deleted at every start.
TEST_F(StoreTest, StaleTempCopiesOfSavesAreRemovedAtStart) {
    // Old enough to count as left behind; a file with a fresh time might belong to a save still
    // running.
    const QDateTime hour_ago = QDateTime::currentDateTime().addSecs(-3600);
    const QDir profiles(paths.profiles_dir);
    struct Case {
        QString path;
        bool stale;  // an hour old
        bool removed;
    };
    // The program's names are ".kelvora-zapis-", twelve lower-case letters or digits, and ".tmp".
    // The near misses have capitals, eleven characters, or something after ".tmp".
    const std::vector<Case> cases = {
        {profiles.filePath(".kelvora-zapis-ab3xy9k2m0qz.tmp"), true, true},
        {paths.app_data_dir + "/.kelvora-zapis-000000000000.tmp", true, true},
        // Still being written by another instance, perhaps.
        {profiles.filePath(".kelvora-zapis-zz9zz9zz9zz9.tmp"), false, false},
        // The user's.
        {profiles.filePath("Jan Kowalski.json.backup"), true, false},
        {paths.master_path + ".backup", true, false},
        {profiles.filePath("X.json.kopia1"), true, false},
        {profiles.filePath("jan.json.aB3xY9"), true, false},
        {profiles.filePath("jan.json"), true, false},
        {profiles.filePath("jan.damaged-2026-01-31.json"), true, false},
        // Near misses of the program's name.
        {profiles.filePath(".kelvora-zapis-AB3XY9K2M0QZ.tmp"), true, false},
        {profiles.filePath(".kelvora-zapis-ab3xy9k2m0q.tmp"), true, false},
        {profiles.filePath(".kelvora-zapis-ab3xy9k2m0qz.tmp.bak"), true, false},
    };
    for (const auto& c : cases) {
        write_text(c.path, "{}");
        if (c.stale) {
            // Setting the time needs an open file; ReadWrite opens it without emptying it.
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(hour_ago, QFileDevice::FileModificationTime));
        }
    }
    store->provision();
    int removed = 0;
    for (const auto& c : cases) {
        // Checks both directions: what should go is gone, and what should stay is still there.
        EXPECT_EQ(QFileInfo::exists(c.path), !c.removed) << c.path.toStdString();
        if (!c.removed) continue;
        ++removed;
        const std::string line = "Usunięto pozostałą kopię tymczasową zapisu: " +
                                 QDir::toNativeSeparators(c.path).toStdString();
        EXPECT_NE(std::find(console.begin(), console.end(), line), console.end()) << line;
    }
    // As many lines as removed files, so none is reported twice and none is reported that stayed.
    EXPECT_EQ(std::count_if(console.begin(), console.end(),
                            [](const std::string& l) { return l.rfind("Usunięto", 0) == 0; }),
              removed);
    // Of the files left in the folder, only jan.json is a profile; the damaged copy and the
    // backups are not listed.
    EXPECT_EQ(list_profiles(paths.profiles_dir), QStringList{"jan"});

    // A save leaves no copy of its own behind.
    QStringList before = profiles.entryList(QDir::Files | QDir::Hidden);
    std::string error;
    ASSERT_TRUE(write_json_atomic(paths.profile_path("ewa"), {{"a", 1}}, &error)) << error;
    before << "ewa.json";
    before.sort();
    EXPECT_EQ(profiles.entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
}

// A document the next read would refuse (over its size limit) is not written: a custom
// endpoint's million model names made a 28 MB profile that the next login called damaged.
TEST_F(StoreTest, DocumentTooLargeToReadBackIsNotWritten) {
    const QString path = paths.profile_path("jan");
    write_text(path, "{\"old\": true}");
    // The two braces make it two bytes larger than 16 MiB. Further down, three bytes are taken off
    // and a brace is added, which gives exactly 16 MiB, still accepted.
    const QByteArray just_over = "{" + QByteArray(16 * 1024 * 1024, ' ') + "}";
    std::string error;
    EXPECT_FALSE(write_bytes_atomic(path, just_over, &error));
    EXPECT_EQ(error.rfind("Dokument ma 16.0 MiB, a program wczytuje pliki konfiguracji najwyżej "
                          "do 16 MiB, więc nie został zapisany",
                          0),
              0u)
        << error;
    // The size is refused before the old file is replaced.
    EXPECT_EQ(read_bytes(path), "{\"old\": true}");
    // The largest document a read takes is written.
    EXPECT_TRUE(write_bytes_atomic(path, just_over.left(just_over.size() - 3) + "}", &error))
        << error;
    // Reader and writer have to agree on the limit to the byte; otherwise a saved profile could be
    // refused at the next login.
    EXPECT_TRUE(read_json_file(path).document);
}

}  // namespace
}  // namespace kelvora::config

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>

namespace kelvora::config {
namespace {

// About the size of a profile after ordinary use.
Json ordinary_profile() {
    // Filled from the built-in defaults, so the document has a realistic size and grows along with
    // them.
    GuiConfigOut values;
    values.doc_fields = {"Jan", "Kowalski", "lek.", "1234567"};
    values.ai_settings = default_ai_config();
    values.education_templates =
        default_config()["education_templates"].get<std::vector<std::string>>();
    values.physio_templates = default_config()["physio_templates"].get<std::vector<std::string>>();
    values.visit_templates = default_config()["visit_templates"].get<std::vector<std::string>>();
    values.main_window_geometry = "1400x900+10+10";
    return build_profile_document(values, Json::object());
}

// The hidden filter is needed because the temporary names begin with a dot; without it a leftover
// copy would go unnoticed.
bool no_save_temp_in(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(".kelvora-zapis-")) return false;
    return true;
}

// The profiles folder on a nearly full file system: the save left a 0-byte profile and said
// "Zapisano" (the buffered write failed only when the copy was closed, and was renamed anyway).
TEST_F(StoreTest, SaveOnAFullDiskFailsInPolishAndKeepsTheOldProfile) {
    // A small file system of its own can be filled up without touching the disk the tests run on.
    const QString mount_point = dir.filePath("maly-dysk");
    ASSERT_TRUE(QDir().mkpath(mount_point));
    const QByteArray native = QFile::encodeName(mount_point);
    // Mounting needs special rights, so the test is skipped where they are missing instead of
    // failing.
    if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno)
                     << "); the full-disk seam test covers the same path";
    // Unmounts however the test ends, and before the fixture removes its temporary folder.
    // MNT_DETACH works even if something still has a file open there.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{native};

    const QString profile = mount_point + "/Jan Kowalski.json";
    std::string error;
    // The first save still has room and provides the old version that has to survive.
    ASSERT_TRUE(store->write_document(profile, ordinary_profile(), &error)) << error;
    const QByteArray old_bytes = read_bytes(profile);
    // Makes sure that the old file is a full profile; comparing two nearly empty files would say
    // little.
    ASSERT_GT(old_bytes.size(), 2000);
    {
        QFile filler(mount_point + "/wypelnienie");
        // Unbuffered, so each write reaches the file system and a lack of space shows in its
        // result at once.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        // Ends at the first write that stores fewer than 4096 bytes or fails, when no whole block
        // is left.
        while (filler.write(block) == block.size()) {
        }
    }
    Json changed = ordinary_profile();
    // A changed surname makes the new document differ from the old, so a write that went through
    // would show in the bytes.
    changed["doc_fields"]["surname"] = "Nowak";
    EXPECT_FALSE(store->write_document(profile, changed, &error));
    EXPECT_EQ(error.rfind("Brak miejsca na dysku: plik ", 0), 0u) << error;
    EXPECT_NE(error.find("Poprzednia wersja pliku pozostała bez zmian"), std::string::npos)
        << error;
    EXPECT_EQ(read_bytes(profile), old_bytes);
    EXPECT_TRUE(no_save_temp_in(mount_point));
}

// A link in the profile's place was followed and its target overwritten (and made 0600).
TEST_F(StoreTest, ProfileThatIsALinkIsNotWrittenThrough) {
    const QString target = dir.filePath("inny-plik.txt");
    write_text(target, "cudze dane\n");
    ::chmod(QFile::encodeName(target).constData(), 0644);
    const QString profile = paths.profile_path("jan");
    // The link stands where the profile belongs, so opening the profile for writing would open the
    // other file.
    ASSERT_TRUE(QFile::link(target, profile));

    std::string error;
    EXPECT_FALSE(store->write_document(profile, ordinary_profile(), &error));
    EXPECT_NE(error.find("jest dowiązaniem do innego pliku"), std::string::npos) << error;
    EXPECT_EQ(read_bytes(target), "cudze dane\n");
    // The mode is checked as well, since narrowing it to 0600 through the link would also change a
    // file that is not the store's.
    EXPECT_EQ(mode_of(target), 0644u);
    // The link itself stays too: replacing it with a regular file would quietly undo what the user
    // set up.
    EXPECT_TRUE(QFileInfo(profile).isSymLink());
    EXPECT_TRUE(no_save_temp_in(paths.profiles_dir));
}

// A profiles folder its owner made read-only was forced back to 0700 and written (root writes
// anywhere, so the folder's mode alone says what the owner wants).
TEST_F(StoreTest, ReadOnlyProfilesFolderIsRespectedAndSaid) {
    const QString profile = paths.profile_path("jan");
    write_text(profile, "{\"old\": true}");
    const QByteArray folder = QFile::encodeName(paths.profiles_dir);
    // Nobody may write, the owner included; others may still read and enter.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    store->provision();
    // 0555 becomes 0500: the rights of group and others are taken away, and the owner's missing
    // write right is not added back.
    EXPECT_EQ(mode_of(paths.profiles_dir), 0500u);  // others lose their rights, the owner keeps
    const std::string line = "Folder " +
                             QDir::toNativeSeparators(paths.profiles_dir).toStdString() +
                             " jest tylko do odczytu: program nie zapisze w nim zmian, dopóki "
                             "nie przywrócisz prawa zapisu.";
    EXPECT_NE(std::find(console.begin(), console.end(), line), console.end());

    std::string error;
    EXPECT_FALSE(store->write_document(profile, ordinary_profile(), &error));
    // The message speaks of the folder, which is where the user has to change something, and then
    // names the file that was not saved.
    EXPECT_EQ(error.rfind("Folder ", 0), 0u) << error;
    EXPECT_NE(error.find("jest tylko do odczytu, więc plik jan.json nie został zapisany"),
              std::string::npos)
        << error;
    EXPECT_EQ(read_bytes(profile), "{\"old\": true}");
    ::chmod(folder.constData(), 0700);

    // A profile file made read-only stays as it is too.
    const QByteArray file = QFile::encodeName(profile);
    // Replacing a file by renaming needs write permission on the folder only, so the file's own
    // read-only mode is respected only because the store checks it.
    ASSERT_EQ(::chmod(file.constData(), 0400), 0);
    EXPECT_FALSE(store->write_document(profile, ordinary_profile(), &error));
    EXPECT_NE(error.find("jest tylko do odczytu, więc nie został zapisany"), std::string::npos)
        << error;
    EXPECT_EQ(read_bytes(profile), "{\"old\": true}");
    // The mode is not reset to 0600 either: a refused save leaves content and permissions alone.
    EXPECT_EQ(mode_of(profile), 0400u);
}

}  // namespace
}  // namespace kelvora::config
#endif

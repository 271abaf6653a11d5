#pragma once
// Configuration documents: master, profiles and built-in defaults. Everything here is free of
// widgets: the main window collects its values into GuiConfigOut to save, and applies the
// GuiConfigIn that a load returns. Dialogs of the save operations live in config_flows.h.
#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/secret_protector.h"

namespace kelvora::config {

struct LogLine {
    std::string level;  // "KONFIG", "BŁĄD", "SUKCES", "WARN", ...
    std::string text;
};

// ---- Files and folders ---------------------------------------------------------------------

struct AppPaths {
    QString app_data_dir;  // the Kelvora folder
    QString master_path;   // <app data>/config.json
    QString profiles_dir;  // <app data>/profiles

    [[nodiscard]] static AppPaths under(const QString& app_data_dir);
    // <profiles>/<name>.json
    [[nodiscard]] QString profile_path(const QString& name) const;
};
// Paths under platform::app_data_dir().
[[nodiscard]] AppPaths default_paths();

// The packaged default configuration (a Qt resource of kelvora_config).
inline constexpr const char* PACKAGED_DEFAULT_CONFIG = ":/kelvora/default_config.json";

// Creates the app-data folder, copies the packaged default to a missing master byte for byte,
// creates the profiles folder. Returns the console lines to print.
[[nodiscard]] std::vector<std::string> provision(
    const AppPaths& paths,
    const QString& packaged_default = QString::fromUtf8(PACKAGED_DEFAULT_CONFIG));

// The longest file name a folder takes: 255 UTF-16 units on Windows, 255 bytes of UTF-8 elsewhere.
inline constexpr int MAX_FILE_NAME_LENGTH = 255;
// A failed file operation as the user reads it: the system's reason and the file's path; for a
// name longer than MAX_FILE_NAME_LENGTH, the limit and the name's length (and the folder only).
[[nodiscard]] std::string describe_file_error(const QString& path, const QString& reason);

struct ReadResult {
    std::optional<Json> document;  // set when the file held one JSON object
    std::string error;             // why not, otherwise (Polish)
};
[[nodiscard]] ReadResult read_json_file(const QString& path);

// A file that could not be read is kept as "<stem>.damaged-<yyyy-MM-dd>.json" in its folder,
// "-2", "-3"... added when that name holds other content.
[[nodiscard]] QString damaged_copy_name(const QString& path, const QDate& day, int attempt = 1);
// Copies the file to its damaged_copy_name for `day` (a copy already there with the same bytes
// is reused) and returns the copy's path; empty, with `error` set, when no copy could be made.
[[nodiscard]] QString keep_damaged_copy(const QString& path, const QDate& day, std::string* error);
// Replaces a master that cannot be read with the packaged default, after keeping the damaged one
// with keep_damaged_copy. Returns the copy's path; empty, with `error` set, when the master was
// left as it was.
[[nodiscard]] QString restore_packaged_master(
    const AppPaths& paths, const QDate& day, std::string* error,
    const QString& packaged_default = QString::fromUtf8(PACKAGED_DEFAULT_CONFIG));

// Four-space indentation, UTF-8 written as it is; invalid UTF-8 in a text is replaced, not fatal.
[[nodiscard]] std::string dump_document(const Json& document);
// Atomic: the old file stays whole unless every byte of the new one reached the disk
// (platform::replace_file). Refused, with a Polish reason: a document over the read limit, a
// link in the file's place, a folder or file made read-only, a full disk.
[[nodiscard]] bool write_bytes_atomic(const QString& path, const QByteArray& bytes,
                                      std::string* error);
[[nodiscard]] bool write_json_atomic(const QString& path, const Json& document, std::string* error);

// Profile names in the profiles folder: files ending in ".json", without the ending, in the
// order of the folder listing. Copies kept of damaged files (damaged_copy_name) are no profiles.
[[nodiscard]] QStringList list_profiles(const QString& profiles_dir);

// ---- API keys at rest ----------------------------------------------------------------------

// Opens every protected key (top-level `api_key`, `ai_config.<provider>.key`) in place. A key that
// cannot be opened becomes empty and adds a Polish log line; plain keys stay as they are.
// `unopened` (optional) receives each such key's stored text by its place ("ai_config.gemini").
void reveal_keys(Json& document, platform::SecretProtector& protector, std::vector<LogLine>* log,
                 std::map<std::string, std::string>* unopened = nullptr);
// Puts back, in place, the stored text of each key that could not be opened and is still empty,
// so that saving while the key store is unavailable does not erase the key on disk.
void restore_unopened_keys(Json& document, const std::map<std::string, std::string>& unopened);
// Protects every plain key in place; keys already protected stay. False when protection fails
// (the document must then not be written).
[[nodiscard]] bool protect_keys(Json& document, platform::SecretProtector& protector,
                                std::string* error);

// ---- Pure rules ----------------------------------------------------------------------------

// Valid identifiers in their saved order, then the missing ones in default order. `any_valid`
// tells whether the saved list held at least one known identifier.
[[nodiscard]] std::vector<std::string> normalize_tab_order(const Json& saved,
                                                           bool* any_valid = nullptr);

// Master first, then the profile's top-level keys over it (whole values); neither -> defaults.
[[nodiscard]] Json merge_documents(const std::optional<Json>& master,
                                   const std::optional<Json>& profile);

struct DocFields {
    std::string name, surname, title, npwz;
    bool operator==(const DocFields&) const = default;
};
// `doc_fields`, or the legacy `lekarz` (imie, nazwisko, tytul, pwz) when that is missing or empty.
[[nodiscard]] DocFields doc_fields_of(const Json& document);

struct AiState {
    Json ai_settings;          // the section in use, gemini/openai/claude always present
    std::string ocr_provider;  // route providers, "gemini" when unset
    std::string report_provider;
    std::string api_key;       // key of the report provider, kept by the profile controller
    bool init_agent = false;   // create/update the agent (key set, or routes differ)
    std::string report_label;  // "RAPORT: <model>" for the left pane's AI status box
    std::string ocr_label;     // "OCR:  <model>"
};
[[nodiscard]] AiState ai_state_of(const Json& document);
// First non-blank of report_model/model/name (ocr_model/model/name for "ocr"), else provider.
[[nodiscard]] std::string status_model_name(const Json& ai_settings, const std::string& provider,
                                            bool ocr_route);
// Over 22 characters: the first 19 and "..." (characters, not bytes).
[[nodiscard]] std::string shorten_model_name(const std::string& name);

// The toolkit geometry text "WxH+X+Y" (positions may be negative: "+-8").
struct Geometry {
    int width = 0, height = 0;
    std::optional<int> x, y;  // both set or neither
    bool operator==(const Geometry&) const = default;
};
[[nodiscard]] std::optional<Geometry> parse_geometry(std::string_view text);
[[nodiscard]] std::string format_geometry(int width, int height, int x, int y);

// The one rule for a profile's file name: drops \ / : * ? " < > | and control characters (what
// Linux or Windows cannot hold), trims blanks and dots at both ends; letters of any alphabet
// (Polish ones included) stay.
[[nodiscard]] QString clean_profile_file_name(const QString& name);
// The name "Zapisz jako" gives a new profile: the same rule.
[[nodiscard]] QString clean_save_as_name(const QString& answer);

// ---- Loading and saving --------------------------------------------------------------------

// A profile file that exists but could not be read.
struct DamagedProfile {
    QString path;             // left untouched
    std::string reason;       // why it could not be read (Polish)
    QString copy_path;        // the copy kept beside it; empty when none could be made
    std::string copy_error;   // why not, then
    bool first_time = false;  // this load found it; earlier loads of this store did not
};
// What to tell the user about a damaged profile (the window shows it once per file).
[[nodiscard]] QString damaged_profile_message(const DamagedProfile& damaged);

// Everything load_gui_config hands to the window (steps 6 to 12 of loading).
struct GuiConfigIn {
    Json app_config;       // the merged document
    Json clinic_data;      // object: update the clinic data key by key from it
    DocFields doc_fields;  // the "Wykonawca" box
    AiState ai;
    std::vector<std::string> education_templates, physio_templates, visit_templates;
    std::optional<std::vector<std::string>> tab_order;  // set: rebuild and reorder the notebook
    std::optional<Geometry> geometry;                   // set: apply (it had a position)
    std::vector<LogLine> log;  // in order; the window writes them to its log
    // The success line, for the window to log once it has applied what was loaded (logged then,
    // not here, so that it never comes before the window has the profile).
    std::string loaded_note;
    bool ok = true;  // false: "Błąd ładowania" was logged, the rest is partial
    // Set when the active profile's file exists but could not be read: the master alone was
    // used, and the file is not written over until the user chooses to.
    std::optional<DamagedProfile> damaged_profile;
};

// What the window supplies to save_gui_config / save_master_config.
struct GuiConfigOut {
    std::string api_key_entry;  // the report key in use, trimmed on save
    Json ai_settings;           // null/empty: the loaded document's ai_config, else default
    DocFields doc_fields;       // trimmed on save
    Json clinic_data;           // not an object: written as {}
    bool always_on_top = false;
    std::string main_window_geometry;  // format_geometry(...) of the window now
    std::vector<std::string> education_templates, physio_templates, visit_templates;
    std::vector<std::string> tab_order;         // empty: default order
    std::map<std::string, int> sash_positions;  // by key; a missing key = pane not there
};

// Exact key order of a profile; a missing splitter is written as 400.
[[nodiscard]] Json build_profile_document(const GuiConfigOut& values, const Json& app_config);
// The master: no diag_sash2, doctor's fields blank, a missing splitter written as 300.
[[nodiscard]] Json build_master_document(const GuiConfigOut& values, const Json& app_config);

// The state the main window keeps about its configuration, with the file operations.
class ConfigStore {
  public:
    ConfigStore(AppPaths paths, std::shared_ptr<platform::SecretProtector> protector);

    QString config_file;  // the active profile's path, empty until login
    Json app_config;      // last loaded (merged) or saved document, keys in the clear

    [[nodiscard]] const AppPaths& paths() const { return paths_; }
    [[nodiscard]] platform::SecretProtector& protector() const { return *protector_; }

    // Through the program's log (core/log.h).
    void log(const std::string& level, const std::string& text) const;
    void print(const std::string& line) const;

    // Start-up provisioning; prints its lines.
    void provision(const QString& packaged_default = QString::fromUtf8(PACKAGED_DEFAULT_CONFIG));
    // _pre_load_config: the tab order of the active profile (default order on any problem).
    [[nodiscard]] std::vector<std::string> _pre_load_config() const;
    // load_gui_config without widgets: merges, logs (see GuiConfigIn::log, also written to
    // the log) and sets app_config.
    [[nodiscard]] GuiConfigIn load_gui_config(bool silent = false);
    // Writes a document atomically to a path, its keys protected on disk (`document` itself keeps
    // them in the clear). Does not change app_config.
    [[nodiscard]] bool write_document(const QString& path, const Json& document,
                                      std::string* error);
    // "<name>" of the active profile file, or "Nieznany".
    [[nodiscard]] QString active_profile_name() const;

    // The active profile's file as the last load found it damaged; such a file is written over
    // only after allow_overwrite_of_damaged_profile (the user chose to). A load that reads the
    // file, or finds it gone, lifts this.
    [[nodiscard]] const std::optional<DamagedProfile>& damaged_profile() const { return damaged_; }
    [[nodiscard]] bool must_not_overwrite(const QString& path) const;
    void allow_overwrite_of_damaged_profile() { damaged_.reset(); }

  private:
    AppPaths paths_;
    std::shared_ptr<platform::SecretProtector> protector_;
    // Keys of the last load that could not be opened, as stored; written back unchanged while
    // the user has not typed a new one.
    std::map<std::string, std::string> unopened_keys_;
    std::optional<DamagedProfile> damaged_;
    // Damaged files this store has already reported (each is told once).
    QStringList reported_damaged_;
};

}  // namespace kelvora::config

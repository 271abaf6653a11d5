/*
 * Loads, merges and saves the JSON configuration: a shared master document and the active profile
 * laid over it. On load each file is read under a size limit, its protected API keys are opened,
 * the profile's top-level members replace the master's, and the result is turned into typed fields
 * for the window. On save the path runs back: a document is built from the window's values, keys
 * that could not be opened return in their stored form, plain keys are protected, and the bytes
 * replace the old file. ConfigStore carries the state between the two directions, namely the
 * merged document, the unopened keys and the record of a damaged profile. Each load renews that
 * state, so a save must follow the load of the profile it belongs to.
 */
#include "app/config/config_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <unordered_map>

#include "app/config/config_defaults.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "platform/app_paths.h"
#include "platform/replace_file.h"

namespace kelvora::config {

namespace {

// Configuration files are small; anything larger is not ours and is not read into memory.
constexpr qint64 MAX_DOCUMENT_BYTES = 16 * 1024 * 1024;

// ai_state_of adds an empty section for each of these when the document has no such member, so
// lookups by these names find something.
const std::array<std::string_view, 3> STANDARD_PROVIDERS = {"gemini", "openai", "claude"};

// Works on bytes and strips ASCII whitespace alone, so a no-break space or other multi-byte blank
// in UTF-8 text stays. Text made of nothing but blanks comes back empty.
std::string trim(std::string_view s) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The text a value shows in an entry field: texts as they are, numbers as written.
std::string text_of(const Json& v) {
    // Taken directly because dump() would put quotes around the text and escape characters in it.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    // Numbers land here, and so do arrays and objects, which show as compact JSON. The replace
    // handler swaps invalid UTF-8 for a substitute character where the default handler would
    // throw.
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A missing member, a member of another type and a parent that is no object all read as an empty
// string, so callers need just one test.
std::string string_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Items that are not strings are skipped one by one; a wrong type for the whole list gives an
// empty result.
std::vector<std::string> string_list(const Json& document, std::string_view key) {
    std::vector<std::string> out;
    auto it = document.find(key);
    if (it == document.end() || !it->is_array()) return out;
    for (const auto& item : *it)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

Json to_json_list(const std::vector<std::string>& items) {
    // Started as an array on purpose: a default Json is null, and an empty list would then be
    // written as null and not as [].
    Json list = Json::array();
    for (const auto& item : items) list.push_back(item);
    return list;
}

// Every place a key lives in a document: the top-level api_key and each provider's key.
template <typename Fn>
void for_each_key(Json& document, Fn&& fn) {
    // The callback receives the value by reference, so it can change it in place, and a label such
    // as "api_key" or "ai_config.gemini". reveal_keys and restore_unopened_keys use that label as
    // their map key, so both must see the same spelling.
    if (!document.is_object()) return;
    if (auto it = document.find("api_key"); it != document.end() && it->is_string())
        fn(*it, std::string("api_key"));
    auto ai = document.find("ai_config");
    if (ai == document.end() || !ai->is_object()) return;
    for (auto& [provider, section] : ai->items()) {
        // ai_config also holds plain members such as active_provider, which have no key inside.
        if (!section.is_object()) continue;
        if (auto key = section.find("key"); key != section.end() && key->is_string())
            fn(*key, "ai_config." + provider);
    }
}

bool reserved_windows_name(const QString& name) {
    // Windows maps these to devices whatever the extension; "CON.json" is no file.
    static const QStringList reserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    // The part before the first dot decides, without surrounding blanks and in any letter case:
    // "con .txt" gives "CON" and is reserved, "console.txt" gives "CONSOLE" and is not.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    return reserved.contains(stem);
}

// "_" ends the device name itself: "COM1.x_" would still be COM1 with an extension.
QString unreserved_windows_name(QString name) {
    if (name.isEmpty() || !reserved_windows_name(name)) return name;
    // The mark goes before the first dot, or at the end when there is none: "CON.txt" becomes
    // "CON_.txt" and "nul" becomes "nul_".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    name.insert(dot < 0 ? name.size() : dot, QLatin1Char('_'));
    return name;
}

// Reads an optional minus and one to nine digits from position i and leaves i on the first
// character after them. After a failure i may already have moved, so the caller has to give up and
// not try again from there.
std::optional<int> parse_int(std::string_view s, std::size_t& i) {
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    const std::size_t start = i;
    long long value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // The tenth digit is refused. The largest accepted value, 999999999, fits an int, so the
        // cast at the end cannot overflow.
        if (i - start >= 9) return std::nullopt;  // no window is a billion pixels away
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    // Nothing but a sign, or no digit at all, is not a number.
    if (i == start) return std::nullopt;
    return static_cast<int>(negative ? -value : value);
}

// The length the file system counts for a name (see MAX_FILE_NAME_LENGTH).
qsizetype file_name_length(const QString& name) {
#ifdef Q_OS_WIN
    return name.size();
#else
    // Counted in UTF-8 bytes, so a Polish letter such as "ż" weighs two here but one in the UTF-16
    // count of the Windows branch.
    return name.toUtf8().size();
#endif
}

// Must name the same unit that file_name_length counts, because describe_file_error prints the two
// together.
QString file_name_unit() {
#ifdef Q_OS_WIN
    return QStringLiteral("znaków");
#else
    return QStringLiteral("bajtów");
#endif
}

// "<stem>.damaged-2026-01-31.json" or "<stem>.damaged-2026-01-31-2.json".
const QRegularExpression& damaged_copy_pattern() {
    // Anchored at the end alone, so any stem before the suffix matches. It has to stay in step
    // with damaged_copy_name, or list_profiles would offer the copies as profiles.
    static const QRegularExpression re(
        QStringLiteral(R"(\.damaged-\d{4}-\d{2}-\d{2}(-\d+)?\.json$)"));
    return re;
}

bool same_bytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    // Comparing sizes first settles most differences without reading either file.
    if (fa.size() != fb.size()) return false;
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    constexpr qint64 CHUNK = 64 * 1024;
    while (!fa.atEnd()) {
        if (fa.read(CHUNK) != fb.read(CHUNK)) return false;
    }
    // The first file is used up here; the second must be too, in case its length changed after the
    // size check.
    return fb.atEnd();
}

// The folders and files hold staff names, NPWZ numbers, clinic data and protected keys: only
// their owner may read them. Folders 0700, files 0600 (on Windows the per-user folder rules).
constexpr QFileDevice::Permissions OWNER_ONLY_FILE =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute right as well, since without it the owner could not reach the files
// inside.
constexpr QFileDevice::Permissions OWNER_ONLY_FOLDER =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Others lose every right; the owner keeps the rights the owner chose: a folder made
// read-only stays so (saves into it then fail and say why).
void make_owner_only_folder(const QString& path, std::vector<std::string>* lines = nullptr) {
    QDir().mkpath(path);
    // The path may be taken by a plain file, or creation may have failed; there is then no folder
    // whose rights could be changed.
    if (!QFileInfo(path).isDir()) return;
    // The mask keeps the owner bits that are set and drops the rest: 0755 becomes 0700, and a
    // read-only 0555 becomes 0500 without regaining the write right.
    const QFileDevice::Permissions owner = QFile::permissions(path) & OWNER_ONLY_FOLDER;
    (void)QFile::setPermissions(path, owner);
#ifndef Q_OS_WIN
    // Windows' read-only mark on a folder means nothing for the files in it.
    if (lines && !(owner & QFileDevice::WriteOwner))
        lines->push_back("Folder " + QDir::toNativeSeparators(path).toStdString() +
                         " jest tylko do odczytu: program nie zapisze w nim zmian, dopóki nie "
                         "przywrócisz prawa zapisu.");
#endif
}

// A temp copy this recent may belong to another instance saving right now.
constexpr int STALE_TEMP_AGE_SECONDS = 60;

void remove_stale_save_temps(const QString& folder, std::vector<std::string>& lines) {
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTime();
    // Hidden and system files are asked for too, since a plain listing leaves out names that start
    // with a dot.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!platform::is_save_temp_name(name.toStdString())) continue;
        const QFileInfo info(dir.filePath(name));
        // Links are left alone. A modification time in the future gives a negative age, which is
        // also below the limit, so such a file stays.
        if (info.isSymLink() || info.lastModified().secsTo(now) < STALE_TEMP_AGE_SECONDS) continue;
        if (QFile::remove(info.filePath()))
            lines.push_back("Usunięto pozostałą kopię tymczasową zapisu: " +
                            QDir::toNativeSeparators(info.filePath()).toStdString());
    }
}

Json ai_section_for_save(const GuiConfigOut& values, const Json& app_config) {
    // The window's own section comes first, then the one from the last load, then the built-in
    // default. An empty object counts as no section, so a save does not replace a working AI setup
    // with {}.
    if (values.ai_settings.is_object() && !values.ai_settings.empty()) return values.ai_settings;
    if (app_config.is_object()) {
        auto it = app_config.find("ai_config");
        if (it != app_config.end() && it->is_object() && !it->empty()) return *it;
    }
    return default_ai_config();
}

}  // namespace

// ---- Files and folders ---------------------------------------------------------------------

AppPaths AppPaths::under(const QString& app_data_dir) {
    // Just puts the paths together; provision is what creates the folders and the master.
    AppPaths p;
    p.app_data_dir = app_data_dir;
    p.master_path = QDir(app_data_dir).filePath(QStringLiteral("config.json"));
    p.profiles_dir = QDir(app_data_dir).filePath(QStringLiteral("profiles"));
    return p;
}

QString AppPaths::profile_path(const QString& name) const {
    // The name is joined as given, so it should already be a bare file name like those
    // clean_profile_file_name returns.
    return QDir(profiles_dir).filePath(name + QStringLiteral(".json"));
}

AppPaths default_paths() { return AppPaths::under(platform::app_data_dir()); }

std::vector<std::string> provision(const AppPaths& paths, const QString& packaged_default) {
    std::vector<std::string> lines;
    // Has to come first, because the master is written into this folder next.
    make_owner_only_folder(paths.app_data_dir, &lines);
    // A master that exists is left as it is, even if damaged; replacing it is the job of
    // restore_packaged_master.
    if (!QFileInfo::exists(paths.master_path) && QFileInfo::exists(packaged_default)) {
        QFile source(packaged_default);
        std::string error;
        if (!source.open(QIODevice::ReadOnly)) {
            error = source.errorString().toStdString();
        } else {
            // Copied through the atomic writer, so the size limit and the refusal of links hold
            // for the first master too. Its result can be ignored because each failure fills
            // error.
            const QByteArray bytes = source.readAll();
            (void)write_bytes_atomic(paths.master_path, bytes, &error);
        }
        // An empty error is the sign of success for both the opening and the writing above.
        if (error.empty())
            lines.push_back("Skopiowano domyślną konfigurację do AppData.");
        else
            lines.push_back("Nie udało się skopiować configu: " + error);
    }
    make_owner_only_folder(paths.profiles_dir, &lines);
    // Each folder needs its own sweep, since the listing does not go into subfolders.
    remove_stale_save_temps(paths.app_data_dir, lines);
    remove_stale_save_temps(paths.profiles_dir, lines);
    return lines;
}

std::string describe_file_error(const QString& path, const QString& reason) {
    QString text = reason.isEmpty() ? QStringLiteral("nieznany błąd") : reason;
    const QFileInfo info(path);
    // The limit applies to the last part of the path, not to the whole path.
    const qsizetype length = file_name_length(info.fileName());
    if (length > MAX_FILE_NAME_LENGTH) {
        // The name itself would swamp the message; its folder and length say enough.
        text += QStringLiteral(": nazwa pliku może mieć najwyżej %1 %2, a ta ma %3 (folder: %4)")
                    .arg(MAX_FILE_NAME_LENGTH)
                    .arg(file_name_unit())
                    .arg(length)
                    .arg(QDir::toNativeSeparators(info.path()));
    } else {
        text += QStringLiteral(" (plik: %1)").arg(QDir::toNativeSeparators(path));
    }
    return text.toStdString();
}

// Fills either document or error, so a caller may test document alone and show error when it is
// missing.
ReadResult read_json_file(const QString& path) {
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = describe_file_error(path, file.errorString());
        return result;
    }
    // Checked before reading, so that a huge file is turned away without filling memory.
    if (file.size() > MAX_DOCUMENT_BYTES) {
        result.error = QStringLiteral("plik jest za duży: ma %1 MiB, dozwolone najwyżej %2 MiB")
                           .arg(double(file.size()) / (1024 * 1024), 0, 'f', 1)
                           .arg(MAX_DOCUMENT_BYTES / (1024 * 1024))
                           .toStdString();
        return result;
    }
    // The read is bounded as well, because the file may have grown since its size was taken.
    const QByteArray bytes = file.read(MAX_DOCUMENT_BYTES + 1);
    JsonRead read = read_json(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (read.value) {
        // Valid JSON such as [] or 5 is refused too: the callers look members up by name.
        if (!read.value->is_object()) {
            result.error = "dokument nie jest obiektem JSON";
            return result;
        }
        result.document = std::move(read.value);
    } else if (read.fault == JsonReadFault::too_deep) {
        result.error = "plik ma zbyt głęboko zagnieżdżone dane (dozwolone najwyżej " +
                       std::to_string(MAX_JSON_DEPTH) + " poziomy)";
    } else if (bytes.trimmed().isEmpty()) {
        // Tested ahead of the two cases below so that a file with nothing but whitespace is called
        // empty, not cut off or malformed.
        result.error = "plik jest pusty";
    } else if (read.ended_early) {
        result.error = "plik urywa się przed końcem dokumentu JSON";
    } else {
        result.error = "plik nie jest poprawnym dokumentem JSON (błąd w bajcie " +
                       std::to_string(read.byte) + ")";
    }
    return result;
}

QString damaged_copy_name(const QString& path, const QDate& day, int attempt) {
    // For "gabinet.json" on 2026-01-31 the first attempt gives "gabinet.damaged-2026-01-31.json"
    // and the second ends in "-2.json". The extension is recognised in lower case only, so
    // "X.JSON" keeps it inside the stem.
    QString stem = QFileInfo(path).fileName();
    if (stem.endsWith(QStringLiteral(".json"))) stem.chop(5);
    QString name = stem + QStringLiteral(".damaged-") + day.toString(Qt::ISODate);
    if (attempt > 1) name += QStringLiteral("-%1").arg(attempt);
    return name + QStringLiteral(".json");
}

QString keep_damaged_copy(const QString& path, const QDate& day, std::string* error) {
    const QDir folder = QFileInfo(path).dir();
    // Tries the plain dated name and then the suffixes -2 to -99, so one day can hold up to 99
    // differing copies of a file.
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString copy = folder.filePath(damaged_copy_name(path, day, attempt));
        if (QFileInfo::exists(copy)) {
            // An identical copy is reused, so loading the same damaged file many times in a day
            // does not pile up copies.
            if (same_bytes(path, copy)) return copy;
            continue;
        }
        QFile source(path);
        if (!source.copy(copy)) {
            if (error) *error = describe_file_error(copy, source.errorString());
            return {};
        }
        (void)QFile::setPermissions(copy, OWNER_ONLY_FILE);
        return copy;
    }
    // Reached when all 99 names are taken by files with other contents. The empty result tells the
    // caller that no copy was kept.
    if (error) *error = "zbyt wiele kopii z tego dnia";
    return {};
}

QString restore_packaged_master(const AppPaths& paths, const QDate& day, std::string* error,
                                const QString& packaged_default) {
    // The order protects the master: the packaged file is read first, then the damaged one is
    // copied aside, and the overwrite comes last. A failure in either of the first two steps
    // leaves the master untouched.
    QFile source(packaged_default);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error) *error = describe_file_error(packaged_default, source.errorString());
        return {};
    }
    const QByteArray bytes = source.readAll();
    const QString copy = keep_damaged_copy(paths.master_path, day, error);
    if (copy.isEmpty()) return {};
    // After a failed write the copy stays on disk, but the empty result still tells the caller
    // that the master was not restored.
    if (!write_bytes_atomic(paths.master_path, bytes, error)) return {};
    return copy;
}

QString damaged_profile_message(const DamagedProfile& damaged) {
    QString name = QFileInfo(damaged.path).fileName();
    if (name.endsWith(QStringLiteral(".json"))) name.chop(5);
    // The three texts go into one arg() call, which fills all places in a single pass. In chained
    // calls a "%2" inside a file name would be taken for a placeholder.
    QString text =
        QStringLiteral("Nie można wczytać profilu '%1': plik jest uszkodzony (%2).\n\nPlik: %3\n\n")
            .arg(name, QString::fromStdString(damaged.reason),
                 QDir::toNativeSeparators(damaged.path));
    text += QStringLiteral(
        "Plik pozostaje nietknięty: program nic w nim nie zapisze, dopóki sam tego nie wybierzesz "
        "(💾 Zapisz).\n");
    if (!damaged.copy_path.isEmpty())
        text += QStringLiteral("Kopię uszkodzonego pliku zachowano obok jako: %1\n")
                    .arg(QFileInfo(damaged.copy_path).fileName());
    else
        text += QStringLiteral("Nie udało się zachować kopii pliku: %1\n")
                    .arg(QString::fromStdString(damaged.copy_error));
    text += QStringLiteral("\nDo tego czasu program używa ustawień wzorcowych (config.json).");
    return text;
}

std::string dump_document(const Json& document) {
    return document.dump(4, ' ', false, Json::error_handler_t::replace);
}

bool write_bytes_atomic(const QString& path, const QByteArray& bytes, std::string* error) {
    // Lets each case below fill the optional error and return false in one expression.
    const auto fail = [&](const QString& text) {
        if (error) *error = text.toStdString();
        return false;
    };
    const QString shown = QDir::toNativeSeparators(path);
    // Written, it would be refused by the next read as damaged.
    if (bytes.size() > MAX_DOCUMENT_BYTES)
        return fail(QStringLiteral("Dokument ma %1 MiB, a program wczytuje pliki konfiguracji "
                                   "najwyżej do %2 MiB, więc nie został zapisany; poprzednia "
                                   "wersja pliku pozostała bez zmian (plik: %3).")
                        .arg(double(bytes.size()) / (1024 * 1024), 0, 'f', 1)
                        .arg(MAX_DOCUMENT_BYTES / (1024 * 1024))
                        .arg(shown));
    using Fault = platform::ReplaceResult::Fault;
    const platform::ReplaceResult result =
        platform::replace_file(path_from_utf8(path.toStdString()),
                               std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (result.ok()) return true;
    // A full disk is looked for before the fault kinds, so the user gets advice on freeing space
    // whichever step ran out of it.
    bool disk_full = result.error == ENOSPC;
#ifdef EDQUOT
    // The quota error is not defined on every platform, hence the guard. To the user it means the
    // same as a full disk.
    disk_full = disk_full || result.error == EDQUOT;
#endif
    if (disk_full)
        return fail(QStringLiteral("Brak miejsca na dysku: plik %1 nie został zapisany. "
                                   "Poprzednia wersja pliku pozostała bez zmian; zwolnij miejsce "
                                   "na dysku i zapisz ponownie.")
                        .arg(shown));
    switch (result.fault) {
        case Fault::Link:
            return fail(QStringLiteral("Plik %1 jest dowiązaniem do innego pliku: program nie "
                                       "zapisuje przez dowiązania, żeby nie nadpisać cudzego "
                                       "pliku. Zastąp dowiązanie zwykłym plikiem i zapisz "
                                       "ponownie.")
                            .arg(shown));
        case Fault::ReadOnlyFolder:
            return fail(QStringLiteral("Folder %1 jest tylko do odczytu, więc plik %2 nie został "
                                       "zapisany. Przywróć prawo zapisu do folderu i zapisz "
                                       "ponownie.")
                            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
                                 QFileInfo(path).fileName()));
        case Fault::ReadOnlyFile:
            return fail(QStringLiteral("Plik %1 jest tylko do odczytu, więc nie został zapisany.")
                            .arg(shown));
        // Faults without advice of their own go on to the general message below.
        default:
            break;
    }
    QString reason = QStringLiteral("nie udało się zapisać pliku");
    if (!result.system_text.empty())
        reason += QStringLiteral(": ") + QString::fromStdString(result.system_text);
    // describe_file_error adds the path, or the length limit when the name is too long, which is
    // the likely cause of an otherwise puzzling system text.
    if (error) *error = describe_file_error(path, reason);
    return false;
}

bool write_json_atomic(const QString& path, const Json& document, std::string* error) {
    // Keys are written just as they stand in the document. ConfigStore::write_document protects
    // them before it calls this, so a document with plain keys should go that way.
    return write_bytes_atomic(path, QByteArray::fromStdString(dump_document(document)), error);
}

QStringList list_profiles(const QString& profiles_dir) {
    QStringList names;
    const QStringList files =
        QDir(profiles_dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // "gabinet.json" is listed as "gabinet", while "gabinet.damaged-2026-01-31.json" is left out
    // although it ends in .json too.
    for (const QString& file : files)
        if (file.endsWith(QStringLiteral(".json")) &&
            !damaged_copy_pattern().match(file).hasMatch())
            names << file.chopped(5);
    return names;
}

// ---- API keys at rest ----------------------------------------------------------------------

void reveal_keys(Json& document, platform::SecretProtector& protector, std::vector<LogLine>* log,
                 std::map<std::string, std::string>* unopened) {
    for_each_key(document, [&](Json& value, const std::string& where) {
        const std::string stored = value.get<std::string>();
        // A plain key is already usable and stays as it is; the next save through write_document
        // protects it.
        if (!platform::is_protected_secret(stored)) return;
        std::string why;
        if (auto plain = protector.unprotect(stored, &why)) {
            value = *plain;
            return;
        }
        // The stored form is kept under its label because the document is about to lose it.
        // Without this the next save would write an empty key over one that may open again later.
        if (unopened) (*unopened)[where] = stored;
        // Blanked so that the protected text is not taken for the key itself.
        value = "";
        if (log)
            log->push_back({"WARN", "Nie można odczytać zabezpieczonego klucza API (" + where +
                                        "): " + why + ". Wpisz klucz ponownie w ustawieniach AI."});
    });
}

void restore_unopened_keys(Json& document, const std::map<std::string, std::string>& unopened) {
    for_each_key(document, [&](Json& value, const std::string& where) {
        auto it = unopened.find(where);
        // A key the user has typed since the load is not empty and wins over the stored one. Only
        // members present in the document are visited, so a removed provider does not come back.
        if (it != unopened.end() && value.get<std::string>().empty()) value = it->second;
    });
}

bool protect_keys(Json& document, platform::SecretProtector& protector, std::string* error) {
    bool ok = true;
    for_each_key(document, [&](Json& value, const std::string& where) {
        // for_each_key cannot be stopped midway, so after the first failure the remaining keys are
        // passed over and error keeps the first reason.
        if (!ok) return;
        const std::string plain = value.get<std::string>();
        // Protected values occur here because restore_unopened_keys put them back; protecting them
        // again would wrap them twice.
        if (plain.empty() || platform::is_protected_secret(plain)) return;
        std::string why;
        if (auto stored = protector.protect(plain, &why)) {
            value = *stored;
            return;
        }
        // Keys visited earlier are already changed at this point, so after a false result the
        // caller must throw the document away.
        ok = false;
        if (error) *error = "nie udało się zabezpieczyć klucza API (" + where + "): " + why;
    });
    return ok;
}

// ---- Pure rules ----------------------------------------------------------------------------

std::vector<std::string> normalize_tab_order(const Json& saved, bool* any_valid) {
    // The result holds each default tab exactly once, the saved ones first. ["ocr", "xyz", "ocr"]
    // gives ocr, then ipz, passport, diagnoses, education and physio. A value that is no array,
    // null included, gives the default order.
    std::vector<std::string> order;
    const auto known = [](const std::string& id) {
        for (auto d : DEFAULT_TAB_ORDER)
            if (d == id) return true;
        return false;
    };
    const auto listed = [&order](std::string_view id) {
        for (const auto& o : order)
            if (o == id) return true;
        return false;
    };
    if (saved.is_array()) {
        for (const auto& item : saved) {
            if (!item.is_string()) continue;
            const std::string id = item.get<std::string>();
            // A repeated identifier would build its tab twice.
            if (known(id) && !listed(id)) order.push_back(id);
        }
    }
    // Must be settled before the missing tabs are added, because after that the list is not empty
    // in any case.
    if (any_valid) *any_valid = !order.empty();
    for (auto d : DEFAULT_TAB_ORDER)
        if (!listed(d)) order.emplace_back(d);
    return order;
}

Json merge_documents(const std::optional<Json>& master, const std::optional<Json>& profile) {
    Json doc = Json::object();
    // The ordered object finds a key by a linear search; the index keeps a merge of many keys
    // linear.
    auto& members = static_cast<Json::object_t::Container&>(doc.get_ref<Json::object_t&>());
    // Maps each key to its position in members.
    std::unordered_map<std::string, std::size_t> index;
    for (const auto* layer : {&master, &profile}) {
        if (!*layer || !(*layer)->is_object()) continue;
        for (const auto& [key, value] : (*layer)->items()) {
            // emplace changes nothing when the key is known. Master {a:1, b:2} with profile {b:3,
            // c:4} puts 3 into position 1 and appends c at position 2, giving {a:1, b:3, c:4}.
            // Values are replaced whole, so a profile's ai_config is not mixed with the master's.
            const auto [it, added] = index.emplace(key, members.size());
            if (added)
                members.emplace_back(key, value);
            else
                members[it->second].second = value;
        }
    }
    // Reached when both layers are missing, are no objects or have no members.
    if (doc.empty()) return default_config();
    return doc;
}

DocFields doc_fields_of(const Json& document) {
    DocFields f;
    if (!document.is_object()) return f;
    auto df = document.find("doc_fields");
    // The object counts as present even if its values are all empty strings, as
    // build_master_document writes them. The two sections are not mixed: once doc_fields has a
    // member, "lekarz" is not looked at.
    const bool has_fields = df != document.end() && df->is_object() && !df->empty();
    if (has_fields) {
        // A number given without quotes, such as an npwz of 1234567, still shows as text through
        // text_of; null shows as empty.
        const auto get = [&](const char* key) {
            auto it = df->find(key);
            return it == df->end() ? std::string() : text_of(*it);
        };
        f.name = get("name");
        f.surname = get("surname");
        f.title = get("title");
        f.npwz = get("npwz");
        return f;
    }
    // The second source, with the same four fields under Polish member names.
    auto lekarz = document.find("lekarz");
    if (lekarz != document.end() && lekarz->is_object()) {
        const auto get = [&](const char* key) {
            auto it = lekarz->find(key);
            return it == lekarz->end() ? std::string() : text_of(*it);
        };
        f.name = get("imie");
        f.surname = get("nazwisko");
        f.title = get("tytul");
        f.npwz = get("pwz");
    }
    return f;
}

std::string shorten_model_name(const std::string& name) {
    // Counted in code points, so an accented letter is one character and the cut cannot fall
    // inside a UTF-8 sequence.
    const QList<uint> chars = QString::fromStdString(name).toUcs4();
    // 22 characters fit as they are. From 23 on, the first 19 and the three dots make 22 again.
    if (chars.size() <= 22) return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 19)
               .toStdString() +
           "...";
}

std::string status_model_name(const Json& ai_settings, const std::string& provider,
                              bool ocr_route) {
    if (!ai_settings.is_object()) return provider;
    auto it = ai_settings.find(provider);
    if (it == ai_settings.end() || !it->is_object()) return provider;
    // The model chosen for the route comes first, then the two general names. When all are missing
    // or blank, the provider's own name is shown.
    for (const char* key : {ocr_route ? "ocr_model" : "report_model", "model", "name"}) {
        const std::string value = string_member(*it, key);
        if (!trim(value).empty()) return value;
    }
    return provider;
}

AiState ai_state_of(const Json& document) {
    AiState s;
    auto it = document.is_object() ? document.find("ai_config") : document.end();
    // Anything but an object is replaced by the default section, so the lookups below can rely on
    // an object.
    s.ai_settings = (it != document.end() && it->is_object()) ? *it : default_ai_config();
    for (auto p : STANDARD_PROVIDERS) {
        const std::string name(p);
        if (!s.ai_settings.contains(name)) s.ai_settings[name] = {{"key", ""}, {"model", ""}};
    }
    // active_provider stands in for each route that has no choice of its own, and "gemini" stands
    // in when it is missing too.
    std::string active = string_member(s.ai_settings, "active_provider");
    if (active.empty()) active = "gemini";
    s.ocr_provider = string_member(s.ai_settings, "active_ocr_provider");
    if (s.ocr_provider.empty()) s.ocr_provider = active;
    s.report_provider = string_member(s.ai_settings, "active_report_provider");
    if (s.report_provider.empty()) s.report_provider = active;
    // The key comes from the report provider's section, not from the top-level api_key. It stays
    // empty when that provider has no section, which can happen with a name outside
    // STANDARD_PROVIDERS.
    if (auto section = s.ai_settings.find(s.report_provider); section != s.ai_settings.end())
        s.api_key = string_member(*section, "key");
    // With both routes on gemini and no key this is false; with OCR on openai and the report on
    // gemini it is true even without a report key.
    s.init_agent = !s.api_key.empty() || s.ocr_provider != s.report_provider;
    s.report_label =
        "RAPORT: " + shorten_model_name(status_model_name(s.ai_settings, s.report_provider, false));
    s.ocr_label =
        "OCR:  " + shorten_model_name(status_model_name(s.ai_settings, s.ocr_provider, true));
    return s;
}

// Accepts "800x600" and "800x600+10+-8", the latter giving x 10 and y -8. Any other form yields
// nothing, so a half-read geometry cannot reach the window.
std::optional<Geometry> parse_geometry(std::string_view text) {
    Geometry g;
    std::size_t i = 0;
    auto w = parse_int(text, i);
    if (!w || *w <= 0 || i >= text.size() || (text[i] != 'x' && text[i] != 'X'))
        return std::nullopt;
    ++i;
    auto h = parse_int(text, i);
    if (!h || *h <= 0) return std::nullopt;
    g.width = *w;
    g.height = *h;
    // A size alone is valid and leaves x and y unset, which load_gui_config uses to tell the two
    // forms apart.
    if (i == text.size()) return g;
    std::optional<int> pos[2];
    for (auto& p : pos) {
        if (i >= text.size() || (text[i] != '+' && text[i] != '-')) return std::nullopt;
        // "+-8" is a negative position; "-8" (an offset from the far edge) is read the same.
        if (text[i] == '+') ++i;
        p = parse_int(text, i);
        if (!p) return std::nullopt;
    }
    // Text left over after the position makes the whole geometry invalid.
    if (i != text.size()) return std::nullopt;
    g.x = pos[0];
    g.y = pos[1];
    return g;
}

std::string format_geometry(int width, int height, int x, int y) {
    // The plus is written before negative values too, so y -8 becomes "+-8". parse_geometry reads
    // that back, and load_gui_config looks for a plus before it parses at all.
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
           std::to_string(y);
}

QString clean_profile_file_name(const QString& name) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // Forbidden characters are dropped, not replaced: " raport: 1/2. " becomes "raport 12" once
    // the ends are trimmed as well.
    QString kept;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Covers the control characters below 0x20 and those from 0x7F to 0x9F.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || forbidden.contains(c)) continue;
        kept += c;
    }
    // Done after the filter, because dropping a character can bring a blank or a dot to the end.
    // Windows ignores trailing dots and spaces, so two names could otherwise mean one file.
    qsizetype b = 0, e = kept.size();
    while (b < e && (kept[b] == ' ' || kept[b] == '.')) ++b;
    while (e > b && (kept[e - 1] == ' ' || kept[e - 1] == '.')) --e;
    kept = kept.mid(b, e - b);
    // Checked last, on the final text, since the steps above can produce a device name: "C:ON"
    // turns into "CON". The result is empty when nothing usable was left, as for "...", and the
    // caller has to handle that.
    return unreserved_windows_name(kept);
}

QString clean_save_as_name(const QString& answer) { return clean_profile_file_name(answer); }

// ---- Documents to write --------------------------------------------------------------------

Json build_profile_document(const GuiConfigOut& values, const Json& app_config) {
    Json doc = Json::object();
    doc["api_key"] = trim(values.api_key_entry);
    // The keys inside are still plain at this stage; write_document protects them on its own copy.
    doc["ai_config"] = ai_section_for_save(values, app_config);
    doc["doc_fields"] = {{"name", trim(values.doc_fields.name)},
                         {"surname", trim(values.doc_fields.surname)},
                         {"title", trim(values.doc_fields.title)},
                         {"npwz", trim(values.doc_fields.npwz)}};
    doc["clinic_data"] = values.clinic_data.is_object() ? values.clinic_data : Json::object();
    doc["always_on_top"] = values.always_on_top;
    doc["main_window_geometry"] = values.main_window_geometry;
    doc["education_templates"] = to_json_list(values.education_templates);
    doc["physio_templates"] = to_json_list(values.physio_templates);
    doc["visit_templates"] = to_json_list(values.visit_templates);
    // An empty order means none was collected; normalizing null yields the default one.
    doc["tab_order"] = values.tab_order.empty() ? to_json_list(normalize_tab_order(Json()))
                                                : to_json_list(values.tab_order);
    for (const auto& sash : SASH_KEYS) {
        const std::string key(sash.key);
        auto it = values.sash_positions.find(key);
        // A splitter without a collected position is written as 400 whatever its key; the defaults
        // in SASH_KEYS are not consulted here.
        doc[key] = it == values.sash_positions.end() ? 400 : it->second;
    }
    return doc;
}

Json build_master_document(const GuiConfigOut& values, const Json& app_config) {
    Json doc = Json::object();
    doc["ai_config"] = ai_section_for_save(values, app_config);
    // The keys and the clinic data go into the master; the doctor's four fields are what is left
    // blank.
    doc["api_key"] = trim(values.api_key_entry);
    doc["doc_fields"] = {{"title", ""}, {"name", ""}, {"surname", ""}, {"npwz", ""}};
    doc["clinic_data"] = values.clinic_data.is_object() ? values.clinic_data : Json::object();
    doc["always_on_top"] = values.always_on_top;
    doc["main_window_geometry"] = values.main_window_geometry;
    doc["tab_order"] = values.tab_order.empty() ? to_json_list(normalize_tab_order(Json()))
                                                : to_json_list(values.tab_order);
    doc["education_templates"] = to_json_list(values.education_templates);
    doc["physio_templates"] = to_json_list(values.physio_templates);
    doc["visit_templates"] = to_json_list(values.visit_templates);
    for (const auto& sash : SASH_KEYS) {
        const std::string key(sash.key);
        // Left out of the master, so after a merge with such a master this position can come from
        // the profile alone.
        if (key == "diag_sash2") continue;
        auto it = values.sash_positions.find(key);
        doc[key] = it == values.sash_positions.end() ? 300 : it->second;
    }
    return doc;
}

// ---- ConfigStore ---------------------------------------------------------------------------

ConfigStore::ConfigStore(AppPaths paths, std::shared_ptr<platform::SecretProtector> protector)
    : paths_(std::move(paths)), protector_(std::move(protector)) {}

void ConfigStore::log(const std::string& level, const std::string& text) const {
    kelvora::log::entry(level, text);
}

void ConfigStore::print(const std::string& line) const { kelvora::log::print(line); }

void ConfigStore::provision(const QString& packaged_default) {
    // The namespace is spelled out because inside the class the plain name would find this member
    // function, not the free one.
    for (const auto& line : config::provision(paths_, packaged_default)) print(line);
}

std::vector<std::string> ConfigStore::_pre_load_config() const {
    // The default order is the answer on every early return below. The master is not consulted,
    // and no keys are opened because the document is dropped at the end.
    std::vector<std::string> order = normalize_tab_order(Json());
    if (config_file.isEmpty() || !QFileInfo::exists(config_file)) return order;
    ReadResult read = read_json_file(config_file);
    if (!read.document) {
        print("Błąd wczytywania kolejności zakładek: " + read.error);
        return order;
    }
    auto it = read.document->find("tab_order");
    bool any_valid = false;
    // A profile without the member is treated like one with an empty list, so any_valid turns
    // false and the default order stands.
    auto saved = normalize_tab_order(it == read.document->end() ? Json::array() : *it, &any_valid);
    if (any_valid) order = std::move(saved);
    return order;
}

GuiConfigIn ConfigStore::load_gui_config(bool silent) {
    GuiConfigIn in;
    // Each line goes both to the log and into the result, where the caller can show it.
    const auto note = [&](const std::string& level, const std::string& text) {
        in.log.push_back({level, text});
        log(level, text);
    };
    if (!silent) note("KONFIG", "Wczytywanie konfiguracji...");

    // Collected while the files are read and noted afterwards, so a damaged-profile line comes
    // before the key warnings.
    std::vector<LogLine> key_lines;
    std::map<std::string, std::string> master_unopened, unopened;
    std::optional<Json> master, profile;
    if (QFileInfo::exists(paths_.master_path)) {
        ReadResult read = read_json_file(paths_.master_path);
        // An unreadable master counts as absent here and the load goes on; telling the user is
        // left to the repair flow.
        if (read.document) {
            reveal_keys(*read.document, *protector_, &key_lines, &master_unopened);
            master = std::move(read.document);
        }
    }
    // Cleared before the profile is read, so that a file repaired since, or a switch to another
    // profile, lifts the ban in must_not_overwrite.
    damaged_.reset();
    if (!config_file.isEmpty() && QFileInfo::exists(config_file)) {
        ReadResult read = read_json_file(config_file);
        if (read.document) {
            reveal_keys(*read.document, *protector_, &key_lines, &unopened);
            profile = std::move(read.document);
            // Once read well, the file is forgotten here, so damage at a later time is reported as
            // new.
            reported_damaged_.removeAll(config_file);
        } else {
            // Written over by the next silent save, the file would be lost for good: it stays as
            // it is and a copy is kept for whoever repairs it.
            DamagedProfile damaged;
            damaged.path = config_file;
            damaged.reason = read.error;
            damaged.copy_path =
                keep_damaged_copy(config_file, QDate::currentDate(), &damaged.copy_error);
            // True at the first load that finds this file damaged, false on repeats, so the caller
            // can avoid showing the same message each time.
            damaged.first_time = !reported_damaged_.contains(config_file);
            if (damaged.first_time) reported_damaged_ << config_file;
            std::string line = "Błąd profilu: " + read.error + ". Plik pozostaje bez zmian";
            line +=
                damaged.copy_path.isEmpty()
                    ? "; nie udało się zachować kopii: " + damaged.copy_error + "."
                    : "; kopia: " + QDir::toNativeSeparators(damaged.copy_path).toStdString() + ".";
            note("BŁĄD", line);
            // The member takes its copy first; the next line moves the contents away.
            damaged_ = damaged;
            in.damaged_profile = std::move(damaged);
        }
    }
    for (const auto& line : key_lines) note(line.level, line.text);
    // A master key is kept only where the master's value is the one in force: a profile's own
    // ai_config (or api_key) replaces it whole, with whatever keys that profile holds.
    for (auto& [where, stored] : master_unopened) {
        // "ai_config.gemini" gives "ai_config". "api_key" has no dot, so find returns npos and
        // substr takes the whole label.
        const std::string top = where.substr(0, where.find('.'));
        if (!profile || !profile->contains(top)) unopened.emplace(where, std::move(stored));
    }
    // Replaced whole, so that unopened keys of a profile loaded earlier cannot end up in this
    // one's file.
    unopened_keys_ = std::move(unopened);

    in.app_config = merge_documents(master, profile);
    app_config = in.app_config;
    const Json& doc = in.app_config;
    try {
        auto clinic = doc.find("clinic_data");
        in.clinic_data = (clinic != doc.end() && clinic->is_object()) ? *clinic : Json::object();
        in.doc_fields = doc_fields_of(doc);
        in.ai = ai_state_of(doc);
        in.education_templates = string_list(doc, "education_templates");
        in.physio_templates = string_list(doc, "physio_templates");
        in.visit_templates = string_list(doc, "visit_templates");
        // A missing or empty list leaves in.tab_order as it was constructed, which differs from
        // filling in the default order.
        if (auto order = doc.find("tab_order");
            order != doc.end() && order->is_array() && !order->empty())
            in.tab_order = normalize_tab_order(*order);
        const std::string geometry = string_member(doc, "main_window_geometry");
        // A size without a position is ignored.
        if (geometry.find('+') != std::string::npos) {
            auto g = parse_geometry(geometry);
            if (g && g->x) in.geometry = g;
        }
        if (!silent) {
            if (in.damaged_profile)
                note("WARN",
                     "Profil nie został wczytany (plik uszkodzony): obowiązują ustawienia "
                     "wzorcowe.");
            else
                in.loaded_note = "Konfiguracja wczytana poprawnie.";
        }
    } catch (const std::exception& e) {
        // Fields filled before the exception keep their values; ok tells the caller that the set
        // may be incomplete.
        in.ok = false;
        if (!silent) note("BŁĄD", std::string("Błąd ładowania: ") + e.what());
    }
    return in;
}

bool ConfigStore::write_document(const QString& path, const Json& document, std::string* error) {
    // A copy, because the caller's document has to keep its plain keys for use in the running
    // program.
    Json on_disk = document;
    restore_unopened_keys(on_disk, unopened_keys_);
    // If one key cannot be protected, nothing is written and the old file stays, so no key lands
    // on disk in plain form by this route.
    if (!protect_keys(on_disk, *protector_, error)) return false;
    return write_json_atomic(path, on_disk, error);
}

bool ConfigStore::must_not_overwrite(const QString& path) const {
    // Absolute paths are compared, so a relative and a full spelling of one file match.
    // write_document does not ask this itself: the caller has to check before saving.
    return damaged_ && !path.isEmpty() &&
           QFileInfo(damaged_->path).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
}

QString ConfigStore::active_profile_name() const {
    // No active profile is an ordinary state, shown under this placeholder name.
    if (config_file.isEmpty()) return QStringLiteral("Nieznany");
    QString name = QFileInfo(config_file).fileName();
    if (name.endsWith(QStringLiteral(".json"))) name.chop(5);
    return name;
}

}  // namespace kelvora::config

// glib's headers use `signals` as a name, so they come before any Qt header.
#include <libsecret/secret.h>
// (keep this order)
#include "platform/sodium_secret_protector.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/replace_file.h"

namespace kelvora::platform {

namespace {

// Sits between PROTECTED_TAG and the base64 text in what protect() writes; unprotect() turns away
// a tagged value with another scheme before it decodes anything or asks for a key.
constexpr std::string_view SCHEME = "secretbox:";

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Strict decoding: one character outside the alphabet fails the whole text instead of being
// skipped, so callers strip line ends first. An empty text decodes to zero bytes, which the
// callers' length checks reject.
std::optional<std::string> decode_base64(std::string_view text) {
    auto decoded =
        QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded.toStdString();
}

std::string encode_base64(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// sodium_init() returns 0 the first time, 1 when already initialised and -1 on failure. The static
// keeps the first answer, so a failure lasts for the life of the process.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// load() and save() must pass the same schema and "application" attribute, or the lookup would not
// find the stored entry. Being static, the schema outlives the calls that receive its address.
const SecretSchema* key_schema() {
    static const SecretSchema schema = {"org.kelvora.ConfigKey",
                                        SECRET_SCHEMA_NONE,
                                        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

}  // namespace

// ---- FileKeyStore --------------------------------------------------------------------------

std::optional<std::string> FileKeyStore::load(std::string* error) {
    // The flag describes the latest load alone. It tells ensure_key() whether a key may exist that
    // could not be read, in which case no new one may be made.
    unreadable_ = false;
    const QByteArray native = QFile::encodeName(path_);
    // Non-blocking: a pipe planted in its place must not hang the start.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is the normal first start: no error text and no flag, so ensure_key() may
        // create a key. Other failures, such as ELOOP from O_NOFOLLOW on a symlink or EACCES, mean
        // something is there and set the flag.
        if (errno == ENOENT) return std::nullopt;
        unreadable_ = true;
        set_error(error, "nie można otworzyć pliku klucza " + path_.toStdString() + ": " +
                             std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    std::string text;
    std::string why;
    // Checked through the descriptor, not the path, so the type, size and mode belong to the very
    // file that is read, even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0) {
        why = std::string("nie można odczytać pliku klucza: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "w miejscu pliku klucza jest coś innego niż plik";
    } else if (st.st_size >= 4096) {
        why = "plik klucza jest za duży (" + std::to_string(st.st_size) + " bajtów)";
    } else {
        // A key file someone else may read is tightened rather than trusted as it is.
        if ((st.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // read() may deliver less than asked or be interrupted by a signal, so it repeats until
        // the size from fstat is reached. A file that shrank meanwhile gives 0 early, and the
        // resize below drops the unfilled tail.
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::string("nie można odczytać pliku klucza: ") + std::strerror(errno);
                break;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    // save() ends the file with a newline, which the strict decoder would refuse. A 32-byte key is
    // 44 base64 characters, 45 bytes with the newline; an empty or cut file fails the length check
    // and counts as unreadable, not as absent.
    if (why.empty()) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        auto key = decode_base64(text);
        if (key && key->size() == crypto_secretbox_KEYBYTES) return key;
        why = "uszkodzony plik klucza";
    }
    unreadable_ = true;
    set_error(error, why + " (" + path_.toStdString() + ")");
    return std::nullopt;
}

// True means that a key file is in place, not that it holds this key: an existing file is kept and
// also reported as success. The caller has to load the key back before using it.
bool FileKeyStore::save(const std::string& key, std::string* error) {
    const QFileInfo info(path_);
    const QString dir = info.absolutePath();
    if (!QDir().exists(dir)) {
        if (!QDir().mkpath(dir)) {
            set_error(error, "nie można utworzyć folderu " + dir.toStdString());
            return false;
        }
        (void)::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    // Two first starts at once each make a key: the first complete file keeps the name, and
    // the other start reads that one back (ensure_key) instead of replacing it.
    const ReplaceResult result =
        create_file_once(QFile::encodeName(path_).toStdString(), encode_base64(key) + "\n");
    if (result.ok() || result.fault == ReplaceResult::Fault::Exists) return true;
    if (result.error == ENOSPC)
        set_error(error, "zapis klucza: brak miejsca na dysku (" + path_.toStdString() + ")");
    else
        set_error(error, "zapis klucza: " + result.system_text + " (" + path_.toStdString() + ")");
    return false;
}

// ---- SecretServiceKeyStore -----------------------------------------------------------------

std::optional<std::string> SecretServiceKeyStore::load(std::string* error) {
    unreadable_ = false;
    GError* gerror = nullptr;
    gchar* stored = secret_password_lookup_sync(key_schema(), nullptr, &gerror, "application",
                                                "kelvora", nullptr);
    // An unreachable service gives a reason but leaves unreadable_ false, so ensure_key() can
    // still use or fill the fallback store. A null result without a GError means there is no
    // entry; a malformed entry sets the flag and blocks a new key.
    if (gerror) {
        set_error(error, std::string("Secret Service: ") + gerror->message);
        g_error_free(gerror);
        return std::nullopt;
    }
    if (!stored) return std::nullopt;
    auto key = decode_base64(stored);
    // The returned string belongs to the caller and needs libsecret's own free function, which
    // also clears the memory. The decoded key is already a separate copy.
    secret_password_free(stored);
    if (!key || key->size() != crypto_secretbox_KEYBYTES) {
        unreadable_ = true;
        set_error(error, "Secret Service: uszkodzony klucz");
        return std::nullopt;
    }
    return key;
}

bool SecretServiceKeyStore::save(const std::string& key, std::string* error) {
    GError* gerror = nullptr;
    const std::string text = encode_base64(key);
    // Storing under matching attributes replaces an existing entry, so ensure_key() calls this
    // after the loads found no key and no unreadable one.
    const gboolean ok = secret_password_store_sync(
        key_schema(), SECRET_COLLECTION_DEFAULT, "Kelvora: klucz szyfrowania konfiguracji",
        text.c_str(), nullptr, &gerror, "application", "kelvora", nullptr);
    if (gerror) {
        set_error(error, std::string("Secret Service: ") + gerror->message);
        g_error_free(gerror);
        return false;
    }
    return ok;
}

// ---- SodiumSecretProtector -----------------------------------------------------------------

SodiumSecretProtector::SodiumSecretProtector(std::unique_ptr<KeyStore> primary,
                                             std::unique_ptr<KeyStore> fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {}

// Fills keys_ on first use: load from both stores, and if neither has a key nor holds an
// unreadable one, make one and save it. Once keys_ has an entry, later calls return without
// touching the stores.
bool SodiumSecretProtector::ensure_key(std::string* error) {
    if (!sodium_ready()) {
        set_error(error, "libsodium nie działa");
        return false;
    }
    if (!keys_.empty()) return true;
    std::string reasons, unreadable;
    // The fallback is read even when the primary has a key, since older values may be protected
    // with either. Equal keys are kept once: K1 and K1 give {K1}, K1 and K2 give {K1, K2}. The
    // order matters, as protect() uses keys_[0].
    for (KeyStore* store : {primary_.get(), fallback_.get()}) {
        if (!store) continue;
        std::string why;
        if (auto key = store->load(&why)) {
            if (keys_.empty() || keys_[0] != *key) keys_.push_back(std::move(*key));
        } else if (!why.empty()) {
            reasons += (reasons.empty() ? "" : "; ") + why;
            if (store->holds_unreadable_key()) unreadable += (unreadable.empty() ? "" : "; ") + why;
        }
    }
    // One usable key is enough to go on; trouble with the other store is not reported then.
    if (!keys_.empty()) return true;
    if (!unreadable.empty()) {
        // A fresh key would take the stored one's place and every protected value with it.
        set_error(error, "nie można otworzyć magazynu kluczy: " + unreadable +
                             "; magazyn i zapisane klucze API pozostają bez zmian");
        return false;
    }
    std::string fresh(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    // The first store that accepts the key ends the loop, so a new key goes to one store. When the
    // primary refuses, its reason is kept for the final message and the fallback is tried.
    for (KeyStore* store : {primary_.get(), fallback_.get()}) {
        if (!store) continue;
        std::string why;
        if (store->save(fresh, &why)) {
            // Another start may have stored its own key a moment earlier: the key the store holds
            // now is the one every instance uses.
            auto stored = store->load(&why);
            // The stored key is used from here on, so the generated one is wiped whether or not
            // reading back worked. sodium_memzero is not optimised away as a plain memset could
            // be.
            sodium_memzero(fresh.data(), fresh.size());
            if (!stored) {
                set_error(error, "nie można odczytać zapisanego klucza szyfrowania: " + why);
                return false;
            }
            keys_.push_back(std::move(*stored));
            return true;
        }
        if (!why.empty()) reasons += (reasons.empty() ? "" : "; ") + why;
    }
    sodium_memzero(fresh.data(), fresh.size());
    set_error(error, "brak miejsca na klucz szyfrowania: " + reasons);
    return false;
}

std::optional<std::string> SodiumSecretProtector::protect(std::string_view plain,
                                                          std::string* error) {
    if (!ensure_key(error)) return std::nullopt;
    // Layout: 24-byte nonce, 16-byte MAC, then ciphertext as long as the plain text. Ten bytes of
    // text make a 50-byte box, which is 68 base64 characters.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under the same key, so each call draws a new one and stores it in
    // front. Protecting the same text twice therefore gives different results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(keys_[0].data()));
    return std::string(PROTECTED_TAG) + std::string(SCHEME) + encode_base64(box);
}

std::optional<std::string> SodiumSecretProtector::unprotect(std::string_view stored,
                                                            std::string* error) {
    // A value without the tag is returned as it is and needs no key.
    if (!is_protected_secret(stored)) return std::string(stored);
    std::string_view rest = stored.substr(PROTECTED_TAG.size());
    if (rest.substr(0, SCHEME.size()) != SCHEME) {
        set_error(error, "zapisany innym mechanizmem (inny system lub komputer)");
        return std::nullopt;
    }
    auto box = decode_base64(rest.substr(SCHEME.size()));
    // The minimum of 40 bytes keeps the two subtractions below from wrapping around. Exactly 40 is
    // valid and stands for an empty text.
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        set_error(error, "uszkodzony zapis");
        return std::nullopt;
    }
    // Asked for after the format checks, so plain or malformed values do not open the key stores.
    if (!ensure_key(error)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
    // Includes the MAC: a 50-byte box gives 26 here and 10 bytes of plain text.
    const std::size_t cipher_len = box->size() - crypto_secretbox_NONCEBYTES;
    std::string plain(cipher_len - crypto_secretbox_MACBYTES, '\0');
    // Opening checks the MAC, so a wrong key is refused rather than yielding garbage, and the next
    // key gets its turn.
    for (const auto& key : keys_) {
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                       nonce + crypto_secretbox_NONCEBYTES, cipher_len, nonce,
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0)
            return plain;
    }
    // A failed MAC looks the same for a wrong key and for altered data, so the message names both.
    set_error(error, "nie pasuje do klucza tego użytkownika lub został zmieniony");
    return std::nullopt;
}

std::unique_ptr<SecretProtector> make_native_secret_protector(const QString& app_data_dir) {
    auto file = std::make_unique<FileKeyStore>(app_data_dir + QStringLiteral("/secret.key"));
    // Lets headless runs (tests, CI) keep the key out of a real keyring.
    if (qEnvironmentVariable("KELVORA_KEY_STORE") == QStringLiteral("file"))
        return std::make_unique<SodiumSecretProtector>(std::move(file));
    // The Secret Service comes first, so its key is the one used for protecting when both stores
    // have one.
    return std::make_unique<SodiumSecretProtector>(std::make_unique<SecretServiceKeyStore>(),
                                                   std::move(file));
}

}  // namespace kelvora::platform

#pragma once
// libsodium secretbox with one random 32-byte key per user, kept by a KeyStore.
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/secret_protector.h"

namespace kelvora::platform {

class KeyStore {
  public:
    virtual ~KeyStore() = default;
    // The stored key (raw bytes), nullopt when none is stored yet; error set when the store
    // itself is unreachable.
    [[nodiscard]] virtual std::optional<std::string> load(std::string* error) = 0;
    // Stores the key. The file store creates it only where none is stored yet: a key another start
    // stored a moment earlier stays, save still returns true, and load() gives the one in force.
    [[nodiscard]] virtual bool save(const std::string& key, std::string* error) = 0;
    // After a load that found no key: true when one is stored but could not be read (damaged,
    // too large, unreadable). No new key may then be made in its place: every value it
    // protected would be lost.
    [[nodiscard]] virtual bool holds_unreadable_key() const { return false; }
};

// A file readable by its owner only (0600), in a folder created 0700 when missing.
class FileKeyStore : public KeyStore {
  public:
    explicit FileKeyStore(QString path) : path_(std::move(path)) {}
    std::optional<std::string> load(std::string* error) override;
    bool save(const std::string& key, std::string* error) override;
    [[nodiscard]] bool holds_unreadable_key() const override { return unreadable_; }
    [[nodiscard]] const QString& path() const { return path_; }

  private:
    QString path_;
    bool unreadable_ = false;
};

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret.
class SecretServiceKeyStore : public KeyStore {
  public:
    std::optional<std::string> load(std::string* error) override;
    bool save(const std::string& key, std::string* error) override;
    [[nodiscard]] bool holds_unreadable_key() const override { return unreadable_; }

  private:
    bool unreadable_ = false;
};

class SodiumSecretProtector : public SecretProtector {
  public:
    // Reads the stores when a key is first needed: the first key found protects, and every key
    // found opens (values written while the Secret Service was away stay readable when it is
    // back). With no key anywhere a new one is saved into the first store that accepts it,
    // unless a store holds a key it could not read: then nothing is protected or opened.
    explicit SodiumSecretProtector(std::unique_ptr<KeyStore> primary,
                                   std::unique_ptr<KeyStore> fallback = nullptr);
    std::optional<std::string> protect(std::string_view plain,
                                       std::string* error = nullptr) override;
    std::optional<std::string> unprotect(std::string_view stored,
                                         std::string* error = nullptr) override;

  private:
    [[nodiscard]] bool ensure_key(std::string* error);
    std::unique_ptr<KeyStore> primary_;
    std::unique_ptr<KeyStore> fallback_;
    std::vector<std::string> keys_;  // keys_[0] protects
};

}  // namespace kelvora::platform

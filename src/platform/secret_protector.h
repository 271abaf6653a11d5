#pragma once
// API keys at rest: protected per user (DPAPI on Windows, libsodium secretbox elsewhere) and
// stored as a tagged text, so a plain key from an older file is still told apart and read.
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::platform {

// Every protected value starts with this tag; the scheme name and the base64 body follow,
// e.g. "enc:v1:secretbox:AbC..." or "enc:v1:dpapi:AbC...".
inline constexpr std::string_view PROTECTED_TAG = "enc:v1:";

[[nodiscard]] bool is_protected_secret(std::string_view stored);

class SecretProtector {
  public:
    virtual ~SecretProtector() = default;
    // The tagged text to store, or nullopt (with a reason) when protection is unavailable.
    [[nodiscard]] virtual std::optional<std::string> protect(std::string_view plain,
                                                             std::string* error = nullptr) = 0;
    // The plain secret, or nullopt when the value cannot be opened here (another user or
    // machine, another scheme, tampered text). Untagged input is returned as it is.
    [[nodiscard]] virtual std::optional<std::string> unprotect(std::string_view stored,
                                                               std::string* error = nullptr) = 0;
};

// The OS implementation. On Linux the per-user key lives in the Secret Service, or in a
// 0600 key file inside app_data_dir when no Secret Service is running.
[[nodiscard]] std::unique_ptr<SecretProtector> make_native_secret_protector(
    const QString& app_data_dir);

}  // namespace kelvora::platform

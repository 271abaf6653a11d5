/*
 * Encrypts secrets with Windows DPAPI and turns the resulting blob into tagged text that can be
 * stored. protect() builds tag, scheme and base64 body; unprotect() strips them in the same order
 * before it decrypts, so the two must change together. No key is kept here, as Windows manages it
 * for the user's account. Buffers that DPAPI hands back are copied and then released with
 * LocalFree.
 */
#include <windows.h>
// (windows.h first)
#include <wincrypt.h>

#include <QByteArray>

#include "platform/secret_protector.h"

namespace kelvora::platform {

namespace {

constexpr std::string_view SCHEME = "dpapi:";

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// DPAPI ties the blob to this Windows user (and machine for local accounts).
class DpapiSecretProtector : public SecretProtector {
  public:
    std::optional<std::string> protect(std::string_view plain, std::string* error) override {
        DATA_BLOB in{static_cast<DWORD>(plain.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
        DATA_BLOB out{};
        // With CRYPTPROTECT_UI_FORBIDDEN the call fails rather than showing a prompt.
        if (!CryptProtectData(&in, L"Kelvora", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out)) {
            set_error(error, "CryptProtectData: kod " + std::to_string(GetLastError()));
            return std::nullopt;
        }
        const QByteArray blob(reinterpret_cast<const char*>(out.pbData),
                              static_cast<qsizetype>(out.cbData));
        LocalFree(out.pbData);
        return std::string(PROTECTED_TAG) + std::string(SCHEME) + blob.toBase64().toStdString();
    }

    std::optional<std::string> unprotect(std::string_view stored, std::string* error) override {
        if (!is_protected_secret(stored)) return std::string(stored);
        std::string_view rest = stored.substr(PROTECTED_TAG.size());
        // For "enc:v1:dpapi:AbC" rest is "dpapi:AbC" and passes; for "enc:v1:secretbox:AbC" the
        // first six characters are "secret" and the value is refused. substr() shortens its count
        // to what is there, so a value that ends right after the tag is refused too, without an
        // exception.
        if (rest.substr(0, SCHEME.size()) != SCHEME) {
            set_error(error, "zapisany innym mechanizmem (inny system lub komputer)");
            return std::nullopt;
        }
        rest.remove_prefix(SCHEME.size());
        // By default Qt skips characters that are not base64; aborting reports damaged text here
        // instead of passing different bytes to DPAPI.
        auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(rest.data(), static_cast<qsizetype>(rest.size())),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            set_error(error, "uszkodzony zapis");
            return std::nullopt;
        }
        DATA_BLOB in{static_cast<DWORD>(decoded.decoded.size()),
                     reinterpret_cast<BYTE*>(decoded.decoded.data())};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                                &out)) {
            set_error(error, "zapisany na innym koncie lub komputerze albo zmieniony");
            return std::nullopt;
        }
        std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
        // Wipes the decrypted bytes before the memory goes back to the heap; the copy returned in
        // plain is the caller's to look after.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }
};

}  // namespace

std::unique_ptr<SecretProtector> make_native_secret_protector(const QString&) {
    return std::make_unique<DpapiSecretProtector>();
}

}  // namespace kelvora::platform

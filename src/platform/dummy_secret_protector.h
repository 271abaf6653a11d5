/*
 * Turns plain text into a tagged Base64 string and back, with no key and no state. protect writes
 * PROTECTED_TAG, then "dummy:", then the Base64 text, so "abc" ends in "dummy:YWJj". unprotect
 * checks those parts in the same order before it decodes.
 */
#pragma once
// Reversible stand-in for tests that need protected keys without any key store.
// Not protection at all: never use it outside tests.
#include <QByteArray>

#include "platform/secret_protector.h"

namespace kelvora::platform {

class DummySecretProtector : public SecretProtector {
  public:
    std::optional<std::string> protect(std::string_view plain, std::string* = nullptr) override {
        QByteArray raw(plain.data(), static_cast<qsizetype>(plain.size()));
        return std::string(PROTECTED_TAG) + "dummy:" + raw.toBase64().toStdString();
    }
    std::optional<std::string> unprotect(std::string_view stored,
                                         std::string* error = nullptr) override {
        // Text that is_protected_secret does not recognise comes back unchanged, not as an error.
        if (!is_protected_secret(stored)) return std::string(stored);
        const std::string prefix = std::string(PROTECTED_TAG) + "dummy:";
        if (stored.substr(0, prefix.size()) != prefix) {
            if (error) *error = "unknown scheme";
            return std::nullopt;
        }
        auto body = stored.substr(prefix.size());
        // With AbortOnBase64DecodingErrors a stray character fails the whole decode; the default
        // mode would skip it and return altered text.
        auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(body.data(), static_cast<qsizetype>(body.size())),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            if (error) *error = "bad base64";
            return std::nullopt;
        }
        return decoded.decoded.toStdString();
    }
};

}  // namespace kelvora::platform

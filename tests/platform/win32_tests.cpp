// The Win32 implementations under Wine: DPAPI, a global hot key reached by a synthetic key.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "platform/global_hotkeys.h"
#include "platform/key_sender.h"
#include "platform/secret_protector.h"

namespace kelvora::platform {
namespace {

TEST(DpapiSecretProtector, RoundTripsEveryKindOfKey) {
    const auto protector = make_native_secret_protector(QString());
    ASSERT_TRUE(protector);
    const std::string keys[] = {
        "sk-proj-abcDEF0123456789",
        "klucz z polskimi literami: zażółć gęślą jaźń",
        std::string(4096, 'k'),
        std::string("with\0nul", 8),
    };
    for (const auto& key : keys) {
        std::string error;
        const auto stored = protector->protect(key, &error);
        ASSERT_TRUE(stored) << error;
        EXPECT_EQ(stored->rfind("enc:v1:dpapi:", 0), 0u) << *stored;
        EXPECT_EQ(stored->find(key.substr(0, 8)), std::string::npos) << "stored in clear";
        const auto opened = protector->unprotect(*stored, &error);
        ASSERT_TRUE(opened) << error;
        EXPECT_EQ(*opened, key);
    }
}

TEST(DpapiSecretProtector, TamperedOrForeignTextDoesNotOpen) {
    const auto protector = make_native_secret_protector(QString());
    const auto stored = protector->protect("sk-secret");
    ASSERT_TRUE(stored);
    // One changed character in the encrypted part near the end (the header fields before it
    // may be read without checking).
    std::string tampered = *stored;
    char& c = tampered[tampered.size() - 12];
    c = c == 'A' ? 'B' : 'A';
    const std::string cases[] = {tampered, "enc:v1:dpapi:", "enc:v1:dpapi:!!!not base64!!!",
                                 "enc:v1:secretbox:AAAA"};
    for (const auto& text : cases) EXPECT_FALSE(protector->unprotect(text)) << text;
    // A plain key from an older file is returned as it is.
    EXPECT_EQ(protector->unprotect("sk-plain"), "sk-plain");
}

TEST(Win32Hotkeys, RegisteredKeyIsReceivedFromASyntheticPress) {
    const auto hotkeys = make_native_hotkeys();
    const auto sender = make_native_key_sender();
    ASSERT_TRUE(hotkeys && sender);
    std::promise<void> pressed;
    auto received = pressed.get_future();
    QString error;
    const Hotkey chord{HOTKEY_CTRL | HOTKEY_ALT, 'K'};
    ASSERT_TRUE(hotkeys->register_hotkey(
        chord,
        [&pressed, once = std::make_shared<std::once_flag>()] {
            std::call_once(*once, [&pressed] { pressed.set_value(); });
        },
        &error))
        << error.toStdString();
    ASSERT_TRUE(sender->send_chord(chord, &error)) << error.toStdString();
    // A generous bound that only ends a hung run; the test asserts arrival, not speed.
    EXPECT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    hotkeys->unregister_all();
}

}  // namespace
}  // namespace kelvora::platform

// libsodium protection of API keys with a file-kept key (the Secret Service is left alone).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <latch>
#include <thread>
#include <vector>

#include "platform/replace_file.h"
#include "platform/sodium_secret_protector.h"

namespace kelvora::platform {
namespace {

// Each test gets its own temporary folder, deleted with the fixture. The key path lies in a
// subfolder that does not exist yet, so saving the first key has to create it.
class SodiumTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Each call builds a new protector over its own FileKeyStore. Two of them share nothing but
    // the key file, which makes a second call stand for a restart, and another key_name for a
    // different key.
    std::unique_ptr<SodiumSecretProtector> make(const QString& key_name = "secret.key") {
        return std::make_unique<SodiumSecretProtector>(
            std::make_unique<FileKeyStore>(dir.filePath("sub/" + key_name)));
    }
    QTemporaryDir dir;
};

TEST_F(SodiumTest, RoundTripWithTaggedTextAndOwnerOnlyKeyFile) {
    auto p = make();
    // The values are an ordinary key, an empty text, one with multi-byte letters and one of 5000
    // bytes.
    for (std::string plain : {std::string("sk-proj-ABC123"), std::string(), std::string("zażółć"),
                              std::string(5000, 'k')}) {
        std::string error;
        const auto stored = p->protect(plain, &error);
        ASSERT_TRUE(stored) << error;
        EXPECT_TRUE(is_protected_secret(*stored));
        EXPECT_EQ(stored->rfind("enc:v1:secretbox:", 0), 0u);
        // An empty text is found at position 0 of any string, so the check for a leak makes sense
        // only for the others.
        if (!plain.empty()) {
            EXPECT_EQ(stored->find(plain), std::string::npos);
        }
        EXPECT_EQ(p->unprotect(*stored, &error), plain) << error;
    }
    // A fresh nonce every time: the same key never gives the same text.
    EXPECT_NE(p->protect("x"), p->protect("x"));

    struct stat st {};
    // Checked after the loop because the key file exists only once something has been protected.
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("sub/secret.key")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("sub")).constData(), &st), 0);
    // For the folder only the group and other bits are tested, and none of them may be set.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // A second instance (next start of the program) finds the same key.
    const auto stored = p->protect("sk-live");
    EXPECT_EQ(make()->unprotect(*stored), "sk-live");
}

TEST_F(SodiumTest, TamperedForeignAndPlainValues) {
    auto p = make();
    const std::string stored = *p->protect("sk-proj-ABC123");
    const std::string prefix = "enc:v1:secretbox:";
    QByteArray box =
        QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(prefix.size())));
    // The bit is flipped in the decoded bytes, not in the text, so the value stays valid Base64
    // and must be refused by the box's authentication, not by the decoder.
    box[box.size() - 1] = static_cast<char>(box[box.size() - 1] ^ 1);
    const std::string tampered = prefix + box.toBase64().toStdString();

    // An expected nullopt means the value is refused, and then an error text is required as well.
    // A value without the tag is returned unchanged, the empty one included.
    struct Case {
        std::string stored;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {tampered, std::nullopt},
        {prefix + "AAAA", std::nullopt},  // too short to hold a box
        {prefix + "!!!not base64!!!", std::nullopt},
        {"enc:v1:dpapi:AAAAAA==", std::nullopt},  // made on Windows
        {"sk-plain-from-an-older-file", "sk-plain-from-an-older-file"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(p->unprotect(c.stored, &error), c.expected) << c.stored;
        if (!c.expected) {
            EXPECT_FALSE(error.empty()) << c.stored;
        }
    }
    // Another user's key (another key file) cannot open it.
    EXPECT_EQ(make("other.key")->unprotect(stored), std::nullopt);
}

TEST_F(SodiumTest, DamagedKeyFileIsNotUsedAndLooseModeIsTightened) {
    QDir().mkpath(dir.filePath("sub"));
    {
        QFile f(dir.filePath("sub/secret.key"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("krotki\n");
    }
    std::string error;
    FileKeyStore store(dir.filePath("sub/secret.key"));
    EXPECT_FALSE(store.load(&error));
    EXPECT_FALSE(error.empty());

    // A save never replaces a stored key, not even a damaged one: it stays for whoever repairs it.
    const std::string key(32, 'k');
    ASSERT_TRUE(store.save(key, &error)) << error;
    EXPECT_FALSE(store.load(&error));
    ASSERT_TRUE(QFile::remove(store.path()));
    ASSERT_TRUE(store.save(key, &error)) << error;
    ::chmod(QFile::encodeName(store.path()).constData(), 0644);
    error.clear();
    EXPECT_EQ(store.load(&error), key) << error;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(store.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened from passing for an empty one in the
    // comparisons.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A key file that cannot be read was replaced by a fresh key on the first unprotect, and every
// key protected with it was lost; the message blamed a missing place for the key.
TEST_F(SodiumTest, UnreadableKeyFileIsNeverReplacedAndTheMessageSaysWhy) {
    const QString key_path = dir.filePath("sub/secret.key");
    // This first protect creates the key file, whose bytes are then kept to be put back at the
    // end.
    const std::string stored = *make()->protect("sk-proj-ABC123");
    const QByteArray good = file_bytes(key_path);
    ASSERT_FALSE(good.isEmpty());

    struct Case {
        const char* name;
        QByteArray content;  // empty: a folder takes the file's place
        const char* reason;
    };
    // The second case is valid Base64 but decodes to 31 bytes, one short of a key. The next two
    // are refused for their size, which the message must state.
    const std::vector<Case> cases = {
        {"short", "krotki\n", "uszkodzony plik klucza"},
        {"key of 31 bytes", QByteArray(31, 'k').toBase64() + "\n", "uszkodzony plik klucza"},
        {"4096 bytes", QByteArray(4096, 'A'), "plik klucza jest za duży (4096 bajtów)"},
        {"large", QByteArray(100000, 'A'), "plik klucza jest za duży (100000 bajtów)"},
        {"folder", QByteArray(), "coś innego niż plik"},
    };
    for (const auto& c : cases) {
        QFile::remove(key_path);
        if (c.content.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(key_path)) << c.name;
        } else {
            QFile f(key_path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name;
            f.write(c.content);
        }
        // A new protector for each case has to read the damaged file itself and cannot go on with
        // a key loaded earlier.
        auto p = make();
        std::string unprotect_error, protect_error;
        EXPECT_EQ(p->unprotect(stored, &unprotect_error), std::nullopt) << c.name;
        // protect must refuse as well: making a new key here would overwrite the file and lose
        // what the old key protected.
        EXPECT_EQ(p->protect("sk-new", &protect_error), std::nullopt) << c.name;
        for (const auto& error : {unprotect_error, protect_error}) {
            // Both calls must give the general message together with the particular reason for
            // this case.
            EXPECT_NE(error.find("nie można otworzyć magazynu kluczy"), std::string::npos)
                << c.name << ": " << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        }
        if (c.content.isEmpty()) {
            EXPECT_TRUE(QFileInfo(key_path).isDir()) << c.name;
            QDir(key_path).removeRecursively();
        } else {
            // Byte for byte what the case wrote, so neither call touched the file.
            EXPECT_EQ(file_bytes(key_path), c.content) << c.name;
        }
    }
    // The good key put back opens what it protected.
    QFile::remove(key_path);
    {
        QFile f(key_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(good);
    }
    EXPECT_EQ(make()->unprotect(stored), "sk-proj-ABC123");
}

// Plays a key service that does not answer: both methods fail with the same text. They write
// through error without a check, so it must not be null.
class UnreachableStore : public KeyStore {
  public:
    std::optional<std::string> load(std::string* error) override {
        *error = "brak usługi";
        return std::nullopt;
    }
    bool save(const std::string&, std::string* error) override {
        *error = "brak usługi";
        return false;
    }
};

TEST_F(SodiumTest, FallsBackToTheKeyFileWhenNoSecretServiceRuns) {
    auto fallback = std::make_unique<FileKeyStore>(dir.filePath("fallback.key"));
    // The first store is the preferred one, the second is used when the first cannot be reached.
    SodiumSecretProtector p(std::make_unique<UnreachableStore>(), std::move(fallback));
    const auto stored = p.protect("sk-x");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(QFile::exists(dir.filePath("fallback.key")));
    EXPECT_EQ(p.unprotect(*stored), "sk-x");

    // With no second store there is nowhere to keep a key, so protect fails and passes on the
    // store's own reason.
    SodiumSecretProtector nowhere(std::make_unique<UnreachableStore>());
    std::string error;
    EXPECT_FALSE(nowhere.protect("sk-x", &error));
    EXPECT_NE(error.find("brak usługi"), std::string::npos);
}

// Plays a key service that is running and already holds a key; it never fails.
class MemoryStore : public KeyStore {
  public:
    explicit MemoryStore(std::string key) : key_(std::move(key)) {}
    std::optional<std::string> load(std::string*) override { return key_; }
    bool save(const std::string& key, std::string*) override {
        key_ = key;
        return true;
    }

  private:
    std::string key_;
};

TEST_F(SodiumTest, ValuesWrittenWhileTheSecretServiceWasAwayStayReadable) {
    const QString file = dir.filePath("fallback.key");
    std::string while_away;
    {
        // The block ends this protector before the next one is built, so only the key file carries
        // over.
        SodiumSecretProtector p(std::make_unique<UnreachableStore>(),
                                std::make_unique<FileKeyStore>(file));
        while_away = *p.protect("sk-away");
    }
    const std::string service_key(32, 's');
    SodiumSecretProtector back(std::make_unique<MemoryStore>(service_key),
                               std::make_unique<FileKeyStore>(file));
    // The service now answers with a different key, so this value opens only if the key file is
    // tried too.
    EXPECT_EQ(back.unprotect(while_away), "sk-away");
    const std::string now = *back.protect("sk-now");
    // New values use the Secret Service's key.
    SodiumSecretProtector service_only(std::make_unique<MemoryStore>(service_key));
    EXPECT_EQ(service_only.unprotect(now), "sk-now");
    // Shows that the older value really depends on the file's key: with the service's key alone it
    // is refused.
    EXPECT_EQ(service_only.unprotect(while_away), std::nullopt);
}

// Two first starts at once raced on one fixed temp name and the last rename won: saves failed,
// and values protected with the losing key could never be opened again.
TEST_F(SodiumTest, FirstStartsAtOnceAgreeOnOneKey) {
    constexpr int ROUNDS = 20, STARTS = 6;
    for (int round = 0; round < ROUNDS; ++round) {
        const QString key_file = dir.filePath(QStringLiteral("runda%1/secret.key").arg(round));
        std::vector<std::optional<std::string>> stored(STARTS);
        std::vector<std::string> errors(STARTS);
        std::latch start(STARTS);
        std::vector<std::thread> starts;
        for (int i = 0; i < STARTS; ++i)
            starts.emplace_back([&, i] {
                SodiumSecretProtector p(std::make_unique<FileKeyStore>(key_file));
                start.arrive_and_wait();
                stored[i] = p.protect("klucz-" + std::to_string(i), &errors[i]);
            });
        for (auto& t : starts) t.join();
        // A later start opens every value any of them wrote.
        SodiumSecretProtector later(std::make_unique<FileKeyStore>(key_file));
        for (int i = 0; i < STARTS; ++i) {
            ASSERT_TRUE(stored[i]) << "round " << round << ": " << errors[i];
            std::string error;
            EXPECT_EQ(later.unprotect(*stored[i], &error), "klucz-" + std::to_string(i))
                << "round " << round << ": " << error;
        }
        EXPECT_EQ(QDir(QFileInfo(key_file).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"secret.key"});
    }
}

// A key that cannot be written whole is not kept: nothing is protected with it.
TEST_F(SodiumTest, KeyOnAFullDiskIsNotKept) {
    auto p = make();
    platform::detail::set_disk_space_limit(10);
    std::string error;
    const auto stored = p->protect("sk-1", &error);
    platform::detail::set_disk_space_limit(std::nullopt);
    EXPECT_FALSE(stored);
    EXPECT_NE(error.find("zapis klucza: brak miejsca na dysku"), std::string::npos) << error;
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{});
    // With room again a key is made and used.
    EXPECT_TRUE(p->protect("sk-1", &error)) << error;
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("sub/secret.key")));
}

}  // namespace
}  // namespace kelvora::platform

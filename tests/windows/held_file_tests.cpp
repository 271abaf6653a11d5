// Saving a profile while another program holds the file open, as the records program or an
// editor may on a clinic workstation: Windows refuses to replace a file opened without
// FILE_SHARE_DELETE. The save must then fail with the file named, leave the old file whole and
// no temporary copy beside it, and go through once the other program lets go.
#include <gtest/gtest.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "app/config/config_store.h"

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Held {
    HANDLE handle;
    Held(const QString& path, DWORD share)
        : handle(CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ, share,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Held() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

TEST(SaveOverHeldFile, RefusedWhileHeldWithoutDeleteSharingAndTheOldFileStaysWhole) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/Profile łóżko XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Anna Żółć.json"));
    const QByteArray old_bytes = "{\n    \"name\": \"stary\"\n}";
    std::string error;
    ASSERT_TRUE(kelvora::config::write_bytes_atomic(path, old_bytes, &error)) << error;

    // Neither lets the file be deleted, so neither lets it be replaced.
    struct Case {
        const char* holder;
        DWORD share;
    };
    const Case cases[] = {
        {"reading, sharing reads only", FILE_SHARE_READ},
        {"reading, sharing reads and writes", FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        ASSERT_TRUE(kelvora::config::write_bytes_atomic(path, old_bytes, &error)) << error;
        const QByteArray new_bytes =
            QByteArray("{\"name\": \"nowy\", \"holder\": \"") + c.holder + "\"}";
        {
            Held held(path, c.share);
            ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
            error.clear();
            EXPECT_FALSE(kelvora::config::write_bytes_atomic(path, new_bytes, &error));
            EXPECT_EQ(read_all(path), old_bytes);
            EXPECT_NE(QString::fromStdString(error).indexOf(QStringLiteral("Anna Żółć.json")), -1)
                << error;
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Anna Żółć.json")})
            << "no temporary copy is left behind";
        // Once the other program lets go, the same save goes through.
        ASSERT_TRUE(kelvora::config::write_bytes_atomic(path, new_bytes, &error)) << error;
        EXPECT_EQ(read_all(path), new_bytes);
    }
}

}  // namespace

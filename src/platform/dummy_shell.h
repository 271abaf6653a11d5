/*
 * Appends one text per call to a list and returns a preset result, without touching the system.
 * Each override builds its text from its own name and, where it has one, a colon and the argument,
 * then leaves the logging and the outcome to record.
 */
#pragma once
// A shell that only records what it was asked to do; for tests of the layers above.
#include <QStringList>

#include "platform/shell.h"

namespace kelvora::platform {

class DummyShell : public Shell {
  public:
    QStringList calls;    // e.g. "open_folder:/tmp/x", "restart_self"
    bool succeed = true;  // false: every call fails with failure_text
    QString failure_text = QStringLiteral("dummy failure");

    bool open_folder(const QString& path, QString* error = nullptr) override {
        return record(QStringLiteral("open_folder:") + path, error);
    }
    bool open_in_browser(const QString& file_path, QString* error = nullptr) override {
        return record(QStringLiteral("open_in_browser:") + file_path, error);
    }
    bool restart_self(QString* error = nullptr) override {
        return record(QStringLiteral("restart_self"), error);
    }
    // The window is left out of the log, so a test can check only the flag.
    bool set_always_on_top(QWindow*, bool on, QString* error = nullptr) override {
        return record(QStringLiteral("set_always_on_top:") +
                          (on ? QStringLiteral("true") : QStringLiteral("false")),
                      error);
    }
    bool open_uri(const QString& uri, QString* error = nullptr) override {
        return record(QStringLiteral("open_uri:") + uri, error);
    }
    // There is no error parameter here, so a failure shows only as false.
    bool set_app_user_model_id(const QString& id) override {
        return record(QStringLiteral("set_app_user_model_id:") + id, nullptr);
    }

  private:
    bool record(const QString& call, QString* error) {
        // Logged before the outcome is chosen, so failed calls are in the list too.
        calls << call;
        if (!succeed && error) *error = failure_text;
        return succeed;
    }
};

}  // namespace kelvora::platform

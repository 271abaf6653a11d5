#pragma once
// The log panel's line format: "[HH:MM:SS] [LEVEL] message\n".
#include <QString>
#include <QTime>

namespace kelvora::gui {

inline constexpr const char* LOG_INFO = "INFO";
inline constexpr const char* LOG_WARN = "WARN";
inline constexpr const char* LOG_SUKCES = "SUKCES";
inline constexpr const char* LOG_BLAD = "BŁĄD";
inline constexpr const char* LOG_KONFIG = "KONFIG";
inline constexpr const char* LOG_GUI = "GUI";
inline constexpr const char* LOG_PROCES = "PROCES";

// The levels a log line can carry, as the context's log takes them.
enum class LogLevel { Info, Warn, Sukces, Blad, Konfig, Gui, Proces };
// "INFO", "WARN", "SUKCES", "BŁĄD", "KONFIG", "GUI", "PROCES".
[[nodiscard]] QString level_word(LogLevel level);

[[nodiscard]] QString format_log_line(const QTime& time, const QString& level,
                                      const QString& message);

// Console text as the log panel shows it: runs of blanks or tabs alone on a line are dropped,
// line breaks are kept, everything else stays as written.
[[nodiscard]] QString filter_console_text(const QString& text);

}  // namespace kelvora::gui

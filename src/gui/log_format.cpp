/*
 * Gives each log level its printed word, joins time, word and message into one log line, and thins
 * out console text before it is shown. The functions keep no state and do not call one another, so
 * a caller passes the result of level_word on to format_log_line itself.
 */
#include "log_format.h"

namespace kelvora::gui {

QString level_word(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return QString::fromUtf8(LOG_INFO);
        case LogLevel::Warn:
            return QString::fromUtf8(LOG_WARN);
        case LogLevel::Sukces:
            return QString::fromUtf8(LOG_SUKCES);
        case LogLevel::Blad:
            return QString::fromUtf8(LOG_BLAD);
        case LogLevel::Konfig:
            return QString::fromUtf8(LOG_KONFIG);
        case LogLevel::Gui:
            return QString::fromUtf8(LOG_GUI);
        case LogLevel::Proces:
            return QString::fromUtf8(LOG_PROCES);
    }
    return QString::fromUtf8(LOG_INFO);
}

QString format_log_line(const QTime& time, const QString& level, const QString& message) {
    // The three-argument arg() fills the places in one pass, so a "%1" inside the message stays as
    // written.
    return QStringLiteral("[%1] [%2] %3\n")
        .arg(time.toString(QStringLiteral("HH:mm:ss")), level, message);
}

QString filter_console_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    // "<=" gives text ending in a line break one last, empty pass: "a\n" comes out as "a\n".
    while (start <= text.size()) {
        qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = nl < 0 ? text.size() : nl;
        const QStringView piece = QStringView(text).mid(start, end - start);
        bool blank = true;
        for (QChar c : piece)
            if (!c.isSpace()) {
                blank = false;
                break;
            }
        // "a\n  \nb" becomes "a\n\nb": the blanks go, their line break stays.
        if (!blank) out += piece;
        if (nl < 0) break;
        out += QLatin1Char('\n');
        start = nl + 1;
    }
    return out;
}

}  // namespace kelvora::gui

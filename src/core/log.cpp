#include "core/log.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace kelvora::log {
namespace {
// Recursive: a sink that has no panel yet prints, which takes the lock again.
std::recursive_mutex& log_mutex() {
    static std::recursive_mutex m;
    return m;
}
Sinks& sinks() {
    static Sinks s;
    return s;
}
void write_stdout(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

bool power_of_ten(std::uint64_t n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    return n == 1;
}

std::string repeat_count_text(std::uint64_t count) {
    return "Powyższy komunikat powtórzył się łącznie " + std::to_string(count) + " razy.";
}

// How often one line came in a row and what the log already says about it.
struct Run {
    static constexpr std::uint64_t SHOW = ~std::uint64_t(0);  // write the line itself
    static constexpr std::uint64_t HIDE = 0;                  // write nothing
    std::uint64_t count = 1;                                  // times it came, the first included
    std::uint64_t shown = 1;  // the count the log shows (lines or a count line)
    // One more copy: SHOW, HIDE, or the count to write in its place (as it grows, at 10, 100,
    // 1000... times, without waiting for another line).
    std::uint64_t add(std::uint64_t verbatim) {
        ++count;
        if (count <= verbatim) {
            shown = count;
            return SHOW;
        }
        if (!power_of_ten(count)) return HIDE;
        shown = count;
        return count;
    }
    // The count to write when the run ends; 0 when the log already shows it.
    std::uint64_t pending() {
        if (count == shown) return 0;
        shown = count;
        return count;
    }
};

}  // namespace

RepeatFold::RepeatFold(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}

RepeatFold::~RepeatFold() { flush(); }

void RepeatFold::operator()(const std::string& line) {
    std::string key;
    key.reserve(line.size());
    for (char c : line) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit)
            key += c;
        else if (key.empty() || key.back() != '#')
            key += '#';
    }
    std::lock_guard lock(mutex_);
    for (Kind& kind : kinds_) {
        if (kind.key != key) continue;
        ++kind.count;
        ++hidden_;
        if (hidden_ >= 1000 && power_of_ten(hidden_))
            sink_("(Pominięto dotąd " + std::to_string(hidden_) +
                  " powtarzających się komunikatów.)");
        return;
    }
    if (kinds_.size() == MAX_KINDS) {
        ++overflow_;
        ++hidden_;
        return;
    }
    kinds_.push_back({std::move(key), line, 1});
    sink_(line);
}

void RepeatFold::flush() {
    std::lock_guard lock(mutex_);
    for (const Kind& kind : kinds_) {
        if (kind.count < 2) continue;
        // A very long first line is cut here: the line itself was shown whole.
        std::string first = kind.first;
        if (first.size() > 120) {
            std::size_t cut = 117;  // on a character's first byte
            while (cut > 0 && (static_cast<unsigned char>(first[cut]) & 0xC0) == 0x80) --cut;
            first = first.substr(0, cut) + "...";
        }
        sink_("(Komunikat „" + first + "” powtórzył się łącznie " + std::to_string(kind.count) +
              " razy.)");
    }
    if (overflow_ > 0)
        sink_("(Pominięto jeszcze " + std::to_string(overflow_) + " innych komunikatów.)");
    kinds_.clear();
    hidden_ = overflow_ = 0;
}

namespace {

void raw_print(const std::string& line) {
    if (sinks().print) {
        sinks().print(line);
        return;
    }
    write_stdout(line);
}

void raw_entry(const std::string& level, const std::string& message) {
    if (sinks().entry) {
        sinks().entry(level, message);
        return;
    }
    raw_print("[" + level + "] " + message);
}

// The last line written and how often it came in a row (guarded by the log's lock).
struct Repeats {
    bool valid = false;
    bool is_entry = false;
    std::string level, text;
    Run run;
};
Repeats& repeats() {
    static Repeats r;
    return r;
}
// Lines written by a sink while it writes (it may log again) are not folded.
int& depth() {
    static int d = 0;
    return d;
}

void report(const Repeats& r, std::uint64_t count) {
    const std::string text = repeat_count_text(count);
    if (r.is_entry)
        raw_entry(r.level, text);
    else
        raw_print("(" + text + ")");
}

// A flood, not an action done again: the first lines of a run show as they are.
constexpr std::uint64_t VERBATIM_REPEATS = 50;

// True when the line is folded into the run before it.
bool fold(bool is_entry, std::string_view level, const std::string& text) {
    Repeats& r = repeats();
    if (r.valid && r.is_entry == is_entry && r.level == level && r.text == text) {
        const std::uint64_t count = r.run.add(VERBATIM_REPEATS);
        if (count == Run::SHOW) return false;
        if (count != Run::HIDE) report(r, count);
        return true;
    }
    if (r.valid)
        if (const std::uint64_t count = r.run.pending(); count != 0) report(r, count);
    r.valid = true;
    r.is_entry = is_entry;
    r.level = level;
    r.text = text;
    r.run = Run();
    return false;
}

struct Depth {
    Depth() { ++depth(); }
    ~Depth() { --depth(); }
};

void append_escape(std::string& out, const char* prefix, unsigned value, int digits) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xF];
}

}  // namespace

std::string escape_controls(std::string_view text) {
    // A trailing line break is the end of the line, not part of it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
        };
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            append_escape(out, "\\x", c, 2);
        } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            append_escape(out, "\\u", next(1), 4);  // C1 controls (U+0085 breaks lines)
            ++i;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            append_escape(out, "\\u", 0x2000u + (next(2) - 0x80u), 4);  // line, paragraph separator
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void print(std::string_view line) {
    std::lock_guard lock(log_mutex());
    const std::string text = escape_controls(line);
    if (depth() == 0 && fold(false, {}, text)) return;
    Depth inside;
    raw_print(text);
}

void entry(std::string_view level, std::string_view message) {
    std::lock_guard lock(log_mutex());
    const std::string text = escape_controls(message);
    if (depth() == 0 && fold(true, level, text)) return;
    Depth inside;
    raw_entry(std::string(level), text);
}

void flush_repeats() {
    std::lock_guard lock(log_mutex());
    Repeats& r = repeats();
    if (depth() == 0 && r.valid)
        if (const std::uint64_t count = r.run.pending(); count != 0) {
            Depth inside;
            report(r, count);
        }
    r.valid = false;
}

Sinks set_sinks(Sinks s) {
    std::lock_guard lock(log_mutex());
    // Lines folded so far belong to the sinks that saw the first of them.
    flush_repeats();
    std::swap(sinks(), s);
    return s;
}

void set_entry_sink(std::function<void(const std::string&, const std::string&)> sink) {
    std::lock_guard lock(log_mutex());
    flush_repeats();
    sinks().entry = std::move(sink);
}

std::function<void(const std::string&)> set_print_sink(
    std::function<void(const std::string&)> sink) {
    std::lock_guard lock(log_mutex());
    flush_repeats();
    std::swap(sinks().print, sink);
    return sink;
}

}  // namespace kelvora::log

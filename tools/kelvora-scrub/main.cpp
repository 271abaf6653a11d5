// kelvora-scrub: standard input to standard output through the personal-data scrubber.
// With --json the input is a JSON value and the output its scrubbed copy.
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.h"
#include "platform/command_line.h"
#include "privacy/utils_rodo.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* USAGE =
    "Użycie: kelvora-scrub [--json] < wejście > wyjście\n"
    "  bez opcji: tekst ze standardowego wejścia po usunięciu danych osobowych\n"
    "  --json:    wejście jest dokumentem JSON; wynik to jego zanonimizowana kopia\n";

bool read_all(std::FILE* in, std::string& out) {
    char buf[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, got);
    return std::ferror(in) == 0;
}

std::string scalar_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Compact JSON on one line, written without recursion: any nesting the parser accepted can be
// written back, and the output stays linear in the input (indentation would not).
std::string write_json(const Json& root) {
    struct Frame {
        const Json* value;
        std::size_t next;
    };
    std::string out;
    std::vector<Frame> stack;
    auto begin_value = [&](const Json& value) {
        if (!value.is_structured()) {
            out += scalar_text(value);
        } else if (value.empty()) {
            out += value.is_object() ? "{}" : "[]";
        } else {
            out += value.is_object() ? '{' : '[';
            stack.push_back({&value, 0});
        }
    };
    begin_value(root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Json& value = *frame.value;
        if (frame.next == value.size()) {
            out += value.is_object() ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (frame.next != 0) out += ',';
        const std::size_t index = frame.next++;
        if (value.is_object()) {
            const auto& member = *(value.get_ref<const Json::object_t&>().begin() +
                                   static_cast<std::ptrdiff_t>(index));
            out += scalar_text(Json(member.first));
            out += ':';
            begin_value(member.second);
        } else {
            begin_value(value[index]);
        }
    }
    out += '\n';
    return out;
}

bool write_all(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool json_mode = false;
    // An unknown option is echoed back whole on Windows too.
    const std::vector<std::string> args = kelvora::platform::utf8_arguments(argc, argv);
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string_view arg = args[k];
        if (arg == "--json") {
            json_mode = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "Błąd: nieznana opcja \"%s\".\n%s", args[k].c_str(), USAGE);
            return 2;
        }
    }

#ifdef _WIN32
    // Bytes pass through as they are: no line-ending translation.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::string input;
    if (!read_all(stdin, input)) {
        std::fprintf(stderr, "Błąd: nie udało się odczytać standardowego wejścia.\n");
        return 1;
    }

    std::string output;
    if (json_mode) {
        // Scrubbing and writing do not recurse, so any depth is taken; the reader keeps many
        // keys linear.
        kelvora::JsonRead read = kelvora::read_json(input, std::numeric_limits<int>::max());
        if (!read.value) {
            std::fprintf(stderr, "Błąd: wejście nie jest poprawnym dokumentem JSON (bajt %zu).\n",
                         read.byte);
            return 1;
        }
        const Json parsed = std::move(*read.value);
        output = write_json(kelvora::anonymize_structure(parsed));
    } else {
        output = kelvora::clean_text(input);
    }

    if (!write_all(output)) {
        std::fprintf(stderr, "Błąd: nie udało się zapisać wyniku na standardowe wyjście.\n");
        return 1;
    }
    return 0;
}

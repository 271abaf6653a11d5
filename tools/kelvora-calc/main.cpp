// kelvora-calc: the local clinical pipeline over JSON lines on standard input.
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "core/clinical_rules.h"
#include "core/json_read.h"
#include "core/local_pipeline.h"
#include "core/utf8_path.h"
#include "platform/command_line.h"
#include "platform/private_files.h"
#include "templates/ipz_form_line.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr std::size_t MAX_LINE_BYTES = 16u * 1024 * 1024;

constexpr std::string_view USAGE =
    "Użycie: kelvora-calc [--icd-map PLIK] [--ipz-form KATALOG] < wiersze.jsonl\n"
    "Każdy wiersz wejścia: {\"record\": {...}, \"interview\": \"...\", \"flow\": "
    "\"report\"|\"copy\"}\n";

struct Options {
    std::string icd_map;
    std::string ipz_form_dir;
};

// Adds the filled IPZ form's path to a successful answer, or the reason it could not be written.
void add_ipz_form(const std::string& line, const std::string& dir, kelvora::Json& out) {
    try {
        kelvora::JsonRead read = kelvora::read_json(line);
        const kelvora::Json request =
            read.value ? std::move(*read.value) : kelvora::Json(kelvora::Json::value_t::discarded);
        // The folder and the answer are UTF-8 text (Windows' narrow paths are in another code
        // page).
        out["ipz_form"] = kelvora::path_to_utf8(kelvora::platform::write_temp_html(
            kelvora::templates::ipz_form_bytes_for_line(request, out), "ipz",
            kelvora::path_from_utf8(dir)));
    } catch (const std::exception& e) {
        out["error"] = std::string("Nie zapisano formularza IPZ: ") + e.what();
    }
}

// Reads one line; the part of an overlong line past the limit is discarded, not stored.
bool read_line(std::streambuf& in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    bool any = false;
    for (int c = in.sbumpc(); c != std::char_traits<char>::eof(); c = in.sbumpc()) {
        any = true;
        if (c == '\n') return true;
        if (line.size() < MAX_LINE_BYTES)
            line += static_cast<char>(c);
        else
            too_long = true;
    }
    return any;
}

bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // A Ctrl+Z byte in text mode would end the input early; answers keep their "\n" endings.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
    Options options;
    // Paths with Polish letters arrive whole on Windows too.
    const std::vector<std::string> args = kelvora::platform::utf8_arguments(argc, argv);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--icd-map" && i + 1 < args.size()) {
            options.icd_map = args[++i];
        } else if (arg == "--ipz-form" && i + 1 < args.size()) {
            options.ipz_form_dir = args[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << USAGE;
            return 0;
        } else {
            std::cerr << "Nieznana opcja: " << arg << "\n" << USAGE;
            return 2;
        }
    }
    // Console lines go to stderr: stdout carries only the JSON answers.
    if (!options.icd_map.empty() &&
        !kelvora::load_icd_map(kelvora::path_from_utf8(options.icd_map), std::cerr))
        std::cerr << "[WARN] Nie wczytano mapy ICD-10: " << options.icd_map << "\n";

    bool all_ok = true;
    bool first = true;
    std::string line;
    bool too_long = false;
    while (read_line(*std::cin.rdbuf(), line, too_long)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!too_long && blank(line)) continue;
        kelvora::Json out = too_long
                                ? kelvora::Json{{"error", "Wiersz jest za długi (limit 16 MB)."}}
                                : kelvora::process_calc_line(line);
        if (!out.contains("error") && !options.ipz_form_dir.empty())
            add_ipz_form(line, options.ipz_form_dir, out);
        if (out.contains("error")) all_ok = false;
        std::cout << out.dump(-1, ' ', false, kelvora::Json::error_handler_t::replace) << '\n'
                  << std::flush;
    }
    return all_ok ? 0 : 1;
}

// kelvora-ai: the gateway from the command line.
//   kelvora-ai generate --provider P --model M [--temperature T] [--base-url URL] < prompt
//   kelvora-ai ocr --provider P --model M [--context-file F] [--base-url URL] IMAGE...
//   kelvora-ai extract FILE [--image-out PNG]
// The API key comes from KELVORA_API_KEY only, never from the command line. Errors print the
// program's own texts on standard error and exit with 1.
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ai/http.h"
#include "ai/local_data_agent.h"
#include "ai/prompts.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "platform/command_line.h"
#include "platform/crash_dumps.h"
#include "platform/system_proxy.h"

namespace {

using kelvora::Json;

// Returns the exit code so that main can write "return usage()". The value 2 marks a call of the
// wrong shape, while fail gives 1 for errors that have a text of their own.
int usage() {
    std::cerr << "Użycie:\n"
                 "  kelvora-ai generate --provider P --model M [--temperature T] [--base-url URL]"
                 " < prompt\n"
                 "  kelvora-ai ocr --provider P --model M [--context-file F] [--base-url URL]"
                 " OBRAZ...\n"
                 "  kelvora-ai extract PLIK [--image-out PNG]\n"
                 "Klucz API: zmienna środowiskowa KELVORA_API_KEY.\n";
    return 2;
}

int fail(const std::string& text) {
    std::cerr << text << "\n";
    return 1;
}

// Empty strings mean that the option was not given. The temperature is read only by generate,
// where 0.5 applies unless the option replaces it.
struct Options {
    std::string command, provider, model, base_url, context_file, image_out;
    double temperature = 0.5;
    std::vector<std::string> positional;
};

// Returns false in two ways: with error filled in, main prints that text and exits with 1; with
// error left empty, as when no command is given, main shows the usage. The command itself is not
// checked here, and options and positional arguments may come in any order.
bool parse(const std::vector<std::string>& args, Options& o, std::string& error) {
    if (args.size() < 2) return false;
    o.command = args[1];
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // again. It is taken whatever it looks like: "--model --provider" sets the model to
        // "--provider". The reference a still names the option itself.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = "Brak wartości opcji " + a;
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--provider") {
            if (!value(o.provider)) return false;
        } else if (a == "--model") {
            if (!value(o.model)) return false;
        } else if (a == "--base-url") {
            if (!value(o.base_url)) return false;
        } else if (a == "--context-file") {
            if (!value(o.context_file)) return false;
        } else if (a == "--image-out") {
            if (!value(o.image_out)) return false;
        } else if (a == "--temperature") {
            std::string t;
            if (!value(t)) return false;
            char* end = nullptr;
            o.temperature = std::strtod(t.c_str(), &end);
            // strtod stops at the first character it cannot use, so "1x" leaves end on "x" and is
            // refused. Empty text needs its own test, because there end already points at the
            // terminator.
            if (t.empty() || *end != '\0') {
                error = "Nieprawidłowa temperatura: " + t;
                return false;
            }
        } else if (a.rfind("--", 0) == 0) {
            // An option with "key" in its name gets a fixed text instead of being echoed, so a key
            // typed as part of it is not repeated on standard error.
            error = a.find("key") != std::string::npos
                        ? "Klucz API podaje się tylko w zmiennej KELVORA_API_KEY."
                        : "Nieznana opcja: " + a;
            return false;
        } else {
            // Only a double dash marks an option, so "-x" lands here as a positional argument.
            o.positional.push_back(a);
        }
    }
    return true;
}

// An agent with one provider on both routes, the given model on the route in use.
std::unique_ptr<kelvora::LocalDataAgent> make_agent(const Options& o, bool ocr) {
    const char* key = std::getenv("KELVORA_API_KEY");
    Json section = Json::object();
    // getenv gives null for an unset variable, and a JSON string cannot be built from a null
    // pointer, so the field is then left out.
    if (key) section["key"] = key;
    section[ocr ? "ocr_model" : "report_model"] = o.model;
    // For the other providers a given --base-url is ignored without a message.
    if (o.provider == "custom") section["base_url"] = o.base_url;
    const Json ai = {{"active_provider", o.provider}, {o.provider, section}};
    return std::make_unique<kelvora::LocalDataAgent>(kelvora::LocalDataAgent::FromDocument{},
                                                     Json{{"ai_config", ai}});
}

// Binary mode keeps the bytes and line endings as they are. An empty file counts as a success with
// empty text; false means that it could not be opened or that reading broke off.
bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(kelvora::path_from_utf8(path), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    // The key from the environment must not end up in a core file.
    kelvora::platform::keep_out_of_crash_dumps();
    QCoreApplication app(argc, argv);
    // Standard output carries only the result; the gateway's console lines go beside it.
    kelvora::log::set_sinks({[](const std::string& line) { std::cerr << line << "\n"; }, {}});
    // The system's proxy settings, as the program uses them.
    kelvora::ai::http::set_proxy_resolver([](const std::string& url) {
        const auto proxy = kelvora::platform::system_proxy_for_url(url);
        return kelvora::ai::http::Proxy{proxy.address, proxy.bypass};
    });
    Options o;
    std::string error;
    // Paths with Polish letters arrive whole on Windows too.
    if (!parse(kelvora::platform::utf8_arguments(argc, argv), o, error)) {
        if (!error.empty()) return fail(error);
        return usage();
    }

    if (o.command == "extract") {
        if (o.positional.size() != 1) return usage();
        kelvora::LocalDataAgent agent(kelvora::LocalDataAgent::FromDocument{}, Json::object());
        const auto result = agent.extract_text_from_file(o.positional[0]);
        if (result.has_text()) {
            std::cout << result.text << "\n";
            return 0;
        }
        if (result.has_image()) {
            if (o.image_out.empty())
                return fail(
                    "Plik jest skanem (obraz pierwszej strony): podaj --image-out PLIK.png");
            if (!result.image.save(QString::fromStdString(o.image_out), "PNG"))
                return fail("Nie można zapisać obrazu: " + o.image_out);
            std::cout << o.image_out << "\n";
            return 0;
        }
        return fail("Brak tekstu w pliku: " + o.positional[0]);
    }

    if (o.command != "generate" && o.command != "ocr") return usage();
    static const std::set<std::string> PROVIDERS = {"gemini", "openai", "claude", "custom"};
    if (!PROVIDERS.count(o.provider))
        return fail("Nieznany dostawca: '" + o.provider + "' (gemini, openai, claude, custom).");
    if (o.provider == "custom" && o.base_url.empty())
        return fail("Dostawca custom wymaga --base-url.");

    if (o.command == "generate") {
        if (!o.positional.empty()) return usage();
        const std::string text(std::istreambuf_iterator<char>(std::cin), {});
        // Whatever is piped in leaves scrubbed, as every text does from the program.
        kelvora::ai::Prompt prompt("");
        prompt << kelvora::scrub(text);
        auto agent = make_agent(o, false);
        try {
            std::cout << agent->generate_text(prompt, o.temperature) << "\n";
            return 0;
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }

    if (o.positional.empty()) return usage();
    std::string context;
    if (!o.context_file.empty() && !read_file(o.context_file, context))
        return fail("Nie można odczytać pliku kontekstu: " + o.context_file);
    std::vector<QImage> images;
    for (const auto& path : o.positional) {
        QImage img(QString::fromStdString(path));
        if (img.isNull()) return fail("Nie można wczytać obrazu: " + path);
        images.push_back(std::move(img));
    }
    auto agent = make_agent(o, true);
    // The context file is sent scrubbed, as the program's OCR run sends its context.
    const auto result = agent->run_ocr_extraction(images, kelvora::scrub(context));
    if (result.raw_text.rfind("[BŁĄD KRYTYCZNY OCR]: ", 0) == 0) return fail(result.raw_text);
    std::cout << result.raw_text << "\n"
              << kelvora::ai::OCR_JSON_SEPARATOR << "\n"
              << result.json_data.dump(4, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

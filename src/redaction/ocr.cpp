#include "redaction/ocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/executable_dir.h"

namespace kelvora::redaction {

namespace {

// One thread's engine, built again only when the languages or the data folder change.
struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    std::string languages;
    std::string data_dir;
};

// The folder given, or else the tessdata folder beside the program when it holds the first
// language (the Windows package carries its data there); empty: Tesseract's own default.
std::string data_folder(const OcrOptions& options) {
    if (!options.data_dir.empty()) return options.data_dir;
    const std::filesystem::path dir = executable_dir();
    if (dir.empty()) return {};
    const std::filesystem::path beside = dir / "tessdata";
    const std::string first = options.languages.substr(0, options.languages.find('+'));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(beside / (first + ".traineddata"), ec)) return {};
    // Tesseract opens its files by narrow names: a folder the code page cannot spell is left
    // to Tesseract's own lookup.
    try {
        return beside.string();
    } catch (const std::exception&) {
        return {};
    }
}

tesseract::TessBaseAPI* engine_for(const OcrOptions& options, std::string& error) {
    thread_local Engine engine;
    if (engine.api && engine.languages == options.languages &&
        engine.data_dir == options.data_dir) {
        return engine.api.get();
    }
    engine.api.reset();
    // Some of Tesseract's variables ("debug_file" among them) are process-wide: engines are
    // set up one at a time, and only reading runs side by side.
    static std::mutex setup;
    const std::lock_guard<std::mutex> lock(setup);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's own notes ("Detected 51 diacritics") would reach the console mirror as errors;
    // a failure is reported here in Polish instead. The variable is process-wide: set once,
    // before any engine reads.
    static std::once_flag quiet;
    std::call_once(quiet, [&api] {
#ifdef _WIN32
        api->SetVariable("debug_file", "NUL");
#else
        api->SetVariable("debug_file", "/dev/null");
#endif
    });
    const std::string folder = data_folder(options);
    const char* data = folder.empty() ? nullptr : folder.c_str();
    // Word lists would "correct" identifiers into dictionary words; digits matter more here.
    // Tesseract reads these two only while it loads a language.
    const std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg"};
    const std::vector<std::string> values = {"0", "0"};
    if (api->Init(data, options.languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                  &values, false) != 0) {
        error = "Nie udało się uruchomić lokalnego OCR (brak danych języka \"" + options.languages +
                "\").";
        return nullptr;
    }
    engine.api = std::move(api);
    engine.languages = options.languages;
    engine.data_dir = options.data_dir;
    return engine.api.get();
}

}  // namespace

OcrResult recognise(const QImage& image, const OcrOptions& options) {
    OcrResult result;
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        result.error = "Pusty obraz.";
        return result;
    }
    tesseract::TessBaseAPI* api = engine_for(options, result.error);
    if (!api) return result;

    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    switch (options.layout) {
        case PageLayout::Page:
            api->SetPageSegMode(tesseract::PSM_AUTO);
            break;
        case PageLayout::SparseText:
            api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
            break;
        case PageLayout::Block:
            api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
            break;
    }
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1,
                  static_cast<int>(grey.bytesPerLine()));
    api->SetSourceResolution(options.dpi);
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        result.error = "Lokalny OCR nie odczytał obrazu.";
        return result;
    }

    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    int line = -1;
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_WORD)) continue;
            if (line < 0 || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) ++line;
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!text || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            OcrWord word;
            word.text = text.get();
            if (word.text.empty()) continue;
            word.box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
            word.confidence = it->Confidence(tesseract::RIL_WORD);
            word.line = line;
            result.words.push_back(std::move(word));
        } while (it->Next(tesseract::RIL_WORD));
    }
    api->Clear();
    return result;
}

std::string plain_text(const std::vector<OcrWord>& words) {
    std::string out;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k > 0) out += words[k].line == words[k - 1].line ? ' ' : '\n';
        out += words[k].text;
    }
    return out;
}

}  // namespace kelvora::redaction

/*
 * Writes an encoded page to a file, remembers its path and opens it in the browser; later the
 * remembered files are removed together. The list of paths is shared by both functions and guarded
 * by written_mutex.
 */
#include "gui/printout.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/printout_cleanup.h"
#include "platform/private_files.h"
#include "platform/shell.h"

namespace kelvora::gui {

namespace {

std::mutex written_mutex;
// Call with written_mutex held; the reference gives direct access to the shared list.
std::vector<std::filesystem::path>& written() {
    static std::vector<std::filesystem::path> paths;
    return paths;
}

}  // namespace

PrintResult print_page(const std::string& page, templates::PageEncoding encoding,
                       const std::string& kind) {
    PrintResult result;
    std::string error;
    std::optional<std::filesystem::path> path;
    try {
        path = platform::write_printout(templates::encode_page(page, encoding), kind, &error);
    } catch (const std::exception& e) {
        error = e.what();  // no converter for the page's encoding
    }
    if (!path) {
        result.error = QString::fromStdString(error);
        return result;
    }
    {
        const std::lock_guard lock(written_mutex);
        // Recorded before the browser is tried, so a page that fails to open is still removed
        // later.
        written().push_back(*path);
    }
    result.path = QString::fromStdString(path->string());
    QString open_error;
    if (!platform::shell().open_in_browser(result.path, &open_error)) {
        result.error = QStringLiteral("Nie udało się otworzyć przeglądarki: ") + open_error;
        return result;
    }
    result.ok = true;
    return result;
}

std::size_t remove_printouts_of_this_run() {
    std::vector<std::filesystem::path> paths;
    {
        const std::lock_guard lock(written_mutex);
        // Swapping empties the list under the lock and leaves the file removal outside it; a
        // second call starts with no paths.
        paths.swap(written());
    }
    return platform::remove_printouts(paths);
}

}  // namespace kelvora::gui

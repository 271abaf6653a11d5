/*
 * Writes bytes to a new owner-only file under a random name and returns its path.
 * write_private_temp_file does the work and throws on failure; write_temp_html adds the printout
 * naming, and write_printout turns the exception into nullopt with a message.
 */
#include "platform/private_files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>

#include "core/utf8_path.h"
#include "platform/owner_only_file.h"

namespace kelvora::platform {

namespace {

std::string random_name_part() {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    // Two draws of 32 bits fill the 64-bit seed.
    std::mt19937_64 engine((static_cast<uint64_t>(device()) << 32) ^ device());
    std::uniform_int_distribution<int> pick(0, 35);
    std::string out(12, '0');
    for (char& c : out) c = DIGITS[pick(engine)];
    return out;
}

// Use lower-case letters, digits and underscores for the kind: has_printout_name refuses anything
// else, and the cleanup would then leave the file behind.
std::string html_prefix(std::string_view kind) { return "kelvora_" + std::string(kind) + "_"; }

}  // namespace

std::filesystem::path write_private_temp_file(std::string_view bytes, std::string_view name_prefix,
                                              std::string_view suffix,
                                              const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path folder = dir.empty() ? std::filesystem::temp_directory_path(ec) : dir;
    if (ec) throw std::runtime_error("Brak folderu plików tymczasowych: " + ec.message());
    folder = std::filesystem::absolute(folder, ec);
    if (ec) throw std::runtime_error("Nieprawidłowy folder wydruku: " + ec.message());

    // Only a taken name is worth another try with a new random part; other creation errors throw
    // at once. Sixteen collisions in a row end in the last throw.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path path =
            folder / (std::string(name_prefix) + random_name_part() + std::string(suffix));
        const detail::OwnerOnlyWrite result = detail::write_new_owner_only_file(path, bytes);
        if (result.step == detail::OwnerOnlyWrite::Step::Create) {
            if (result.error == EEXIST) continue;
            throw std::runtime_error("Nie można utworzyć pliku " + path_to_utf8(path) + ": " +
                                     std::strerror(result.error));
        }
        if (result.step == detail::OwnerOnlyWrite::Step::Write) {
            // The failed write leaves a partial file, removed here. The result in ec is ignored so
            // that the original write error is the one reported.
            std::filesystem::remove(path, ec);
            throw std::runtime_error("Nie można zapisać pliku " + path_to_utf8(path) + ": " +
                                     std::strerror(result.error));
        }
        // The browser gets the resolved path, so a symlinked temp folder opens the same file.
        std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        // The file is already written, so failing to resolve its path is no reason to fail: the
        // absolute path is returned instead.
        return ec ? path : resolved;
    }
    throw std::runtime_error("Nie można utworzyć unikalnego pliku w " + path_to_utf8(folder));
}

std::filesystem::path write_temp_html(std::string_view bytes, std::string_view kind,
                                      const std::filesystem::path& dir) {
    return write_private_temp_file(bytes, html_prefix(kind), ".html", dir);
}

std::optional<std::filesystem::path> write_printout(std::string_view bytes, std::string_view kind,
                                                    std::string* error) {
    try {
        return write_temp_html(bytes, kind);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace kelvora::platform

// DOCX body paragraphs with libzip and pugixml.
#include <zip.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "ai/extraction/internal.h"

namespace kelvora::extraction::detail {

namespace {

constexpr std::size_t MAX_RELS_BYTES = 1024u * 1024u;
constexpr int MAX_RUN_NESTING = 32;
constexpr const char* DEFAULT_DOCUMENT_PART = "word/document.xml";

struct ArchiveCloser {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

enum class ReadStatus { Ok, Missing, TooLarge, Broken };

// Reads one entry, refusing it once it grows past `cap` whatever its header claims. A read
// error keeps the bytes read so far.
ReadStatus read_entry(zip_t* archive, const char* name, std::size_t cap, std::string& out) {
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index < 0) return ReadStatus::Missing;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_SIZE) && stat.size > cap)
        return ReadStatus::TooLarge;
    std::unique_ptr<zip_file_t, EntryCloser> file(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) return ReadStatus::Broken;
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0) return ReadStatus::Broken;
        if (got == 0) return ReadStatus::Ok;
        if (out.size() + static_cast<std::size_t>(got) > cap) return ReadStatus::TooLarge;
        out.append(chunk, static_cast<std::size_t>(got));
    }
}

// Element names are compared without their namespace prefix ("w:p" and "p" alike).
std::string_view local_name(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && local_name(child) == name) return child;
    return {};
}

// The main document part named by the package relationships; Word's usual name otherwise.
std::string document_part(zip_t* archive) {
    std::string rels;
    if (read_entry(archive, "_rels/.rels", MAX_RELS_BYTES, rels) != ReadStatus::Ok)
        return DEFAULT_DOCUMENT_PART;
    pugi::xml_document xml;
    xml.load_buffer(rels.data(), rels.size());
    constexpr std::string_view SUFFIX = "/officeDocument";
    for (pugi::xml_node rel : xml.document_element().children()) {
        const std::string_view type = rel.attribute("Type").value();
        if (type.size() < SUFFIX.size() || type.substr(type.size() - SUFFIX.size()) != SUFFIX)
            continue;
        std::string_view target = rel.attribute("Target").value();
        while (!target.empty() && target.front() == '/') target.remove_prefix(1);
        if (target.substr(0, 2) == "./") target.remove_prefix(2);
        if (!target.empty() && zip_name_locate(archive, std::string(target).c_str(), 0) >= 0)
            return std::string(target);
    }
    return DEFAULT_DOCUMENT_PART;
}

void append_run(const pugi::xml_node& run, std::string& out) {
    for (pugi::xml_node item : run.children()) {
        if (item.type() != pugi::node_element) continue;
        const std::string_view name = local_name(item);
        if (name == "t") {
            out += item.text().get();
        } else if (name == "tab" || name == "ptab") {
            out.push_back('\t');
        } else if (name == "br" || name == "cr") {
            out.push_back('\n');
        } else if (name == "noBreakHyphen") {
            out.push_back('-');
        }
    }
}

// Runs sit directly in the paragraph or inside hyperlinks, insertions, fields and content
// controls. Drawings and text boxes inside runs are not paragraph text and are skipped.
void append_paragraph_content(const pugi::xml_node& parent, std::string& out, int depth) {
    if (depth > MAX_RUN_NESTING) return;
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = local_name(child);
        if (name == "r") {
            append_run(child, out);
        } else if (name == "hyperlink" || name == "ins" || name == "smartTag" ||
                   name == "fldSimple" || name == "sdt" || name == "sdtContent" ||
                   name == "customXml" || name == "moveTo") {
            append_paragraph_content(child, out, depth + 1);
        }
    }
}

// libzip converts the entries' DOS times with mktime() while opening; glibc guards that with
// an internal lock ThreadSanitizer cannot see. Opening only reads the central directory, so
// serialising it costs nothing and keeps the race reports meaningful.
zip_t* open_archive(const std::string& path) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    int error = 0;
    return zip_open(path.c_str(), ZIP_RDONLY, &error);
}

}  // namespace

std::string read_docx(const std::string& path, const ConsoleLine& console) {
    std::unique_ptr<zip_t, ArchiveCloser> archive(open_archive(path));
    if (!archive) return {};

    const std::string part = document_part(archive.get());
    std::string xml_bytes;
    const ReadStatus status =
        read_entry(archive.get(), part.c_str(), MAX_DOCX_XML_BYTES, xml_bytes);
    if (status == ReadStatus::TooLarge) {
        console_line(console,
                     "Plik DOCX pominięty: treść dokumentu przekracza 50 MB po rozpakowaniu.");
        return {};
    }
    if (status == ReadStatus::Missing) return {};

    // A parse error leaves the tree built so far, so a damaged part keeps its earlier text.
    pugi::xml_document xml;
    xml.load_buffer(xml_bytes.data(), xml_bytes.size(),
                    pugi::parse_default | pugi::parse_ws_pcdata_single);
    xml_bytes.clear();
    xml_bytes.shrink_to_fit();

    std::string text;
    const pugi::xml_node root = xml.document_element();
    if (local_name(root) != "document") return text;
    const pugi::xml_node body = child_named(root, "body");
    for (pugi::xml_node child : body.children()) {
        if (child.type() != pugi::node_element || local_name(child) != "p") continue;
        append_paragraph_content(child, text, 0);
        text.push_back('\n');
    }
    return text;
}

}  // namespace kelvora::extraction::detail

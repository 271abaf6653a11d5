// DOCX body paragraphs: the package with libzip, its relationships with pugixml and the
// document part in one pass of our own.
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ai/extraction/internal.h"
#include "ai/extraction/text_utils.h"

namespace kelvora::extraction::detail {

namespace {

// "#x" and at most eight hexadecimal digits; named entities are shorter.
constexpr std::size_t MAX_REFERENCE_CHARS = 10;

thread_local std::uint64_t reference_bytes_scanned = 0;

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
    // The size the header claims (at most the cap) saves the copies of a growing buffer; a false
    // claim only costs that reservation.
    if (stat.valid & ZIP_STAT_SIZE) out.reserve(static_cast<std::size_t>(stat.size));
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0) return ReadStatus::Broken;
        if (got == 0) return ReadStatus::Ok;
        if (out.size() + static_cast<std::size_t>(got) > cap) return ReadStatus::TooLarge;
        out.append(chunk, static_cast<std::size_t>(got));
    }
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

// The body paragraphs' text, read in one pass over the document part: a tree of it cost up to
// twenty times the XML's size (a 49 KB package reached 1.17 GB), this keeps one small record per
// open element. It reads what a tree walk would: the root "document", its first "body", each
// "p" there; runs directly in the paragraph or inside hyperlinks, insertions, fields and content
// controls (up to MAX_RUN_NESTING deep); in a run the first text of each "t", tabs, breaks and
// non-breaking hyphens. Drawings and text boxes inside runs are skipped. Malformed XML ends the
// reading where it is found; the text before it stays.
class BodyTextReader {
  public:
    explicit BodyTextReader(std::string_view xml) : s_(xml.substr(0, xml.find('\0'))) {}

    std::string read() {
        while (i_ < s_.size() && step()) {
        }
        // Paragraphs left open by damage still end their line.
        for (const Open& open : stack_)
            if (open.role == Role::paragraph) out_.push_back('\n');
        return std::move(out_);
    }

  private:
    enum class Role : std::uint8_t { other, document, body, paragraph, container, run, text };
    struct Open {
        std::uint32_t name_at;  // the qualified name in s_, for the end tag
        Role role;
        std::uint8_t nesting;     // containers below the paragraph
        bool has_child = false;   // text: a node (element, text, CDATA) came already
        bool text_taken = false;  // text: its first text is in out_
    };

    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool name_end(char c) { return space(c) || c == '/' || c == '>' || c == '='; }

    std::string_view name_at(std::size_t at) const {
        std::size_t e = at;
        while (e < s_.size() && !name_end(s_[e])) ++e;
        return s_.substr(at, e - at);
    }
    static std::string_view local(std::string_view name) {
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    bool skip_past(std::string_view end) {
        const std::size_t at = s_.find(end, i_);
        if (at == std::string_view::npos) return false;
        i_ = at + end.size();
        return true;
    }
    static bool container_name(std::string_view n) {
        return n == "hyperlink" || n == "ins" || n == "smartTag" || n == "fldSimple" ||
               n == "sdt" || n == "sdtContent" || n == "customXml" || n == "moveTo";
    }

    // Line ends as XML reads them (CR LF and a lone CR are LF) and the five entities with
    // character references decoded; a reference that does not parse stays as written.
    static void append_decoded(std::string_view text, bool escapes, std::string& out) {
        for (std::size_t k = 0; k < text.size(); ++k) {
            const char c = text[k];
            if (c == '\r') {
                out.push_back('\n');
                if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
                continue;
            }
            if (c != '&' || !escapes) {
                out.push_back(c);
                continue;
            }
            // The longest reference that can decode ("#x" and eight digits) ends within a few
            // characters; searching further made a run of bare "&" quadratic.
            const std::string_view ahead = text.substr(k + 1, MAX_REFERENCE_CHARS + 1);
            reference_bytes_scanned += ahead.size();
            const std::size_t found = ahead.find(';');
            const std::size_t semi = found == std::string_view::npos ? found : k + 1 + found;
            const std::string_view ref =
                found == std::string_view::npos ? std::string_view() : ahead.substr(0, found);
            const char* named = ref == "lt"     ? "<"
                                : ref == "gt"   ? ">"
                                : ref == "amp"  ? "&"
                                : ref == "apos" ? "'"
                                : ref == "quot" ? "\""
                                                : nullptr;
            if (named) {
                out += named;
                k = semi;
                continue;
            }
            if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                char32_t cp = 0;
                bool ok = !digits.empty() && digits.size() <= 8;
                for (const char d : digits) {
                    int v = -1;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    if (v < 0) {
                        ok = false;
                        break;
                    }
                    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
                }
                if (ok && cp > 0 && cp <= 0x10FFFF) {
                    append_code_point(out, cp);
                    k = semi;
                    continue;
                }
            }
            out.push_back(c);
        }
    }

    // A text node inside the innermost element; only the first text of a "t" counts.
    void text_node(std::string_view raw, bool escapes) {
        if (stack_.empty() || stack_.back().role != Role::text) return;
        Open& t = stack_.back();
        t.has_child = true;
        if (t.text_taken) return;
        t.text_taken = true;
        append_decoded(raw, escapes, out_);
    }

    bool character_data() {
        const std::size_t lt = s_.find('<', i_);
        const std::size_t end = lt == std::string_view::npos ? s_.size() : lt;
        const std::string_view raw = s_.substr(i_, end - i_);
        i_ = end;
        bool blank = true;
        for (const char c : raw) blank = blank && space(c);
        if (blank) {
            // Blanks alone are text only as the single content of their element.
            const bool single =
                !stack_.empty() && !stack_.back().has_child && s_.substr(end, 2) == "</";
            if (!single) return true;
        }
        text_node(raw, true);
        return true;
    }

    bool end_tag() {
        i_ += 2;
        const std::string_view name = name_at(i_);
        if (stack_.empty() || name != name_at(stack_.back().name_at)) return false;
        i_ += name.size();
        while (i_ < s_.size() && space(s_[i_])) ++i_;
        if (i_ >= s_.size() || s_[i_] != '>') return false;
        ++i_;
        if (stack_.back().role == Role::paragraph) out_.push_back('\n');
        stack_.pop_back();
        return true;
    }

    Open classify(std::uint32_t at, std::string_view name) {
        const std::string_view n = local(name);
        if (stack_.empty()) {
            if (root_seen_) return {at, Role::other, 0};
            root_seen_ = true;
            if (n != "document") done_ = true;  // no Word document: no text
            return {at, Role::document, 0};
        }
        Open& parent = stack_.back();
        parent.has_child = true;
        switch (parent.role) {
            case Role::document:
                if (n == "body" && !body_seen_) {
                    body_seen_ = true;
                    return {at, Role::body, 0};
                }
                break;
            case Role::body:
                if (n == "p") return {at, Role::paragraph, 0};
                break;
            case Role::paragraph:
            case Role::container:
                if (n == "r") return {at, Role::run, 0};
                if (container_name(n) && parent.nesting < MAX_RUN_NESTING)
                    return {at, Role::container, std::uint8_t(parent.nesting + 1)};
                break;
            case Role::run:
                if (n == "t") return {at, Role::text, 0};
                if (n == "tab" || n == "ptab")
                    out_.push_back('\t');
                else if (n == "br" || n == "cr")
                    out_.push_back('\n');
                else if (n == "noBreakHyphen")
                    out_.push_back('-');
                break;
            case Role::text:
            case Role::other:
                break;
        }
        return {at, Role::other, 0};
    }

    bool start_tag() {
        ++i_;
        const std::size_t at = i_;
        const std::string_view name = name_at(at);
        if (name.empty() || at > UINT32_MAX) return false;
        i_ += name.size();
        // Attributes: name = "value" or 'value'.
        for (;;) {
            while (i_ < s_.size() && space(s_[i_])) ++i_;
            if (i_ >= s_.size()) return false;
            if (s_[i_] == '>' || (s_[i_] == '/' && s_.substr(i_, 2) == "/>")) break;
            const std::string_view attribute = name_at(i_);
            if (attribute.empty()) return false;
            i_ += attribute.size();
            while (i_ < s_.size() && space(s_[i_])) ++i_;
            if (i_ >= s_.size() || s_[i_] != '=') return false;
            ++i_;
            while (i_ < s_.size() && space(s_[i_])) ++i_;
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
            const std::size_t close = s_.find(s_[i_], i_ + 1);
            if (close == std::string_view::npos) return false;
            i_ = close + 1;
        }
        const bool empty = s_[i_] == '/';
        i_ += empty ? 2 : 1;
        Open open = classify(static_cast<std::uint32_t>(at), name);
        if (done_) return false;
        if (!empty) {
            stack_.push_back(open);
        } else if (open.role == Role::paragraph) {
            out_.push_back('\n');
        }
        return true;
    }

    // One node or tag; false ends the reading.
    bool step() {
        if (s_[i_] != '<') return character_data();
        const std::string_view rest = s_.substr(i_);
        if (rest.starts_with("<!--")) return skip_past("-->");
        if (rest.starts_with("<?")) return skip_past("?>");
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t from = i_ + 9;
            const std::size_t close = s_.find("]]>", from);
            if (close == std::string_view::npos) return false;
            if (!stack_.empty() && stack_.back().role == Role::text)
                text_node(s_.substr(from, close - from), false);
            else if (!stack_.empty())
                stack_.back().has_child = true;
            i_ = close + 3;
            return true;
        }
        if (rest.starts_with("<!")) {
            // A document type declaration, with its internal subset in brackets.
            int brackets = 0;
            for (++i_; i_ < s_.size(); ++i_) {
                if (s_[i_] == '[')
                    ++brackets;
                else if (s_[i_] == ']')
                    --brackets;
                else if (s_[i_] == '>' && brackets <= 0) {
                    ++i_;
                    return true;
                }
            }
            return false;
        }
        if (rest.starts_with("</")) return end_tag();
        return start_tag();
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::string out_;
    std::vector<Open> stack_;
    bool root_seen_ = false, body_seen_ = false, done_ = false;
};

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

std::uint64_t docx_reference_bytes_scanned() noexcept { return reference_bytes_scanned; }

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

    std::string text = BodyTextReader(xml_bytes).read();
    xml_bytes.clear();
    xml_bytes.shrink_to_fit();
    return text;
}

}  // namespace kelvora::extraction::detail

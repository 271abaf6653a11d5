// DOCX text: a whole package when the input is a zip archive, otherwise the input as the
// document part of a package made around it.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <pugixml.hpp>

#include "ai/extraction/extract.h"
#include "ai/extraction/text_utils.h"
#include "fuzz_target.h"

namespace {

constexpr const char* RELS =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";

bool write_package(const std::string& path, std::string_view document) {
    std::remove(path.c_str());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    const auto add = [&](const char* name, std::string_view bytes) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (!source) return false;
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        return true;
    };
    const bool ok = add("_rels/.rels", RELS) && add("word/document.xml", document);
    if (!ok) {
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

std::string body(const std::string& inner) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
           inner + "</w:body></w:document>";
}

// The document part's text as a tree walk gives it (how it was read before the one-pass
// reader): for well-formed XML both must agree.
std::string_view local_name(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void append_run(const pugi::xml_node& run, std::string& out) {
    for (pugi::xml_node item : run.children()) {
        if (item.type() != pugi::node_element) continue;
        const std::string_view name = local_name(item);
        if (name == "t")
            out += item.text().get();
        else if (name == "tab" || name == "ptab")
            out.push_back('\t');
        else if (name == "br" || name == "cr")
            out.push_back('\n');
        else if (name == "noBreakHyphen")
            out.push_back('-');
    }
}

void append_content(const pugi::xml_node& parent, std::string& out, int depth) {
    if (depth > 32) return;
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = local_name(child);
        if (name == "r")
            append_run(child, out);
        else if (name == "hyperlink" || name == "ins" || name == "smartTag" ||
                 name == "fldSimple" || name == "sdt" || name == "sdtContent" ||
                 name == "customXml" || name == "moveTo")
            append_content(child, out, depth + 1);
    }
}

// nullopt when the XML is not well-formed.
std::optional<std::string> tree_text(std::string_view xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(),
                         pugi::parse_default | pugi::parse_ws_pcdata_single))
        return std::nullopt;
    std::string text;
    const pugi::xml_node root = doc.document_element();
    if (local_name(root) != "document") return text;
    pugi::xml_node body;
    for (pugi::xml_node child : root.children())
        if (child.type() == pugi::node_element && local_name(child) == "body") {
            body = child;
            break;
        }
    for (pugi::xml_node child : body.children()) {
        if (child.type() != pugi::node_element || local_name(child) != "p") continue;
        append_content(child, text, 0);
        text.push_back('\n');
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = kelvora::fuzz::scratch_file(".docx");
    const std::string_view bytes = kelvora::fuzz::bytes_of(data, size);
    if (bytes.starts_with("PK\x03\x04")) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    } else if (!write_package(path, bytes)) {
        return 0;
    }
    const kelvora::extraction::ExtractResult result =
        kelvora::extraction::extract_file(path, [](const std::string&) {});
    if (result.has_text() && result.text.empty()) kelvora::fuzz::fail();
    // Documents with a NUL end at it for the one and are refused by the other: not compared.
    if (!bytes.starts_with("PK\x03\x04") && bytes.find('\0') == std::string_view::npos) {
        if (const auto expected = tree_text(bytes)) {
            const std::string clean = kelvora::extraction::detail::drop_invalid_utf8(*expected);
            if (std::string(kelvora::py_strip_view(clean)) != result.text) kelvora::fuzz::fail();
        }
    }
    return 0;
}

std::vector<std::string> kelvora_fuzz_generated_inputs() {
    std::string dense;
    while (dense.size() < 4u * 1024u * 1024u) dense += "<w:p/>";
    return {
        body("<w:p><w:r><w:t>Ciśnienie </w:t></w:r><w:r><w:tab/><w:t>150/95 &amp; "
             "&#x105;</w:t><w:br/></w:r></w:p><w:p/><w:p><w:hyperlink><w:r><w:t "
             "xml:space=\"preserve\"> link </w:t></w:r></w:hyperlink><w:ins><w:r><w:t><![CDATA[<"
             "dopisane>]]></w:t></w:r></w:ins></w:p>"),
        body("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>komórka</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"),
        body("<w:p><w:r><w:t>Trzeci</w:r></w:p>"),
        body(dense),
        // A megabyte of bare "&" once cost a search to the end of the text at each of them.
        body("<w:p><w:r><w:t>" + std::string(1u << 20, '&') + "</w:t></w:r></w:p>"),
        "<!-- x --><?pi?><!DOCTYPE d [<!ENTITY a 'b'>]><document><body><p><r><t>a</t></r></p>"
        "</body></document>",
        "PK\x03\x04 not really a package",
    };
}

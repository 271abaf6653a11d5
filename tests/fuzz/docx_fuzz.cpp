// DOCX text: a whole package when the input is a zip archive, otherwise the input as the
// document part of a package made around it.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "ai/extraction/extract.h"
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
        "<!-- x --><?pi?><!DOCTYPE d [<!ENTITY a 'b'>]><document><body><p><r><t>a</t></r></p>"
        "</body></document>",
        "PK\x03\x04 not really a package",
    };
}

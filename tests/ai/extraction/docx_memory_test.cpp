// The memory one DOCX extraction takes, counted at every allocation of this program (C++ and
// the XML library's own). Extraction may run on several threads at once, so a package whose
// document part unpacks to a few MB must not take gigabytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <pugixml.hpp>
#include <string>

#include "ai/extraction/extract.h"
#include "fixtures.h"

namespace {

std::atomic<std::size_t> live{0}, peak{0};

void count_up(std::size_t n) {
    const std::size_t now = live.fetch_add(n) + n;
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

// Each block carries its size in front, so that release can count it down.
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* counted_alloc(std::size_t n) {
    auto* block = static_cast<unsigned char*>(std::malloc(n + HEADER));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = n;
    count_up(n);
    return block + HEADER;
}

void counted_free(void* p) {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - HEADER;
    live.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = counted_alloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = counted_alloc(n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace kelvora::extraction::testing {
namespace {

// A 49 KB package reached 1.17 GB through the tree built of its XML.
TEST(DocxMemory, StaysWithinASmallMultipleOfTheXml) {
    pugi::set_memory_management_functions(counted_alloc, counted_free);
    struct Case {
        const char* name;
        std::string paragraph;
    };
    const std::vector<Case> cases = {
        {"empty paragraphs", "<w:p/>"},
        {"short runs", "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:tab/></w:r></w:p>"},
        {"attributes", "<w:p w:a=\"1\" w:b=\"2\" w:c=\"3\"><w:r><w:t/></w:r></w:p>"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        while (body.size() < 8u * 1024u * 1024u) body += c.paragraph;
        const std::string path = dir.file("gesty.docx").string();
        write_zip(path, docx_entries(body));
        body.clear();
        body.shrink_to_fit();

        const std::size_t before = live.load();
        peak.store(before);
        const ExtractResult result = extract_file(path, [](const std::string&) {});
        const std::size_t used = peak.load() - before;
        EXPECT_TRUE(result.has_text() || result.is_nothing());
        EXPECT_LT(used, 4u * 8u * 1024u * 1024u) << used;
        std::printf("%s: %zu bytes at most, for 8 MiB of XML\n", c.name, used);
    }
    pugi::set_memory_management_functions(std::malloc, std::free);
}

}  // namespace
}  // namespace kelvora::extraction::testing

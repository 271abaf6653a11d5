// The program's own curl entry points: nothing is loaded before the first call, every call then
// reaches the real library with its argument intact, and a missing library fails like curl does.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/curl_on_demand.h"

namespace {

namespace cod = kelvora::platform::curl_on_demand;

bool curl_in_process() {
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct Fetched {
    CURLcode code;
    long status;
    std::string body;
};

// A file URL needs no network; the options cover every argument kind the forwarding handles.
Fetched fetch(const std::string& url, curl_off_t resume_from) {
    Fetched f{CURLE_OK, -1, {}};
    CURL* h = curl_easy_init();
    if (!h) return {CURLE_FAILED_INIT, -1, {}};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());                // string
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);                    // long
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);          // function
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &f.body);              // object
    curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, resume_from);  // curl_off_t
    f.code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &f.status);
    curl_easy_cleanup(h);
    return f;
}

TEST(CurlOnDemand, LoadsAtFirstCallAndForwardsEveryArgumentKind) {
    // The test binary links no libcurl: only the first call may bring it in.
    ASSERT_FALSE(cod::loaded());
    ASSERT_FALSE(curl_in_process());
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    EXPECT_TRUE(cod::loaded());
    EXPECT_TRUE(curl_in_process());

    const auto path = std::filesystem::temp_directory_path() / "kelvora_curl_on_demand.txt";
    std::ofstream(path) << "hello world";
    const std::string url = "file://" + path.string();
    struct Case {
        curl_off_t resume_from;
        const char* body;
    } cases[] = {{0, "hello world"}, {6, "world"}};
    for (const auto& c : cases) {
        const Fetched f = fetch(url, c.resume_from);
        EXPECT_EQ(f.code, CURLE_OK) << c.resume_from;
        EXPECT_EQ(f.body, c.body) << c.resume_from;
        EXPECT_EQ(f.status, 0) << "file URLs have no response code";
    }
    std::filesystem::remove(path);
    EXPECT_EQ(fetch("file:///nonexistent/kelvora/none.txt", 0).code, CURLE_FILE_COULDNT_READ_FILE);

    curl_slist* list = curl_slist_append(nullptr, "A: 1");
    list = curl_slist_append(list, "B: 2");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->data, "B: 2");
    curl_slist_free_all(list);

    EXPECT_EQ(curl_getdate("Thu, 01 Jan 1970 00:01:40 GMT", nullptr), 100);
    EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
}

TEST(CurlOnDemand, MissingLibraryFailsLikeCurl) {
    // A fresh process: the library may not have been looked for yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cod::set_library_name("libkelvora-no-such-curl.so.4");
            const bool failed_like_curl =
                curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_FAILED_INIT &&
                curl_easy_init() == nullptr &&
                curl_easy_setopt(nullptr, CURLOPT_URL, "http://x") == CURLE_FAILED_INIT &&
                curl_easy_perform(nullptr) == CURLE_FAILED_INIT &&
                curl_slist_append(nullptr, "A: 1") == nullptr &&
                curl_getdate("Thu, 01 Jan 1970 00:01:40 GMT", nullptr) == -1 &&
                curl_easy_strerror(CURLE_OK) != nullptr && !cod::loaded();
            curl_easy_cleanup(nullptr);
            curl_slist_free_all(nullptr);
            std::fflush(stderr);
            std::_Exit(failed_like_curl ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Nie można wczytać biblioteki libkelvora-no-such-curl");
}

}  // namespace

/*
 * Defines the libcurl functions that the program calls and forwards them to a library opened at
 * run time. Every wrapper fetches the pointer table through api(), and bind_all is what fills it.
 * When the table is null, a wrapper returns a failure value of its own or, if it returns nothing,
 * does nothing. The two variadic wrappers must first read their argument with its right type,
 * because a va_list cannot be handed on to another variadic function.
 */
#include "platform/linux/curl_on_demand.h"

#include "platform/linux/lazy_library.h"

// The function definitions below replace the library's; its type-checking macros would rename them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>

namespace kelvora::platform::curl_on_demand {
namespace {

// Real signatures; the variadic ones receive exactly one argument in practice.
struct Api {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    time_t (*getdate)(const char*, const time_t*) = nullptr;
};

// Stops at the first symbol that cannot be bound. A function added to Api needs a line here too,
// as the wrappers call its pointer without checking it for null.
bool bind_all(void* lib, Api& a) {
    return bind_symbol(lib, "curl_global_init", a.global_init) &&
           bind_symbol(lib, "curl_easy_init", a.easy_init) &&
           bind_symbol(lib, "curl_easy_setopt", a.easy_setopt) &&
           bind_symbol(lib, "curl_easy_perform", a.easy_perform) &&
           bind_symbol(lib, "curl_easy_getinfo", a.easy_getinfo) &&
           bind_symbol(lib, "curl_easy_cleanup", a.easy_cleanup) &&
           bind_symbol(lib, "curl_easy_strerror", a.easy_strerror) &&
           bind_symbol(lib, "curl_slist_append", a.slist_append) &&
           bind_symbol(lib, "curl_slist_free_all", a.slist_free_all) &&
           bind_symbol(lib, "curl_getdate", a.getdate);
}

// The one instance behind all the wrappers. The file name carries the ABI number 4, which the
// signatures in Api have to match.
LazyLibrary<Api> library("libcurl.so.4", "HTTP", bind_all);

const Api* api() { return library.get(); }

}  // namespace

void set_library_name(const char* name) { library.set_name(name); }

bool loaded() { return library.loaded(); }

}  // namespace kelvora::platform::curl_on_demand

using kelvora::platform::curl_on_demand::api;

extern "C" {

CURLcode curl_global_init(long flags) {
    const auto* a = api();
    return a ? a->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    const auto* a = api();
    return a ? a->easy_init() : nullptr;
}

// The argument's type follows from the option number's range, as in the library itself.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const auto* a = api();
    if (!a) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    // The ranges start at 0 for long, 10000 for object pointers, 20000 for functions, 30000 for
    // curl_off_t and 40000 for blobs. They are tested upwards, so each test needs only the upper
    // bound: CURLOPT_URL is 10002, fails the first test and is read as a pointer.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = a->easy_setopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = a->easy_setopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        // Function pointers are read as such, since standard C++ does not promise that they fit in
        // a void*.
        result = a->easy_setopt(handle, option, va_arg(args, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        // curl_off_t has 64 bits even where long has 32, so it needs a branch of its own.
        result = a->easy_setopt(handle, option, va_arg(args, curl_off_t));
    } else {
        result = a->easy_setopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    const auto* a = api();
    return a ? a->easy_perform(handle) : CURLE_FAILED_INIT;
}

// Every CURLINFO_* takes a pointer to the result.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const auto* a = api();
    if (!a) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return a->easy_getinfo(handle, info, out);
}

void curl_easy_cleanup(CURL* handle) {
    // Without the library curl_easy_init gave out no handle, so there is nothing to clean up.
    if (const auto* a = api()) a->easy_cleanup(handle);
}

const char* curl_easy_strerror(CURLcode code) {
    const auto* a = api();
    return a ? a->easy_strerror(code) : "libcurl is not available";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const auto* a = api();
    // Null is also curl's own sign of failure; the old list is untouched and still belongs to the
    // caller.
    return a ? a->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const auto* a = api()) a->slist_free_all(list);
}

time_t curl_getdate(const char* text, const time_t* unused) {
    const auto* a = api();
    // -1 is what curl returns for a date it cannot parse.
    return a ? a->getdate(text, unused) : -1;
}

}  // extern "C"

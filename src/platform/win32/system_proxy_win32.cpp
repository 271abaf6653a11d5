/*
 * Reads the current Windows user's proxy settings through WinHTTP and reduces them to one address
 * and a comma-separated bypass list. An empty result means that the environment names a proxy,
 * that the query failed or that no usable proxy is set. The first call does the reading and later
 * calls return copies of that value, so a settings change goes unnoticed until the process
 * restarts.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// (windows.h first)
#include <winhttp.h>

#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "platform/system_proxy.h"

namespace kelvora::platform {

namespace {

std::string narrow(const wchar_t* w) {
    if (!w) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the count includes the terminator, so 1 means an empty string and 0 a failed
    // conversion.
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// libcurl does not read the Windows proxy settings; take them once, unless the environment
// already names a proxy (libcurl reads that itself).
SystemProxy read_system_proxy() {
    SystemProxy p;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (const char* v = std::getenv(name); v && *v) return p;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG cfg{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&cfg)) return p;
    std::string proxy = narrow(cfg.lpszProxy);
    const std::string bypass = narrow(cfg.lpszProxyBypass);
    // WinHTTP hands these strings to the caller to free, which must wait until narrow() has copied
    // them.
    if (cfg.lpszProxy) GlobalFree(cfg.lpszProxy);
    if (cfg.lpszProxyBypass) GlobalFree(cfg.lpszProxyBypass);
    if (cfg.lpszAutoConfigUrl) GlobalFree(cfg.lpszAutoConfigUrl);
    // "host:port" or per scheme "http=host:port;https=host:port".
    if (proxy.find('=') != std::string::npos) {
        std::string chosen;
        size_t pos = 0;
        while (pos <= proxy.size()) {
            size_t end = proxy.find(';', pos);
            if (end == std::string::npos) end = proxy.size();
            const std::string entry = py_strip(std::string_view(proxy).substr(pos, end - pos));
            // An https entry wins wherever it stands: "http=a:80;https=b:81" picks a:80, then
            // b:81. Other schemes are ignored.
            if (entry.rfind("https=", 0) == 0) chosen = entry.substr(6);
            if (chosen.empty() && entry.rfind("http=", 0) == 0) chosen = entry.substr(5);
            pos = end + 1;
        }
        proxy = chosen;
    }
    p.address = proxy;
    std::string list;
    for (char c : bypass) list.push_back(c == ';' || c == ' ' ? ',' : c);
    p.bypass = py_replace(list, "<local>", "localhost,127.0.0.1");
    return p;
}

}  // namespace

SystemProxy system_proxy_for_url(const std::string&) {
    static const SystemProxy value = read_system_proxy();
    return value;
}

}  // namespace kelvora::platform

#pragma once
// The proxy the system's own settings name for an address. No Qt: the command-line tools use
// it too. The program hands it to the HTTP layer (ai::http::set_proxy_resolver).
#include <string>

namespace kelvora::platform {

struct SystemProxy {
    std::string address;  // "host:port"; empty: no proxy from the system settings
    std::string bypass;   // libcurl's no-proxy list: "localhost,127.0.0.1,.example.org"
};

// Windows: the user's WinHTTP/Internet Options proxy (read once), unless the environment
// already names a proxy. Elsewhere always empty: libcurl reads the *_proxy environment itself.
[[nodiscard]] SystemProxy system_proxy_for_url(const std::string& url);

}  // namespace kelvora::platform

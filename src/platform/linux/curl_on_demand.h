#pragma once
// libcurl and its ~30 companion libraries (TLS, Kerberos, LDAP, SSH) are needed only by the first
// AI request, yet loading them at process start cost a third of the time to the login window.
// The `kelvora` executable therefore defines the few curl entry points itself (curl_on_demand.cpp)
// and opens the real library on the first call. Without it the calls fail the way curl reports
// failures (a null handle, CURLE_FAILED_INIT), so callers keep their own error paths.

namespace kelvora::platform::curl_on_demand {

// The library file opened at the first call; tests point it elsewhere before any call.
void set_library_name(const char* name);

// True once the real library has been opened successfully.
[[nodiscard]] bool loaded();

}  // namespace kelvora::platform::curl_on_demand

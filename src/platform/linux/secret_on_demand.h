#pragma once
// libsecret brings GIO, GObject, libgcrypt and five more libraries, and the key it guards is read
// only when the first saved API key is opened, after the main window is up. The `kelvora`
// executable defines the three libsecret calls it makes (secret_on_demand.cpp) and opens the
// library at the first of them. Without it a call fails the way an unreachable Secret Service
// does (no password, a GError), so the key falls back to its file as before.

namespace kelvora::platform::secret_on_demand {

// The library file opened at the first call; tests point it elsewhere before any call.
void set_library_name(const char* name);

// True once the real library has been opened successfully.
[[nodiscard]] bool loaded();

}  // namespace kelvora::platform::secret_on_demand

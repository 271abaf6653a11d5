#pragma once
// A crash dump of the program holds whatever its memory held: the decrypted API keys among it.
// No Qt: the command-line tools that take a key turn dumps off too.

namespace kelvora::platform {

// Called first thing at start. Linux: no core file (RLIMIT_CORE 0, soft and hard) and the
// process not dumpable (which also keeps other processes of the user from reading its
// memory). Windows: no crash dialog, Windows Error Reporting collects no heap and leaves the
// program out. Best effort: a failure changes nothing else.
void keep_out_of_crash_dumps();

}  // namespace kelvora::platform

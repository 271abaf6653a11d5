#pragma once
// Whether the program holding the system clipboard answers at all. Reading from an owner that
// never answers makes the toolkit wait for its timeout on every format it asks about, on the
// thread that reads; asking first, from a worker, keeps that wait off the user-interface thread.
namespace kelvora::platform {

// Asks the clipboard's owner which formats it offers and waits at most timeout_ms for the
// answer. True when it answers, when nobody owns the clipboard, and where the question cannot
// be asked (no X server; Windows, whose clipboard the system itself serves). Callable from any
// thread; blocks the caller up to timeout_ms.
[[nodiscard]] bool clipboard_owner_answers(int timeout_ms);

}  // namespace kelvora::platform

#include <windows.h>

#include "platform/crash_dumps.h"

namespace kelvora::platform {

namespace {
// werapi's entry points, looked up at run time: wer.dll is not on every edition.
using WerSetFlagsFn = HRESULT(WINAPI*)(DWORD);
using WerAddExcludedApplicationFn = HRESULT(WINAPI*)(PCWSTR, BOOL);
constexpr DWORD FAULT_REPORTING_FLAG_NOHEAP = 1;

template <typename Fn>
Fn entry_point(HMODULE module, const char* name) {
    // Through the generic function type, which every function pointer may be cast to and from.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
}  // namespace

void keep_out_of_crash_dumps() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        // A report made anyway holds no heap, where the keys live.
        if (auto set_flags = entry_point<WerSetFlagsFn>(kernel, "WerSetFlags"))
            set_flags(FAULT_REPORTING_FLAG_NOHEAP);
    }
    wchar_t exe[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    if (HMODULE wer = LoadLibraryExW(L"wer.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // For this user only: no administrator rights are needed.
        if (auto exclude =
                entry_point<WerAddExcludedApplicationFn>(wer, "WerAddExcludedApplication"))
            exclude(exe, FALSE);
        FreeLibrary(wer);
    }
}

}  // namespace kelvora::platform

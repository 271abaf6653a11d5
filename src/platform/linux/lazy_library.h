#pragma once
// A shared library opened on its first use, in a local scope, with its entry points bound once.
// Keeps rarely needed libraries (and their companions) out of the program's start.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace kelvora::platform {

template <class F>
bool bind_symbol(void* lib, const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(lib, name));
    return slot != nullptr;
}

// Api: a struct of function pointers; the binder fills it from the opened library.
template <class Api>
class LazyLibrary {
  public:
    using Binder = bool (*)(void* lib, Api& api);
    constexpr LazyLibrary(const char* name, const char* tag, Binder binder)
        : name_(name), tag_(tag), binder_(binder) {}

    void set_name(const char* name) { name_ = name; }
    [[nodiscard]] bool loaded() const { return ready_; }

    // The bound entry points, or null when the library cannot be opened (said once on stderr).
    const Api* get() {
        std::call_once(once_, [this] {
            // Local scope: the library's symbols must not join the lookups of everything else.
            void* lib = dlopen(name_, RTLD_NOW | RTLD_LOCAL);
            if (!lib) {
                std::fprintf(stderr, "[%s] Nie można wczytać biblioteki %s: %s\n", tag_, name_,
                             dlerror());
                return;
            }
            Api api;
            if (!binder_(lib, api)) {
                std::fprintf(stderr, "[%s] Biblioteka %s jest niekompletna\n", tag_, name_);
                dlclose(lib);
                return;
            }
            api_ = api;
            ready_ = true;
        });
        return ready_ ? &api_ : nullptr;
    }

  private:
    const char* name_;
    const char* tag_;
    Binder binder_;
    std::once_flag once_;
    Api api_{};
    std::atomic<bool> ready_{false};
};

}  // namespace kelvora::platform

// Global hot keys on Windows: RegisterHotKey on a thread that owns its own message queue.
// Before <windows.h>: its MOD_ALT/MOD_SHIFT macros would rewrite the enum.
#include "platform/global_hotkeys.h"
// (keep this order)
#include <windows.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace kelvora::platform {

namespace {

constexpr UINT MSG_REGISTER = WM_APP + 1;
constexpr UINT MSG_UNREGISTER_ALL = WM_APP + 2;

// One registration on its way to the hot key thread. register_hotkey() allocates it and run()
// deletes it after setting result; only when posting fails does the sender delete it.
struct RegisterRequest {
    UINT modifiers;
    UINT vk;
    int id;
    std::promise<DWORD> result;  // 0 or the Windows error code
};

// Windows ties a hot key registered without a window to the calling thread and posts WM_HOTKEY
// there. RegisterHotKey, UnregisterHotKey and the message loop therefore all stay in run(), and
// the public methods reach it through thread messages. handlers_ is shared by both sides and
// guarded by mutex_. Handlers run on the hot key thread, so one that touches the GUI has to pass
// the work on itself.
class Win32Hotkeys : public GlobalHotkeys {
  public:
    ~Win32Hotkeys() override {
        if (thread_.joinable()) {
            // WM_QUIT ends the loop in run(), which then unregisters what is left. The join must
            // come before the members are destroyed, since the thread uses mutex_ and handlers_.
            PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
            thread_.join();
        }
    }

    bool register_hotkey(const Hotkey& hotkey, std::function<void()> handler,
                         QString* error) override {
        // For capital letters and digits the character equals the Windows virtual key code, so 'A'
        // (0x41) can be passed on as it is. A lowercase 'a' (0x61) would mean numpad 1, hence the
        // strict ranges.
        const bool letter = hotkey.key >= 'A' && hotkey.key <= 'Z';
        const bool digit = hotkey.key >= '0' && hotkey.key <= '9';
        if (!letter && !digit) {
            if (error) *error = QStringLiteral("nieobsługiwany klawisz");
            return false;
        }
        if (!start(error)) return false;
        // MOD_NOREPEAT makes a held key fire once instead of at the keyboard's repeat rate.
        UINT mods = MOD_NOREPEAT;
        if (hotkey.modifiers & HOTKEY_ALT) mods |= MOD_ALT;
        if (hotkey.modifiers & HOTKEY_CTRL) mods |= MOD_CONTROL;
        if (hotkey.modifiers & HOTKEY_SHIFT) mods |= MOD_SHIFT;
        if (hotkey.modifiers & HOTKEY_SUPER) mods |= MOD_WIN;
        int id;
        {
            std::lock_guard lock(mutex_);
            id = next_id_++;
            // Stored before the key is registered, so that a press right after RegisterHotKey
            // already finds its handler. The failure paths below take it out again with forget().
            handlers_[id] = std::move(handler);
        }
        auto* request = new RegisterRequest{mods, static_cast<UINT>(hotkey.key), id, {}};
        // The future has to be taken before posting: afterwards run() may already have deleted the
        // request.
        std::future<DWORD> result = request->result.get_future();
        if (!PostThreadMessageW(thread_id_, MSG_REGISTER, 0, reinterpret_cast<LPARAM>(request))) {
            delete request;
            forget(id);
            if (error) *error = QStringLiteral("wątek skrótów nie odpowiada");
            return false;
        }
        // Blocks until run() has handled the request. A handler must not call this method: it
        // would hold up the very thread it waits for.
        const DWORD code = result.get();
        if (code != 0) {
            forget(id);
            if (error)
                *error = code == ERROR_HOTKEY_ALREADY_REGISTERED
                             ? QStringLiteral("skrót zajęty przez inny program")
                             : QStringLiteral("RegisterHotKey: kod %1").arg(code);
            return false;
        }
        return true;
    }

    void unregister_all() override {
        if (thread_.joinable()) PostThreadMessageW(thread_id_, MSG_UNREGISTER_ALL, 0, 0);
    }

  private:
    void forget(int id) {
        std::lock_guard lock(mutex_);
        handlers_.erase(id);
    }

    bool start(QString* error) {
        if (thread_.joinable()) return true;
        std::promise<DWORD> ready;
        std::future<DWORD> id = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        thread_id_ = id.get();
        if (!thread_id_) {
            thread_.join();
            if (error) *error = QStringLiteral("nie można uruchomić wątku skrótów");
            return false;
        }
        return true;
    }

    void run(std::promise<DWORD>& ready) {
        MSG msg;
        // Creates this thread's message queue before anyone posts to it.
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        // Releases start(), which waits for this id. ready lives on the stack of start(), so it
        // must not be used after this line.
        ready.set_value(GetCurrentThreadId());
        std::vector<int> registered;
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == MSG_REGISTER) {
                auto* request = reinterpret_cast<RegisterRequest*>(msg.lParam);
                if (RegisterHotKey(nullptr, request->id, request->modifiers, request->vk)) {
                    registered.push_back(request->id);
                    request->result.set_value(0);
                } else {
                    request->result.set_value(GetLastError());
                }
                delete request;
            } else if (msg.message == MSG_UNREGISTER_ALL) {
                for (int id : registered) UnregisterHotKey(nullptr, id);
                registered.clear();
                std::lock_guard lock(mutex_);
                handlers_.clear();
            } else if (msg.message == WM_HOTKEY) {
                // The handler is copied under the lock and called after its release, so a slow one
                // does not keep mutex_ from other threads. An id without an entry is ignored.
                std::function<void()> handler;
                {
                    std::lock_guard lock(mutex_);
                    auto it = handlers_.find(static_cast<int>(msg.wParam));
                    if (it != handlers_.end()) handler = it->second;
                }
                if (handler) handler();
            }
        }
        for (int id : registered) UnregisterHotKey(nullptr, id);
    }

    std::thread thread_;
    DWORD thread_id_ = 0;
    std::mutex mutex_;
    std::map<int, std::function<void()>> handlers_;
    int next_id_ = 1;
};

}  // namespace

std::unique_ptr<GlobalHotkeys> make_native_hotkeys() { return std::make_unique<Win32Hotkeys>(); }

}  // namespace kelvora::platform

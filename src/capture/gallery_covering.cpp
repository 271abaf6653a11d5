#include "capture/gallery_covering.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <future>
#include <set>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace kelvora::capture {

struct GalleryCoverer::Job {
    std::promise<CoveringPtr> promise;
    // The item left the gallery before the job's turn: the reading is saved.
    std::atomic<bool> cancelled{false};
};

namespace {

// Readings yield to the user interface: a worker runs a little below the program's priority.
void lower_this_threads_priority() {
#ifdef __linux__
    // On Linux a thread has a nice value of its own.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, tid, std::min(nice + 5, 19));
#elif defined(_WIN32)
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

// One core is left to the user interface.
int worker_limit() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, cores - 1);
}

}  // namespace

GalleryCoverer::GalleryCoverer(GalleryModel& model, std::function<bool()> enabled, QObject* parent)
    : QObject(parent), model_(model), enabled_(std::move(enabled)) {
    connect(&model_, &GalleryModel::items_changed, this, &GalleryCoverer::refresh);
    // The settings are changed in a window of their own: coming back from it, look again.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, &GalleryCoverer::refresh);
    refresh();
}

GalleryCoverer::~GalleryCoverer() {
    poster_.detach();
    // A task not started never runs; a waiter on it sees a broken promise and covers by itself.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    wake_.notify_all();
    dropped.clear();
    for (std::thread& t : workers_) t.join();
}

void GalleryCoverer::submit(std::function<void()> task) {
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        more = idle_ < static_cast<int>(tasks_.size()) &&
               static_cast<int>(workers_.size()) < worker_limit();
    }
    if (more) workers_.emplace_back([this] { work(); });
    wake_.notify_one();
}

void GalleryCoverer::work() {
    lower_this_threads_priority();
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        --idle_;
        if (stopping_) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

void GalleryCoverer::refresh() {
    const bool on = !enabled_ || enabled_();
    model_.set_covering_shown(on);
    // Jobs of items gone from the list are not worth their reading.
    std::set<GalleryModel::ItemId> present;
    for (int i = 0; i < model_.count(); ++i) present.insert(model_.id(i));
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (!present.count(it->first)) {
            it->second->cancelled = true;
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
    if (!on) return;
    for (int i = 0; i < model_.count(); ++i) {
        const GalleryItem& item = model_.item(i);
        const GalleryModel::ItemId id = model_.id(i);
        if (item.is_text() || model_.covering_future(i).valid() || jobs_.count(id)) continue;
        auto job = std::make_shared<Job>();
        jobs_.emplace(id, job);
        model_.set_covering_started(id, job->promise.get_future().share());
        // The worker reads its own copy; the item may go while it works.
        submit([this, id, job, image = item.image(), poster = poster_.handle()] {
            CoveringPtr result;
            if (job->cancelled) {
                auto skipped = std::make_shared<ImageCovering>();
                skipped->skipped = true;
                result = std::move(skipped);
            } else {
                try {
                    result = std::make_shared<const ImageCovering>(compute_covering(image));
                } catch (const std::exception& e) {
                    auto failed = std::make_shared<ImageCovering>();
                    failed->error = std::string("błąd lokalnego OCR: ") + e.what();
                    result = std::move(failed);
                }
            }
            job->promise.set_value(result);
            poster.post([this, id, job, result] { deliver(id, job, result); });
        });
    }
}

void GalleryCoverer::deliver(GalleryModel::ItemId id, const std::shared_ptr<Job>& job,
                             CoveringPtr covering) {
    auto it = jobs_.find(id);
    // Another job for the same id cannot exist, but a dropped one must not count.
    if (it == jobs_.end() || it->second != job) return;
    jobs_.erase(it);
    if (model_.set_covering(id, std::move(covering))) emit covered(id);
}

}  // namespace kelvora::capture

#include "capture/gallery_covering.h"

#include <QThread>
#include <atomic>
#include <future>
#include <set>
#include <utility>

namespace kelvora::capture {

struct GalleryCoverer::Job {
    std::promise<CoveringPtr> promise;
    // The item left the gallery before the job's turn: the reading is saved.
    std::atomic<bool> cancelled{false};
};

namespace {
// Tesseract recurses deeply on large pages; the platforms' default thread stacks differ.
constexpr uint WORKER_STACK = 8u * 1024u * 1024u;
}  // namespace

GalleryCoverer::GalleryCoverer(GalleryModel& model, std::function<bool()> enabled, QObject* parent)
    : QObject(parent), model_(model), enabled_(std::move(enabled)) {
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    pool_.setStackSize(WORKER_STACK);
    // The workers keep their OCR engines between images: no expiry.
    pool_.setExpiryTimeout(-1);
    connect(&model_, &GalleryModel::items_changed, this, &GalleryCoverer::refresh);
    refresh();
}

GalleryCoverer::~GalleryCoverer() {
    // A job not started never runs; a waiter on it sees a broken promise and covers by itself.
    pool_.clear();
    pool_.waitForDone();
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
        pool_.start([this, id, job, image = item.image()] {
            CoveringPtr result;
            if (job->cancelled) {
                auto skipped = std::make_shared<ImageCovering>();
                skipped->skipped = true;
                result = std::move(skipped);
            } else {
                result = std::make_shared<const ImageCovering>(compute_covering(image));
            }
            job->promise.set_value(result);
            // The destructor waits for this job, so the object is alive here; the queued call
            // goes with it if it is destroyed before the call is delivered.
            QMetaObject::invokeMethod(
                this, [this, id, job, result] { deliver(id, job, result); }, Qt::QueuedConnection);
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

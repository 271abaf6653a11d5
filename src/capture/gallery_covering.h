#pragma once
// Covers every image of a gallery right after it enters (a capture, a file, the editor's save):
// local OCR and the covering run on a pool of worker threads, never on the user-interface
// thread, and the result goes into the model with the item. A result for an item that has
// changed or gone meanwhile (edited, removed, the patient reset) is dropped.
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/gallery_model.h"
#include "gui/ui_poster.h"

namespace kelvora::capture {

class GalleryCoverer : public QObject {
    Q_OBJECT
  public:
    // `enabled` tells whether images are to be covered now (the profile's setting); unset: always.
    // The model must outlive this object, which lives on the model's thread.
    GalleryCoverer(GalleryModel& model, std::function<bool()> enabled, QObject* parent = nullptr);
    // Coverings not yet started are dropped; those running are waited for.
    ~GalleryCoverer() override;

    // Starts a covering for every image that has none (when enabled) and tells the model whether
    // tiles show them. Called on every change of the list and whenever another window takes
    // the focus (the settings window closing, say); the OCR run calls it before it collects, so
    // that a setting turned on meanwhile counts.
    void refresh();

    // Coverings started and not yet handed to the model.
    [[nodiscard]] int running() const { return static_cast<int>(jobs_.size()); }

  signals:
    // A covering went into the model (the item is still there).
    void covered(GalleryModel::ItemId id);

  private:
    struct Job;
    void deliver(GalleryModel::ItemId id, const std::shared_ptr<Job>& job, CoveringPtr covering);
    // Queues a task for the workers, starting one more while fewer run than the cores.
    void submit(std::function<void()> task);
    void work();

    GalleryModel& model_;
    std::function<bool()> enabled_;
    // Results come back, and tasks go out, through queues the sanitizers can see. The workers
    // stay (each keeps its OCR engine) until this object goes.
    gui::UiPoster poster_{this};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    int idle_ = 0;
    std::vector<std::thread> workers_;
    std::map<GalleryModel::ItemId, std::shared_ptr<Job>> jobs_;
};

}  // namespace kelvora::capture

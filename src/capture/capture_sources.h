#pragma once
// The two ways documents come in while another program has the focus: smart ingest (Alt+Q, the
// mini window's "⚡ POBIERZ") copies what is selected there and puts it into the gallery; snip
// (Alt+S, "📷 ZRZUT") starts the snipping tool and takes the next new image on the clipboard.
//
// Everything runs on the user-interface thread, driven by the scheduler's timers: the waits
// that let the previous program take the focus back and the copy arrive are timers, and the
// work that can take long (decoding image files, extracting documents, scrubbing text, digests
// of big images) runs on workers. The UI thread never sleeps or blocks here.
#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "capture/gallery_model.h"
#include "capture/ingest_rules.h"

class QWidget;

namespace kelvora {
class LocalDataAgent;
}
namespace kelvora::platform {
class Clipboard;
class KeySender;
}  // namespace kelvora::platform
namespace kelvora::gui {
class Scheduler;
}

namespace kelvora::capture {

// How the snipping tool is started, as a chain of fall-backs. `start` is tried first (Windows:
// the URI "ms-screenclip:"; Linux: our own region overlay); then `command` when set (Windows:
// cmd /c start ms-screenclip:); then Win+Shift+S through the key sender when `chord` is set.
struct SnipTool {
    std::function<bool(QString* error)> start;
    // Logged [INFO] when `start` succeeds.
    QString started_text = QStringLiteral("Uruchomiono ms-screenclip (Direct).");
    std::function<bool(QString* error)> command;
    bool chord = false;
};

// The Windows chain: the shell's ms-screenclip URI, the command line, the key chord.
[[nodiscard]] SnipTool windows_snip_tool();

// What the capture sources ask of the window around them; what they tell it are signals.
struct CaptureHooks {
    // Whether the mini window is open (unset: never).
    std::function<bool()> mini_window_open;
    // The agent, or null while none exists.
    std::function<std::shared_ptr<LocalDataAgent>()> agent;
    // Parent of the information box.
    std::function<QWidget*()> dialog_parent;
};

class CaptureSources : public QObject {
    Q_OBJECT
  public:
    // Runs `work` on a worker, then `done` on this object's thread unless this object is gone
    // by then. The default starts a thread per call; tests may run the work in place.
    using Offload = std::function<void(QObject* context, std::function<void()> work,
                                       std::function<void()> done)>;

    static constexpr int DEBOUNCE_MS = 2000;
    static constexpr int STEP_ASIDE_MS = 400;
    static constexpr int AFTER_COPY_MS = 200;
    static constexpr int ATTEMPT_PAUSE_MS = 100;
    static constexpr int ATTEMPTS = 15;
    static constexpr int SNIP_LAUNCH_DELAY_MS = 200;
    static constexpr int SNIP_POLL_MS = 500;
    static constexpr int SPLITTER_RESTORE_MS = 100;
    // How long the program holding the clipboard may take to answer before it is passed over.
    static constexpr int OWNER_ANSWER_MS = 1000;

    CaptureSources(std::shared_ptr<platform::Clipboard> clipboard,
                   std::shared_ptr<platform::KeySender> keys, gui::Scheduler& scheduler,
                   CaptureHooks hooks, QObject* parent = nullptr);
    ~CaptureSources() override;

    void set_snip_tool(SnipTool tool) { snip_tool_ = std::move(tool); }
    // Whether the mini window is open, set when it is composed in.
    void set_mini_window_open(std::function<bool()> is_open) {
        hooks_.mini_window_open = std::move(is_open);
    }
    // Sends Ctrl+C another way when the key sender fails.
    void set_copy_fallback(std::function<bool(QString* error)> fallback) {
        copy_fallback_ = std::move(fallback);
    }
    void set_offload(Offload offload) { offload_ = std::move(offload); }

    // Smart ingest. from_button: the mini window's "⚡ POBIERZ" (it steps aside even while the
    // mini window is open).
    void trigger_smart_ingest(bool from_button = false);
    // Snip: remembers the clipboard image now there, starts the snipping tool when asked, and
    // watches the clipboard every 500 ms until a different image appears.
    void start_auto_snip_and_monitor(bool launch_snip_tool = true);
    void launch_snipping_tool();
    void poll_for_new_snip();
    // The digest of the clipboard image (none without an image, or when the contents are
    // marked secret), computed on a worker and handed to `done` on this thread.
    void get_clipboard_hash(std::function<void(std::optional<QString>)> done);

    // Files dropped onto the gallery or chosen with "➕ Dodaj pliki": each by the rules of a
    // copied file, on a worker; what they give goes into the gallery in their order.
    void ingest_files(const QStringList& paths);

    // The gallery was emptied: the same text may be taken again.
    void clear_last_ingested_hash() { last_ingested_hash_.reset(); }

    // ---- state, as the Part names it
    [[nodiscard]] bool monitoring() const { return monitoring_; }
    [[nodiscard]] const std::optional<QString>& last_image_hash() const { return last_image_hash_; }
    [[nodiscard]] const std::optional<QString>& last_ingested_hash() const {
        return last_ingested_hash_;
    }
    // A smart ingest is between its trigger and its result.
    [[nodiscard]] bool ingest_running() const { return ingest_.has_value(); }

  signals:
    // The window steps aside while the copy is made, and comes back.
    void hide_mini_window_requested();
    void show_mini_window_requested();  // shown and raised again
    void hide_main_window_requested();
    void show_main_window_requested();
    void raise_main_window_requested();  // raised, with the focus
    // The splitter positions from the running configuration.
    void restore_splitters_requested();
    // What came in, for the gallery.
    void item_taken(const GalleryItem& item);
    // The status line (text, colour name).
    void status_changed(const QString& message, const QString& color);
    // One smart ingest ended: the source of what it took, or empty when it took nothing.
    void ingest_finished(const QString& source);
    // The snip watch took an image.
    void snip_taken();

  private:
    enum class SteppedAside { None, Main, Mini };
    struct Ingest {
        std::uint64_t id = 0;
        SteppedAside aside = SteppedAside::None;
        int attempt = 0;
        bool told_silent_owner = false;
    };

    [[nodiscard]] bool mini_open() const;
    void ingest_copy(std::uint64_t id);
    void ingest_search(std::uint64_t id);
    void ingest_attempt(std::uint64_t id);
    void ingest_read(std::uint64_t id);
    // Asks, on a worker, whether the clipboard's owner answers; then `answered` or `silent` here.
    void with_answering_owner(std::function<void()> answered, std::function<void()> silent);
    void poll_read();
    void ingest_attempt_done(std::uint64_t id, AttemptOutcome outcome);
    void ingest_finish(std::optional<IngestFound> found);
    void files_ingested(std::vector<AttemptOutcome> outcomes);
    void snip_poll_checked(QImage image, std::optional<QString> digest,
                           std::optional<GalleryItem> item);
    void take_snip(GalleryItem item);
    void run_snip_chain();
    [[nodiscard]] std::shared_ptr<LocalDataAgent> current_agent() const;

    std::shared_ptr<platform::Clipboard> clipboard_;
    std::shared_ptr<platform::KeySender> keys_;
    gui::Scheduler& scheduler_;
    CaptureHooks hooks_;
    SnipTool snip_tool_;
    std::function<bool(QString*)> copy_fallback_;
    Offload offload_;

    bool monitoring_ = false;
    bool snip_told_silent_owner_ = false;
    std::optional<QString> last_image_hash_;
    std::optional<std::int64_t> last_ingest_time_;
    std::optional<QString> last_ingested_hash_;
    std::optional<Ingest> ingest_;
    std::uint64_t next_ingest_id_ = 1;
};

}  // namespace kelvora::capture

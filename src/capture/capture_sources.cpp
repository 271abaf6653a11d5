/*
 * Brings outside content into the gallery by three routes: a copy made in another program, chosen
 * files, and a watch for a new clipboard image. A smart ingest runs as a chain of timer steps from
 * trigger_smart_ingest through copy, search and repeated attempts to ingest_finish, tied together
 * by the run's id. The snip watch records a baseline digest, then polls until a different one
 * turns up. Slow work goes through offload_: the worker fills a shared result box, and the
 * follow-up on the UI thread reads it and changes the members.
 */
#include "capture/capture_sources.h"

#include <QProcess>
#include <exception>
#include <utility>

#include "core/log.h"
#include "gui/dialogs.h"
#include "gui/log_format.h"
#include "gui/run_then_callback.h"
#include "gui/scheduler.h"
#include "platform/clipboard.h"
#include "platform/key_sender.h"
#include "platform/shell.h"

namespace kelvora::capture {

namespace {

void print(const QString& line) { kelvora::log::print(line.toStdString()); }
void log_entry(const char* level, const QString& message) {
    kelvora::log::entry(level, message.toStdString());
}

CaptureSources::Offload thread_offload() {
    return [](QObject* context, std::function<void()> work, std::function<void()> done) {
        // A worker that fails still ends its step, or the capture would wait forever.
        auto finish = std::make_shared<std::function<void()>>(std::move(done));
        // The success and the error callback both need done, so they share one copy. After a
        // failure the caller's result box holds whatever it held when the work stopped, so its
        // starting value must make sense as a result.
        gui::run_then_callback(
            context, std::move(work), [finish] { (*finish)(); },
            [finish](const QString& error) {
                print(QStringLiteral("[Smart Ingest] ERROR: ") + error);
                (*finish)();
            });
    };
}

}  // namespace

SnipTool windows_snip_tool() {
    SnipTool tool;
    tool.start = [](QString* error) {
        return platform::shell().open_uri(QStringLiteral("ms-screenclip:"), error);
    };
    // Success here means that cmd was started, which is enough for run_snip_chain to stop; the key
    // chord is reached when cmd cannot be started.
    tool.command = [](QString* error) {
        // Its exit status is not looked at; only whether it could be started.
        const bool started = QProcess::startDetached(
            QStringLiteral("cmd"),
            {QStringLiteral("/c"), QStringLiteral("start"), QStringLiteral("ms-screenclip:")});
        if (!started && error) *error = QStringLiteral("nie można uruchomić cmd");
        return started;
    };
    tool.chord = true;
    return tool;
}

// The scheduler is held by reference and must outlive this object. No snip tool is set here: until
// set_snip_tool is called, run_snip_chain finds neither a start, a command nor a chord and ends in
// its information box.
CaptureSources::CaptureSources(std::shared_ptr<platform::Clipboard> clipboard,
                               std::shared_ptr<platform::KeySender> keys, gui::Scheduler& scheduler,
                               CaptureHooks hooks, QObject* parent)
    : QObject(parent),
      clipboard_(std::move(clipboard)),
      keys_(std::move(keys)),
      scheduler_(scheduler),
      hooks_(std::move(hooks)),
      offload_(thread_offload()) {}

CaptureSources::~CaptureSources() = default;

bool CaptureSources::mini_open() const {
    return hooks_.mini_window_open && hooks_.mini_window_open();
}

std::shared_ptr<LocalDataAgent> CaptureSources::current_agent() const {
    return hooks_.agent ? hooks_.agent() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Smart ingest

void CaptureSources::trigger_smart_ingest(bool from_button) {
    const std::int64_t now = scheduler_.steady_ms();
    // One at a time. A trigger while one runs is dropped; past the debounce (a document that
    // takes long to read) the user learns why nothing happens.
    if (ingest_) {
        // A dropped trigger does not move last_ingest_time_. With a run begun at 10000 ms and
        // still going, a press at 11500 is dropped silently, while one at 12000 (2000 ms later)
        // gets the warning.
        if (!last_ingest_time_ || now - *last_ingest_time_ >= DEBOUNCE_MS)
            log_entry(gui::LOG_WARN,
                      QStringLiteral("Poprzednie pobieranie (Alt+Q) jeszcze trwa - to naciśnięcie "
                                     "pominięto."));
        return;
    }
    // The debounce also holds after a quick run has already ended: begun at 10000 ms, the next one
    // can begin at 12000 at the earliest.
    if (last_ingest_time_ && now - *last_ingest_time_ < DEBOUNCE_MS) return;
    last_ingest_time_ = now;

    Ingest ingest;
    ingest.id = next_ingest_id_++;
    try {
        // The button with the mini window open hides the mini window; either trigger with it
        // closed hides the main window; the hot key with it open hides nothing and leaves aside at
        // None.
        if (from_button || !mini_open()) {
            if (mini_open()) {
                emit hide_mini_window_requested();
                ingest.aside = SteppedAside::Mini;
            } else {
                emit hide_main_window_requested();
                ingest.aside = SteppedAside::Main;
            }
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("[Smart Ingest] ERROR: ") + QString::fromUtf8(e.what()));
    }
    ingest_ = ingest;
    const std::uint64_t id = ingest.id;
    // Nothing was hidden, so there is no focus change to wait for and the copy is made within this
    // call.
    if (ingest.aside == SteppedAside::None) {
        ingest_copy(id);
        return;
    }
    // The previous program gets the focus back before the copy is sent to it.
    scheduler_.single_shot(STEP_ASIDE_MS, this, [this, id] { ingest_copy(id); });
}

void CaptureSources::ingest_copy(std::uint64_t id) {
    // Timers and workers cannot be called back, so each later step carries the id of its run and
    // does nothing once that run has ended or another has taken its place.
    if (!ingest_ || ingest_->id != id) return;
    try {
        // Whatever was there goes, so that what arrives now is the copy.
        clipboard_->set_text(QString());
        QString error;
        if (keys_) {
            // The user may still hold the hot key; a failure here is of no consequence.
            (void)keys_->release({platform::HOTKEY_ALT, 'Q'}, nullptr);
        }
        bool copied = keys_ && keys_->send_chord({platform::HOTKEY_CTRL, 'C'}, &error);
        if (!keys_) error = QStringLiteral("brak symulacji klawiszy");
        // The fallback is tried both when there is no key sender and when the sender fails. The
        // earlier error text is kept if the fallback fails without giving a reason of its own.
        if (!copied && copy_fallback_) {
            QString fallback_error;
            copied = copy_fallback_(&fallback_error);
            if (!copied && !fallback_error.isEmpty()) error = fallback_error;
        }
        if (!copied) print(QStringLiteral("[Smart Ingest] ERROR: ") + error);
    } catch (const std::exception& e) {
        print(QStringLiteral("[Smart Ingest] ERROR: ") + QString::fromUtf8(e.what()));
    }
    // Scheduled even after a failed copy, because the later steps bring the hidden window back and
    // end the run; without them ingest_ would stay set and block further triggers.
    scheduler_.single_shot(AFTER_COPY_MS, this, [this, id] { ingest_search(id); });
}

void CaptureSources::ingest_search(std::uint64_t id) {
    if (!ingest_ || ingest_->id != id) return;
    try {
        if (ingest_->aside == SteppedAside::Mini) {
            emit show_mini_window_requested();
        } else if (ingest_->aside == SteppedAside::Main) {
            emit show_main_window_requested();
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("[Smart Ingest] ERROR: ") + QString::fromUtf8(e.what()));
    }
    print(QStringLiteral("[DEBUG] Sprawdzam schowek..."));
    // ingest_attempt counts up before it looks, so attempts run from 1 to 15. With 100 ms before
    // each, the pauses alone give a late copy about 1500 ms to arrive.
    ingest_->attempt = 0;
    scheduler_.single_shot(ATTEMPT_PAUSE_MS, this, [this, id] { ingest_attempt(id); });
}

namespace {
const QString SILENT_OWNER =
    QStringLiteral("Program trzymający schowek nie odpowiada - jego zawartość pominięto.");
}

void CaptureSources::with_answering_owner(std::function<void()> answered,
                                          std::function<void()> silent) {
    // Starts as true, so if the question itself fails with an error the clipboard is still read
    // rather than reported as silent.
    auto answers = std::make_shared<bool>(true);
    // The worker holds its own reference to the clipboard, so the clipboard stays alive even if
    // this object is destroyed meanwhile. It is let go of at the end of the work, not whenever the
    // closure happens to be destroyed.
    offload_(
        this,
        [answers, clipboard = clipboard_]() mutable {
            *answers = clipboard->owner_answers(OWNER_ANSWER_MS);
            clipboard.reset();
        },
        [answers, answered = std::move(answered), silent = std::move(silent)] {
            if (*answers)
                answered();
            else
                silent();
        });
}

void CaptureSources::ingest_attempt(std::uint64_t id) {
    if (!ingest_ || ingest_->id != id) return;
    ++ingest_->attempt;
    with_answering_owner([this, id] { ingest_read(id); },
                         [this, id] {
                             if (!ingest_ || ingest_->id != id) return;
                             // The flag lives in the run, so the warning comes once per ingest
                             // however many attempts meet a silent owner. Such an attempt still
                             // counts towards the 15, which keeps the run finite.
                             if (!ingest_->told_silent_owner) {
                                 ingest_->told_silent_owner = true;
                                 log_entry(gui::LOG_WARN, SILENT_OWNER);
                             }
                             ingest_attempt_done(id, {});
                         });
}

void CaptureSources::ingest_read(std::uint64_t id) {
    if (!ingest_ || ingest_->id != id) return;
    ClipboardSnapshot snapshot;
    // The clipboard is read here on the UI thread, and just the examination goes to a worker. If
    // reading throws, the snapshot stays empty and the attempt counts as having found nothing.
    try {
        snapshot = read_clipboard(*clipboard_);
    } catch (const std::exception& e) {
        print(QStringLiteral("[Smart Ingest] ERROR: ") + QString::fromUtf8(e.what()));
    }
    if (snapshot.empty()) {
        ingest_attempt_done(id, {});
        return;
    }
    auto outcome = std::make_shared<AttemptOutcome>();
    auto input = std::make_shared<ClipboardSnapshot>(std::move(snapshot));
    // The last digest and the agent are copied into the closure, so the worker does not touch
    // members that the UI thread may change. The agent may be null.
    offload_(
        this,
        [outcome, input, last = last_ingested_hash_, agent = current_agent()]() mutable {
            *outcome = examine_clipboard(*input, last, agent);
            // The snapshot's copies go with the worker, not with the UI thread.
            input.reset();
            agent.reset();
        },
        [this, id, outcome] { ingest_attempt_done(id, std::move(*outcome)); });
}

void CaptureSources::ingest_attempt_done(std::uint64_t id, AttemptOutcome outcome) {
    if (!ingest_ || ingest_->id != id) return;
    for (const QString& line : outcome.console) print(line);
    if (!outcome.warning.isEmpty()) log_entry(gui::LOG_WARN, outcome.warning);
    if (outcome.found) {
        ingest_finish(std::move(outcome.found));
        return;
    }
    // An outcome can end the search early through stop. Otherwise attempt 14 schedules one more
    // and attempt 15 ends the run with nothing taken.
    if (outcome.stop || ingest_->attempt >= ATTEMPTS) {
        ingest_finish(std::nullopt);
        return;
    }
    scheduler_.single_shot(ATTEMPT_PAUSE_MS, this, [this, id] { ingest_attempt(id); });
}

void CaptureSources::ingest_finish(std::optional<IngestFound> found) {
    // Cleared before any signal goes out, so a slot that asks ingest_running() already sees the
    // run as over. The found content is a separate argument and survives this.
    ingest_.reset();
    QString source;
    try {
        const bool quiet = mini_open();
        if (found) {
            source = found->source;
            emit item_taken(found->item);
            // Remembered after the item was handed over: if that throws, the digest stays as it
            // was and the same content is not marked as taken.
            last_ingested_hash_ = found->digest;
            print(QStringLiteral("[Smart Ingest] SUKCES: ") + source);
            if (!quiet)
                emit status_changed(QStringLiteral("✅ POBRANO: ") + source,
                                    QStringLiteral("green"));
        } else {
            print(QStringLiteral("[Smart Ingest] Pusto."));
            if (!quiet)
                emit status_changed(QStringLiteral("⚠️ Nic nie pobrano"),
                                    QStringLiteral("orange"));
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("[Smart Ingest] ERROR: ") + QString::fromUtf8(e.what()));
    }
    // Outside the try block, so listeners hear of the end even when handing over the item failed.
    emit ingest_finished(source);
}

void CaptureSources::ingest_files(const QStringList& paths) {
    if (paths.isEmpty()) return;
    emit status_changed(QStringLiteral("Wczytywanie plików..."), QStringLiteral("blue"));
    auto outcomes = std::make_shared<std::vector<AttemptOutcome>>();
    // One worker handles all the paths in turn, which keeps the results in their order. If it
    // fails part-way, the outcomes already stored are still delivered. Neither the debounce nor
    // ingest_ is involved, so this can run beside a smart ingest.
    offload_(
        this,
        [outcomes, paths, agent = current_agent()]() mutable {
            for (const QString& path : paths) outcomes->push_back(examine_chosen_file(path, agent));
            agent.reset();
        },
        [this, outcomes] { files_ingested(std::move(*outcomes)); });
}

void CaptureSources::files_ingested(std::vector<AttemptOutcome> outcomes) {
    QString source;
    int taken = 0;
    try {
        for (AttemptOutcome& outcome : outcomes) {
            for (const QString& line : outcome.console) print(line);
            if (!outcome.warning.isEmpty()) log_entry(gui::LOG_WARN, outcome.warning);
            // Files that gave nothing are left out of the count: three paths with one failure give
            // 2, and the status shows that number. The source text is shown when exactly one was
            // taken.
            if (!outcome.found) continue;
            source = outcome.found->source;
            ++taken;
            print(QStringLiteral("[Dodaj pliki] SUKCES: ") + source);
            emit item_taken(outcome.found->item);
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("[Dodaj pliki] ERROR: ") + QString::fromUtf8(e.what()));
    }
    if (taken == 0)
        emit status_changed(QStringLiteral("⚠️ Nic nie pobrano"), QStringLiteral("orange"));
    else if (taken == 1)
        emit status_changed(QStringLiteral("✅ POBRANO: ") + source, QStringLiteral("green"));
    else
        emit status_changed(QStringLiteral("✅ POBRANO PLIKÓW: %1").arg(taken),
                            QStringLiteral("green"));
}

// ---------------------------------------------------------------------------------------------
// Snip

void CaptureSources::get_clipboard_hash(std::function<void(std::optional<QString>)> done) {
    // Two alternative callbacks need done, so it is shared between them. One of them passes on a
    // digest or nullopt; if this object is destroyed first, done may not be called at all.
    auto shared_done =
        std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    with_answering_owner(
        [this, shared_done] {
            ClipboardImage image;
            try {
                image = read_clipboard_image(*clipboard_);
            } catch (const std::exception&) {
            }
            // A read that threw also ends up here, since the image is then still empty.
            if (image.empty()) {
                (*shared_done)(std::nullopt);
                return;
            }
            auto digest = std::make_shared<std::optional<QString>>();
            offload_(
                this,
                [digest, image]() mutable {
                    *digest = image_digest(image.decode());
                    image = ClipboardImage();
                },
                [digest, shared_done] { (*shared_done)(*digest); });
        },
        [shared_done] { (*shared_done)(std::nullopt); });
}

void CaptureSources::start_auto_snip_and_monitor(bool launch_snip_tool) {
    log_entry(gui::LOG_INFO, QStringLiteral("Tryb Aktywny: Uruchamiam zrzut..."));
    monitoring_ = true;
    snip_told_silent_owner_ = false;
    // The baseline must be known before the tool starts. Taken later, it could already be the
    // digest of the new snip, and the watch would wait for a different image. With no image there
    // at the start the baseline is nullopt, so the first image with a digest counts as new.
    get_clipboard_hash([this, launch_snip_tool](std::optional<QString> digest) {
        last_image_hash_ = std::move(digest);
        if (launch_snip_tool) launch_snipping_tool();
        poll_for_new_snip();
    });
}

void CaptureSources::launch_snipping_tool() {
    log_entry(gui::LOG_INFO, QStringLiteral("Próba uruchomienia narzędzia do wycinania..."));
    scheduler_.single_shot(SNIP_LAUNCH_DELAY_MS, this, [this] { run_snip_chain(); });
}

void CaptureSources::run_snip_chain() {
    QString error = QStringLiteral("brak narzędzia do wycinania");
    try {
        // The first way that works ends the chain. The preset error text stays in use when no
        // start function is set.
        if (snip_tool_.start && snip_tool_.start(&error)) {
            log_entry(gui::LOG_INFO, snip_tool_.started_text);
            return;
        }
        if (snip_tool_.command) {
            log_entry(gui::LOG_WARN,
                      QStringLiteral("Metoda Direct nie zadziałała (%1). Próbuję Subprocess...")
                          .arg(error));
            QString command_error;
            if (snip_tool_.command(&command_error)) return;
        }
        QWidget* parent = hooks_.dialog_parent ? hooks_.dialog_parent() : nullptr;
        if (snip_tool_.chord) {
            log_entry(gui::LOG_WARN, QStringLiteral("Próba skrótu klawiszowego..."));
            // With chord set the chain ends here either way: the keys are sent, or the user is
            // asked to press them. The box at the bottom is for tools without a chord.
            if (keys_ &&
                keys_->send_chord({platform::HOTKEY_SUPER | platform::HOTKEY_SHIFT, 'S'}, nullptr))
                return;
            ui::info(parent, QStringLiteral("Info"),
                     QStringLiteral("Naciśnij ręcznie: Win + Shift + S"));
            return;
        }
        // No further way on this system: the user learns why; the watch keeps running.
        log_entry(gui::LOG_WARN,
                  QStringLiteral("Nie udało się uruchomić narzędzia do wycinania: ") + error);
        ui::info(parent, QStringLiteral("Info"), error);
    } catch (const std::exception& e) {
        log_entry(gui::LOG_BLAD,
                  QStringLiteral("Nie udało się uruchomić narzędzia do wycinania: ") +
                      QString::fromUtf8(e.what()));
    }
}

void CaptureSources::poll_for_new_snip() {
    if (!monitoring_) return;
    // Each round asks the owner, reads, examines on a worker and ends in snip_poll_checked, which
    // arms the next timer. As that happens after the work, rounds of one chain do not overlap, and
    // the real interval is 500 ms plus the time a round takes.
    with_answering_owner([this] { poll_read(); },
                         [this] {
                             if (monitoring_ && !snip_told_silent_owner_) {
                                 snip_told_silent_owner_ = true;
                                 log_entry(gui::LOG_WARN, SILENT_OWNER);
                             }
                             // An empty result is not a new image, so this just keeps the watch
                             // going with another round.
                             snip_poll_checked(QImage(), std::nullopt, std::nullopt);
                         });
}

void CaptureSources::poll_read() {
    // The watch may have ended while the owner was being asked.
    if (!monitoring_) return;
    ClipboardImage read;
    try {
        read = read_clipboard_image(*clipboard_);
    } catch (const std::exception& e) {
        log_entry(gui::LOG_BLAD,
                  QStringLiteral("Błąd pobierania ze schowka: ") + QString::fromUtf8(e.what()));
    }
    if (read.empty()) {
        snip_poll_checked(QImage(), std::nullopt, std::nullopt);
        return;
    }
    // Decoding, the digest, and the tile's thumbnail when the image is new, happen on a worker.
    struct Result {
        QImage image;
        std::optional<QString> digest;
        // Set when the digest differs from the baseline the worker was given, so a thumbnail is
        // not made again on every poll of an unchanged image.
        std::optional<GalleryItem> item;
    };
    auto result = std::make_shared<Result>();
    offload_(
        this,
        [result, read, last = last_image_hash_]() mutable {
            result->image = read.decode();
            result->digest = image_digest(result->image);
            if (result->digest && result->digest != last) result->item.emplace(result->image);
            read = ClipboardImage();
        },
        [this, result] {
            snip_poll_checked(std::move(result->image), std::move(result->digest),
                              std::move(result->item));
        });
}

void CaptureSources::snip_poll_checked(QImage image, std::optional<QString> digest,
                                       std::optional<GalleryItem> item) {
    // Another watch may have taken an image meanwhile.
    if (!monitoring_) return;
    // Compared with the current baseline, not the worker's copy. With baseline A, a poll that
    // gives A or no digest arms the next timer, and one that gives B takes the image and ends the
    // watch. The baseline itself is not updated here; start_auto_snip_and_monitor reads a fresh
    // one.
    if (digest && digest != last_image_hash_) {
        log_entry(gui::LOG_SUKCES, QStringLiteral("Wykryto nowy obraz w schowku."));
        if (!image.isNull()) {
            // Made on the worker against the digest it was given; a watch started since then
            // changed that digest, and the item is made here instead.
            take_snip(item ? std::move(*item) : GalleryItem(image));
        } else {
            log_entry(gui::LOG_WARN, QStringLiteral("Schowek nie zawiera obrazu (może plik?)."));
        }
        monitoring_ = false;
        return;
    }
    scheduler_.single_shot(SNIP_POLL_MS, this, [this] { poll_for_new_snip(); });
}

void CaptureSources::take_snip(GalleryItem item) {
    try {
        // With the mini window open the item still goes to the gallery and snip_taken is still
        // sent, but the main window is left alone.
        const bool quiet = mini_open();
        if (!quiet) emit show_main_window_requested();
        emit item_taken(item);
        if (!quiet) {
            emit raise_main_window_requested();
            // Delayed by 100 ms so that the show and raise requests come first and the splitter
            // positions are applied afterwards.
            scheduler_.single_shot(SPLITTER_RESTORE_MS, this,
                                   [this] { emit restore_splitters_requested(); });
        }
        emit snip_taken();
    } catch (const std::exception& e) {
        log_entry(gui::LOG_BLAD,
                  QStringLiteral("Błąd pobierania ze schowka: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace kelvora::capture

#pragma once
// What the capture source tests share: a clipboard that counts its readings, a key sender that
// plays the program in front (Ctrl+C fills the clipboard), the window's hooks recorded with the
// time they were called, console and log lines, and document files made on the spot.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ai/local_data_agent.h"
#include "capture/capture_sources.h"
#include "core/log.h"
#include "gui/scheduler.h"
#include "gui/scripted_responder.h"
#include "platform/dummy_clipboard.h"
#include "platform/key_sender.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kelvora::capture::test {

// Counts what was read, to show that secret contents are never looked at.
class CountingClipboard : public platform::DummyClipboard {
  public:
    mutable int text_reads = 0, image_reads = 0, file_reads = 0;
    std::atomic<bool> answering{true};  // false: its owner never answers

    bool owner_answers(int) const override { return answering; }
    // Another program's image as it sends it (PNG bytes); has_image() needs contents_image too.
    QByteArray encoded;
    QByteArray encoded_image() const override { return encoded; }
    std::function<void(const QString&)> on_set_text;

    void set_text(const QString& text) override {
        DummyClipboard::set_text(text);
        if (on_set_text) on_set_text(text);
    }
    QString text() const override {
        ++text_reads;
        return DummyClipboard::text();
    }
    QImage image() const override {
        ++image_reads;
        return DummyClipboard::image();
    }
    QStringList file_list() const override {
        ++file_reads;
        return DummyClipboard::file_list();
    }
};

// The program in front: Ctrl+C runs on_copy (which fills the clipboard, as that program would).
class FakeKeys : public platform::KeySender {
  public:
    std::function<void(const QString&)> record;
    std::function<void()> on_copy;
    bool fail_chords = false;

    bool send_chord(const platform::Hotkey& chord, QString* error) override {
        const bool copy = chord.modifiers == platform::HOTKEY_CTRL && chord.key == 'C';
        const bool snip = chord.modifiers == (platform::HOTKEY_SUPER | platform::HOTKEY_SHIFT) &&
                          chord.key == 'S';
        if (record) record(copy ? "Ctrl+C" : snip ? "Win+Shift+S" : "chord");
        if (fail_chords) {
            if (error) *error = QStringLiteral("brak XTEST");
            return false;
        }
        if (copy && on_copy) on_copy();
        return true;
    }
    bool release(const platform::Hotkey& keys, QString*) override {
        if (record && keys.modifiers == platform::HOTKEY_ALT && keys.key == 'Q')
            record("release Alt+Q");
        return true;
    }
    std::optional<std::uint64_t> active_window() const override { return std::nullopt; }
};

inline QImage filled(int w, int h, QColor color = QColor(40, 120, 200)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

// The capture sources with everything around them faked; the scheduler's time moves only when
// a test moves it.
class Harness {
  public:
    explicit Harness(bool inline_work = true) {
        keys->record = [this](const QString& e) { event(e); };
        clipboard->on_set_text = [this](const QString& t) { event("set_text:" + t); };
        CaptureHooks hooks;
        hooks.mini_window_open = [this] { return mini_open; };
        hooks.agent = [this] { return agent; };
        sources = std::make_unique<CaptureSources>(clipboard, keys, clock, std::move(hooks));
        CaptureSources* s = sources.get();
        auto record = [this](const char* what) { return [this, what] { event(what); }; };
        QObject::connect(s, &CaptureSources::hide_mini_window_requested, record("hide mini"));
        QObject::connect(s, &CaptureSources::show_mini_window_requested, record("show mini"));
        QObject::connect(s, &CaptureSources::hide_main_window_requested, record("hide main"));
        QObject::connect(s, &CaptureSources::show_main_window_requested, record("show main"));
        QObject::connect(s, &CaptureSources::raise_main_window_requested, record("raise main"));
        QObject::connect(s, &CaptureSources::restore_splitters_requested, record("splitters"));
        QObject::connect(s, &CaptureSources::item_taken, [this](const GalleryItem& item) {
            event("add");
            gallery.push_back(item);
            kelvora::log::entry("INFO", "Dodano nowy element do galerii.");
        });
        QObject::connect(s, &CaptureSources::status_changed,
                         [this](const QString& m, const QString& c) {
                             event("status:" + m + "|" + c);
                             status = m;
                         });
        if (inline_work) {
            // The work runs in place; its result arrives with the next turn of the clock.
            sources->set_offload(
                [this](QObject* ctx, std::function<void()> work, std::function<void()> done) {
                    work();
                    clock.single_shot(0, ctx, std::move(done));
                });
        }
        QObject::connect(sources.get(), &CaptureSources::ingest_finished, [this](const QString& s) {
            event("finished:" + s);
            finished = s;
        });
    }

    void event(const QString& e) {
        std::lock_guard lock(mutex);
        events << QStringLiteral("%1 %2").arg(clock.steady_ms()).arg(e);
    }
    [[nodiscard]] QStringList events_snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
    [[nodiscard]] std::vector<std::string> lines() {
        std::lock_guard lock(mutex);
        return console;
    }
    [[nodiscard]] bool printed(const std::string& line) {
        std::lock_guard lock(mutex);
        for (const auto& l : console)
            if (l == line) return true;
        return false;
    }
    // The copy the program in front makes on Ctrl+C.
    void copies_text(const QString& text) {
        keys->on_copy = [this, text] { clipboard->contents_text = text; };
    }
    void copies_files(const QStringList& files, const QString& text = QString()) {
        keys->on_copy = [this, files, text] {
            clipboard->contents_files = files;
            clipboard->contents_text = text;
        };
    }
    void copies_image(const QImage& image) {
        keys->on_copy = [this, image] { clipboard->contents_image = image; };
    }
    // Runs one smart ingest to its end (at most the 2.1 s it can take, plus the debounce).
    void ingest(bool from_button = false) {
        finished.reset();
        sources->trigger_smart_ingest(from_button);
        clock.advance(2500);
    }

    std::mutex mutex;
    // No real dialog ever opens; what would have been shown is kept here.
    ui::ScriptedResponder dialogs;
    gui::ManualScheduler clock;
    std::shared_ptr<CountingClipboard> clipboard = std::make_shared<CountingClipboard>();
    std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
    std::shared_ptr<LocalDataAgent> agent;
    bool mini_open = false;
    QStringList events;
    std::vector<GalleryItem> gallery;
    QString status;
    std::optional<QString> finished;
    std::vector<std::string> console;
    kelvora::log::ScopedSinks sinks{{[this](const std::string& line) {
                                         std::lock_guard lock(mutex);
                                         console.push_back(line);
                                     },
                                     [this](const std::string& level, const std::string& m) {
                                         std::lock_guard lock(mutex);
                                         console.push_back("[" + level + "] " + m);
                                     }}};
    std::unique_ptr<CaptureSources> sources;
};

inline std::shared_ptr<LocalDataAgent> offline_agent() {
    return std::make_shared<LocalDataAgent>(LocalDataAgent::FromDocument{}, Json::object());
}

}  // namespace kelvora::capture::test

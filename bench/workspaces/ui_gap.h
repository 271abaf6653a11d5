#pragma once
// Shared by the tab benchmarks: a real agent pointed at the loopback fake provider, and the
// longest time the UI thread went without turning its event loop while a model call ran.
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>

#include "ai/local_data_agent.h"
#include "fake_provider.h"

namespace kelvora::bench {

// Points the Gemini route at `server` and returns an agent that uses it.
inline std::shared_ptr<LocalDataAgent> agent_for(const testing::FakeProvider& server) {
    setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
    return std::make_shared<LocalDataAgent>(LocalDataAgent::FromDocument{},
                                            Json{{"ai_config",
                                                  {{"active_ocr_provider", "gemini"},
                                                   {"active_report_provider", "gemini"},
                                                   {"gemini", {{"key", "g-key"}}}}}});
}

// Runs start(), then the event loop until done() holds (at most limit_ms), with a 1 ms timer
// ticking; returns the longest gap between two ticks in milliseconds.
template <class Start, class Done>
double longest_ui_gap_ms(Start start, Done done, int limit_ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double worst = 0.0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, static_cast<double>(now - last));
        last = now;
    });
    tick.start(1);
    start();
    while (!done() && clock.elapsed() < limit_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worst = std::max(worst, static_cast<double>(clock.elapsed() - last));
    return worst;
}

// Lets queued completions arrive (between timed iterations).
template <class Done>
void drain_until(Done done, int limit_ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// About `bytes` of text made of this line.
inline QString text_of_size(const QString& line, qsizetype bytes) {
    const qsizetype step = line.toUtf8().size() + 1;
    QString out;
    for (qsizetype size = 0; size < bytes; size += step) out += line + "\n";
    return out;
}

}  // namespace kelvora::bench

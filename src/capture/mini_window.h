#pragma once
// Mini mode: the main window hides and a small, semi-transparent, always-on-top strip with the
// gallery's item counter and the two capture buttons takes its place until "✅ GOTOWE", Alt+X,
// Escape or its close box. The strip knows the capture sources only as callbacks.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace kelvora::gui {
class Scheduler;
}

namespace kelvora::capture {

// What the strip's buttons and keys do.
struct MiniWindowActions {
    std::function<void()> snip;                // "📷 ZRZUT", Alt+S
    std::function<void()> ingest_from_button;  // "⚡ POBIERZ"
    std::function<void()> ingest_from_key;     // Alt+Q
    std::function<int()> count;                // items in the gallery
};

class AgentOrvoMiniGUI : public QWidget {
    Q_OBJECT
  public:
    // `leave` runs for "✅ GOTOWE", Alt+X, Escape and the close box (on_close).
    AgentOrvoMiniGUI(QWidget* main_window, MiniWindowActions actions, std::function<void()> leave);

    // The badge shows the number of gallery items.
    void update_counter();
    // The strip's always-on-top state follows the pin.
    void toggle_topmost();
    // The action, then the focus back to the strip if it still exists; a failure is the console
    // line "Mini Error: <error>" and the strip stays.
    [[nodiscard]] std::function<void()> safe_action(std::function<void()> action);
    // Leaves mini mode.
    void on_close();

    [[nodiscard]] bool topmost_var() const { return topmost_; }
    QLabel* count_badge = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* pin_button = nullptr;
    QPushButton* snip_button = nullptr;
    QPushButton* ingest_button = nullptr;
    QPushButton* done_button = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    MiniWindowActions actions_;
    std::function<void()> leave_;
    bool topmost_ = true;
    bool leaving_ = false;
};

// What mini mode needs of the main window.
struct MiniModeHooks {
    QWidget* main_window = nullptr;
    gui::Scheduler* scheduler = nullptr;
    // Splitter positions from the running configuration, 100 ms after the window is back.
    std::function<void()> restore_splitters;
    std::function<void(const QString& message, const QString& level)> log;
    MiniWindowActions actions;
};

// The main window's side of mini mode: open_mini_window and close_mini_mode_safely.
class MiniMode : public QObject {
    Q_OBJECT
  public:
    explicit MiniMode(MiniModeHooks hooks, QObject* parent = nullptr);
    ~MiniMode() override;

    // "🔄 TRYB MINI": nothing when already on.
    void open_mini_window();
    // Alt+X: the strip's on_close when mini mode is on, otherwise nothing.
    void close_mini_mode_safely();
    // The gallery changed: the open strip recounts.
    void update_counter();

    [[nodiscard]] bool mini_mode_active() const { return mini_mode_active_; }
    [[nodiscard]] AgentOrvoMiniGUI* mini_window() const { return mini_.data(); }

  private:
    void leave();

    MiniModeHooks hooks_;
    bool mini_mode_active_ = false;
    QPointer<AgentOrvoMiniGUI> mini_;
};

}  // namespace kelvora::capture

#pragma once
// Mini mode: the main window hides and a small, semi-transparent, always-on-top strip with the
// gallery's item counter and the two capture buttons takes its place until "✅ GOTOWE", Alt+X,
// Escape or its close box. The strip knows the capture sources only through its signals.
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

class AgentOrvoMiniGUI : public QWidget {
    Q_OBJECT
  public:
    // `count`: the items in the gallery, for the badge.
    AgentOrvoMiniGUI(QWidget* main_window, std::function<int()> count);

    // The badge shows the number of gallery items.
    void update_counter();
    // The strip's always-on-top state follows the pin.
    void toggle_topmost();
    // The action, then the focus back to the strip if it still exists; a failure is the console
    // line "Mini Error: <error>" and the strip stays.
    [[nodiscard]] std::function<void()> safe_action(std::function<void()> action);
    // Leaves mini mode (leave_requested, once).
    void on_close();

    [[nodiscard]] bool topmost_var() const { return topmost_; }
    QLabel* count_badge = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* pin_button = nullptr;
    QPushButton* snip_button = nullptr;
    QPushButton* ingest_button = nullptr;
    QPushButton* done_button = nullptr;

  signals:
    void snip_requested();  // "📷 ZRZUT", Alt+S
    // "⚡ POBIERZ" (from_button) and Alt+Q.
    void ingest_requested(bool from_button);
    // "✅ GOTOWE", Alt+X, Escape and the close box.
    void leave_requested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<int()> count_;
    bool topmost_ = true;
    bool leaving_ = false;
};

// The main window's side of mini mode: open_mini_window and close_mini_mode_safely.
class MiniMode : public QObject {
    Q_OBJECT
  public:
    // The main window hides behind the strip; `count` gives the gallery's items for its badge.
    MiniMode(QWidget* main_window, gui::Scheduler& scheduler, std::function<int()> count,
             QObject* parent = nullptr);
    ~MiniMode() override;

    // "🔄 TRYB MINI": nothing when already on.
    void open_mini_window();
    // Alt+X: the strip's on_close when mini mode is on, otherwise nothing.
    void close_mini_mode_safely();
    // The gallery changed: the open strip recounts.
    void update_counter();

    [[nodiscard]] bool mini_mode_active() const { return mini_mode_active_; }
    [[nodiscard]] AgentOrvoMiniGUI* mini_window() const { return mini_.data(); }

  signals:
    // The strip's capture buttons and keys.
    void snip_requested();
    void ingest_requested(bool from_button);
    // 100 ms after the window is back: the splitter positions from the running configuration.
    void restore_splitters_requested();
    // A line for the window's log panel (message, level).
    void logged(const QString& message, const QString& level);

  private:
    void leave();

    QPointer<QWidget> main_;
    gui::Scheduler& scheduler_;
    std::function<int()> count_;
    bool mini_mode_active_ = false;
    QPointer<AgentOrvoMiniGUI> mini_;
};

}  // namespace kelvora::capture

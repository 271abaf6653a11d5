#pragma once
// The footer: the status line, the progress strip with its stop button, the pin switch.
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kelvora::gui {
class ToggleSwitch;
}

namespace kelvora::app {

class FooterBar : public QWidget {
    Q_OBJECT
  public:
    explicit FooterBar(QWidget* parent = nullptr);

    void update_status(const QString& message, const QString& color);
    // Busy: the strip shows and animates; idle: it hides.
    void show_busy();
    void restore_idle();

    QLabel* status_bar = nullptr;
    QWidget* progress_container = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPushButton* stop_button = nullptr;
    gui::ToggleSwitch* always_on_top_switch = nullptr;
};

}  // namespace kelvora::app

#pragma once
// Hover hint shown 700 ms after the pointer enters a widget.
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

namespace kelvora {

class ToolTip : public QObject {
    Q_OBJECT
  public:
    // Parented to the widget, so it lives exactly as long as the widget does.
    ToolTip(QWidget* widget, const QString& text);
    ~ToolTip() override;

    [[nodiscard]] QString text() const { return text_; }
    [[nodiscard]] bool is_pending() const;
    [[nodiscard]] bool is_shown() const;
    // Fires the pending hint at once (tests and keyboard users).
    void show_now();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void schedule();
    void unschedule_and_hide();
    void show_tip();

    QWidget* widget_;
    QString text_;
    QTimer* timer_;
    QPointer<QLabel> tip_;
};

// The shared hover hint on `widget`, also given to screen readers as its description (a hint
// only drawn on hover is lost to a user who cannot see it).
void add_hover_hint(QWidget* widget, const QString& text);

}  // namespace kelvora

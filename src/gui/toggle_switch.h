#pragma once
// A round on/off switch with its caption on the right, used wherever the window offers a toggle.
#include <QAbstractButton>

namespace kelvora::gui {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Caption colour; the tile bars of the gallery draw it on a dark background.
    void set_text_color(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    QColor text_color_;
    bool custom_text_color_ = false;
};

}  // namespace kelvora::gui

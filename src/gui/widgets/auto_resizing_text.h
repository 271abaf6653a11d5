#pragma once
// A multi-line text field whose height follows its content, between a minimum and a maximum
// number of lines; wheel turns scroll the page it sits in, not the field.
#include <QTextEdit>

namespace kelvora {

class AutoResizingText : public QTextEdit {
    Q_OBJECT
  public:
    explicit AutoResizingText(QWidget* parent = nullptr, int min_height = 1, int max_height = 50,
                              int width_chars = 40);

    void insert(const QString& text);  // at the end, as typing would
    void delete_all();
    void set_text(const QString& text);
    [[nodiscard]] QString text() const { return toPlainText(); }

    [[nodiscard]] int height_lines() const { return height_lines_; }
    [[nodiscard]] int min_height() const { return min_height_; }
    [[nodiscard]] int max_height() const { return max_height_; }
    // Lines the content takes on screen, wrapped lines counted separately; at least 1.
    [[nodiscard]] int content_lines() const;
    void adjust_height();

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void apply_height(int lines);

    int min_height_;
    int max_height_;
    int width_chars_;
    int height_lines_ = 0;
};

}  // namespace kelvora

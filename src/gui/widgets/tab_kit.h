#pragma once
// The small pieces the workspace tabs build their panes from: the font table's faces, styled
// buttons that never take Enter, the "🗑️" button, a row of buttons on the right, and a
// word-wrapped text box asking for a number of lines.
#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <initializer_list>

#include "gui/theme.h"

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace kelvora::gui {

// The faces of the font table (theme.h) the tabs use.
[[nodiscard]] QFont arial_font(int point_size, bool bold = false);
[[nodiscard]] QFont segoe_font(int point_size, bool bold = false);
[[nodiscard]] QFont consolas_font(int point_size, bool bold = false);

// Styled; Enter in the tab's fields never presses it.
[[nodiscard]] QPushButton* tab_button(const QString& text, Role role, Variant variant,
                                      QWidget* parent);
// "🗑️": red outlined, four characters wide, named for the screen reader.
[[nodiscard]] QPushButton* trash_button(const QString& accessible_name, QWidget* parent);
// The small buttons under a box: one row, right-aligned.
[[nodiscard]] QHBoxLayout* right_aligned_row(std::initializer_list<QPushButton*> buttons);

// Word-wrapped, without a horizontal bar, asking for `lines` lines to start with (two at the
// least); the splitters share out whatever room there is beyond that. Tab moves on.
class LinesTextEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    LinesTextEdit(int lines, int point_size, QWidget* parent);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  private:
    [[nodiscard]] int height_for(int lines) const;
    int lines_;
};

}  // namespace kelvora::gui

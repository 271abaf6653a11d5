#pragma once
// The save and cancel row at the bottom of the editing windows.
#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace kelvora::gui {

struct SaveCancelRow {
    QHBoxLayout* layout = nullptr;
    QPushButton* save = nullptr;
    QPushButton* cancel = nullptr;
};

// A stretch, then the save button (object name "save_button", style role save_role) and the
// "Anuluj" button ("cancel_button", role cancel_role when given), which rejects the dialog.
// The caller adds the layout and connects the save button.
[[nodiscard]] SaveCancelRow make_save_cancel_row(QDialog* dialog, const QString& save_text,
                                                 const char* save_role,
                                                 const char* cancel_role = nullptr);

}  // namespace kelvora::gui

#pragma once
// The left pane of the main window: help/restart/logout, the AI status box and profile buttons,
// the gallery and OCR text notebook over the log, the selection switch and the OCR buttons.
#include <QFrame>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace kelvora::gui {
class ToggleSwitch;
}

namespace kelvora::capture {
class GalleryView;
}

namespace kelvora::app {

using capture::GalleryView;

class LeftPane : public QFrame {
    Q_OBJECT
  public:
    explicit LeftPane(QWidget* parent = nullptr);

    // Actions the window connects; an unset one leaves its button without effect.
    std::function<void()> on_help, on_restart, on_logout, on_ai_settings;
    std::function<void()> on_load, on_factory_defaults, on_save, on_save_menu;
    std::function<void()> on_ocr_selected, on_last_ocr, on_mini_mode, on_remove_images;
    std::function<void()> on_toggle_all, on_add_files;

    // Text at the end of "LOG SYSTEMOWY", red for standard error; the panel follows it.
    void append_log_text(const QString& text, bool is_error);

    // The AI status box: both labels get their prefix here ("RAPORT: ", "OCR:  ").
    void set_ai_status(const QString& report_label, const QString& ocr_label, bool agent_ready);

    QPushButton* help_button = nullptr;
    QPushButton* restart_button = nullptr;
    QPushButton* logout_button = nullptr;
    QLabel* ai_dot = nullptr;
    QLabel* ai_report_label = nullptr;
    QLabel* ai_ocr_label = nullptr;
    QPushButton* ai_settings_button = nullptr;
    QPushButton* load_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* add_files_button = nullptr;
    gui::ToggleSwitch* select_all_switch = nullptr;
    QPushButton* ocr_selected_button = nullptr;
    QPushButton* last_ocr_button = nullptr;
    QPushButton* mini_mode_button = nullptr;
    QPushButton* remove_images_button = nullptr;
    QSplitter* left_v_pane = nullptr;
    QTabWidget* gallery_notebook = nullptr;
    GalleryView* gallery = nullptr;
    QPlainTextEdit* global_ocr_text = nullptr;
    QPlainTextEdit* log_area_global = nullptr;
};

}  // namespace kelvora::app

#pragma once
// The left pane of the main window: help/restart/logout, the AI status box and profile buttons,
// the gallery and OCR text notebook over the log, the selection switch and the OCR buttons.
#include <QFrame>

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
class PatientSession;

class LeftPane : public QFrame {
    Q_OBJECT
  public:
    explicit LeftPane(QWidget* parent = nullptr);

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

    // The OCR panel and the recall button show the session; what the user types into the panel
    // is written back.
    void bind(PatientSession& session);

  signals:
    // The buttons' actions, for the window to connect.
    void help_requested();
    void restart_requested();
    void logout_requested();
    void ai_settings_requested();
    void load_requested();
    void factory_defaults_requested();  // right click on "📂 Wczytaj"
    void save_requested();
    void save_menu_requested();  // right click on "💾 Zapisz"
    void ocr_selected_requested();
    void last_ocr_requested();
    void mini_mode_requested();
    void remove_images_requested();
    void toggle_all_requested();
    void add_files_requested();

  private:
    // The session's panel text into the box: appended at the end (scrolled to it) when the box
    // holds the start of it, replaced otherwise.
    void show_ocr_text(const QString& text, bool read_only);
};

}  // namespace kelvora::app

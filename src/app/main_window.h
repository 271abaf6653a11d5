#pragma once
// AgentOrvoGUI: the one main window. It owns the left pane, the staff and patient header, the
// notebook of workspace tabs and the footer; workspaces plug in as WorkspaceTab classes and see
// the rest only through the AppContext.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/config_store.h"
#include "capture/gallery.h"
#include "gui/background_runner.h"
#include "gui/console_redirector.h"
#include "gui/ui_poster.h"
#include "gui/workspace_tab.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>

#include "app/left_pane.h"
#include "gui/toggle_switch.h"

class QLineEdit;

namespace kelvora::platform {
class GlobalHotkeys;
}

namespace kelvora::app {

using gui::AppContext;
using gui::BackgroundRunner;
using gui::ConsoleRedirector;
using gui::ToggleSwitch;
using gui::UiPoster;
using gui::WorkspaceRegistration;
using gui::WorkspaceTab;

// The workspace tabs this build has, one registration line each (workspace_registry.cpp).
[[nodiscard]] std::vector<WorkspaceRegistration> builtin_workspaces();

// Identifier and caption of every workspace tab, in the table order of the notebook's guard pass.
struct WorkspaceCaption {
    const char* tab_id;
    const char* caption;
};
[[nodiscard]] const std::vector<WorkspaceCaption>& workspace_captions();
[[nodiscard]] QString workspace_caption(const QString& tab_id);

struct MainWindowOptions {
    std::vector<WorkspaceRegistration> workspaces = builtin_workspaces();
    // Where profiles live; default: the platform's application-data folder.
    std::optional<config::AppPaths> paths;
    // Default: the platform's protector.
    std::shared_ptr<platform::SecretProtector> protector;
    // The login window; tests script it. Returns the chosen profile path or empty.
    std::function<QString(QWidget* parent, config::ConfigStore& store)> ask_for_profile;
    bool attach_console = true;
    bool register_hotkeys = true;
    // Ending the program (close, logout without a profile, restart) quits the application;
    // tests only watch the closing() signal.
    bool quit_on_end = true;
};

class AgentOrvoGUI : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr const char* COLOR_CRITICAL = "#FFFFE0";
    static constexpr const char* COLOR_OUT_OF_RANGE = "#FFC7CE";
    static constexpr const char* COLOR_NORMAL = "#FFFFFF";
    static constexpr const char* COLOR_DM_CRITICAL = "#FFD700";

    explicit AgentOrvoGUI(MainWindowOptions options = {});
    ~AgentOrvoGUI() override;

    // Provisioning, login, then the whole window. False when no profile was chosen: the caller
    // ends the program without showing anything.
    [[nodiscard]] bool start();

    // ---- shared state (what workspaces see through ctx) ----
    AppContext ctx;
    std::vector<std::string> tab_order;
    Json ai_settings = Json::object();
    Json clinic_data;
    std::vector<std::string> education_templates_list, physio_templates_list, visit_templates_list;
    [[nodiscard]] config::ConfigStore& store() { return store_; }
    [[nodiscard]] const Json& app_config() const { return store_.app_config; }

    // ---- background tasks, status line, log ----
    template <class Target, class Callback>
    void run_in_background(Target target, Callback callback) {
        runner_->run_in_background(this, std::move(target), std::move(callback));
    }
    void cancel_background_task();
    void _handle_background_error(const QString& error_text);
    void update_status(const QString& message, const QString& color = QStringLiteral("black"));
    void log(const QString& message, const QString& level = QStringLiteral("INFO"));
    // A console line: standard output, and so the log panel once the mirror is attached.
    static void print(const QString& line);
    [[nodiscard]] BackgroundRunner& runner() { return *runner_; }

    // ---- configuration (widget half) ----
    void load_gui_config(bool silent = false);
    bool save_gui_config(bool silent = false);
    void show_save_menu();
    void save_as_new_profile();
    void save_master_config();
    void load_factory_defaults();
    [[nodiscard]] config::GuiConfigOut collect_gui_config() const;

    // ---- layout memory ----
    void _restore_sash_positions(const Json& config, int attempt = 0);
    void on_tab_changed();
    void _apply_sashes_for_tab(const QString& tab_id);
    void _apply_visual_tab_order();
    void _update_tab_order_memory();
    [[nodiscard]] std::optional<int> pending_position(const QString& key) const;

    // ---- new patient, clearing, logout, restart, pinning ----
    void reset_all_data();
    void clear_current_tab();
    void perform_logout();
    void perform_restart();
    void toggle_always_on_top();

    // ---- gallery ----
    std::vector<capture::GalleryItemPtr> loaded_images;
    // One flag per tile, in gallery order, with its item; rebuilt at every redraw.
    std::vector<std::pair<bool, capture::GalleryItemPtr>> image_selection_vars;
    bool select_all_var = true;
    void add_to_gallery(capture::GalleryItemPtr item);
    void refresh_gallery_visuals();
    void delete_image(int index);
    void reset_collection();
    void toggle_all_selections();

    // Capture state kept for the capture sources, the OCR run and the mini window.
    double last_ingest_time = 0;
    QString _last_ingested_hash;
    bool monitoring = false;
    QString last_image_hash;
    bool mini_mode_active = false;
    QString last_ocr_result;
    bool always_on_top_var = false;

    // ---- misc ----
    void open_app_data_folder();
    [[nodiscard]] QString _get_patient_str() const { return ctx._get_patient_str(); }
    void update_ai_status_labels(const QString& report_label, const QString& ocr_label);
    // The key gate every AI action passes first.
    [[nodiscard]] bool _validate_api_key();
    // "⚙️ Ustawienia AI": the section it saves becomes ai_settings and reaches the agent.
    void open_ai_settings_window();

    // Hooks other windows fill: the AI settings window, the help centre, the editor of a
    // gallery item, the capture sources and the OCR run.
    std::function<void()> open_ai_settings;
    std::function<void()> open_global_help;
    std::function<void(int index)> open_editor;
    std::function<void()> trigger_smart_ingest, start_auto_snip_and_monitor, close_mini_mode_safely,
        run_ocr_selected, show_last_ocr, enter_mini_mode;
    // The mini window's item counter, after every redraw and reset.
    std::function<void(int count)> on_gallery_count;

    // ---- widgets (tests and later features) ----
    [[nodiscard]] QTabWidget* notebook() const { return notebook_; }
    [[nodiscard]] LeftPane* left_pane() const { return left_pane_; }
    [[nodiscard]] QSplitter* main_pane() const { return main_pane_; }
    [[nodiscard]] QLabel* status_bar() const { return status_bar_; }
    [[nodiscard]] QWidget* progress_container() const { return progress_container_; }
    [[nodiscard]] QPushButton* stop_btn() const { return stop_btn_; }
    [[nodiscard]] ToggleSwitch* always_on_top_switch() const { return always_on_top_switch_; }
    [[nodiscard]] QPushButton* new_patient_button() const { return new_patient_btn_; }
    [[nodiscard]] QPushButton* clear_tab_button() const { return clear_tab_btn_; }
    [[nodiscard]] QPushButton* clinic_button() const { return clinic_btn_; }
    [[nodiscard]] QLineEdit* api_key_entry() const;
    [[nodiscard]] const std::vector<QPointer<WorkspaceTab>>& workspace_tabs() const {
        return tabs_;
    }
    [[nodiscard]] WorkspaceTab* current_tab() const;
    // True once the delayed start-up steps (the last at 1500 ms) have run.
    [[nodiscard]] bool startup_done() const { return startup_done_; }
    [[nodiscard]] QString current_tab_id() const;

  signals:
    // Emitted when the user ends the program (close, or no profile after logout).
    void closing();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void create_widgets();
    QWidget* build_footer();
    QWidget* build_right_pane(QSplitter* parent);
    QWidget* build_header();
    void add_tabs();
    void attach_console();
    void register_hotkeys();
    void bind_keys();
    void apply_loaded_config(const config::GuiConfigIn& in, bool silent);
    void apply_ai_section(const config::AiState& ai);
    void init_ai_labels_from_profile();
    void show_busy();
    void restore_idle();
    void end_program();

    MainWindowOptions options_;
    config::ConfigStore store_;
    BackgroundRunner* runner_ = nullptr;
    std::unique_ptr<ConsoleRedirector> console_;
    std::shared_ptr<UiPoster> hotkey_poster_;
    std::unique_ptr<platform::GlobalHotkeys> hotkeys_;

    QPointer<LeftPane> left_pane_;
    QPointer<QSplitter> main_pane_;
    QPointer<QTabWidget> notebook_;
    QPointer<QLabel> status_bar_;
    QPointer<QWidget> progress_container_;
    QPointer<QProgressBar> progress_bar_;
    QPointer<QPushButton> stop_btn_;
    QPointer<ToggleSwitch> always_on_top_switch_;
    QPointer<QPushButton> new_patient_btn_, clear_tab_btn_, clinic_btn_;
    std::vector<QPointer<WorkspaceTab>> tabs_;

    // Pending splitter positions by key, applied when their tab is shown.
    std::map<std::string, std::optional<int>> pending_;
    bool reordering_tabs_ = false;
    bool built_ = false;
    bool startup_done_ = false;
    bool ending_ = false;
};

}  // namespace kelvora::app

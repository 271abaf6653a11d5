#pragma once
// AgentOrvoGUI: the one main window. It builds the left pane, the staff and patient header, the
// notebook of workspace tabs and the footer, composes the profile controller, the layout memory
// and the patient session, and wires them. Workspaces see the rest only through the context.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/config_store.h"
#include "app/layout_memory.h"
#include "app/patient_session.h"
#include "app/profile_controller.h"
#include "gui/background_runner.h"
#include "gui/scheduler.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>

#include "app/footer_bar.h"
#include "app/header_panel.h"
#include "app/left_pane.h"
#include "gui/toggle_switch.h"
#include "gui/workspace_registration.h"

namespace kelvora::platform {
class Clipboard;
class GlobalHotkeys;
class KeySender;
}  // namespace kelvora::platform

namespace kelvora::capture {
class GalleryEditors;
class CaptureSources;
}  // namespace kelvora::capture

namespace kelvora::gui {
class ConsoleRedirector;
class UiPoster;
}  // namespace kelvora::gui

namespace kelvora::capture {
class MiniMode;
class OcrRun;
}  // namespace kelvora::capture

namespace kelvora::app {

class WindowContext;

// The workspace tabs this build has, one registration each (workspace_registry.cpp).
[[nodiscard]] std::vector<gui::WorkspaceRegistration> builtin_workspaces();

struct MainWindowOptions {
    std::vector<gui::WorkspaceRegistration> workspaces = builtin_workspaces();
    // Where profiles live; default: the platform's application-data folder.
    std::optional<config::AppPaths> paths;
    // Default: the platform's protector.
    std::shared_ptr<platform::SecretProtector> protector;
    // The login window; tests script it. Returns the chosen profile path or empty.
    std::function<QString(QWidget* parent, config::ConfigStore& store)> ask_for_profile;
    // Timers and clock; tests move time by hand.
    std::shared_ptr<gui::Scheduler> scheduler = gui::default_scheduler();
    // Default: the system clipboard.
    std::shared_ptr<platform::Clipboard> clipboard;
    bool attach_console = true;
    bool register_hotkeys = true;
    // The system-wide hot keys; default: the platform's (tests hand in a dummy).
    std::function<std::unique_ptr<platform::GlobalHotkeys>()> make_hotkeys;
    // Synthetic keys (Ctrl+C for smart ingest); default: the platform's.
    std::shared_ptr<platform::KeySender> key_sender;
    // Starts the snipping tool for Alt+S; false with a Polish reason when it cannot. Default on
    // Windows: the ms-screenclip chain; elsewhere the region overlay the window is given.
    std::function<bool(QString* error)> start_snipping_tool;
    // Ending the program (close, logout without a profile, restart) quits the application;
    // tests only watch the closing() signal.
    bool quit_on_end = true;
};

class AgentOrvoGUI : public QMainWindow, private ProfileHost {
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

    // ---- the parts the window composes
    [[nodiscard]] gui::AppContext& context();
    [[nodiscard]] ProfileController& profile() { return *profile_; }
    [[nodiscard]] LayoutMemory& layout() { return *layout_; }
    [[nodiscard]] PatientSession& session() { return *session_; }
    [[nodiscard]] config::ConfigStore& store() { return profile_->store(); }
    [[nodiscard]] gui::BackgroundRunner& runner() { return *runner_; }
    // The capture parts exist from construction on; start() builds the widgets that show them.
    // The gallery's editors (a click on a tile).
    [[nodiscard]] capture::GalleryEditors* editors() const { return editors_.get(); }
    // The OCR run with its routing window, and mini mode.
    [[nodiscard]] capture::OcrRun& ocr_run() { return *ocr_run_; }
    [[nodiscard]] capture::MiniMode& mini_mode() { return *mini_mode_; }
    // Smart ingest (Alt+Q) and the snip watch (Alt+S).
    [[nodiscard]] capture::CaptureSources& capture_sources() { return *capture_; }
    // Where there is no system snipping tool: the region overlay, our windows out of the
    // picture, the region onto the clipboard for the snip watch.
    [[nodiscard]] bool start_own_snipping_tool(QString* error);

    // ---- status line and log
    void update_status(const QString& message, const QString& color = QStringLiteral("black"));
    void log(const QString& message, const QString& level = QStringLiteral("INFO"));
    void cancel_background_task();
    void _handle_background_error(const QString& error_text);

    // ---- new patient, clearing, logout, restart, pinning
    void reset_all_data();
    void clear_current_tab();
    void perform_logout();
    void perform_restart();
    void toggle_always_on_top();
    void open_app_data_folder();
    [[nodiscard]] bool show_tab(const QString& tab_id);

    // ---- widgets (tests and the parts composed later)
    [[nodiscard]] QTabWidget* notebook() const { return notebook_; }
    [[nodiscard]] LeftPane* left_pane() const { return left_pane_; }
    [[nodiscard]] QSplitter* main_pane() const { return main_pane_; }
    [[nodiscard]] HeaderPanel* header() const { return header_; }
    [[nodiscard]] FooterBar* footer() const { return footer_; }
    [[nodiscard]] QLabel* status_bar() const { return footer_ ? footer_->status_bar : nullptr; }
    [[nodiscard]] QWidget* progress_container() const {
        return footer_ ? footer_->progress_container : nullptr;
    }
    [[nodiscard]] QPushButton* stop_btn() const { return footer_ ? footer_->stop_button : nullptr; }
    [[nodiscard]] gui::ToggleSwitch* always_on_top_switch() const {
        return footer_ ? footer_->always_on_top_switch : nullptr;
    }
    [[nodiscard]] const std::vector<QPointer<gui::WorkspaceTab>>& workspace_tabs() const {
        return tabs_;
    }
    [[nodiscard]] gui::WorkspaceTab* current_tab() const;
    // The workspace tabs in the notebook's current order (tabs can be dragged).
    [[nodiscard]] std::vector<gui::WorkspaceTab*> tabs_in_notebook_order() const;
    [[nodiscard]] QString current_tab_id() const;
    // The registration of a tab identifier; nullptr when this build has none.
    [[nodiscard]] const gui::WorkspaceRegistration* registration(const QString& tab_id) const;
    // True once the delayed start-up steps (the last at 1500 ms) have run.
    [[nodiscard]] bool startup_done() const { return startup_done_; }

  signals:
    // Emitted when the user ends the program (close, or no profile after logout).
    void closing();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    friend class WindowContext;

    // ProfileHost
    QWidget* dialog_parent() override { return this; }
    void collect_window_state(config::GuiConfigOut& out) override;
    void apply_window_state(const config::GuiConfigIn& in) override;
    void show_ai_status(const QString& report_label, const QString& ocr_label,
                        bool agent_ready) override;

    void create_widgets();
    QWidget* build_footer();
    QWidget* build_right_pane(QSplitter* parent);
    QWidget* build_header();
    void add_tabs();
    void wire_left_pane();
    void attach_console();
    void register_hotkeys();
    void compose_capture();
    void bind_keys();
    void show_busy();
    void restore_idle();
    void end_program();
    // What "⚠️ NOWY PACJENT" empties, without its question (also at logout).
    void clear_patient_data();
    // The printouts of this run, with a log line when there were any.
    void remove_printouts();
    [[nodiscard]] QString ask_for_profile();
    // The available area of the window's screen less its frame.
    [[nodiscard]] QSize available_room() const;

    MainWindowOptions options_;
    std::shared_ptr<gui::Scheduler> scheduler_;
    std::shared_ptr<platform::Clipboard> clipboard_;
    std::unique_ptr<ProfileController> profile_;
    std::unique_ptr<LayoutMemory> layout_;
    std::unique_ptr<PatientSession> session_;
    std::unique_ptr<gui::BackgroundRunner> runner_;
    std::unique_ptr<WindowContext> context_;
    std::unique_ptr<capture::CaptureSources> capture_;
    std::unique_ptr<gui::ConsoleRedirector> console_;
    std::shared_ptr<gui::UiPoster> hotkey_poster_;
    std::unique_ptr<platform::GlobalHotkeys> hotkeys_;
    std::unique_ptr<capture::GalleryEditors> editors_;
    std::unique_ptr<capture::OcrRun> ocr_run_;
    std::unique_ptr<capture::MiniMode> mini_mode_;

    QPointer<LeftPane> left_pane_;
    QPointer<QSplitter> main_pane_;
    QPointer<QScrollArea> content_scroll_;
    QPointer<QTabWidget> notebook_;
    QPointer<HeaderPanel> header_;
    QPointer<FooterBar> footer_;
    std::vector<QPointer<gui::WorkspaceTab>> tabs_;

    bool always_on_top_ = false;
    bool startup_done_ = false;
    bool ending_ = false;
};

}  // namespace kelvora::app

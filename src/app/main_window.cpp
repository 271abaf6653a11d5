#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>

#include "ai/error_translation.h"
#include "app/footer_bar.h"
#include "app/header_panel.h"
#include "app/help/help_windows.h"
#include "app/left_pane.h"
#include "app/login/login_popup.h"
#include "app/window_context.h"
#include "capture/capture_sources.h"
#include "capture/gallery.h"
#include "capture/gallery_covering.h"
#include "capture/gallery_editors.h"
#include "capture/mini_window.h"
#include "capture/ocr_run.h"
#include "capture/region_overlay.h"
#include "core/clinical_rules.h"
#include "core/log.h"
#include "gui/console_redirector.h"
#include "gui/dialogs.h"
#include "gui/log_format.h"
#include "gui/printout.h"
#include "gui/theme.h"
#include "gui/toggle_switch.h"
#include "gui/ui_poster.h"
#include "gui/widgets/clinic_data_manager.h"
#include "gui/widgets/fixed_tooltips.h"
#include "gui/widgets/window_placement.h"
#include "gui/workspace_tab.h"
#include "platform/clipboard.h"
#include "platform/global_hotkeys.h"
#include "platform/key_sender.h"
#include "platform/printout_cleanup.h"
#include "platform/qt_clipboard.h"
#include "platform/shell.h"

// The icon lives in this static library; without an explicit init the linker may drop it.
static void init_app_resources() { Q_INIT_RESOURCE(kelvora_app); }

namespace kelvora::app {

using gui::LOG_BLAD;
using gui::LOG_INFO;
using gui::LOG_KONFIG;
using gui::LOG_WARN;
using gui::Role;
using gui::Variant;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

void print(const QString& line) { kelvora::log::print(line.toStdString()); }

// Paths given in the options win over the defaults. The constructor uses this for the profile
// controller and for the default secret protector, so both work in the same data folder.
config::AppPaths paths_of(const MainWindowOptions& o) {
    return o.paths ? *o.paths : config::default_paths();
}

}  // namespace

// A service passed in the options replaces the platform's own. No panes, footer or tabs exist
// after construction; they come with create_widgets(), so hooks set here must cope with null
// widget pointers.
AgentOrvoGUI::AgentOrvoGUI(MainWindowOptions options)
    : options_(std::move(options)),
      scheduler_(options_.scheduler ? options_.scheduler : gui::default_scheduler()),
      clipboard_(options_.clipboard
                     ? options_.clipboard
                     : std::shared_ptr<platform::Clipboard>(platform::make_qt_clipboard())),
      profile_(std::make_unique<ProfileController>(
          static_cast<ProfileHost&>(*this), paths_of(options_),
          options_.protector
              ? options_.protector
              : std::shared_ptr<platform::SecretProtector>(
                    platform::make_native_secret_protector(paths_of(options_).app_data_dir)))),
      layout_(std::make_unique<LayoutMemory>(*this, *scheduler_)),
      session_(std::make_unique<PatientSession>()),
      runner_(std::make_unique<gui::BackgroundRunner>()),
      context_(std::make_unique<WindowContext>(*this)) {
    // Needs scheduler_, clipboard_ and session_, so it runs in the body, after the initializers.
    // It must also come before start(), because wire_left_pane() calls into capture_.
    compose_capture();
    // Step 2-3: title, icon (a missing resource leaves the default icon).
    init_app_resources();
    setWindowTitle(QStringLiteral("Kelvora (v1.0)"));
    const QIcon icon(QStringLiteral(":/kelvora/med_ai.ico"));
    if (!icon.isNull()) setWindowIcon(icon);

    // The busy, idle and status handlers each test footer_, so a hook that fires before the footer
    // is built does nothing to it.
    runner_->set_hooks(
        {[this] { show_busy(); }, [this] { restore_idle(); },
         [this](const QString& e) { _handle_background_error(e); },
         [this] {
             log(QStringLiteral("🛑 Żądanie zatrzymania... Odłączanie AI."), LOG_WARN);
             update_status(QStringLiteral("Anulowano przez użytkownika."), QStringLiteral("red"));
         }});
    // Every log entry of every layer reaches this window's panel.
    kelvora::log::set_entry_sink([this](const std::string& level, const std::string& message) {
        // log() may be entered from a worker through this sink; it does the thread change itself.
        log(qs(message), qs(level));
    });
}

AgentOrvoGUI::~AgentOrvoGUI() {
    // The sink captures this, so it is removed first; an entry written during the teardown below
    // would otherwise call log() on a window being destroyed.
    kelvora::log::set_entry_sink({});
    // The console goes back to the terminal before the log panel disappears.
    console_.reset();
    // The hotkey actions dereference capture_, so the hotkeys must be gone before capture_ is
    // released.
    hotkeys_.reset();
    capture_.reset();
    // Tabs and panels go while the context, the session and the profile they use still exist.
    delete takeCentralWidget();
}

gui::AppContext& AgentOrvoGUI::context() { return *context_; }

// An empty result means that no profile was chosen. start() then returns false and
// perform_logout() ends the program.
QString AgentOrvoGUI::ask_for_profile() {
    return options_.ask_for_profile ? options_.ask_for_profile(this, store())
                                    : login::ask_for_profile(this, store());
}

bool AgentOrvoGUI::start() {
    // Step 4-6.
    store().provision();
    // Printouts left by a run that ended without cleaning up (a crash, a power cut).
    if (const std::size_t n = platform::remove_stale_printouts(std::chrono::hours(24)))
        print(QStringLiteral("Usunięto stare wydruki z folderu tymczasowego: %1.").arg(n));
    hide();
    platform::shell().set_app_user_model_id(QStringLiteral("med.ai.v1"));

    // Step 8-9.
    print(QStringLiteral("🔒 Oczekiwanie na logowanie..."));
    const QString chosen = ask_for_profile();
    if (chosen.isEmpty()) return false;
    store().config_file = chosen;

    // Step 10-12.
    show();
    print(QStringLiteral("🔓 Uruchamianie GUI z: ") + chosen);
    // A clinic laptop's screen is smaller than the window's usual size: never larger than the
    // available area of the screen, so the footer stays on it.
    setMinimumSize(QSize(800, 600).boundedTo(available_room()));
    fit_to_screen(this, QSize(1400, 900));
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/med_ai.ico");
    if (QFileInfo::exists(beside)) {
        const QIcon icon(beside);
        if (!icon.isNull()) setWindowIcon(icon);
    }

    // Step 13: optional; a missing or broken map only leaves codes untranslated.
    try {
        load_icd_map();
    } catch (const std::exception&) {
    }

    // Step 14-18.
    layout_->clear_pending();
    layout_->tab_order = profile_->prepare_session();

    // Step 19-24.
    create_widgets();
    // Never smaller than the panes and the header can be laid out in, unless the screen is:
    // then the panes scroll above the footer.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()).boundedTo(available_room()));
    if (options_.attach_console) attach_console();
    scheduler_->single_shot(0, this, [this] {
        if (main_pane_) set_splitter_position(main_pane_, 0, 400);
    });
    scheduler_->single_shot(200, this,
                            [this] { layout_->_restore_sash_positions(store().app_config); });
    scheduler_->single_shot(1500, this, [this] {
        layout_->_restore_sash_positions(store().app_config);
        for (const auto& tab : tabs_)
            if (tab) tab->after_startup();
        startup_done_ = true;
    });

    // Step 26-30.
    log(QStringLiteral("Kelvora gotowy."), LOG_INFO);
    _init_tooltips(left_pane_->ocr_selected_button, left_pane_->last_ocr_button,
                   left_pane_->mini_mode_button, left_pane_->remove_images_button);
    scheduler_->single_shot(500, this, [this] { profile_->load_gui_config(); });
    if (options_.register_hotkeys) register_hotkeys();
    bind_keys();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Widgets

void AgentOrvoGUI::create_widgets() {
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(5, 5, 5, 0);
    v->setSpacing(3);

    main_pane_ = new QSplitter(Qt::Horizontal, central);
    main_pane_->setChildrenCollapsible(false);
    left_pane_ = new LeftPane(main_pane_);
    main_pane_->addWidget(left_pane_);
    main_pane_->addWidget(build_right_pane(main_pane_));
    main_pane_->setStretchFactor(0, 3);
    main_pane_->setStretchFactor(1, 7);
    // The panes scroll when the screen is smaller than they can be laid out in; the footer with
    // "✖ ZATRZYMAJ" and "Zawsze na wierzchu" stays below them, outside the scrolled part.
    content_scroll_ = new QScrollArea(central);
    content_scroll_->setWidgetResizable(true);
    content_scroll_->setFrameShape(QFrame::NoFrame);
    content_scroll_->setWidget(main_pane_);
    v->addWidget(content_scroll_, 1);
    v->addWidget(build_footer());
    setCentralWidget(central);
    // The window is already shown: show the new widgets now rather than at the next turn of
    // the event loop.
    central->show();

    layout_->attach(notebook_, main_pane_, left_pane_->left_v_pane, &tabs_);
    wire_left_pane();
    profile_->init_ai_labels_from_profile();
}

QSize AgentOrvoGUI::available_room() const {
    const QScreen* screen = opening_screen(this);
    if (!screen) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return screen->availableGeometry().size().shrunkBy(frame_margins(this));
}

void AgentOrvoGUI::wire_left_pane() {
    auto* lp = left_pane_.data();
    lp->bind(*session_);
    connect(lp, &LeftPane::help_requested, this, [this] { kelvora::open_global_help(this); });
    connect(lp, &LeftPane::restart_requested, this, [this] { perform_restart(); });
    connect(lp, &LeftPane::logout_requested, this, [this] { perform_logout(); });
    connect(lp, &LeftPane::ai_settings_requested, this, [this] {
        profile_->open_ai_settings_window();
        // Covering turned on or off: the tiles follow at once, not at the next change.
        ocr_run_->coverer().refresh();
    });
    connect(lp, &LeftPane::load_requested, this, [this] { profile_->load_gui_config(); });
    connect(lp, &LeftPane::factory_defaults_requested, this,
            [this] { profile_->load_factory_defaults(); });
    connect(lp, &LeftPane::save_requested, this, [this] { profile_->save_gui_config(); });
    connect(lp, &LeftPane::save_menu_requested, this, [this] { profile_->show_save_menu(); });
    connect(lp, &LeftPane::remove_images_requested, this, [this] { session_->reset_collection(); });
    connect(lp, &LeftPane::toggle_all_requested, this,
            [this] { session_->toggle_all_selections(); });
    ocr_run_->set_run_button(lp->ocr_selected_button);
    connect(lp, &LeftPane::ocr_selected_requested, this,
            [this] { ocr_run_->run_global_ocr_selected(); });
    connect(lp, &LeftPane::last_ocr_requested, this, [this] { ocr_run_->open_last_popup(); });
    connect(lp, &LeftPane::mini_mode_requested, this, [this] { mini_mode_->open_mini_window(); });
    lp->gallery->set_model(&session_->gallery());
    connect(lp->gallery, &capture::GalleryView::delete_requested, this,
            [this](int i) { session_->delete_image(i); });
    connect(lp->gallery, &capture::GalleryView::open_requested, this,
            [this](int i) { editors_->_open_editor_window(i); });
    // Files dropped onto the gallery or picked with "➕ Dodaj pliki" come in as a copied file does.
    connect(lp->gallery, &capture::GalleryView::files_dropped, this,
            [this](const QStringList& paths) { capture_->ingest_files(paths); });
    connect(lp, &LeftPane::add_files_requested, this, [this] {
        capture_->ingest_files(ui::choose_files(this, QStringLiteral("Dodaj pliki do galerii"),
                                                capture::ingest_file_filter()));
    });
}

QWidget* AgentOrvoGUI::build_footer() {
    footer_ = new FooterBar(this);
    // Set before the signal is connected; otherwise giving the switch its starting state could
    // already run toggle_always_on_top().
    footer_->always_on_top_switch->setChecked(always_on_top_);
    connect(footer_->stop_button, &QPushButton::clicked, this,
            [this] { cancel_background_task(); });
    connect(footer_->always_on_top_switch, &gui::ToggleSwitch::toggled, this, [this](bool on) {
        always_on_top_ = on;
        toggle_always_on_top();
    });
    return footer_;
}

QWidget* AgentOrvoGUI::build_header() {
    header_ = new HeaderPanel(this);
    header_->bind(*session_);
    connect(header_->clinic_button, &QPushButton::clicked, this, [this] {
        ClinicDataManager dlg(this, profile_->clinic_data(),
                              [this](const Json& data, QString* error) {
                                  return profile_->save_clinic_data(data, error);
                              });
        dlg.exec();
    });
    connect(header_->clear_tab_button, &QPushButton::clicked, this,
            [this] { clear_current_tab(); });
    connect(header_->new_patient_button, &QPushButton::clicked, this, [this] { reset_all_data(); });
    return header_;
}

QWidget* AgentOrvoGUI::build_right_pane(QSplitter* parent) {
    auto* right = new QWidget(parent);
    auto* v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(5);
    v->addWidget(build_header());
    notebook_ = new QTabWidget(right);
    notebook_->setMovable(true);
    notebook_->setDocumentMode(false);
    v->addWidget(notebook_, 1);
    // The tabs are added before the signals below are connected. Adding the first tab emits
    // currentChanged, which would otherwise reach on_tab_changed() before create_widgets() has
    // attached the layout.
    add_tabs();
    connect(notebook_, &QTabWidget::currentChanged, this,
            [this](int) { layout_->on_tab_changed(); });
    connect(notebook_->tabBar(), &QTabBar::tabMoved, this,
            [this](int, int) { layout_->on_tab_moved(); });
    return right;
}

// Gives null for an unknown identifier and for an entry without a factory. The pointer leads into
// options_.workspaces, so it holds only while that list is unchanged.
const gui::WorkspaceRegistration* AgentOrvoGUI::registration(const QString& tab_id) const {
    for (const auto& reg : options_.workspaces)
        if (reg.tab_id == tab_id && reg.make) return &reg;
    return nullptr;
}

void AgentOrvoGUI::add_tabs() {
    auto make = [&](const QString& id) {
        const gui::WorkspaceRegistration* reg = registration(id);
        // Not in this build: its identifier stays in tab_order and is saved.
        if (!reg) return;
        for (const auto& existing : tabs_)
            if (existing && existing->tab_id() == id) return;
        gui::WorkspaceTab* tab = nullptr;
        try {
            tab = reg->make(*context_, notebook_);
        } catch (const std::exception& e) {
            print(QStringLiteral("Błąd budowania zakładki %1: %2").arg(id, e.what()));
        }
        if (!tab) return;
        if (reg->record_role) session_->add_record_role(tab, reg->record_role(*tab));
        tab->setContentsMargins(5, 10, 5, 10);
        notebook_->addTab(tab, reg->caption.isEmpty() ? id : reg->caption);
        tabs_.emplace_back(tab);
    };
    for (const auto& id : layout_->tab_order) make(qs(id));
    // Registered tabs the saved order does not name.
    for (const auto& reg : options_.workspaces) make(reg.tab_id);
}

void AgentOrvoGUI::attach_console() {
    console_ =
        std::make_unique<gui::ConsoleRedirector>(this, [this](const QString& text, bool is_error) {
            if (left_pane_) left_pane_->append_log_text(text, is_error);
        });
    // console_ is kept only when attaching succeeded. perform_restart() relies on this to know
    // whether there is a console to give back.
    if (console_->attach())
        print(QStringLiteral("[GUI] Konsola podłączona do okna (Qt %1).")
                  .arg(QString::fromLatin1(qVersion())));
    else
        console_.reset();
}

void AgentOrvoGUI::compose_capture() {
    capture::CaptureHooks hooks;
    hooks.mini_window_open = [this] { return mini_mode_ && mini_mode_->mini_mode_active(); };
    hooks.agent = [this] { return context_->agent(); };
    hooks.dialog_parent = [this]() -> QWidget* { return this; };
    std::shared_ptr<platform::KeySender> keys = options_.key_sender;
    if (!keys) {
        try {
            keys = platform::make_native_key_sender();
        } catch (const std::exception& e) {
            print(QStringLiteral("[INIT] Brak symulacji klawiszy: %1").arg(e.what()));
        }
    }
    capture_ = std::make_unique<capture::CaptureSources>(clipboard_, std::move(keys), *scheduler_,
                                                         std::move(hooks));
#ifdef _WIN32
    capture::SnipTool tool = capture::windows_snip_tool();
    if (options_.start_snipping_tool) tool.start = options_.start_snipping_tool;
#else
    capture::SnipTool tool;
    tool.start = options_.start_snipping_tool;
    if (!tool.start) tool.start = [this](QString* error) { return start_own_snipping_tool(error); };
    tool.started_text = QStringLiteral("Uruchomiono narzędzie do wycinania.");
#endif
    capture_->set_snip_tool(std::move(tool));
    capture::CaptureSources* sources = capture_.get();
    auto restore_splitters = [this] { layout_->_restore_sash_positions(store().app_config); };
    connect(sources, &capture::CaptureSources::hide_main_window_requested, this,
            [this] { hide(); });
    connect(sources, &capture::CaptureSources::show_main_window_requested, this,
            [this] { show(); });
    connect(sources, &capture::CaptureSources::raise_main_window_requested, this, [this] {
        show();
        raise();
        activateWindow();
    });
    connect(sources, &capture::CaptureSources::restore_splitters_requested, this,
            restore_splitters);
    connect(sources, &capture::CaptureSources::item_taken, this,
            [this](const capture::GalleryItem& item) { session_->add_to_gallery(item); });
    connect(sources, &capture::CaptureSources::status_changed, this,
            [this](const QString& m, const QString& c) { update_status(m, c); });
    // An emptied gallery may take the same text again.
    connect(session_.get(), &PatientSession::collection_reset, this,
            [this] { capture_->clear_last_ingested_hash(); });

    ocr_run_ = std::make_unique<capture::OcrRun>(
        *context_, session_->gallery(), *session_,
        capture::OcrRunHooks{
            [this] { return tabs_in_notebook_order(); }, [this] { return current_tab(); },
            [this](const QString& id) { return registration(id); },
            [this] { return capture::image_privacy_of(profile_->ai_settings()); }});

    mini_mode_ = std::make_unique<capture::MiniMode>(
        this, *scheduler_, [this] { return session_->gallery().count(); });
    capture::MiniMode* mini = mini_mode_.get();
    connect(mini, &capture::MiniMode::snip_requested, this,
            [this] { capture_->start_auto_snip_and_monitor(true); });
    connect(mini, &capture::MiniMode::ingest_requested, this,
            [this](bool from_button) { capture_->trigger_smart_ingest(from_button); });
    connect(mini, &capture::MiniMode::restore_splitters_requested, this, restore_splitters);
    connect(mini, &capture::MiniMode::logged, this,
            [this](const QString& m, const QString& l) { log(m, l); });
    connect(sources, &capture::CaptureSources::hide_mini_window_requested, this, [this] {
        if (auto* strip = mini_mode_->mini_window()) strip->hide();
    });
    connect(sources, &capture::CaptureSources::show_mini_window_requested, this, [this] {
        if (auto* strip = mini_mode_->mini_window()) {
            strip->show();
            strip->raise();
            strip->activateWindow();
        }
    });
    connect(session_.get(), &PatientSession::gallery_count_changed, mini,
            &capture::MiniMode::update_counter);

    editors_ = std::make_unique<capture::GalleryEditors>(session_->gallery(), this);
    editors_->set_mini_window_open([this] { return mini_mode_->mini_mode_active(); });
    connect(
        editors_.get(), &capture::GalleryEditors::status_changed, this,
        [this](const QString& message, const QString& color) { update_status(message, color); });
}

bool AgentOrvoGUI::start_own_snipping_tool(QString* error) {
    capture::RegionOverlayOptions overlay;
    overlay.hide_windows.push_back(this);
    if (mini_mode_->mini_window()) overlay.hide_windows.push_back(mini_mode_->mini_window());
    overlay.clipboard = clipboard_.get();
    return capture::start_region_overlay(std::move(overlay), error);
}

// Registers Alt+Q, Alt+S and Alt+X. When this fails the reason is printed and the window works on
// without them.
void AgentOrvoGUI::register_hotkeys() {
    try {
        hotkeys_ =
            options_.make_hotkeys ? options_.make_hotkeys() : platform::make_native_hotkeys();
    } catch (const std::exception& e) {
        print(QStringLiteral("[INIT] Nie udało się zarejestrować skrótów: %1").arg(e.what()));
        return;
    }
    // A factory may also return null instead of throwing; both count as no support.
    if (!hotkeys_) {
        print(QStringLiteral("[INIT] Nie udało się zarejestrować skrótów: brak obsługi"));
        return;
    }
    // The hook thread only posts; the action runs on the user-interface thread.
    auto poster = std::make_shared<gui::UiPoster>(this);
    // The registered callback holds a copied handle and a copied action, not a reference to this
    // function's locals, because it is called long after the function has returned.
    auto bind = [&](char key, std::function<void()> action, QString* error) {
        auto handle = poster->handle();
        return hotkeys_->register_hotkey(
            {platform::MOD_ALT, key}, [handle, action] { handle.post(action); }, error);
    };
    QString error;
    bool ok = bind(
        'Q', [this] { capture_->trigger_smart_ingest(false); }, &error);
    // bind() stands left of && so that it runs even after an earlier failure. The error pointer is
    // passed only while ok is true, which keeps the first reason: if Q fails, S and X are still
    // tried, ok stays false and error keeps the text for Q.
    ok = bind(
             'S', [this] { capture_->start_auto_snip_and_monitor(true); }, ok ? &error : nullptr) &&
         ok;
    ok = bind(
             'X', [this] { mini_mode_->close_mini_mode_safely(); }, ok ? &error : nullptr) &&
         ok;
    // The poster must outlive this function, as the callbacks carry only handles to it.
    hotkey_poster_ = poster;
    if (ok)
        print(QStringLiteral("[INIT] Globalne skróty aktywne: Alt+Q, Alt+S, Alt+X."));
    else
        print(QStringLiteral("[INIT] Nie udało się zarejestrować skrótów: ") + error);
}

void AgentOrvoGUI::bind_keys() {
    // Unlike the global hotkeys, these shortcuts work only while this window is active. Their
    // parent, the window, deletes them.
    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(f12, &QShortcut::activated, this, [this] { open_app_data_folder(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { perform_restart(); });
}

// Null before the notebook exists, when it is empty and when the current page is not a
// WorkspaceTab.
gui::WorkspaceTab* AgentOrvoGUI::current_tab() const {
    return notebook_ ? qobject_cast<gui::WorkspaceTab*>(notebook_->currentWidget()) : nullptr;
}

// Follows the order on screen, which the user can change by dragging; tabs_ keeps the order of
// building.
std::vector<gui::WorkspaceTab*> AgentOrvoGUI::tabs_in_notebook_order() const {
    std::vector<gui::WorkspaceTab*> tabs;
    if (notebook_)
        for (int i = 0; i < notebook_->count(); ++i)
            if (auto* t = qobject_cast<gui::WorkspaceTab*>(notebook_->widget(i))) tabs.push_back(t);
    return tabs;
}

QString AgentOrvoGUI::current_tab_id() const {
    auto* t = current_tab();
    return t ? t->tab_id() : QString();
}

// Returns false, and leaves the current tab alone, when no built tab has this identifier.
bool AgentOrvoGUI::show_tab(const QString& tab_id) {
    for (const auto& tab : tabs_) {
        if (tab && tab->tab_id() == tab_id && notebook_) {
            notebook_->setCurrentWidget(tab);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// What the profile controller needs of the window

void AgentOrvoGUI::collect_window_state(config::GuiConfigOut& out) {
    const templates::DoctorFields staff = session_->staff();
    // Filled by position, with the title third. set_staff() in apply_window_state() takes the
    // title first, so the two lists must not be copied from one another.
    out.doc_fields = {staff.name, staff.surname, staff.title, staff.npwz};
    out.always_on_top = always_on_top_;
    // width() and height() leave out the window frame while x() and y() include it. resize() and
    // move() in apply_window_state() count the same way, so the window does not creep with each
    // save and load.
    out.main_window_geometry = config::format_geometry(width(), height(), x(), y());
    layout_->collect(out);
}

void AgentOrvoGUI::apply_window_state(const config::GuiConfigIn& in) {
    const config::DocFields& d = in.doc_fields;
    session_->set_staff({d.title, d.name, d.surname, d.npwz});
    for (const auto& tab : tabs_)
        if (tab) tab->apply_config(in.app_config);
    if (in.tab_order) {
        layout_->tab_order = *in.tab_order;
        layout_->_apply_visual_tab_order();
    }
    if (in.geometry) {
        // A position saved on a screen that is gone would open the window out of sight.
        // The areas less the window's frame: a geometry as large as the area would put the
        // footer below the screen.
        QList<QRect> screens;
        const QMargins frame = frame_margins(this);
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect area = screen->availableGeometry();
            screens.push_back(QRect(area.topLeft(), area.size().shrunkBy(frame)));
        }
        const QRect g = fit_to_screens(
            QRect(*in.geometry->x, *in.geometry->y, in.geometry->width, in.geometry->height),
            screens);
        resize(g.size());
        move(g.topLeft());
    }
    layout_->_restore_sash_positions(in.app_config);
}

void AgentOrvoGUI::show_ai_status(const QString& report_label, const QString& ocr_label,
                                  bool agent_ready) {
    if (left_pane_) left_pane_->set_ai_status(report_label, ocr_label, agent_ready);
}

// ---------------------------------------------------------------------------------------------
// New patient, clearing one tab, logout, restart, pinning

void AgentOrvoGUI::reset_all_data() {
    if (!ui::ask_yes_no(this, QStringLiteral("Potwierdzenie"),
                        QStringLiteral("Czy na pewno chcesz zresetować WSZYSTKIE dane (obrazy, "
                                       "tekst, pola i wyniki)?\n\nTo działanie wyczyści każdą "
                                       "zakładkę."),
                        ui::DefaultAnswer::No))
        return;
    log(QStringLiteral("Resetowanie całego formularza ('Nowy Pacjent')..."), LOG_KONFIG);
    clear_patient_data();
    log(QStringLiteral("Wszystkie pola wyczyszczone. Gotowy do pracy."), LOG_INFO);
}

void AgentOrvoGUI::clear_patient_data() {
    context_->end_patient_session();
    session_->clear_for_new_patient();
    for (const auto& tab : tabs_) {
        if (!tab) continue;
        try {
            tab->clear_for_new_patient();
        } catch (const std::exception& e) {
            print(tab->reset_failure_text() + QString::fromUtf8(e.what()));
        }
    }
}

void AgentOrvoGUI::remove_printouts() {
    if (const std::size_t n = gui::remove_printouts_of_this_run())
        log(QStringLiteral("Usunięto wydruki z folderu tymczasowego: %1.").arg(n), LOG_KONFIG);
}

void AgentOrvoGUI::clear_current_tab() {
    gui::WorkspaceTab* tab = current_tab();
    // Without a usable current tab there is nothing to ask or clear.
    if (!tab) return;
    try {
        const gui::ClearQuestion q = tab->clear_question();
        // Emptying cannot be undone: Enter answers "Nie".
        if (!ui::ask_yes_no(this, q.title, q.text, ui::DefaultAnswer::No)) return;
        tab->clear_tab();
    } catch (const std::exception& e) {
        log(QStringLiteral("Błąd czyszczenia: ") + e.what(), LOG_BLAD);
    }
}

void AgentOrvoGUI::perform_logout() {
    profile_->save_gui_config(true);
    // The patient's data stay with the one who logs out: the next staff member at this
    // workstation starts with an empty window.
    clear_patient_data();
    remove_printouts();
    log(QStringLiteral("Wylogowanie: dane pacjenta wyczyszczone."), LOG_KONFIG);
    hide();
    store().config_file.clear();
    print(QStringLiteral("🔒 Wylogowano. Oczekiwanie na użytkownika..."));
    const QString chosen = ask_for_profile();
    if (chosen.isEmpty()) {
        end_program();
        return;
    }
    store().config_file = chosen;
    print(QStringLiteral("🔓 Ponowne logowanie: ") + chosen);
    profile_->load_gui_config(false);
    show();
    scheduler_->single_shot(0, this,
                            [this] { layout_->_restore_sash_positions(store().app_config); });
}

// Saves, frees the console, starts the new instance and only then ends this one, so a failed start
// leaves the user with a running window.
void AgentOrvoGUI::perform_restart() {
    if (!ui::ask_yes_no(this, QStringLiteral("Restart"),
                        QStringLiteral("Czy zrestartować program?\n(Utracisz niezapisane dane)."),
                        ui::DefaultAnswer::No))
        return;
    log(QStringLiteral("RESTART SYSTEMU..."), LOG_WARN);
    // Paints at once, since the steps below keep the event loop from showing the log line.
    repaint();
    profile_->save_gui_config(true);
    // The new process must inherit the terminal, not the pipe of this one's log panel.
    const bool had_console = console_ != nullptr;
    console_.reset();
    QString error;
    if (!platform::shell().restart_self(&error)) {
        // The old instance goes on, so its log panel gets the console back, but only if it had one
        // before.
        if (had_console && options_.attach_console) attach_console();
        ui::error(this, QStringLiteral("Błąd"),
                  QStringLiteral("Nie udało się uruchomić nowej instancji:\n") + error);
        return;
    }
    end_program();
}

void AgentOrvoGUI::toggle_always_on_top() {
    QString error;
    // always_on_top_ is already set by the footer's handler. Before the native window exists there
    // is no handle to pin, and just the log line is written.
    if (windowHandle()) {
        if (!platform::shell().set_always_on_top(windowHandle(), always_on_top_, &error))
            print(QStringLiteral("Nie udało się przypiąć okna: ") + error);
    }
    log(QStringLiteral("Przypięcie okna ustawione na: ") +
            (always_on_top_ ? QStringLiteral("True") : QStringLiteral("False")),
        LOG_KONFIG);
}

void AgentOrvoGUI::end_program() {
    ending_ = true;
    remove_printouts();
    emit closing();
    hide();
    if (options_.quit_on_end) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void AgentOrvoGUI::closeEvent(QCloseEvent* event) {
    // Closing does not save.
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && !ending_) end_program();
}

void AgentOrvoGUI::open_app_data_folder() {
    const QString dir = store().paths().app_data_dir;
    if (!QFileInfo(dir).isDir()) {
        print(QStringLiteral("Folder danych nie istnieje!"));
        return;
    }
    QString error;
    if (!platform::shell().open_folder(dir, &error))
        print(QStringLiteral("Nie udało się otworzyć folderu: ") + error);
}

// ---------------------------------------------------------------------------------------------
// Background tasks, status line, log

void AgentOrvoGUI::show_busy() {
    // Qt stacks override cursors, so each call needs its own restore_idle(); two calls and one
    // restore would leave the wait cursor showing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (footer_) footer_->show_busy();
}

void AgentOrvoGUI::restore_idle() {
    QApplication::restoreOverrideCursor();
    if (footer_) footer_->restore_idle();
}

void AgentOrvoGUI::cancel_background_task() { runner_->cancel_background_task(); }

void AgentOrvoGUI::_handle_background_error(const QString& error_text) {
    const ai::ErrorMessage msg = ai::translate_ai_error(error_text.toStdString());
    // The log gets the raw text, while the dialog shows the translated message; its warning flag
    // picks the milder kind of dialog.
    log(QStringLiteral("Błąd tła: ") + error_text, LOG_BLAD);
    if (msg.warning)
        ui::warn(this, qs(msg.title), qs(msg.message));
    else
        ui::error(this, qs(msg.title), qs(msg.message));
}

void AgentOrvoGUI::update_status(const QString& message, const QString& color) {
    if (footer_) footer_->update_status(message, color);
}

void AgentOrvoGUI::log(const QString& message, const QString& level) {
    if (QThread::currentThread() != thread()) {
        // Entries from workers are carried to the UI thread instead of racing.
        QPointer<AgentOrvoGUI> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, message, level] {
                if (self) self->log(message, level);
            },
            Qt::QueuedConnection);
        return;
    }
    // Names in a message (a file's, a template's) cannot forge a line of their own.
    const QString line = gui::format_log_line(
        scheduler_->now().time(), level,
        QString::fromStdString(kelvora::log::escape_controls(message.toStdString())));
    if (!left_pane_ || !left_pane_->log_area_global) {
        print(line.chopped(1));
        return;
    }
    left_pane_->append_log_text(line, false);
}

}  // namespace kelvora::app

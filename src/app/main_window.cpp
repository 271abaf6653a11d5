#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <iostream>

#include "ai/error_translation.h"
#include "ai/local_data_agent.h"
#include "app/aisettings/ai_settings_popup.h"
#include "app/aisettings/key_gate.h"
#include "app/config/config_defaults.h"
#include "app/config/config_flows.h"
#include "app/help/help_windows.h"
#include "app/layout_memory.h"
#include "app/left_pane.h"
#include "app/login/login_popup.h"
#include "core/clinical_rules.h"
#include "gui/console_redirector.h"
#include "gui/dialogs.h"
#include "gui/log_format.h"
#include "gui/theme.h"
#include "gui/toggle_switch.h"
#include "gui/widgets/clinic_data_manager.h"
#include "gui/widgets/fixed_tooltips.h"
#include "platform/app_paths.h"
#include "platform/global_hotkeys.h"
#include "platform/shell.h"

// The icon lives in this static library; without an explicit init the linker may drop it.
static void init_app_resources() { Q_INIT_RESOURCE(kelvora_app); }

namespace kelvora::app {

using namespace kelvora::gui;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

template <class List>
std::vector<std::string> to_vector(const List& list) {
    std::vector<std::string> out;
    for (const auto& v : list) out.emplace_back(v);
    return out;
}

// The agent is created with this key when the report route has none yet (routes that differ
// still need their clients); it is no credential and no provider accepts it.
constexpr const char* AGENT_PLACEHOLDER_KEY = "brak-klucza";

// Keys of the two header boxes, in layout order.
constexpr const char* DOC_KEYS[] = {"name", "surname", "title", "npwz"};
constexpr const char* PATIENT_KEYS[] = {"name", "surname", "age", "pesel"};

QLineEdit* sized_field(QWidget* parent, int chars) {
    auto* e = new QLineEdit(parent);
    if (chars > 0) {
        const int w = e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 14;
        e->setFixedWidth(w);
    }
    return e;
}

// What the key gate sees of the window.
class WindowGateHost : public KeyGateHost {
  public:
    explicit WindowGateHost(AgentOrvoGUI& w) : w_(w) {}
    QString api_key_field() const override {
        return w_.api_key_entry() ? w_.api_key_entry()->text() : QString();
    }
    void reload_profile() override { w_.load_gui_config(false); }
    std::shared_ptr<LocalDataAgent> agent() const override { return w_.ctx.agent; }
    void set_agent(std::shared_ptr<LocalDataAgent> agent) override {
        w_.ctx.agent = std::move(agent);
    }
    Json ai_settings() const override { return w_.ai_settings.empty() ? Json() : w_.ai_settings; }
    void log(const QString& message, const QString& level) override { w_.log(message, level); }
    QWidget* dialog_parent() override { return &w_; }

  private:
    AgentOrvoGUI& w_;
};

}  // namespace

const std::vector<WorkspaceCaption>& workspace_captions() {
    static const std::vector<WorkspaceCaption> table = {
        {"ipz", " IPZ Moje Zdrowie "},         {"passport", " Ogólna historia choroby "},
        {"ocr", " Szybki OCR / Wizyta "},      {"education", " Edukacje "},
        {"diagnoses", " Rozpoznania i leki "}, {"physio", " Fizjoterapia "},
    };
    return table;
}

QString workspace_caption(const QString& tab_id) {
    for (const auto& c : workspace_captions())
        if (tab_id == QLatin1String(c.tab_id)) return QString::fromUtf8(c.caption);
    return tab_id;
}

AgentOrvoGUI::AgentOrvoGUI(MainWindowOptions options)
    : options_(std::move(options)),
      store_(
          options_.paths ? *options_.paths : config::default_paths(),
          options_.protector
              ? options_.protector
              : std::shared_ptr<platform::SecretProtector>(platform::make_native_secret_protector(
                    (options_.paths ? *options_.paths : config::default_paths()).app_data_dir))) {
    // Step 2-3: title, icon (a missing resource leaves the default icon).
    init_app_resources();
    setWindowTitle(QStringLiteral("Kelvora (v1.0)"));
    const QIcon icon(QStringLiteral(":/kelvora/med_ai.ico"));
    if (!icon.isNull()) setWindowIcon(icon);

    runner_ = new BackgroundRunner(this);
    runner_->set_hooks(
        {[this] { show_busy(); }, [this] { restore_idle(); },
         [this](const QString& e) { _handle_background_error(e); },
         [this] {
             log(QStringLiteral("🛑 Żądanie zatrzymania... Odłączanie AI."), LOG_WARN);
             update_status(QStringLiteral("Anulowano przez użytkownika."), QStringLiteral("red"));
         }});

    // Step 7: members created empty before any widget exists.
    clinic_data = config::default_config().value("clinic_data", Json::object());
    ctx.window = this;
    ctx.runner = runner_;
    ctx.log_sink = [this](const QString& m, const QString& l) { log(m, l); };
    ctx.status_sink = [this](const QString& m, const QString& c) { update_status(m, c); };
    ctx.validate_api_key = [this] { return _validate_api_key(); };
    store_.log_sink = [this](const std::string& level, const std::string& text) {
        log(qs(text), qs(level));
    };
    store_.print_sink = [](const std::string& line) { print(qs(line)); };
}

AgentOrvoGUI::~AgentOrvoGUI() {
    // The console goes back to the terminal before the log panel disappears.
    console_.reset();
    hotkeys_.reset();
}

bool AgentOrvoGUI::start() {
    // Step 4-6.
    store_.provision();
    hide();
    platform::shell().set_app_user_model_id(QStringLiteral("med.ai.v1"));

    // Step 8-9.
    print(QStringLiteral("🔒 Oczekiwanie na logowanie..."));
    const QString chosen = options_.ask_for_profile ? options_.ask_for_profile(this, store_)
                                                    : login::ask_for_profile(this, store_);
    if (chosen.isEmpty()) return false;
    store_.config_file = chosen;

    // Step 10-12.
    show();
    print(QStringLiteral("🔓 Uruchamianie GUI z: ") + chosen);
    resize(1400, 900);
    setMinimumSize(800, 600);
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
    education_templates_list = to_vector(config::DEFAULT_EDUCATION_TEMPLATES);
    physio_templates_list = to_vector(config::DEFAULT_PHYSIO_TEMPLATES);
    visit_templates_list = to_vector(config::DEFAULT_VISIT_TEMPLATES);
    pending_.clear();
    ctx.activate_voice_stub = [this] {
        activate_voice_stub(this, [this](const QString& m, const QString& l) { log(m, l); });
    };
    tab_order = store_._pre_load_config();

    // Step 19-24.
    create_widgets();
    if (options_.attach_console) attach_console();
    QTimer::singleShot(0, this, [this] {
        if (main_pane_) set_splitter_position(main_pane_, 0, 400);
    });
    QTimer::singleShot(200, this, [this] { _restore_sash_positions(store_.app_config); });
    QTimer::singleShot(1500, this, [this] {
        _restore_sash_positions(store_.app_config);
        startup_done_ = true;
    });

    // Step 26-30.
    log(QStringLiteral("Kelvora gotowy."), LOG_INFO);
    _init_tooltips(left_pane_->ocr_selected_button, left_pane_->last_ocr_button,
                   left_pane_->mini_mode_button, left_pane_->remove_images_button);
    QTimer::singleShot(500, this, [this] { load_gui_config(); });
    if (options_.register_hotkeys) register_hotkeys();
    bind_keys();
    built_ = true;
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
    v->addWidget(main_pane_, 1);
    v->addWidget(build_footer());
    setCentralWidget(central);
    // The window is already shown: show the new widgets now rather than at the next turn of
    // the event loop.
    central->show();

    ctx.global_ocr_text = left_pane_->global_ocr_text;
    auto* lp = left_pane_.data();
    lp->on_help = [this] {
        if (open_global_help)
            open_global_help();
        else
            kelvora::open_global_help(this);
    };
    lp->on_restart = [this] { perform_restart(); };
    lp->on_logout = [this] { perform_logout(); };
    lp->on_ai_settings = [this] {
        if (open_ai_settings)
            open_ai_settings();
        else
            open_ai_settings_window();
    };
    lp->on_load = [this] { load_gui_config(); };
    lp->on_factory_defaults = [this] { load_factory_defaults(); };
    lp->on_save = [this] { save_gui_config(); };
    lp->on_save_menu = [this] { show_save_menu(); };
    lp->on_remove_images = [this] { reset_collection(); };
    lp->on_toggle_all = [this] { toggle_all_selections(); };
    lp->on_ocr_selected = [this] {
        if (run_ocr_selected) run_ocr_selected();
    };
    lp->on_last_ocr = [this] {
        if (show_last_ocr) show_last_ocr();
    };
    lp->on_mini_mode = [this] {
        if (enter_mini_mode) enter_mini_mode();
    };
    // Their actions come with the OCR run and the mini window.
    lp->ocr_selected_button->setEnabled(false);
    lp->mini_mode_button->setEnabled(false);
    lp->gallery->on_delete = [this](int i) { delete_image(i); };
    lp->gallery->on_open = [this](int i) {
        if (open_editor) open_editor(i);
    };
    lp->gallery->set_model(&gallery_model);
    init_ai_labels_from_profile();
}

QWidget* AgentOrvoGUI::build_footer() {
    auto* footer = new QWidget(this);
    auto* h = new QHBoxLayout(footer);
    h->setContentsMargins(5, 2, 5, 4);
    status_bar_ = new QLabel(QStringLiteral("Gotowy"), footer);
    status_bar_->setTextFormat(Qt::PlainText);
    h->addWidget(status_bar_, 1);

    progress_container_ = new QWidget(footer);
    auto* ph = new QHBoxLayout(progress_container_);
    ph->setContentsMargins(5, 2, 5, 2);
    progress_bar_ = new QProgressBar(progress_container_);
    progress_bar_->setRange(0, 1);
    progress_bar_->setTextVisible(false);
    progress_bar_->setFixedWidth(160);
    stop_btn_ = new QPushButton(QStringLiteral("✖ ZATRZYMAJ"), progress_container_);
    style_button(stop_btn_, Role::Danger, Variant::Link);
    stop_btn_->setCursor(Qt::PointingHandCursor);
    connect(stop_btn_, &QPushButton::clicked, this, [this] { cancel_background_task(); });
    ph->addWidget(progress_bar_);
    ph->addWidget(stop_btn_);
    progress_container_->hide();
    h->addWidget(progress_container_);

    always_on_top_switch_ = new ToggleSwitch(QStringLiteral("Zawsze na wierzchu"), footer);
    always_on_top_switch_->setChecked(always_on_top_var);
    connect(always_on_top_switch_, &ToggleSwitch::toggled, this, [this](bool on) {
        always_on_top_var = on;
        toggle_always_on_top();
    });
    h->addWidget(always_on_top_switch_);
    return footer;
}

QWidget* AgentOrvoGUI::build_header() {
    auto* header = new QWidget(this);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setHorizontalSpacing(8);

    auto* doc = new QGroupBox(QStringLiteral("Wykonawca"), header);
    auto* dg = new QGridLayout(doc);
    dg->setVerticalSpacing(4);
    auto* pat = new QGroupBox(QStringLiteral("Pacjent"), header);
    style_frame(pat, Role::Info);
    auto* pg = new QGridLayout(pat);
    pg->setVerticalSpacing(4);

    auto add = [](QGridLayout* g, int row, int col, const QString& label, QLineEdit* field,
                  int stretch_col) {
        g->addWidget(new QLabel(label), row, col);
        g->addWidget(field, row, col + 1);
        if (stretch_col) g->setColumnStretch(col + 1, 1);
    };
    // "Wykonawca": name, surname / title, npwz, clinic data.
    QLineEdit* f[4] = {sized_field(doc, 0), sized_field(doc, 0), sized_field(doc, 8),
                       sized_field(doc, 10)};
    add(dg, 0, 0, QStringLiteral("Imię:"), f[0], 1);
    add(dg, 0, 2, QStringLiteral("Nazwisko:"), f[1], 1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("Tytuł:")));
    row2->addWidget(f[2]);
    row2->addWidget(new QLabel(QStringLiteral("NPWZ:")));
    row2->addWidget(f[3]);
    row2->addStretch();
    clinic_btn_ = new QPushButton(QStringLiteral("🏥 Dane Poradni"), doc);
    style_button(clinic_btn_, Role::Secondary, Variant::Outline, true);
    row2->addWidget(clinic_btn_);
    dg->addLayout(row2, 1, 0, 1, 4);
    for (int i = 0; i < 4; ++i) ctx.doc_fields[QString::fromLatin1(DOC_KEYS[i])] = f[i];
    connect(clinic_btn_, &QPushButton::clicked, this, [this] {
        ClinicDataManager dlg(this, clinic_data, [this](const Json& data) {
            clinic_data = data;
            save_gui_config(true);
        });
        dlg.exec();
    });

    // "Pacjent": name, surname, age / PESEL, clear tab, new patient.
    QLineEdit* p[4] = {sized_field(pat, 0), sized_field(pat, 0), sized_field(pat, 4),
                       sized_field(pat, 12)};
    add(pg, 0, 0, QStringLiteral("Imię:"), p[0], 1);
    add(pg, 0, 2, QStringLiteral("Nazwisko:"), p[1], 1);
    add(pg, 0, 4, QStringLiteral("Wiek:"), p[2], 0);
    auto* prow2 = new QHBoxLayout;
    prow2->addWidget(new QLabel(QStringLiteral("PESEL:")));
    prow2->addWidget(p[3]);
    prow2->addStretch();
    clear_tab_btn_ = new QPushButton(QStringLiteral("🧹 CZYŚĆ ZAKŁADKĘ"), pat);
    style_button(clear_tab_btn_, Role::Danger, Variant::Outline, true);
    new_patient_btn_ = new QPushButton(QStringLiteral("⚠️ NOWY PACJENT"), pat);
    style_button(new_patient_btn_, Role::Danger, Variant::Solid, true);
    prow2->addWidget(clear_tab_btn_);
    prow2->addWidget(new_patient_btn_);
    pg->addLayout(prow2, 1, 0, 1, 6);
    for (int i = 0; i < 4; ++i) ctx.patient_fields[QString::fromLatin1(PATIENT_KEYS[i])] = p[i];
    connect(clear_tab_btn_, &QPushButton::clicked, this, [this] { clear_current_tab(); });
    connect(new_patient_btn_, &QPushButton::clicked, this, [this] { reset_all_data(); });

    auto* sep = new QFrame(header);
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Sunken);
    grid->addWidget(doc, 0, 0);
    grid->addWidget(sep, 0, 1);
    grid->addWidget(pat, 0, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    return header;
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
    add_tabs();
    connect(notebook_, &QTabWidget::currentChanged, this, [this](int) { on_tab_changed(); });
    connect(notebook_->tabBar(), &QTabBar::tabMoved, this, [this](int, int) {
        if (!reordering_tabs_) _update_tab_order_memory();
    });
    return right;
}

void AgentOrvoGUI::add_tabs() {
    auto make = [&](const QString& id) {
        for (const auto& reg : options_.workspaces) {
            if (reg.tab_id != id || !reg.make) continue;
            for (const auto& existing : tabs_)
                if (existing && existing->tab_id() == id) return;
            WorkspaceTab* tab = nullptr;
            try {
                tab = reg.make(ctx, notebook_);
            } catch (const std::exception& e) {
                print(QStringLiteral("Błąd budowania zakładki %1: %2").arg(id, e.what()));
            }
            if (!tab) return;
            tab->setContentsMargins(5, 10, 5, 10);
            notebook_->addTab(tab, workspace_caption(id));
            tabs_.emplace_back(tab);
            return;
        }
        // Not in this build: its identifier stays in tab_order and is saved.
    };
    for (const auto& id : tab_order) make(qs(id));
    for (const auto& c : workspace_captions()) make(QString::fromLatin1(c.tab_id));
}

void AgentOrvoGUI::attach_console() {
    console_ =
        std::make_unique<ConsoleRedirector>(this, [this](const QString& text, bool is_error) {
            if (!left_pane_ || !left_pane_->log_area_global) return;
            auto* area = left_pane_->log_area_global;
            QTextCursor c(area->document());
            c.movePosition(QTextCursor::End);
            QTextCharFormat fmt;
            if (is_error) fmt.setForeground(QColor("red"));
            c.insertText(text, fmt);
            area->moveCursor(QTextCursor::End);
            area->ensureCursorVisible();
        });
    if (console_->attach())
        print(QStringLiteral("[GUI] Konsola podłączona do okna (Qt %1).")
                  .arg(QString::fromLatin1(qVersion())));
    else
        console_.reset();
}

void AgentOrvoGUI::register_hotkeys() {
    try {
        hotkeys_ = platform::make_native_hotkeys();
    } catch (const std::exception& e) {
        print(QStringLiteral("[INIT] Nie udało się zarejestrować skrótów: %1").arg(e.what()));
        return;
    }
    if (!hotkeys_) {
        print(QStringLiteral("[INIT] Nie udało się zarejestrować skrótów: brak obsługi"));
        return;
    }
    // The hook thread only posts; the handler runs on the user-interface thread.
    QPointer<AgentOrvoGUI> self(this);
    auto poster = std::make_shared<UiPoster>(this);
    auto bind = [&](char key, std::function<void()> AgentOrvoGUI::*member, QString* error) {
        auto handle = poster->handle();
        return hotkeys_->register_hotkey(
            {platform::MOD_ALT, key},
            [handle, this, member] {
                handle.post([this, member] {
                    if (this->*member) (this->*member)();
                });
            },
            error);
    };
    QString error;
    bool ok = bind('Q', &AgentOrvoGUI::trigger_smart_ingest, &error);
    ok = bind('S', &AgentOrvoGUI::start_auto_snip_and_monitor, ok ? &error : nullptr) && ok;
    ok = bind('X', &AgentOrvoGUI::close_mini_mode_safely, ok ? &error : nullptr) && ok;
    hotkey_poster_ = poster;
    if (ok)
        print(QStringLiteral("[INIT] Globalne skróty aktywne: Alt+Q, Alt+S, Alt+X."));
    else
        print(QStringLiteral("[INIT] Nie udało się zarejestrować skrótów: ") + error);
}

void AgentOrvoGUI::bind_keys() {
    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(f12, &QShortcut::activated, this, [this] { open_app_data_folder(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { perform_restart(); });
}

QLineEdit* AgentOrvoGUI::api_key_entry() const {
    return left_pane_ ? left_pane_->api_key_entry : nullptr;
}

WorkspaceTab* AgentOrvoGUI::current_tab() const {
    return notebook_ ? qobject_cast<WorkspaceTab*>(notebook_->currentWidget()) : nullptr;
}

QString AgentOrvoGUI::current_tab_id() const {
    auto* t = current_tab();
    return t ? t->tab_id() : QString();
}

// ---------------------------------------------------------------------------------------------
// Background tasks, status line, log

void AgentOrvoGUI::show_busy() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (progress_container_) progress_container_->show();
    if (progress_bar_) progress_bar_->setRange(0, 0);  // indeterminate: the bar animates
    // Paint now without running queued work: a finishing task must not interleave here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (progress_container_) progress_container_->repaint();
}

void AgentOrvoGUI::restore_idle() {
    QApplication::restoreOverrideCursor();
    if (progress_bar_) progress_bar_->setRange(0, 1);
    if (progress_container_) progress_container_->hide();
}

void AgentOrvoGUI::cancel_background_task() { runner_->cancel_background_task(); }

void AgentOrvoGUI::_handle_background_error(const QString& error_text) {
    const ai::ErrorMessage msg = ai::translate_ai_error(ss(error_text));
    log(QStringLiteral("Błąd tła: ") + error_text, LOG_BLAD);
    if (msg.warning)
        ui::warn(this, qs(msg.title), qs(msg.message));
    else
        ui::error(this, qs(msg.title), qs(msg.message));
}

void AgentOrvoGUI::update_status(const QString& message, const QString& color) {
    if (!status_bar_) return;
    status_bar_->setText(message);
    status_bar_->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    status_bar_->repaint();
}

void AgentOrvoGUI::log(const QString& message, const QString& level) {
    if (QThread::currentThread() != thread()) {
        // Callers belong on the UI thread; a stray call is carried there instead of racing.
        QMetaObject::invokeMethod(
            this, [this, message, level] { log(message, level); }, Qt::QueuedConnection);
        return;
    }
    if (!left_pane_ || !left_pane_->log_area_global) {
        print(format_log_line(QTime::currentTime(), level, message).chopped(1));
        return;
    }
    auto* area = left_pane_->log_area_global;
    QTextCursor c(area->document());
    c.movePosition(QTextCursor::End);
    c.insertText(format_log_line(QTime::currentTime(), level, message), QTextCharFormat());
    area->moveCursor(QTextCursor::End);
    area->ensureCursorVisible();
}

void AgentOrvoGUI::print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace kelvora::app

namespace kelvora::app {

// ---------------------------------------------------------------------------------------------
// Configuration: the widget half of loading and saving

void AgentOrvoGUI::load_gui_config(bool silent) {
    config::GuiConfigIn in = store_.load_gui_config(silent);
    apply_loaded_config(in, silent);
}

void AgentOrvoGUI::apply_loaded_config(const config::GuiConfigIn& in, bool silent) {
    try {
        for (auto it = in.clinic_data.begin(); it != in.clinic_data.end(); ++it)
            clinic_data[it.key()] = it.value();
        const config::DocFields& d = in.doc_fields;
        const std::pair<const char*, const std::string*> docs[] = {
            {"name", &d.name}, {"surname", &d.surname}, {"title", &d.title}, {"npwz", &d.npwz}};
        for (const auto& [key, value] : docs)
            if (auto f = ctx.doc_fields[QString::fromLatin1(key)]) f->setText(qs(*value));
        apply_ai_section(in.ai);
        education_templates_list = in.education_templates;
        physio_templates_list = in.physio_templates;
        visit_templates_list = in.visit_templates;
        for (const auto& tab : tabs_)
            if (tab) tab->apply_config(in.app_config);
        if (in.tab_order) {
            tab_order = *in.tab_order;
            _apply_visual_tab_order();
        }
        if (in.geometry) {
            resize(in.geometry->width, in.geometry->height);
            move(*in.geometry->x, *in.geometry->y);
        }
        _restore_sash_positions(in.app_config);
    } catch (const std::exception& e) {
        if (!silent) log(QStringLiteral("Błąd ładowania: ") + e.what(), LOG_BLAD);
    }
}

void AgentOrvoGUI::apply_ai_section(const config::AiState& ai) {
    ai_settings = ai.ai_settings;
    if (auto* entry = api_key_entry()) entry->setText(qs(ai.api_key));
    if (ai.init_agent) {
        try {
            if (!ctx.agent) {
                auto agent = std::make_shared<LocalDataAgent>();
                ctx.agent = agent;
            }
            ctx.agent->set_ai_settings(ai.ai_settings);
            ctx.agent->set_ocr_provider(ai.ocr_provider);
            ctx.agent->set_report_provider(ai.report_provider);
            ctx.agent->set_api_key(ai.api_key.empty() ? std::string(AGENT_PLACEHOLDER_KEY)
                                                      : ai.api_key);
            ctx.agent->init_route_providers();
        } catch (const std::exception& e) {
            print(QStringLiteral("Init agenta warning: ") + e.what());
        }
    }
    try {
        update_ai_status_labels(qs(ai.report_label), qs(ai.ocr_label));
    } catch (const std::exception& e) {
        print(QStringLiteral("Błąd aktualizacji etykiet w load_config: ") + e.what());
    }
}

bool AgentOrvoGUI::_validate_api_key() {
    WindowGateHost host(*this);
    return kelvora::_validate_api_key(host);
}

void AgentOrvoGUI::open_ai_settings_window() {
    AISettingsPopup popup(this, ai_settings, [this](const Json& section) {
        ai_settings = section;
        const config::AiState state = config::ai_state_of(Json{{"ai_config", section}});
        if (auto* entry = api_key_entry()) entry->setText(qs(state.api_key));
        if (ctx.agent) reload_agent_settings(*ctx.agent, section);
        update_ai_status_labels(qs(state.report_label), qs(state.ocr_label));
        save_gui_config(true);
    });
    popup.exec();
}

void AgentOrvoGUI::update_ai_status_labels(const QString& report_label, const QString& ocr_label) {
    if (left_pane_) left_pane_->set_ai_status(report_label, ocr_label, true);
}

void AgentOrvoGUI::init_ai_labels_from_profile() {
    // Before the first load: the active profile file's own ai_config, then its top level,
    // then the window's ai_settings.
    Json profile;
    if (!store_.config_file.isEmpty()) {
        config::ReadResult r = config::read_json_file(store_.config_file);
        if (r.document) profile = *r.document;
    }
    auto lookup = [&](const char* key) -> std::string {
        for (const Json* src :
             {profile.is_object() && profile.contains("ai_config") ? &profile["ai_config"]
                                                                   : nullptr,
              profile.is_object() ? &profile : nullptr, &ai_settings}) {
            if (src && src->is_object() && src->contains(key) && (*src)[key].is_string())
                return (*src)[key].get<std::string>();
        }
        return "gemini";
    };
    auto model_for = [&](const std::string& provider, bool ocr) {
        for (const Json* src :
             {profile.is_object() && profile.contains("ai_config") ? &profile["ai_config"]
                                                                   : nullptr,
              profile.is_object() ? &profile : nullptr, &ai_settings}) {
            if (src && src->is_object() && src->contains(provider) && (*src)[provider].is_object())
                return config::status_model_name(*src, provider, ocr);
        }
        return provider;
    };
    const std::string report_provider = lookup("active_report_provider");
    const std::string ocr_provider = lookup("active_ocr_provider");
    const std::string report_model = config::shorten_model_name(model_for(report_provider, false));
    const std::string ocr_model = config::shorten_model_name(model_for(ocr_provider, true));
    left_pane_->ai_report_label->setText(QStringLiteral("RAPORT: ") + qs(report_model));
    left_pane_->ai_ocr_label->setText(QStringLiteral("OCR:    ") + qs(ocr_model));
    left_pane_->ai_dot->setStyleSheet(ctx.agent ? "color: #2e9e4f;" : "color: gray;");
    print(QStringLiteral("[GUI START] RAPORT (%1): %2").arg(qs(report_provider), qs(report_model)));
    print(QStringLiteral("[GUI START] OCR    (%1): %2").arg(qs(ocr_provider), qs(ocr_model)));
}

config::GuiConfigOut AgentOrvoGUI::collect_gui_config() const {
    config::GuiConfigOut out;
    if (auto* entry = api_key_entry()) out.api_key_entry = ss(entry->text());
    out.ai_settings = ai_settings;
    out.doc_fields = {ss(ctx.doc_field("name")), ss(ctx.doc_field("surname")),
                      ss(ctx.doc_field("title")), ss(ctx.doc_field("npwz"))};
    out.clinic_data = clinic_data;
    out.always_on_top = always_on_top_var;
    out.main_window_geometry = config::format_geometry(width(), height(), x(), y());
    out.education_templates = education_templates_list;
    out.physio_templates = physio_templates_list;
    out.visit_templates = visit_templates_list;
    out.tab_order = tab_order;
    if (auto p = splitter_position(main_pane_, 0)) out.sash_positions["main_pane_sash_pos"] = *p;
    if (left_pane_)
        if (auto p = splitter_position(left_pane_->left_v_pane, 0))
            out.sash_positions["left_v_sash_pos"] = *p;
    for (const auto& tab : tabs_) {
        if (!tab) continue;
        for (const auto& slot : tab->splitter_slots())
            if (auto p = splitter_position(slot.pane, slot.handle))
                out.sash_positions[ss(slot.key)] = *p;
    }
    // Lists a workspace edits itself go in over the window's copies.
    Json extra = Json::object();
    for (const auto& tab : tabs_)
        if (tab) tab->collect_config(extra);
    auto take = [&](const char* key, std::vector<std::string>& list) {
        if (extra.contains(key) && extra[key].is_array()) {
            list.clear();
            for (const auto& v : extra[key])
                if (v.is_string()) list.push_back(v.get<std::string>());
        }
    };
    take("education_templates", out.education_templates);
    take("physio_templates", out.physio_templates);
    take("visit_templates", out.visit_templates);
    return out;
}

bool AgentOrvoGUI::save_gui_config(bool silent) {
    // Pending geometry settles first; only layout work runs here, no queued callbacks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return config::save_gui_config(this, store_, collect_gui_config(), silent);
}

void AgentOrvoGUI::show_save_menu() {
    QMenu menu(this);
    menu.addAction(config::save_menu_profile_entry(store_), this, [this] { save_gui_config(); });
    menu.addAction(QStringLiteral("➕ Zapisz jako NOWY profil..."), this,
                   [this] { save_as_new_profile(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("⚙️ Zapisz jako Wzorzec (Master)"), this,
                   [this] { save_master_config(); });
    menu.exec(QCursor::pos());
}

void AgentOrvoGUI::save_as_new_profile() {
    config::save_as_new_profile(this, store_, collect_gui_config());
}

void AgentOrvoGUI::save_master_config() {
    config::save_master_config(this, store_, collect_gui_config());
}

void AgentOrvoGUI::load_factory_defaults() {
    config::load_factory_defaults(this, store_, [this] { load_gui_config(false); });
}

// ---------------------------------------------------------------------------------------------
// Layout memory

std::optional<int> AgentOrvoGUI::pending_position(const QString& key) const {
    const auto it = pending_.find(ss(key));
    return it == pending_.end() ? std::nullopt : it->second;
}

void AgentOrvoGUI::_restore_sash_positions(const Json& config, int attempt) {
    try {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int w = width();
        if ((w < 200 || !isVisible()) && attempt < 20) {
            const Json copy = config;
            QTimer::singleShot(
                50, this, [this, copy, attempt] { _restore_sash_positions(copy, attempt + 1); });
            return;
        }
        for (const auto& k : config::SASH_KEYS) {
            const std::string key(k.key);
            const int pos = bounded_sash_position(config, key, k.restore_default, w);
            if (key == "main_pane_sash_pos") {
                if (main_pane_) set_splitter_position(main_pane_, 0, pos);
            } else if (key == "left_v_sash_pos") {
                if (left_pane_) set_splitter_position(left_pane_->left_v_pane, 0, pos);
            } else {
                pending_[key] = pos;
            }
        }
        on_tab_changed();
    } catch (const std::exception& e) {
        print(QStringLiteral("Błąd przywracania układu: ") + e.what());
    }
}

void AgentOrvoGUI::on_tab_changed() {
    const QString id = current_tab_id();
    if (id.isEmpty()) return;
    QTimer::singleShot(10, this, [this, id] { _apply_sashes_for_tab(id); });
}

void AgentOrvoGUI::_apply_sashes_for_tab(const QString& tab_id) {
    for (const auto& tab : tabs_) {
        if (!tab || tab->tab_id() != tab_id) continue;
        for (const auto& slot : tab->splitter_slots()) {
            auto it = pending_.find(ss(slot.key));
            if (it == pending_.end() || !it->second) continue;
            if (slot.pane) set_splitter_position(slot.pane, slot.handle, *it->second);
            it->second.reset();
        }
    }
}

void AgentOrvoGUI::_apply_visual_tab_order() {
    if (!notebook_ || tab_order.empty()) return;
    try {
        reordering_tabs_ = true;
        QTabBar* bar = notebook_->tabBar();
        for (const auto& id : tab_order) {
            for (int i = 0; i < notebook_->count(); ++i) {
                auto* tab = qobject_cast<WorkspaceTab*>(notebook_->widget(i));
                if (tab && tab->tab_id() == qs(id)) {
                    bar->moveTab(i, notebook_->count() - 1);
                    break;
                }
            }
        }
        reordering_tabs_ = false;
        log(QStringLiteral("Zaktualizowano kolejność zakładek."), LOG_GUI);
    } catch (const std::exception& e) {
        reordering_tabs_ = false;
        print(QStringLiteral("Błąd sortowania zakładek: ") + e.what());
    }
}

void AgentOrvoGUI::_update_tab_order_memory() {
    std::vector<std::string> visible;
    for (int i = 0; i < notebook_->count(); ++i)
        if (auto* tab = qobject_cast<WorkspaceTab*>(notebook_->widget(i)))
            visible.push_back(ss(tab->tab_id()));
    tab_order = merge_dragged_order(tab_order, visible);
}

// ---------------------------------------------------------------------------------------------
// New patient, clearing one tab, logout, restart, pinning

void AgentOrvoGUI::reset_all_data() {
    if (!ui::ask_yes_no(this, QStringLiteral("Potwierdzenie"),
                        QStringLiteral("Czy na pewno chcesz zresetować WSZYSTKIE dane (obrazy, "
                                       "tekst, pola i wyniki)?\n\nTo działanie wyczyści każdą "
                                       "zakładkę.")))
        return;
    log(QStringLiteral("Resetowanie całego formularza ('Nowy Pacjent')..."), LOG_KONFIG);
    for (auto& [key, field] : ctx.patient_fields)
        if (field) field->clear();
    reset_collection();
    // Nothing of the previous patient may reach the next one's records.
    ctx._last_ocr_data = Json::object();
    ctx.last_raw_text.clear();
    for (const auto& tab : tabs_) {
        if (!tab) continue;
        try {
            tab->clear_for_new_patient();
        } catch (const std::exception& e) {
            print(tab->reset_failure_text() + QString::fromUtf8(e.what()));
        }
    }
    if (ctx.global_ocr_text) {
        ctx.global_ocr_text->clear();
        ctx.global_ocr_text->setReadOnly(true);
    }
    log(QStringLiteral("Wszystkie pola wyczyszczone. Gotowy do pracy."), LOG_INFO);
}

void AgentOrvoGUI::clear_current_tab() {
    WorkspaceTab* tab = current_tab();
    if (!tab) return;
    try {
        const ClearQuestion q = tab->clear_question();
        if (!ui::ask_yes_no(this, q.title, q.text)) return;
        tab->clear_tab();
    } catch (const std::exception& e) {
        log(QStringLiteral("Błąd czyszczenia: ") + e.what(), LOG_BLAD);
    }
}

void AgentOrvoGUI::perform_logout() {
    save_gui_config(true);
    hide();
    store_.config_file.clear();
    print(QStringLiteral("🔒 Wylogowano. Oczekiwanie na użytkownika..."));
    const QString chosen = options_.ask_for_profile ? options_.ask_for_profile(this, store_)
                                                    : login::ask_for_profile(this, store_);
    if (chosen.isEmpty()) {
        end_program();
        return;
    }
    store_.config_file = chosen;
    print(QStringLiteral("🔓 Ponowne logowanie: ") + chosen);
    load_gui_config(false);
    show();
    QTimer::singleShot(0, this, [this] { _restore_sash_positions(store_.app_config); });
}

void AgentOrvoGUI::perform_restart() {
    if (!ui::ask_yes_no(this, QStringLiteral("Restart"),
                        QStringLiteral("Czy zrestartować program?\n(Utracisz niezapisane dane).")))
        return;
    log(QStringLiteral("RESTART SYSTEMU..."), LOG_WARN);
    repaint();
    save_gui_config(true);
    // The new process must inherit the terminal, not the pipe of this one's log panel.
    const bool had_console = console_ != nullptr;
    console_.reset();
    QString error;
    if (!platform::shell().restart_self(&error)) {
        if (had_console && options_.attach_console) attach_console();
        ui::error(this, QStringLiteral("Błąd"),
                  QStringLiteral("Nie udało się uruchomić nowej instancji:\n") + error);
        return;
    }
    end_program();
}

void AgentOrvoGUI::toggle_always_on_top() {
    QString error;
    if (windowHandle()) {
        if (!platform::shell().set_always_on_top(windowHandle(), always_on_top_var, &error))
            print(QStringLiteral("Nie udało się przypiąć okna: ") + error);
    }
    log(QStringLiteral("Przypięcie okna ustawione na: ") +
            (always_on_top_var ? QStringLiteral("True") : QStringLiteral("False")),
        LOG_KONFIG);
}

void AgentOrvoGUI::end_program() {
    ending_ = true;
    emit closing();
    hide();
    if (options_.quit_on_end) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void AgentOrvoGUI::closeEvent(QCloseEvent* event) {
    // Closing does not save.
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && !ending_) end_program();
}

// ---------------------------------------------------------------------------------------------
// Gallery

void AgentOrvoGUI::add_to_gallery(capture::GalleryItemPtr item) {
    try {
        if (!item) throw std::invalid_argument("pusty element");
        loaded_images.push_back(item);
        gallery_model.add(*item);  // the view redraws
        refresh_gallery_visuals();
        log(QStringLiteral("Dodano nowy element do galerii."), LOG_INFO);
    } catch (const std::exception& e) {
        print(QStringLiteral("Błąd dodawania do galerii: ") + e.what());
    }
}

void AgentOrvoGUI::refresh_gallery_visuals() {
    // The tiles follow the model by themselves; a redraw still turns every flag on.
    gallery_model.set_all_selected(true);
    if (!left_pane_) return;
    if (on_gallery_count) on_gallery_count(gallery_model.count());
}

void AgentOrvoGUI::delete_image(int index) {
    try {
        if (!gallery_model.remove(index)) {
            print(QStringLiteral("[DELETE] Nieprawidłowy indeks: %1").arg(index));
            return;
        }
        loaded_images.erase(loaded_images.begin() + index);
        log(QStringLiteral("Usunięto element nr %1.").arg(index + 1), LOG_INFO);
        refresh_gallery_visuals();
    } catch (const std::exception& e) {
        log(QStringLiteral("Błąd usuwania: ") + e.what(), LOG_BLAD);
    }
}

void AgentOrvoGUI::reset_collection() {
    loaded_images.clear();
    gallery_model.clear();  // the view drops its tiles and thumbnails
    _last_ingested_hash.clear();
    last_ocr_result.clear();
    if (left_pane_) {
        if (auto* t = left_pane_->global_ocr_text) {
            const bool ro = t->isReadOnly();
            t->setReadOnly(false);
            t->clear();
            t->setReadOnly(ro);
        }
        left_pane_->last_ocr_button->setEnabled(false);
    }
    log(QStringLiteral("Wyczyszczono kolekcję obrazów i tekstów."), LOG_INFO);
    if (on_gallery_count) on_gallery_count(0);
}

void AgentOrvoGUI::toggle_all_selections() {
    if (gallery_model.empty() || !left_pane_) return;
    gallery_model.toggle_all();
    select_all_var = left_pane_->select_all_switch->isChecked();
}

// ---------------------------------------------------------------------------------------------

void AgentOrvoGUI::open_app_data_folder() {
    const QString dir = store_.paths().app_data_dir;
    if (!QFileInfo(dir).isDir()) {
        print(QStringLiteral("Folder danych nie istnieje!"));
        return;
    }
    QString error;
    if (!platform::shell().open_folder(dir, &error))
        print(QStringLiteral("Nie udało się otworzyć folderu: ") + error);
}

}  // namespace kelvora::app

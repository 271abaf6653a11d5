/*
 * A modal dialog that edits a completed copy of the AI settings: one provider for each of two
 * routes, a tab of key and model fields per provider, and two image privacy switches. Fetching a
 * model list or testing a model reads the fields first, then hands copies of them to a background
 * helper whose callbacks report back to the dialog. Each such job has an id in jobs_, and a
 * callback acts only while its id is still there, so closing the window silences late results.
 * Fetched lists live in cached_models_ and, like the field texts, reach the caller's save function
 * only on saving.
 */
#include "ai_settings_popup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "ai/error_translation.h"
#include "ai/http.h"
#include "ai/local_data_agent.h"
#include "ai/provider.h"
#include "ai/providers.h"
#include "app/config/config_defaults.h"
#include "capture/ocr_run.h"
#include "gui/dialog_buttons.h"
#include "gui/dialogs.h"
#include "gui/run_then_callback.h"
#include "gui/theme.h"
#include "gui/widgets/window_placement.h"

namespace kelvora {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
// The field texts the window sends are trimmed first.
std::string trimmed_utf8(const QString& s) { return s.trimmed().toStdString(); }

// A missing key, a value that is not a string and a parent that is not an object all read as empty
// text.
std::string member(const Json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

QFont segoe(int points, bool bold) { return gui::program_font(gui::FontFace::Ui, points, bold); }

// A failure without text still says something.
std::string error_text(const QString& text) {
    return text.isEmpty() ? std::string("nieznany błąd") : text.toStdString();
}

// The eye button tells whether its key is shown, to the eye and to a screen reader.
void describe_eye(QPushButton* eye) {
    const QString what =
        eye->isChecked() ? QStringLiteral("Ukryj klucz API") : QStringLiteral("Pokaż klucz API");
    eye->setToolTip(what);
    eye->setAccessibleName(what);
}

}  // namespace

AISettingsPopup::AISettingsPopup(QWidget* main_window, const Json& ai_settings, SaveFn on_save)
    : QDialog(main_window), on_save_(std::move(on_save)) {
    // This comes first: the route boxes and tabs below read ai_config_ and rely on
    // complete_section having made an object for each provider.
    ai_config_ = aisettings::complete_section(ai_settings, config::default_ai_config());
    // Must be set before the tabs are built, because _update_combos fills their model boxes from
    // it.
    cached_models_ = aisettings::offered_lists(ai_config_);

    setWindowTitle(QStringLiteral("Konfiguracja AI: Routing Zadań + Custom"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);

    // Everything but the save and cancel row scrolls: on a laptop screen the window is shorter
    // than its contents, and the buttons must stay in reach.
    auto* window_layout = new QVBoxLayout(this);
    window_layout->setContentsMargins(0, 0, 0, 15);
    auto* scroll = new QScrollArea(this);
    // Lets the content widget follow the width of the view; otherwise it would stay at its own
    // preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(15, 15, 15, 15);
    // The widgets are created with the dialog as parent, but adding them to this layout moves them
    // under the scrolled content widget.
    auto* title = new QLabel(QStringLiteral("Strategia AI: Routing Zadań"), this);
    title->setFont(segoe(14, true));
    title->setProperty("role", "primary");
    layout->addWidget(title);

    auto* roles = new QGroupBox(QStringLiteral("Przydział Ról (Globalny)"), this);
    roles->setProperty("role", "info");
    auto* roles_layout = new QGridLayout(roles);
    roles_layout->setContentsMargins(15, 15, 15, 15);
    QStringList choices;
    for (const ai::Provider p : ai::ALL_PROVIDERS) choices << QString::fromUtf8(ai::provider_id(p));
    auto make_route = [&](int row, const QString& caption, const char* key) {
        auto* label = new QLabel(caption, roles);
        label->setFont(segoe(10, true));
        auto* combo = new QComboBox(roles);
        combo->addItems(choices);
        combo->setEditable(false);
        // The box is not editable, so this selects a matching entry. An identifier that is not
        // among the choices leaves the first provider selected.
        combo->setCurrentText(qs(member(ai_config_, key)));
        roles_layout->addWidget(label, row, 0);
        roles_layout->addWidget(combo, row, 1);
        return combo;
    };
    ocr_route_ = make_route(0, QStringLiteral("👁️ Silnik OCR (Oczy):"), "active_ocr_provider");
    report_route_ =
        make_route(1, QStringLiteral("🧠 Silnik Raportów (Mózg):"), "active_report_provider");
    layout->addWidget(roles);

    auto* models_label = new QLabel(QStringLiteral("Konfiguracja Modeli i Kluczy:"), this);
    models_label->setFont(segoe(10, true));
    layout->addWidget(models_label);

    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_, 1);
    // The order of these calls is the order of the tabs. Each of them also registers its controls
    // in controls_, which saving later looks up for all four providers.
    _build_standard_tab("gemini", QStringLiteral(" Google Gemini "), gui::Role::Info);
    _build_standard_tab("openai", QStringLiteral(" OpenAI (GPT) "), gui::Role::Success);
    _build_standard_tab("claude", QStringLiteral(" Anthropic Claude "), gui::Role::Warning);
    _build_custom_tab();
    // The selected tab's caption keeps its role colour too (the theme paints it primary).
    const auto colour_selected_tab = [this](int index) {
        // The index is -1 when no tab is selected. A tab without a role, such as the custom one,
        // also lands here, and clearing the style sheet gives its caption back to the theme.
        if (index < 0 || index >= static_cast<int>(tab_roles_.size()) ||
            !tab_roles_[static_cast<std::size_t>(index)]) {
            tabs_->tabBar()->setStyleSheet(QString());
            return;
        }
        const gui::Role role = *tab_roles_[static_cast<std::size_t>(index)];
        tabs_->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab:selected { color: %1; }")
                                           .arg(gui::role_color(role).name()));
    };
    connect(tabs_, &QTabWidget::currentChanged, this, colour_selected_tab);
    // Called once by hand, since the first tab was selected while the tabs were being added,
    // before the signal was connected.
    colour_selected_tab(tabs_->currentIndex());

    // What of an image may leave the workstation; saved in the same section.
    auto* images = new QGroupBox(QStringLiteral("Obrazy a dane osobowe"), this);
    images->setProperty("role", "info");
    auto* images_layout = new QVBoxLayout(images);
    // Read from the completed copy, which keeps keys that complete_section does not know, so
    // stored switches are still in it.
    const capture::ImagePrivacy privacy = capture::image_privacy_of(ai_config_);
    cover_images_ =
        new QCheckBox(QStringLiteral("Zakrywaj dane osobowe na obrazach przed wysłaniem"), images);
    cover_images_->setChecked(privacy.cover);
    text_only_ = new QCheckBox(QStringLiteral("Wysyłaj tylko tekst (lokalny OCR)"), images);
    text_only_->setChecked(privacy.text_only);
    images_layout->addWidget(cover_images_);
    images_layout->addWidget(text_only_);
    layout->addWidget(images);

    scroll->setWidget(content);
    window_layout->addWidget(scroll, 1);
    const auto bottom = gui::make_save_cancel_row(this, QStringLiteral("💾 ZAPISZ I ZASTOSUJ"),
                                                  "primary", "secondary");
    bottom.layout->setContentsMargins(15, 0, 15, 0);
    window_layout->addLayout(bottom.layout);
    // Saving does not close the window by itself; save_and_close accepts the dialog only after the
    // save function reports success.
    connect(bottom.save, &QPushButton::clicked, this, &AISettingsPopup::save_and_close);

    // Enter in a field presses no button: a dialog's buttons are auto-default, so Enter in a
    // key field would press the eye beside it and show the key. Buttons act on a click only.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        // The loop finds only buttons that already exist, so it has to stay after the tabs and the
        // bottom row. A button created later would need the same two calls.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    fit_to_screen(this, QSize(850, 900));
}

// Covers a window destroyed without passing through done(). After done() the set is already empty,
// so this second call changes nothing.
AISettingsPopup::~AISettingsPopup() { drop_jobs(); }

// Accepting and rejecting a dialog both end here, so saving, cancelling and closing all drop the
// running jobs.
void AISettingsPopup::done(int result) {
    drop_jobs();
    QDialog::done(result);
}

void AISettingsPopup::drop_jobs() {
    // The busy pointer belongs to the application: give back what unfinished jobs took.
    for (std::size_t i = 0; i < jobs_.size(); ++i) QApplication::restoreOverrideCursor();
    // With its id gone, a job that finishes later gets false from end_job, and its callback
    // neither shows a message nor touches the pointer again.
    jobs_.clear();
}

void AISettingsPopup::center_window() { center_over_parent(this); }

// Builds one caption, model box and test button. The box and button go back through `combo` and
// `button`, which must not be null, so the caller can store them in its ProviderControls.
QWidget* AISettingsPopup::model_row(QWidget* parent, const std::string& provider,
                                    const QString& caption, const std::string& type,
                                    QComboBox** combo, QPushButton** button) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(caption, row));
    auto* c = new QComboBox(row);
    // Editable, so a model name that is on no list can still be typed.
    c->setEditable(true);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    h->addWidget(c, 1);
    auto* b = new QPushButton(QStringLiteral("📶 Testuj"), row);
    b->setProperty("variant", "outline");
    b->setMinimumWidth(b->fontMetrics().averageCharWidth() * 12);
    h->addWidget(b);
    // provider and type are captured by value because the click comes long after this call has
    // returned.
    connect(b, &QPushButton::clicked, this,
            [this, provider, type] { test_specific_model(provider, type); });
    *combo = c;
    *button = b;
    return row;
}

// Creates the key field, hidden at first, and its eye button, and stores both in `pc`. The caller
// must put `pc` into controls_ before the user can press the eye, because the handler finds the
// widgets there by provider.
void AISettingsPopup::add_key_row(QWidget* page, QVBoxLayout* layout, const std::string& provider,
                                  ProviderControls& pc, const QString& key) {
    auto* key_row = new QHBoxLayout();
    pc.key = new QLineEdit(key, page);
    pc.key->setEchoMode(QLineEdit::Password);
    pc.eye = new QPushButton(QStringLiteral("👁️"), page);
    pc.eye->setCheckable(true);
    describe_eye(pc.eye);
    key_row->addWidget(pc.key, 1);
    key_row->addWidget(pc.eye);
    layout->addLayout(key_row);
    connect(pc.eye, &QPushButton::toggled, this, [this, provider] { toggle_visibility(provider); });
}

// tab_roles_ runs parallel to the tab indexes, and the colouring of the selected tab depends on
// that. Tabs should therefore be added only through here, and a tab without a role still needs its
// empty entry.
void AISettingsPopup::add_tab(QWidget* page, const QString& caption,
                              std::optional<gui::Role> role) {
    const int index = tabs_->addTab(page, caption);
    tab_roles_.push_back(role);
    if (role) tabs_->tabBar()->setTabTextColor(index, gui::role_color(*role));
}

void AISettingsPopup::_build_standard_tab(const std::string& provider, const QString& caption,
                                          gui::Role role) {
    // complete_section has made sure that this object exists, so the subscript finds it and adds
    // nothing.
    const Json& section = ai_config_[provider];
    auto* page = new QWidget(tabs_);
    auto* v = new QVBoxLayout(page);
    ProviderControls pc;

    v->addWidget(new QLabel(QStringLiteral("Klucz API (") + aisettings::capitalized(qs(provider)) +
                                QStringLiteral("):"),
                            page));
    add_key_row(page, v, provider, pc, qs(member(section, "key")));

    v->addWidget(model_row(page, provider, QStringLiteral("Model OCR:"), "ocr", &pc.ocr_model,
                           &pc.test_ocr));
    v->addWidget(model_row(page, provider, QStringLiteral("Model Raportu:"), "report",
                           &pc.report_model, &pc.test_report));
    pc.test_ocr->setProperty("role", gui::role_name(role));
    pc.test_report->setProperty("role", gui::role_name(role));
    pc.refresh = new QPushButton(QStringLiteral("☁️ Pobierz Modele (Live)"), page);
    pc.refresh->setProperty("role", "secondary");
    pc.refresh->setProperty("variant", "outline");
    v->addWidget(pc.refresh);
    v->addStretch(1);
    connect(pc.refresh, &QPushButton::clicked, this,
            [this, provider] { _refresh_generic(provider); });

    // Stored before _update_combos, which looks the controls up by provider and would throw
    // without them. The struct holds pointers to widgets that belong to the page, so a copy is
    // enough.
    controls_[provider] = pc;
    _update_combos(provider);
    // Set after the lists are filled, so the saved name ends up in the field even when the list
    // does not contain it.
    pc.ocr_model->setCurrentText(qs(member(section, "ocr_model")));
    pc.report_model->setCurrentText(qs(member(section, "report_model")));
    add_tab(page, caption, role);
}

void AISettingsPopup::_build_custom_tab() {
    const Json& section = ai_config_["custom"];
    auto* page = new QWidget(tabs_);
    auto* v = new QVBoxLayout(page);
    ProviderControls pc;

    auto* note = new QLabel(
        QStringLiteral("Kompatybilne z OpenAI API (OpenRouter, Bielik, DeepSeek, LocalAI)"), page);
    note->setFont(segoe(8, false));
    note->setStyleSheet(QStringLiteral("color: gray;"));
    v->addWidget(note);

    v->addWidget(new QLabel(QStringLiteral("Base URL (np. ") +
                                QString::fromUtf8(aisettings::CUSTOM_DEFAULT_BASE_URL) +
                                QStringLiteral("):"),
                            page));
    // Only a missing key brings in the default address. A stored empty text stays an empty field,
    // and custom_base_url supplies the default when a request is made.
    const bool has_base = section.is_object() && section.contains("base_url");
    pc.base_url = new QLineEdit(has_base ? qs(member(section, "base_url"))
                                         : QString::fromUtf8(aisettings::CUSTOM_DEFAULT_BASE_URL),
                                page);
    v->addWidget(pc.base_url);

    v->addWidget(new QLabel(QStringLiteral("Klucz API (jeśli wymagany):"), page));
    add_key_row(page, v, "custom", pc, qs(member(section, "key")));

    v->addWidget(model_row(page, "custom", QStringLiteral("Nazwa Modelu OCR:"), "ocr",
                           &pc.ocr_model, &pc.test_ocr));
    v->addWidget(model_row(page, "custom", QStringLiteral("Nazwa Modelu Raportu:"), "report",
                           &pc.report_model, &pc.test_report));
    pc.test_ocr->setProperty("role", "secondary");
    pc.test_report->setProperty("role", "secondary");
    // The custom fields start with only their current name on offer.
    pc.ocr_model->addItem(qs(member(section, "ocr_model")));
    // _update_combos is not called for this tab, so cached names appear here only after a
    // successful fetch.
    pc.report_model->addItem(qs(member(section, "report_model")));
    pc.ocr_model->setCurrentText(qs(member(section, "ocr_model")));
    pc.report_model->setCurrentText(qs(member(section, "report_model")));

    pc.refresh = new QPushButton(QStringLiteral("☁️ Pobierz Modele (OpenRouter/Custom)"), page);
    pc.refresh->setProperty("role", "primary");
    v->addWidget(pc.refresh);
    v->addStretch(1);
    connect(pc.refresh, &QPushButton::clicked, this, [this] { _refresh_generic("custom"); });

    // From here on custom_base_url and the button handlers can find these fields; they run only on
    // clicks, after the window is built.
    controls_["custom"] = pc;
    add_tab(page, QStringLiteral(" Custom / Bielik "), std::nullopt);
}

void AISettingsPopup::toggle_visibility(const std::string& provider) {
    // at() throws for an unknown provider instead of adding an entry with no widgets.
    auto& pc = controls_.at(provider);
    pc.key->setEchoMode(pc.eye->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
    describe_eye(pc.eye);
}

// A field that is empty or holds only blanks means the default endpoint. The default is used for
// the request alone: the field is not changed, and saving writes the field's own text.
std::string AISettingsPopup::custom_base_url() const {
    const std::string url = trimmed_utf8(controls_.at("custom").base_url->text());
    return url.empty() ? aisettings::CUSTOM_DEFAULT_BASE_URL : url;
}

// Qt keeps override pointers on a stack, so each job pushes one and must give back exactly one.
// With two jobs running, the normal pointer returns when the second ends.
int AISettingsPopup::begin_job() {
    const int id = ++next_job_;
    jobs_.insert(id);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return id;
}

bool AISettingsPopup::end_job(int id) {
    // A missing id means drop_jobs has already restored this job's pointer; restoring once more
    // would take away one that belongs to someone else.
    if (jobs_.erase(id) == 0) return false;
    QApplication::restoreOverrideCursor();
    return true;
}

void AISettingsPopup::_refresh_generic(const std::string& provider) {
    const auto& pc = controls_.at(provider);
    // The field texts are copied here, before the job starts, so the work itself touches no widget
    // and later typing does not affect it.
    const std::string key = trimmed_utf8(pc.key->text());
    const ai::Provider which = *ai::provider_from_id(provider);  // controls exist only for these
    const std::string base = which == ai::Provider::Custom ? custom_base_url() : std::string();
    // Checked before begin_job, so returning early leaves no busy pointer behind.
    if (key.empty()) {
        ui::warn(this, QStringLiteral("Brak klucza"),
                 QStringLiteral("Wprowadź klucz API dla ") + qs(provider) + QStringLiteral("!"));
        return;
    }
    const int job = begin_job();
    // Completions are dropped when the window has been closed meanwhile.
    gui::run_then_callback(
        this,
        [which, provider, key, base, timeout = probe_timeout_] {
            // A named local, so the limit stays in force until the lambda returns and covers the
            // request below.
            const ai::http::ScopedCallLimit limit(timeout);
            std::vector<std::string> models;
            switch (which) {
                case ai::Provider::Gemini:
                    models = ai::GeminiClient(key).list_models();
                    break;
                case ai::Provider::OpenAI:
                    models = ai::OpenAIClient(key).list_models();
                    break;
                case ai::Provider::Claude:
                    models = ai::ClaudeClient(key).list_models();
                    break;
                case ai::Provider::Custom:
                    models = ai::OpenAIClient(key, base).list_models();
                    break;
            }
            // Ordering happens inside the job. The count before the cut travels with the list, so
            // the message can tell when the server offered more.
            std::size_t listed = 0;
            auto shown = aisettings::order_fetched(provider, std::move(models), &listed);
            return std::make_pair(std::move(shown), listed);
        },
        [this, provider, id = job](const std::pair<std::vector<std::string>, std::size_t>& got) {
            // end_job has to come first: it returns the pointer before the message appears and
            // tells whether the window still wants the result.
            if (end_job(id)) _on_refresh_success(provider, got.first, got.second);
        },
        [this, id = job](const QString& error) {
            if (end_job(id)) _on_refresh_fail(error_text(error));
        });
}

void AISettingsPopup::_on_refresh_success(const std::string& provider,
                                          const std::vector<std::string>& models,
                                          std::size_t listed) {
    // Replaces the previous list in memory; it reaches the profile only if the window is then
    // saved. The boxes are refilled from this entry, so it must be set before the next call.
    cached_models_[provider] = models;
    _update_combos(provider);
    auto& pc = controls_.at(provider);
    // Only empty fields receive the first name of the list. A name already entered stays, even if
    // the server did not list it.
    for (QComboBox* c : {pc.ocr_model, pc.report_model})
        if (c->currentText().trimmed().isEmpty() && !models.empty())
            c->setCurrentText(qs(models.front()));
    QString text = QStringLiteral("Pobrano %1 modeli %2.").arg(models.size()).arg(qs(provider));
    // With 6000 usable names the message gives 5000 as fetched and adds a second line naming both
    // 6000 and 5000.
    if (listed > models.size())
        text += QStringLiteral("\nSerwer podał ich %1; lista zachowuje pierwsze %2.")
                    .arg(listed)
                    .arg(models.size());
    ui::info(this, QStringLiteral("Sukces"), text);
    emit job_finished();
}

void AISettingsPopup::_on_refresh_fail(const std::string& error) {
    ui::error(this, QStringLiteral("Błąd"), _translate_error(error));
    emit job_finished();
}

void AISettingsPopup::_update_combos(const std::string& provider) {
    auto& pc = controls_.at(provider);
    QStringList items;
    for (const auto& m : cached_models_[provider]) items << qs(m);
    for (QComboBox* c : {pc.ocr_model, pc.report_model}) {
        // Clearing an editable box also wipes its text, and adding items selects the first one.
        // The text is therefore read beforehand and put back at the end, whether or not the new
        // list contains it.
        const QString text = c->currentText();
        c->clear();
        c->addItems(items);
        c->setCurrentText(text);
    }
}

// Sends one short prompt with the values now in the fields, saved or not. The type only chooses
// which field supplies the name; an OCR model is tested with the same text prompt as a report
// model, not with an image.
void AISettingsPopup::test_specific_model(const std::string& provider,
                                          const std::string& model_type) {
    const auto& pc = controls_.at(provider);
    const std::string key = trimmed_utf8(pc.key->text());
    const std::string model =
        trimmed_utf8((model_type == "ocr" ? pc.ocr_model : pc.report_model)->currentText());
    const ai::Provider which = *ai::provider_from_id(provider);  // controls exist only for these
    const bool custom = which == ai::Provider::Custom;
    const std::string base = custom ? custom_base_url() : std::string();
    // The fixed providers need a key of at least three bytes, while the custom endpoint may be
    // tested without one.
    if (!custom && key.size() < 3) {
        ui::warn(this, QStringLiteral("Brak klucza"), QStringLiteral("Wpisz klucz API."));
        return;
    }
    if (model.empty()) {
        ui::warn(this, QStringLiteral("Brak modelu"), QStringLiteral("Wybierz/Wpisz model."));
        return;
    }
    const int job = begin_job();
    gui::run_then_callback(
        this,
        [which, custom, provider, key, model, base, timeout = probe_timeout_] {
            const ai::http::ScopedCallLimit limit(timeout);
            // A fresh agent: the test never touches the main window's agent or settings.
            auto agent =
                std::make_shared<LocalDataAgent>(LocalDataAgent::FromDocument{}, Json::object());
            Json settings = agent->ai_settings();
            // Both levels are made objects before anything is written, because a key can be set
            // only in an object or null. The reference stays valid since `settings` gets no
            // further keys.
            if (!settings.is_object()) settings = Json::object();
            Json& section = settings[provider];
            if (!section.is_object()) section = Json::object();
            if (custom && key.empty())
                section.erase("key");  // the endpoint gets the placeholder key
            else
                section["key"] = key;
            // The tested name goes into the report slot for either type, since the test runs
            // through the report provider.
            section["report_model"] = model;
            if (custom) section["base_url"] = base;
            // The settings go in before the provider is initialised, because the key, model and
            // address under test are found only there.
            agent->set_ai_settings(settings);
            agent->set_report_provider(provider);
            agent->init_provider(which);
            return agent->generate_text(ai::Prompt("Say OK"), 0.5);
        },
        [this, provider, model, id = job](const std::string& answer) {
            // As with a fetch, a result that arrives after the window has closed is dropped here.
            if (end_job(id)) _on_test_success(provider, model, answer);
        },
        [this, id = job](const QString& error) {
            if (end_job(id)) _on_test_fail(error_text(error));
        });
}

void AISettingsPopup::_on_test_success(const std::string& provider, const std::string& model,
                                       const std::string& answer) {
    ui::info(this, QStringLiteral("Sukces"),
             QStringLiteral("✅ ") + qs(provider).toUpper() + QStringLiteral(" [") + qs(model) +
                 QStringLiteral("]\nOdpowiedź: ") + qs(answer));
    // Sent once the message call has returned; the failure handlers do the same, so the signal
    // marks the end of a job with either outcome. A dropped job sends none.
    emit job_finished();
}

void AISettingsPopup::_on_test_fail(const std::string& error) {
    ui::error(this, QStringLiteral("Błąd"), _translate_error(error));
    emit job_finished();
}

QString AISettingsPopup::_translate_error(const std::string& error) {
    return qs(ai::translate_settings_error(error));
}

// Collects the raw field texts of all four tabs; build_section does the trimming. Hidden keys are
// read in full, because password mode changes only what is displayed.
void AISettingsPopup::save_and_close() {
    std::map<std::string, aisettings::ProviderValues> values;
    for (const char* p : aisettings::PROVIDERS) {
        const auto& pc = controls_.at(p);
        aisettings::ProviderValues v;
        v.key = pc.key->text().toStdString();
        v.ocr_model = pc.ocr_model->currentText().toStdString();
        v.report_model = pc.report_model->currentText().toStdString();
        // Only the custom tab creates this field; for the other providers the address stays empty
        // and build_section leaves it out.
        if (pc.base_url) v.base_url = pc.base_url->text().toStdString();
        values[p] = v;
    }
    Json section = aisettings::build_section(ocr_route_->currentText().toStdString(),
                                             report_route_->currentText().toStdString(), values,
                                             cached_models_);
    // Added afterwards because build_section starts from an empty object and knows nothing of
    // these two switches; without these lines saving would lose them.
    section[capture::COVER_IMAGES_KEY] = cover_images_->isChecked();
    section[capture::TEXT_ONLY_KEY] = text_only_->isChecked();
    QString error;
    // Without a save function the save counts as done. If it reports failure, the window stays
    // open with its fields intact, so the user can try again or cancel.
    if (on_save_ && !on_save_(section, &error)) {
        ui::error(
            this, QStringLiteral("Błąd Zapisu"),
            QStringLiteral("Ustawienia AI są w użyciu, ale nie zostały zapisane w profilu:\n") +
                error);
        return;
    }
    accept();
}

}  // namespace kelvora

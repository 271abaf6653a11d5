#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "ai/local_data_agent.h"
#include "ai/model_defaults.h"
#include "app/aisettings/ai_settings_model.h"
#include "app/aisettings/ai_settings_popup.h"
#include "app/aisettings/key_gate.h"
#include "fake_provider.h"
#include "gui/dialogs.h"
#include "gui/theme.h"

using kelvora::Json;
using kelvora::ui::DialogAnswer;
using kelvora::ui::DialogKind;
using kelvora::ui::DialogRequest;
namespace aisettings = kelvora::aisettings;

namespace {

struct Recorder {
    std::vector<DialogRequest> shown;
    Recorder() {
        kelvora::ui::set_responder([this](const DialogRequest& r) {
            shown.push_back(r);
            return DialogAnswer{true, {}, {}};
        });
    }
    ~Recorder() { kelvora::ui::set_responder({}); }
    const DialogRequest& last() const { return shown.back(); }
};

std::vector<std::string> keys_of(const Json& obj) {
    std::vector<std::string> k;
    for (const auto& [key, _] : obj.items()) k.push_back(key);
    return k;
}

Json three_provider_section() {
    return Json{
        {"active_provider", "gemini"},
        {"gemini", {{"key", "g-key-123"}, {"ocr_model", "gm-ocr"}, {"report_model", "gm-rep"}}},
        {"openai", {{"key", ""}, {"ocr_model", "o-ocr"}, {"report_model", "o-rep"}}},
        {"claude", {{"key", ""}, {"ocr_model", "c-ocr"}, {"report_model", "c-rep"}}}};
}

// A main window as far as the key gate sees it.
struct FakeHost : kelvora::KeyGateHost {
    QString field;
    QString field_after_reload;
    int reloads = 0;
    std::shared_ptr<kelvora::LocalDataAgent> held;
    Json settings;
    std::vector<QString> logged;
    QString api_key_field() const override { return field; }
    void reload_profile() override {
        ++reloads;
        field = field_after_reload;
    }
    std::shared_ptr<kelvora::LocalDataAgent> agent() const override { return held; }
    void set_agent(std::shared_ptr<kelvora::LocalDataAgent> a) override { held = std::move(a); }
    Json ai_settings() const override { return settings; }
    void log(const QString& m, const QString&) override { logged.push_back(m); }
    QWidget* dialog_parent() override { return nullptr; }
};

kelvora::AgentFactory document_agents() {
    return [] {
        return std::make_shared<kelvora::LocalDataAgent>(kelvora::LocalDataAgent::FromDocument{},
                                                         Json::object());
    };
}

}  // namespace

class AiSettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kelvora::testing::FakeProvider> fake_;

    bool wait_job(kelvora::AISettingsPopup& popup) {
        QSignalSpy spy(&popup, &kelvora::AISettingsPopup::job_finished);
        return spy.wait(20000);
    }

  private slots:
    void initTestCase() {
        fake_ = std::make_unique<kelvora::testing::FakeProvider>();
        fake_->start();
        qputenv("KELVORA_GEMINI_BASE_URL", fake_->gemini_base_url().c_str());
        qputenv("KELVORA_OPENAI_BASE_URL", fake_->openai_base_url().c_str());
        qputenv("KELVORA_ANTHROPIC_BASE_URL", fake_->anthropic_base_url().c_str());
    }
    void init() {
        fake_->set_script(Json::object());
        fake_->clear_requests();
    }
    void cleanupTestCase() { fake_->stop(); }

    void working_copy_is_completed() {
        const Json copy = aisettings::complete_section(three_provider_section(), Json());
        QVERIFY(copy["active_ocr_provider"] == "gemini");
        QVERIFY(copy["active_report_provider"] == "gemini");
        QVERIFY(copy["custom"]["base_url"] == "");
        QVERIFY(copy["custom"]["key"] == "");

        Json legacy = {{"openai", {{"key", "k"}, {"model", "gpt-legacy"}}}};
        const Json l = aisettings::complete_section(legacy, Json());
        QVERIFY(l["openai"]["ocr_model"] == "gpt-legacy");
        QVERIFY(l["openai"]["report_model"] == "gpt-legacy");
    }

    void offered_lists_follow_the_cache() {
        auto built_in = aisettings::offered_lists(Json::object());
        const auto* openai = kelvora::models::find("openai");
        QCOMPARE(built_in["openai"].size(), openai->builtin_list.size());
        QVERIFY(built_in["openai"][0] == openai->builtin_list[0]);
        QVERIFY(built_in["custom"] ==
                (std::vector<std::string>{"bielik-11b-v2.2-instruct", "deepseek-chat", "llama3"}));
        auto cached = aisettings::offered_lists(Json{{"model_cache", {{"gemini", {"a", "b"}}}}});
        QVERIFY(cached["gemini"] == (std::vector<std::string>{"a", "b"}));
        QVERIFY(cached["openai"].empty());
        QCOMPARE(cached["custom"].size(), size_t(3));
    }

    void fetched_lists_are_filtered_and_ordered() {
        struct Case {
            std::string provider;
            std::vector<std::string> in, out;
        } cases[] = {
            {"gemini", {"models/b", "a"}, {"a", "b"}},
            {"openai", {"dall-e", "gpt-a", "gpt-b", "whisper"}, {"gpt-b", "gpt-a"}},
            {"claude", {"claude-a", "x", "claude-b"}, {"claude-b", "claude-a"}},
            {"custom",
             {"zeta", "aaa/first", "openai/gpt-4o", "anthropic/claude-3.5-sonnet"},
             {"anthropic/claude-3.5-sonnet", "openai/gpt-4o", "aaa/first", "zeta"}},
        };
        for (const auto& c : cases)
            QVERIFY2(aisettings::order_fetched(c.provider, c.in) == c.out, c.provider.c_str());
    }

    // A custom endpoint answering with a million names made a profile too large to read back.
    void model_lists_are_capped() {
        std::vector<std::string> many;
        for (int i = 0; i < 7000; ++i) many.push_back("vendor/model-" + std::to_string(100000 + i));
        many.push_back("openai/gpt-4o");
        many.push_back(std::string(aisettings::MAX_MODEL_NAME_BYTES + 1, 'x'));
        std::size_t listed = 0;
        const auto shown = aisettings::order_fetched("custom", many, &listed);
        QCOMPARE(listed, size_t(7001));
        QCOMPARE(shown.size(), aisettings::MAX_MODEL_NAMES);
        QCOMPARE(shown.front(), std::string("openai/gpt-4o"));  // favourites survive the cut
        QCOMPARE(shown.back(), "vendor/model-" + std::to_string(100000 + 4998));

        // A cache already too long (an older profile) is cut when read and when written.
        Json cache = Json::array();
        for (const auto& m : many) cache.push_back(m);
        const auto offered = aisettings::offered_lists(Json{{"model_cache", {{"custom", cache}}}});
        QCOMPARE(offered.at("custom").size(), aisettings::MAX_MODEL_NAMES);
        const Json section = aisettings::build_section("custom", "custom", {}, {{"custom", many}});
        QCOMPARE(section["model_cache"]["custom"].size(), aisettings::MAX_MODEL_NAMES);
    }

    void status_texts_are_shortened() {
        Json s = three_provider_section();
        s["active_report_provider"] = "claude";
        s["claude"]["report_model"] = "claude-a-very-long-model-name";
        const auto t = aisettings::ai_status_texts(s);
        QCOMPARE(t.report, QStringLiteral("RAPORT: claude-a-very-long-..."));
        QCOMPARE(t.ocr, QStringLiteral("OCR:  gm-ocr"));
        QCOMPARE(aisettings::shorten_model_name(QString(22, 'x')), QString(22, 'x'));
    }

    void window_shows_the_section() {
        QWidget main;
        main.setGeometry(100, 100, 1400, 900);
        Json s = three_provider_section();
        s["custom"] = {{"key", ""}, {"ocr_model", "m"}, {"report_model", "m"}};
        kelvora::AISettingsPopup popup(&main, s, {});
        QCOMPARE(popup.windowTitle(), QStringLiteral("Konfiguracja AI: Routing Zadań + Custom"));
        // Centred over the main window on a screen that holds it (the test's own screen).
        const QPoint off = QRect(popup.pos(), popup.size()).center() - main.geometry().center();
        QVERIFY2(std::abs(off.x()) <= 20 && std::abs(off.y()) <= 20,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        QCOMPARE(popup.size(), QSize(850, 900));
        QCOMPARE(popup.controls("custom").base_url->text(),
                 QString::fromUtf8(aisettings::CUSTOM_DEFAULT_BASE_URL));
        QCOMPARE(popup.controls("gemini").key->echoMode(), QLineEdit::Password);
        popup.controls("gemini").eye->click();
        QCOMPARE(popup.controls("gemini").key->echoMode(), QLineEdit::Normal);
        QCOMPARE(popup.controls("openai").ocr_model->currentText(), QStringLiteral("o-ocr"));

        kelvora::AISettingsPopup fresh(&main, three_provider_section(), {});
        QCOMPARE(fresh.controls("custom").base_url->text(), QString());
    }

    // Enter in a field presses nothing: before, the first auto-default button (the eye beside
    // the Gemini key) took it and showed the key in clear.
    void enter_in_a_field_presses_no_button() {
        Recorder dialogs;
        QWidget main;
        int saves = 0;
        Json s = three_provider_section();
        s["openai"]["key"] = "sk-openai-1";
        kelvora::AISettingsPopup popup(&main, s, [&](const Json&, QString*) {
            ++saves;
            return true;
        });
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        const auto all_masked = [&] {
            for (const char* p : aisettings::PROVIDERS)
                if (popup.controls(p).key->echoMode() != QLineEdit::Password ||
                    popup.controls(p).eye->isChecked())
                    return false;
            return true;
        };
        for (QLineEdit* field : popup.findChildren<QLineEdit*>()) {
            field->setFocus();
            for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(field, key);
                QVERIFY(all_masked());
            }
        }
        QVERIFY(popup.isVisible());
        QCOMPARE(saves, 0);
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(fake_->request_count(), size_t(0));
        QCOMPARE(popup.running_jobs(), 0);
        for (QPushButton* b : popup.findChildren<QPushButton*>())
            QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->text()));
    }

    void eye_button_tells_whether_the_key_is_shown() {
        QWidget main;
        kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
        for (const char* p : aisettings::PROVIDERS) {
            QPushButton* eye = popup.controls(p).eye;
            QVERIFY(eye->isCheckable());
            for (const bool shown : {true, false}) {
                eye->click();
                QCOMPARE(eye->isChecked(), shown);
                QCOMPARE(popup.controls(p).key->echoMode(),
                         shown ? QLineEdit::Normal : QLineEdit::Password);
                const QString said =
                    shown ? QStringLiteral("Ukryj klucz API") : QStringLiteral("Pokaż klucz API");
                QCOMPARE(eye->toolTip(), said);
                QCOMPARE(eye->accessibleName(), said);
            }
        }
    }

    void provider_tabs_wear_their_role_colours() {
        QWidget main;
        kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
        auto* tabs = popup.findChild<QTabWidget*>();
        QVERIFY(tabs);
        using kelvora::gui::Role;
        const std::pair<const char*, Role> roles[] = {
            {"gemini", Role::Info}, {"openai", Role::Success}, {"claude", Role::Warning}};
        for (int i = 0; i < 3; ++i) {
            const auto& [provider, role] = roles[i];
            const QColor colour = kelvora::gui::role_color(role);
            QCOMPARE(tabs->tabBar()->tabTextColor(i), colour);
            tabs->setCurrentIndex(i);
            QVERIFY2(tabs->tabBar()->styleSheet().contains(colour.name()), provider);
            for (QPushButton* b :
                 {popup.controls(provider).test_ocr, popup.controls(provider).test_report})
                QCOMPARE(b->property("role").toString(), kelvora::gui::role_name(role));
        }
    }

    // A probe that outlasts its limit ends with a message and gives the pointer back.
    void slow_probes_time_out_and_restore_the_pointer() {
        struct Case {
            const char* kind;
            std::function<void(kelvora::AISettingsPopup&)> start;
        } cases[] = {
            {"generate",
             [](kelvora::AISettingsPopup& p) { p.test_specific_model("openai", "report"); }},
            {"models", [](kelvora::AISettingsPopup& p) { p.refresh_openai_models(); }},
        };
        QWidget main;
        for (const auto& c : cases) {
            Recorder dialogs;
            fake_->clear_requests();
            fake_->set_script(Json{{"responses",
                                    {{{"match", {{"api", "openai"}, {"kind", c.kind}}},
                                      {"delay_ms", 3000},
                                      {"text", "late"}}}}});
            kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
            popup.set_probe_timeout(std::chrono::milliseconds(300));
            popup.controls("openai").key->setText(QStringLiteral("sk-test"));
            c.start(popup);
            QVERIFY(QApplication::overrideCursor() != nullptr);
            QVERIFY(wait_job(popup));
            QVERIFY(QApplication::overrideCursor() == nullptr);
            QCOMPARE(popup.running_jobs(), 0);
            QCOMPARE(dialogs.last().kind, DialogKind::Error);
            QCOMPARE(
                dialogs.last().text,
                QStringLiteral("⏱️ Przekroczono czas oczekiwania\nSerwer nie odpowiedział na "
                               "czas. Spróbuj ponownie później."));
            QCOMPARE(fake_->request_count(), size_t(1));  // the limit covers the retries too
        }
        QCOMPARE(kelvora::PROBE_TIMEOUT, std::chrono::seconds(30));
    }

    // Closing without destroying the window (as exec() returns) gives the pointer back at once
    // and drops the completion that comes later.
    void closing_during_a_test_restores_the_pointer() {
        Recorder dialogs;
        fake_->set_script(Json{{"responses", {{{"delay_ms", 500}, {"text", "OK"}}}}});
        QWidget main;
        kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
        popup.show();
        popup.controls("openai").key->setText(QStringLiteral("sk-test"));
        popup.test_specific_model("openai", "ocr");
        QCOMPARE(popup.running_jobs(), 1);
        QVERIFY(QApplication::overrideCursor() != nullptr);
        popup.reject();
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(popup.running_jobs(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(fake_->request_count(), size_t(1), 10000);
        QTest::qWait(1500);  // the answer arrives and is posted; nothing may happen
        QVERIFY(dialogs.shown.empty());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void guards_before_any_request() {
        Recorder dialogs;
        QWidget main;
        kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
        popup.controls("openai").refresh->click();
        QCOMPARE(dialogs.last().kind, DialogKind::Warn);
        QCOMPARE(dialogs.last().text, QStringLiteral("Wprowadź klucz API dla openai!"));

        popup.controls("openai").key->setText(QStringLiteral("ab"));
        popup.controls("openai").test_ocr->click();
        QCOMPARE(dialogs.last().title, QStringLiteral("Brak klucza"));
        QCOMPARE(dialogs.last().text, QStringLiteral("Wpisz klucz API."));

        popup.controls("openai").key->setText(QStringLiteral("abcdef"));
        popup.controls("openai").ocr_model->setCurrentText(QStringLiteral("  "));
        popup.controls("openai").test_ocr->click();
        QCOMPARE(dialogs.last().text, QStringLiteral("Wybierz/Wpisz model."));
        QCOMPARE(fake_->request_count(), size_t(0));
    }

    void fetch_fills_the_lists_across_pages() {
        Recorder dialogs;
        fake_->set_script(
            Json{{"models", {{"claude", {"claude-a", "claude-c", "claude-b", "other"}}}},
                 {"page_size", 2}});
        QWidget main;
        Json s = three_provider_section();
        s["claude"]["ocr_model"] = "";
        kelvora::AISettingsPopup popup(&main, s, {});
        popup.controls("claude").key->setText(QStringLiteral("  sk-ant-123  "));
        popup.refresh_claude_models();
        QVERIFY(wait_job(popup));
        QCOMPARE(dialogs.last().title, QStringLiteral("Sukces"));
        QCOMPARE(dialogs.last().text, QStringLiteral("Pobrano 3 modeli claude."));
        const auto& list = popup.cached_models().at("claude");
        QVERIFY(list == (std::vector<std::string>{"claude-c", "claude-b", "claude-a"}));
        QCOMPARE(popup.controls("claude").ocr_model->currentText(), QStringLiteral("claude-c"));
        QCOMPARE(popup.controls("claude").report_model->currentText(), QStringLiteral("c-rep"));
        QCOMPARE(popup.controls("claude").report_model->count(), 3);
        const auto reqs = fake_->requests();
        QVERIFY(reqs.size() >= 2);
        QCOMPARE(QString::fromStdString(reqs[0].key), QStringLiteral("sk-ant-123"));
    }

    // The window says when a server's list was longer than the fields keep.
    void fetched_list_over_the_cap_says_so() {
        Recorder dialogs;
        Json names = Json::array();
        for (int i = 0; i < 6000; ++i) names.push_back("gpt-" + std::to_string(10000 + i));
        fake_->set_script(Json{{"models", {{"openai", names}}}});
        QWidget main;
        kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
        popup.controls("openai").key->setText(QStringLiteral("sk-1"));
        popup.refresh_openai_models();
        QVERIFY(wait_job(popup));
        QCOMPARE(dialogs.last().text,
                 QStringLiteral("Pobrano 5000 modeli openai.\nSerwer podał ich 6000; lista "
                                "zachowuje pierwsze 5000."));
        QCOMPARE(popup.cached_models().at("openai").size(), aisettings::MAX_MODEL_NAMES);
        QCOMPARE(popup.controls("openai").report_model->count(), 5000);
    }

    void provider_errors_become_messages() {
        struct Case {
            int status;
            const char* code;
            const char* expected;
        } cases[] = {
            {401, "invalid_api_key", "⛔ Błąd Autoryzacji (401)\nSprawdź klucz API."},
            {404, "model_not_found", "🔍 Nie znaleziono modelu (404)\nZła nazwa modelu lub URL."},
            {429, "rate_limit_exceeded", "💸 Brak Środków (429)\nKonto dostawcy jest puste."},
        };
        QWidget main;
        for (const auto& c : cases) {
            Recorder dialogs;
            fake_->set_script(Json{{"responses",
                                    {{{"match", {{"api", "openai"}}},
                                      {"status", c.status},
                                      {"error", "scripted failure"},
                                      {"code", c.code}}}}});
            kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
            popup.controls("openai").key->setText(QStringLiteral("sk-test"));
            popup.test_specific_model("openai", "report");
            QVERIFY(wait_job(popup));
            QCOMPARE(dialogs.last().kind, DialogKind::Error);
            QCOMPARE(dialogs.last().title, QStringLiteral("Błąd"));
            QCOMPARE(dialogs.last().text, QString::fromUtf8(c.expected));
        }
    }

    void ocr_model_is_tested_on_the_report_route() {
        Recorder dialogs;
        fake_->set_script(Json{{"default_text", "OK"}});
        QWidget main;
        kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
        popup.controls("openai").key->setText(QStringLiteral("sk-test"));
        popup.controls("openai").ocr_model->setCurrentText(QStringLiteral("gpt-ocr-x"));
        popup.controls("openai").test_ocr->click();
        QVERIFY(wait_job(popup));
        QCOMPARE(dialogs.last().text, QStringLiteral("✅ OPENAI [gpt-ocr-x]\nOdpowiedź: OK"));
        const auto reqs = fake_->requests();
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(QString::fromStdString(reqs[0].model), QStringLiteral("gpt-ocr-x"));
        QVERIFY(reqs[0].body.find("Say OK") != std::string::npos);
    }

    void custom_model_may_be_tested_without_a_key() {
        Recorder dialogs;
        fake_->set_script(Json{{"default_text", "OK"}});
        QWidget main;
        kelvora::AISettingsPopup popup(&main, three_provider_section(), {});
        popup.controls("custom").base_url->setText(
            QString::fromStdString(fake_->openai_base_url()));
        popup.controls("custom").report_model->setCurrentText(QStringLiteral("bielik"));
        popup.controls("custom").test_report->click();
        QVERIFY(wait_job(popup));
        QCOMPARE(dialogs.last().title, QStringLiteral("Sukces"));
        QCOMPARE(fake_->request_count(), size_t(1));
    }

    void closing_during_a_fetch_drops_the_completion() {
        Recorder dialogs;
        fake_->set_script(Json{{"responses",
                                {{{"match", {{"kind", "models"}}},
                                  {"delay_ms", 800},
                                  {"body", {{"object", "list"}, {"data", Json::array()}}}}}}});
        QWidget main;
        auto* popup = new kelvora::AISettingsPopup(&main, three_provider_section(), {});
        popup->controls("openai").key->setText(QStringLiteral("sk-test"));
        popup->refresh_openai_models();
        QCOMPARE(popup->running_jobs(), 1);
        delete popup;
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(fake_->request_count(), size_t(1), 10000);
        QTest::qWait(1500);  // the worker finishes and posts; nothing may happen
        QVERIFY(dialogs.shown.empty());
    }

    // A profile that could not be written is no success: the window says why and stays open.
    void failed_save_keeps_the_window_open_and_says_why() {
        Recorder dialogs;
        QWidget main;
        int calls = 0;
        kelvora::AISettingsPopup popup(
            &main, three_provider_section(), [&](const Json&, QString* error) {
                ++calls;
                *error = QStringLiteral("Brak uprawnień (plik: /p/A.json)");
                return false;
            });
        popup.show();
        popup.findChild<QPushButton*>(QStringLiteral("save_button"))->click();
        QCOMPARE(calls, 1);
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.last().kind, DialogKind::Error);
        QCOMPARE(dialogs.last().title, QStringLiteral("Błąd Zapisu"));
        QVERIFY(dialogs.last().text.endsWith(QStringLiteral("Brak uprawnień (plik: /p/A.json)")));
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.result(), 0);
    }

    void save_writes_the_section_in_its_fixed_order() {
        QWidget main;
        Json saved;
        kelvora::AISettingsPopup popup(&main, three_provider_section(),
                                       [&](const Json& s, QString*) {
                                           saved = s;
                                           return true;
                                       });
        popup.ocr_route()->setCurrentText(QStringLiteral("custom"));
        popup.report_route()->setCurrentText(QStringLiteral("claude"));
        popup.controls("claude").key->setText(QStringLiteral("  sk-ant  "));
        popup.findChild<QPushButton*>(QStringLiteral("save_button"))->click();
        QVERIFY(keys_of(saved) ==
                (std::vector<std::string>{"active_ocr_provider", "active_report_provider",
                                          "active_provider", "gemini", "openai", "claude", "custom",
                                          "model_cache", "cover_personal_data_in_images",
                                          "send_only_local_ocr_text"}));
        QVERIFY(saved["active_provider"] == "claude");
        QVERIFY(saved["claude"]["key"] == "sk-ant");
        QVERIFY(keys_of(saved["custom"]) ==
                (std::vector<std::string>{"key", "base_url", "ocr_model", "report_model"}));
        QVERIFY(keys_of(saved["gemini"]) ==
                (std::vector<std::string>{"key", "ocr_model", "report_model"}));
        QCOMPARE(saved["model_cache"].size(), size_t(4));

        // The running agent takes both routes.
        Json section = saved;
        section["custom"]["base_url"] = fake_->openai_base_url();
        auto agent = document_agents()();
        kelvora::reload_agent_settings(*agent, section);
        QVERIFY(agent->claude_client() != nullptr);
        QVERIFY(agent->custom_client() != nullptr);
        QCOMPARE(QString::fromStdString(agent->ocr_provider()), QStringLiteral("custom"));
    }

    void image_switches_are_saved_in_the_section() {
        QWidget main;
        Json saved;
        auto save = [&](const Json& s, QString*) {
            saved = s;
            return true;
        };
        {
            // A profile from before the switches: covering on, text only off.
            kelvora::AISettingsPopup popup(&main, three_provider_section(), save);
            QVERIFY(popup.cover_images()->isChecked());
            QVERIFY(!popup.text_only()->isChecked());
            QCOMPARE(popup.cover_images()->text(),
                     QStringLiteral("Zakrywaj dane osobowe na obrazach przed wysłaniem"));
            QCOMPARE(popup.text_only()->text(),
                     QStringLiteral("Wysyłaj tylko tekst (lokalny OCR)"));
            popup.cover_images()->setChecked(false);
            popup.text_only()->setChecked(true);
            popup.findChild<QPushButton*>(QStringLiteral("save_button"))->click();
        }
        QVERIFY(saved["cover_personal_data_in_images"] == false);
        QVERIFY(saved["send_only_local_ocr_text"] == true);
        // The saved section opens with the same switches.
        kelvora::AISettingsPopup again(&main, saved, save);
        QVERIFY(!again.cover_images()->isChecked());
        QVERIFY(again.text_only()->isChecked());
    }

    void key_gate_reloads_once_then_refuses_an_empty_key() {
        Recorder dialogs;
        FakeHost host;
        QVERIFY(!kelvora::_validate_api_key(host, document_agents()));
        QCOMPARE(host.reloads, 1);
        QCOMPARE(dialogs.last().kind, DialogKind::Error);
        QCOMPARE(dialogs.last().text,
                 QStringLiteral("Brak klucza API! Wejdź w Ustawienia AI (⚙️) i wpisz klucz."));
        QVERIFY(!host.held);
    }

    void key_gate_builds_keeps_and_replaces_the_agent() {
        Recorder dialogs;
        FakeHost host;
        host.field = QStringLiteral("abc");
        host.field_after_reload = QStringLiteral("abc");
        host.settings = three_provider_section();
        host.settings["active_ocr_provider"] = "gemini";
        host.settings["active_report_provider"] = "claude";
        host.settings["claude"]["key"] = "sk-ant-1";
        QVERIFY(kelvora::_validate_api_key(host, document_agents()));
        QCOMPARE(host.reloads, 1);  // a short key is checked against the profile first
        auto first = host.held;
        QVERIFY(first);
        QVERIFY(first->gemini_client() != nullptr);
        QVERIFY(first->claude_client() != nullptr);
        QCOMPARE(host.logged.back(), QStringLiteral("Inicjalizuję silnik AI..."));

        QVERIFY(kelvora::_validate_api_key(host, document_agents()));
        QCOMPARE(host.held, first);

        host.field = host.field_after_reload = QStringLiteral("a-new-longer-key");
        QVERIFY(kelvora::_validate_api_key(host, document_agents()));
        QVERIFY(host.held != first);
        QVERIFY(dialogs.shown.empty());
    }

    void key_gate_reports_a_failed_build() {
        Recorder dialogs;
        FakeHost host;
        host.field = QStringLiteral("a-long-key");
        QVERIFY(!kelvora::_validate_api_key(host, []() -> std::shared_ptr<kelvora::LocalDataAgent> {
            throw std::runtime_error("brak sieci");
        }));
        QCOMPARE(dialogs.last().title, QStringLiteral("Błąd API"));
        QCOMPARE(dialogs.last().text, QStringLiteral("Nie można połączyć z AI:\nbrak sieci"));
    }
};

QTEST_MAIN(AiSettingsTest)
#include "test_aisettings.moc"

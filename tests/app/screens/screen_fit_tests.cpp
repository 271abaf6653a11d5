// Every tab and window on a clinic laptop's screen, which the test run sets (1366 x 768, or
// 1536 x 864, the logical size of 1920 x 1080 at 125 %; also 1280 x 720 and 1400 x 900): each
// window lies within the screen's available area, its action buttons are on the screen and
// outside any scrolled part, and a tab's pages scroll only up and down. Under Xvfb with
// KELVORA_SCREENSHOT_DIR set, each tab and window is also photographed with `import -window root`.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/aisettings/ai_settings_popup.h"
#include "app/footer_bar.h"
#include "app/header_panel.h"
#include "app/help/help_windows.h"
#include "app/login/login_popup.h"
#include "app/main_window.h"
#include "capture/editor_popup.h"
#include "capture/gallery_editors.h"
#include "capture/mini_window.h"
#include "capture/ocr_routing_popup.h"
#include "capture/ocr_run.h"
#include "gui/scheduler.h"
#include "gui/theme.h"
#include "gui/toggle_switch.h"
#include "gui/widgets/auto_resizing_text.h"
#include "gui/widgets/clinic_data_manager.h"
#include "gui/widgets/field_editor_popup.h"
#include "gui/widgets/window_placement.h"
#include "layout_check.h"
#include "platform/dummy_clipboard.h"
#include "test_window.h"
#include "widget_helpers.h"
#include "workspaces/education/education_tab.h"
#include "workspaces/ipz/ipz_tab.h"
#include "workspaces/passport/passport_tab.h"
#include "workspaces/physio/physio_tab.h"
#include "workspaces/visit/quick_ocr_tab.h"

using namespace kelvora;

namespace {

QRect screen_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// What keeps the user from a control: off the screen, hidden, or inside a scrolled part (where
// it may be scrolled out of view); only the scrolled parts inside `within` count, when given.
// Empty when it is in reach.
QString out_of_reach(const QWidget* control, const QString& name, const QWidget* within = nullptr) {
    if (!control) return name + ": brak";
    if (!control->isVisible()) return name + ": niewidoczny";
    const QRect on_screen(control->mapToGlobal(QPoint(0, 0)), control->size());
    if (!screen_area().contains(on_screen))
        return QStringLiteral("%1 poza ekranem (%2,%3 %4x%5)")
            .arg(name)
            .arg(on_screen.x())
            .arg(on_screen.y())
            .arg(on_screen.width())
            .arg(on_screen.height());
    for (const QWidget* p = control->parentWidget(); p && p != within; p = p->parentWidget())
        if (qobject_cast<const QScrollArea*>(p)) return name + " w przewijanej części";
    return {};
}

// Off the screen, or too large for it once a window manager adds its frame: without one (Xvfb,
// offscreen) the frame is counted as the program counts it when it places a window.
QString window_off_screen(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    if (!screen_area().contains(frame))
        return QStringLiteral("%1 poza ekranem (%2,%3 %4x%5)")
            .arg(window->windowTitle())
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height());
    const QSize framed =
        frame == window->geometry() ? window->size().grownBy(frame_margins(window)) : frame.size();
    if (framed.width() <= screen_area().width() && framed.height() <= screen_area().height())
        return {};
    return QStringLiteral("%1 z ramką większe niż ekran (%2x%3)")
        .arg(window->windowTitle())
        .arg(framed.width())
        .arg(framed.height());
}

// The screen as the user sees it, into the screenshot folder (only under a real X server).
void photograph(const QString& name) {
    const QString dir = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QDir().mkpath(dir);
    QTest::qWait(150);
    QCoreApplication::processEvents();
    const int rc = QProcess::execute(QStringLiteral("import"),
                                     {QStringLiteral("-window"), QStringLiteral("root"),
                                      dir + QLatin1Char('/') + name + QStringLiteral(".png")});
    QVERIFY2(rc == 0, qPrintable(name));
}

QString q(const std::string& text) { return QString::fromStdString(text); }

QScrollArea* enclosing_scroll_area(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
}

// A part of a scrolled page that reaches past the visible width: cut off unless the user
// scrolls sideways. Empty when it fits.
QString beyond_right_edge(const QWidget* part, const QScrollArea* scroll, const QString& name) {
    const int right = part->mapTo(scroll->viewport(), QPoint(part->width(), 0)).x();
    if (right <= scroll->viewport()->width()) return {};
    return QStringLiteral("%1 ucięte z prawej (do %2 przy widocznych %3)")
        .arg(name)
        .arg(right)
        .arg(scroll->viewport()->width());
}

// An entry narrower than `value` in its own font with its own frame and margins: the user sees
// only part of the value. QLineEdit sizes its hint as 17 'x' plus frame and margins.
QString too_narrow_for(const QLineEdit* entry, const QString& value) {
    const QFontMetrics fm = entry->fontMetrics();
    const int chrome = entry->sizeHint().width() - fm.horizontalAdvance(QLatin1Char('x')) * 17;
    const int needed = fm.horizontalAdvance(value) + chrome;
    if (entry->width() >= needed) return {};
    return QStringLiteral("\"%1\" nie mieści się (%2 z %3)")
        .arg(value)
        .arg(entry->width())
        .arg(needed);
}

QImage sample_picture() {
    QImage img(1600, 1200, QImage::Format_RGB32);
    img.fill(QColor("#dde6f0"));
    return img;
}

}  // namespace

class ScreenFitTests : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::shared_ptr<gui::ManualScheduler> clock_ = std::make_shared<gui::ManualScheduler>();
    std::unique_ptr<app::AgentOrvoGUI> w_;

    template <typename Tab>
    Tab* tab() const {
        for (gui::WorkspaceTab* t : w_->tabs_in_notebook_order())
            if (auto* found = qobject_cast<Tab*>(t)) return found;
        return nullptr;
    }

    // The tab shown as the user opens it: its remembered split applied and laid out.
    void show_settled(const QString& id) {
        QVERIFY(w_->show_tab(id));
        for (int i = 0; i < 3; ++i) {
            clock_->advance(50);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

  private slots:
    void initTestCase() {
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        // In the run with a task bar the bar must take its room, or that run checks nothing more.
        if (const int bar = qEnvironmentVariableIntValue("KELVORA_TASK_BAR"); bar > 0)
            QVERIFY2(
                QGuiApplication::primaryScreen()->geometry().height() - screen_area().height() >=
                    bar,
                "brak paska zadań");
        const config::AppPaths paths = config::AppPaths::under(dir_.path() + "/Kelvora");
        QDir().mkpath(paths.profiles_dir);
        const QString profile = paths.profile_path("Lekarz");
        QFile f(profile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{}");
        f.close();
        w_ = std::make_unique<app::AgentOrvoGUI>(test::window_options(paths, profile, clock_));
        QVERIFY(w_->start());
        clock_->advance(1500);
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }
    void cleanupTestCase() { w_.reset(); }

    // The main window at its first start: the footer with "✖ ZATRZYMAJ" and "Zawsze na
    // wierzchu" on the screen; the panes above it scroll when they need more room.
    void main_window_and_its_footer() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QString fault = window_off_screen(w_.get());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        w_->footer()->show_busy();
        QCoreApplication::processEvents();
        for (const auto& [control, name] :
             {std::pair<QWidget*, QString>{w_->stop_btn(), "✖ ZATRZYMAJ"},
              {w_->always_on_top_switch(), "Zawsze na wierzchu"},
              {w_->status_bar(), "pasek stanu"}}) {
            fault = out_of_reach(control, name);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        photograph(QStringLiteral("main_window"));
        w_->footer()->restore_idle();
    }

    // Every tab at the window's first size: nothing over another or cut off at the tab's edge.
    void every_tab() {
        for (gui::WorkspaceTab* t : w_->tabs_in_notebook_order()) {
            show_settled(t->tab_id());
            const QString fault = test::layout_faults(t);
            QVERIFY2(fault.isEmpty(), qPrintable(t->tab_id() + QStringLiteral(": ") + fault));
            photograph(QStringLiteral("tab_") + t->tab_id());
        }
    }

    // Each tab's model actions on the screen and outside any scrolled part, so a laptop
    // screen never hides them below the fold.
    void model_actions_in_reach_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("ipz") << "ipz" << QStringList{"🚀 GENERUJ RAPORT (dla IPZ)"};
        QTest::newRow("ocr") << "ocr" << QStringList{"✨ KOREKTA 1:1", "🚀 ANALIZUJ DOKUMENTACJĘ"};
        QTest::newRow("passport") << "passport"
                                  << QStringList{"🚀 GENERUJ FORMULARZ (AI)",
                                                 "✨ GENERUJ ZAŚWIADCZENIE"};
        QTest::newRow("diagnoses") << "diagnoses"
                                   << QStringList{"1. EKSTRAKCJA DANYCH (ICD + LEKI)",
                                                  "2. AUDYT KLINICZNY (BEZPIECZEŃSTWO)"};
        QTest::newRow("education")
            << "education" << QStringList{"📅 HARMONOGRAM", "📖 TREŚCI / MATERIAŁY"};
        QTest::newRow("physio") << "physio" << QStringList{"🚀 GENERUJ PLAN REHABILITACJI"};
    }
    void model_actions_in_reach() {
        QFETCH(QString, tab);
        QFETCH(QStringList, captions);
        show_settled(tab);
        QWidget* page = nullptr;
        for (gui::WorkspaceTab* t : w_->tabs_in_notebook_order())
            if (t->tab_id() == tab) page = t;
        QVERIFY(page);
        for (const QString& caption : captions) {
            const QString fault = out_of_reach(test::button(page, caption), caption, page);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    // The history card at its default split: the sections and the measurements lie within the
    // card's visible width (the card scrolls only up and down), and a measurement entry shows
    // its longest usual value whole.
    void passport_card_within_its_pane() {
        auto* passport = tab<workspaces::PassportTab>();
        QVERIFY(passport);
        show_settled(passport->tab_id());
        QWidget* first = passport->passport_fields.begin()->second;
        auto* scroll = enclosing_scroll_area(first);
        QVERIFY(scroll);
        for (const auto& [key, entry] : passport->passport_measurement_fields)
            for (const char* value : {"80,5", "120,5", "34,29"}) {
                const QString fault = too_narrow_for(entry, QString::fromLatin1(value));
                QVERIFY2(fault.isEmpty(), qPrintable(q(key) + QStringLiteral(": ") + fault));
            }
        std::vector<std::pair<QWidget*, QString>> parts;
        for (const auto& [key, field] : passport->passport_fields)
            parts.emplace_back(field, q(key));
        for (const auto& [key, entry] : passport->passport_measurement_fields)
            parts.emplace_back(entry, q(key));
        for (const auto& [part, name] : parts) {
            const QString fault = beyond_right_edge(part, scroll, name);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        scroll->ensureWidgetVisible(passport->passport_measurement_fields.at("dbp"));
        photograph(QStringLiteral("tab_passport_measurements"));
        scroll->verticalScrollBar()->setValue(0);
    }

    // The verification panel at its default split: every entry, the second unit boxes
    // (mmol/L, mmol/mol) included, without scrolling sideways.
    void verification_panel_without_sideways_scrolling() {
        auto* ipz = tab<workspaces::IpzTab>();
        QVERIFY(ipz);
        show_settled(ipz->tab_id());
        auto* scroll = enclosing_scroll_area(ipz->verify_field(QStringLiteral("tc")));
        QVERIFY(scroll);
        for (const char* key : {"tc", "hdl", "ldl", "tgc", "hba1c"}) {
            QLineEdit* second = ipz->converter_field(QString::fromLatin1(key));
            QVERIFY(second);
            const QString fault = beyond_right_edge(second, scroll, second->accessibleName());
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), "poziomy pasek przewijania");
    }

    // "📋 WKLEJ" and "🗑️" under the interview: in view without scrolling on a screen of
    // 1400 x 900 or more; on a smaller one the input side scrolls down to them.
    void interview_buttons_in_view() {
        auto* ipz = tab<workspaces::IpzTab>();
        QVERIFY(ipz);
        show_settled(ipz->tab_id());
        auto* scroll = enclosing_scroll_area(ipz->kbz_text_area());
        QVERIFY(scroll);
        const bool roomy = screen_area().width() >= 1400 && screen_area().height() >= 900;
        for (const char* caption : {"📋 WKLEJ", "🗑️"}) {
            QPushButton* b = test::button(ipz, QString::fromUtf8(caption));
            QVERIFY(b);
            if (!roomy) scroll->ensureWidgetVisible(b, 0, 0);
            const QRect on_view(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
            QVERIFY2(scroll->viewport()->rect().contains(on_view),
                     qPrintable(QStringLiteral("%1 poza widokiem (%2,%3 w %4x%5)")
                                    .arg(QString::fromUtf8(caption))
                                    .arg(on_view.x())
                                    .arg(on_view.y())
                                    .arg(scroll->viewport()->width())
                                    .arg(scroll->viewport()->height())));
        }
        photograph(QStringLiteral("tab_ipz_interview"));
        scroll->verticalScrollBar()->setValue(0);
    }

    // The windows the tabs open: on the screen, nothing over another or cut off, photographed.
    void tab_windows() {
        auto* passport = tab<workspaces::PassportTab>();
        auto* education = tab<workspaces::EducationTab>();
        auto* physio = tab<workspaces::PhysioTab>();
        auto* visit = tab<workspaces::QuickOcrTab>();
        QVERIFY(passport && education && physio && visit);
        const std::vector<std::pair<QString, std::function<void()>>> openers = {
            {QStringLiteral("epicrisis"),
             [this] {
                 auto* popup = new workspaces::EpicrisisResultPopup(
                     w_->context(), w_.get(), QStringLiteral("Pacjentka w stanie ogólnym dobrym."));
                 popup->setAttribute(Qt::WA_DeleteOnClose);
                 popup->setModal(false);
                 popup->show();
             }},
            {QStringLiteral("education_planner"),
             [education] { education->open_education_planner(); }},
            {QStringLiteral("education_templates"),
             [education] { education->open_education_template_manager(); }},
            {QStringLiteral("physio_planner"), [physio] { physio->open_physio_planner(); }},
            {QStringLiteral("physio_templates"), [physio] { physio->open_physio_manager(); }},
            {QStringLiteral("visit_templates"), [visit] { visit->open_visit_manager(); }},
        };
        for (const auto& [name, open] : openers) {
            QSet<QWidget*> before;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible()) before.insert(t);
            open();
            QCoreApplication::processEvents();
            QWidget* window = nullptr;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && !before.contains(t) && t->isWindow()) window = t;
            QVERIFY2(window, qPrintable(name));
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QString fault = window_off_screen(window);
            QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
            fault = test::layout_faults(window);
            QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
            photograph(name);
            window->close();
            QCoreApplication::processEvents();
        }
    }

    // The windows outside the tabs: the login window (before the main one, so over none), the
    // help and the nurse guide, the clinic data, the field editor and the mini strip. Each lies
    // within the screen, nothing in it over another or cut off, and its actions are on the
    // screen outside any scrolled part. The dialogs open here without blocking; they are placed
    // when built, as when the program opens them modally.
    void other_windows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("login") << "login" << QStringList{"🔓 WEJDŹ", "🗑️", "➕ UTWÓRZ PROFIL"};
        QTest::newRow("help") << "help" << QStringList{"Zamknij Pomoc"};
        QTest::newRow("nurse_guide") << "nurse_guide" << QStringList{"Rozumiem, zamknij"};
        QTest::newRow("clinic_data")
            << "clinic_data" << QStringList{"📂 Wybierz...", "💾 ZAPISZ", "Anuluj"};
        QTest::newRow("field_editor")
            << "field_editor"
            << QStringList{"🗑️ WYCZYŚĆ", "📋 WKLEJ", "💾 ZAPISZ I ZAMKNIJ", "Anuluj"};
        QTest::newRow("mini_window")
            << "mini_window" << QStringList{"📌", "📷 ZRZUT", "⚡ POBIERZ", "✅ GOTOWE"};
    }
    void other_windows() {
        QFETCH(QString, name);
        QFETCH(QStringList, actions);
        platform::DummyClipboard clipboard;
        std::unique_ptr<QWidget> window;
        if (name == "login")
            window = std::make_unique<login::LoginPopup>(nullptr, w_->store());
        else if (name == "help")
            window = std::make_unique<GlobalHelpPopup>(w_.get());
        else if (name == "nurse_guide")
            window = std::make_unique<NurseGuidePopup>(w_.get());
        else if (name == "clinic_data")
            window = std::make_unique<ClinicDataManager>(
                w_.get(), Json::object(), [](const Json&, QString*) { return true; });
        else if (name == "field_editor")
            window = std::make_unique<FieldEditorPopup>(w_.get(), QStringLiteral("Wywiad"), nullptr,
                                                        clipboard);
        else if (name == "mini_window")
            window = std::make_unique<capture::AgentOrvoMiniGUI>(w_.get(), [] { return 0; });
        QVERIFY(window);
        if (auto* dialog = qobject_cast<QDialog*>(window.get())) dialog->setModal(false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QString fault = window_off_screen(window.get());
        QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
        fault = test::layout_faults(window.get());
        QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
        for (const QString& caption : actions) {
            fault = out_of_reach(test::button(window.get(), caption), caption);
            QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
        }
        photograph(name);
        window->close();
        QCoreApplication::processEvents();
    }

    // In the patient header an entry never runs into the buttons that share its row: there is
    // at least the room the header leaves between two neighbouring buttons.
    void header_entries_clear_of_their_buttons() {
        app::HeaderPanel* h = w_->header();
        QVERIFY(h);
        auto left_of = [h](const QWidget* x) { return x->mapTo(h, QPoint()).x(); };
        auto right_of = [&](const QWidget* x) { return left_of(x) + x->width(); };
        auto same_row = [h](const QWidget* a, const QWidget* b) {
            const QRect ra(a->mapTo(h, QPoint()), a->size());
            const QRect rb(b->mapTo(h, QPoint()), b->size());
            return ra.top() < rb.bottom() && rb.top() < ra.bottom();
        };
        const int button_gap = left_of(h->new_patient_button) - right_of(h->clear_tab_button);
        QVERIFY(button_gap > 0);
        const std::pair<QWidget*, QPushButton*> pairs[] = {
            {h->patient_fields().at("pesel"), h->clear_tab_button},
            {h->doc_fields().at("npwz"), h->clinic_button}};
        for (const auto& [entry, button] : pairs) {
            if (!same_row(entry, button)) continue;
            const int gap = left_of(button) - right_of(entry);
            QVERIFY2(gap >= button_gap,
                     qPrintable(QStringLiteral("%1: odstęp %2, między przyciskami %3")
                                    .arg(button->text())
                                    .arg(gap)
                                    .arg(button_gap)));
        }
        photograph(QStringLiteral("header"));
    }

    // A profile saved on a larger screen opens the window within this one, footer included.
    void saved_geometry_of_a_larger_screen() {
        QFile f(w_->store().config_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"({"main_window_geometry": "1920x1080+0+0"})");
        f.close();
        w_->profile().load_gui_config(true);
        QCoreApplication::processEvents();
        QString fault = window_off_screen(w_.get());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        fault = out_of_reach(w_->always_on_top_switch(), "Zawsze na wierzchu");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The routing window over a main window as large as the screen opens with its title bar
    // and its buttons on the screen.
    void routing_window_over_a_full_screen_main_window() {
        w_->setGeometry(screen_area());
        QCoreApplication::processEvents();
        capture::OCRRoutingPopup* popup = w_->ocr_run().open_routing_popup(
            QStringLiteral("Morfologia: Hb 13,5 g/dl\nRR 145/90 mmHg"),
            Json{{"wiek", 58}, {"sbp", 145}, {"dbp", 90}});
        QVERIFY(popup);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QString fault = window_off_screen(popup);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (QPushButton* b : popup->buttons()) {
            fault = out_of_reach(b, b->text());
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        fault = test::layout_faults(popup);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        photograph(QStringLiteral("routing_window"));
        popup->close();
    }

    void ai_settings_window() {
        AISettingsPopup popup(w_.get(), Json::object(), {});
        popup.setModal(false);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QString fault = window_off_screen(&popup);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (const char* caption : {"💾 ZAPISZ I ZASTOSUJ", "Anuluj"}) {
            fault = out_of_reach(test::button(&popup, QString::fromUtf8(caption)),
                                 QString::fromUtf8(caption));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        photograph(QStringLiteral("ai_settings"));
    }

    void image_editor() {
        w_->session().add_to_gallery(capture::GalleryItem(sample_picture()));
        w_->editors()->_open_editor_window(w_->session().gallery().count() - 1);
        auto* editor = w_->findChild<capture::UniversalEditorPopup*>();
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QString fault = window_off_screen(editor);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (const char* caption : {"💾 ZAPISZ", "✖ Anuluj", "↻ Obróć", "↩ Cofnij"}) {
            fault = out_of_reach(test::button(editor, QString::fromUtf8(caption)),
                                 QString::fromUtf8(caption));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        photograph(QStringLiteral("image_editor"));
        editor->close();
        QCoreApplication::processEvents();
    }

    void full_history_editor() {
        workspaces::PassportTab* passport = nullptr;
        for (gui::WorkspaceTab* t : w_->tabs_in_notebook_order())
            if (auto* p = qobject_cast<workspaces::PassportTab*>(t)) passport = p;
        QVERIFY(passport);
        QVERIFY(w_->show_tab(passport->tab_id()));
        passport->open_full_history_editor();
        QWidget* editor = passport->history_editor();
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QString fault = window_off_screen(editor);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (const char* caption : {"💾 ZAPISZ WSZYSTKO", "Anuluj"}) {
            fault = out_of_reach(test::button(editor, QString::fromUtf8(caption)),
                                 QString::fromUtf8(caption));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        photograph(QStringLiteral("full_history_editor"));
        editor->close();
    }
};

QTEST_MAIN(ScreenFitTests)
#include "screen_fit_tests.moc"

/*
 * Replaces the main window with a small strip of three buttons and brings the main window back
 * afterwards. The strip does no capture itself: it emits signals, which MiniMode passes on or, for
 * leaving, acts on. The done button, the close box, Escape, Alt+X and close_mini_mode_safely all
 * meet in on_close, which emits leave_requested once; MiniMode::leave then shows the main window
 * and disposes of the strip. mini_mode_active_ guards against a second strip and is cleared on
 * leaving or when opening fails.
 */
#include "capture/mini_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <exception>

#include "core/log.h"
#include "gui/dialogs.h"
#include "gui/log_format.h"
#include "gui/scheduler.h"
#include "gui/theme.h"
#include "gui/widgets/tool_tip.h"
#include "platform/shell.h"

namespace kelvora::capture {

namespace {

QFont segoe(int points, bool bold = false) {
    return gui::program_font(gui::FontFace::Ui, points, bold);
}

QPushButton* strip_button(const QString& text, gui::Role role, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    gui::style_button(b, role, gui::Variant::Solid);
    b->setCursor(Qt::PointingHandCursor);
    // The strip keeps the keyboard focus so that its own keys always reach it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// The count callback is called before the constructor returns, so it has to be usable by then; an
// empty one is accepted.
AgentOrvoMiniGUI::AgentOrvoMiniGUI(QWidget* main_window, std::function<int()> count)
    : QWidget(main_window, Qt::Window | Qt::WindowStaysOnTopHint), count_(std::move(count)) {
    setWindowTitle(QStringLiteral("Kelvora"));
    setFixedSize(380, 105);
    // Uses the main window's screen, else the primary one. With a 40 pixel bar on top the
    // available area starts at (0, 40) and the strip lands at (50, 90); with no screen at all it
    // goes to (50, 50).
    const QScreen* screen = main_window && main_window->screen() ? main_window->screen()
                                                                 : QGuiApplication::primaryScreen();
    // From the corner of the area a task bar leaves, so a bar on the left or top cannot hide it.
    move((screen ? screen->availableGeometry().topLeft() : QPoint()) + QPoint(50, 50));
    setWindowOpacity(0.95);
    setFocusPolicy(Qt::StrongFocus);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(5, 5, 5, 5);
    v->setSpacing(3);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    count_badge = new QLabel(QStringLiteral("0"), this);
    count_badge->setFont(segoe(10, true));
    count_badge->setStyleSheet(
        QStringLiteral("background-color: %1; color: white; padding: 2px 10px;")
            .arg(gui::role_color(gui::Role::Danger).name()));
    status_label = new QLabel(QStringLiteral("Gotowy. (Możesz zaznaczyć tekst lub obraz)"), this);
    status_label->setFont(segoe(9));
    status_label->setStyleSheet(QStringLiteral("color: gray;"));
    pin_button = new QPushButton(QStringLiteral("📌"), this);
    pin_button->setCheckable(true);
    pin_button->setChecked(true);
    pin_button->setFocusPolicy(Qt::NoFocus);
    gui::style_button(pin_button, gui::Role::Info, gui::Variant::Outline, true);
    // Connected after setChecked(true), so the initial state does not run toggle_topmost before
    // the window has a native handle. The stay-on-top flag given to QWidget already matches the
    // checked pin.
    connect(pin_button, &QPushButton::toggled, this, [this] { toggle_topmost(); });
    top->addWidget(count_badge);
    top->addWidget(status_label, 1);
    top->addWidget(pin_button);
    v->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    snip_button = strip_button(QStringLiteral("📷 ZRZUT"), gui::Role::Warning, this);
    ingest_button = strip_button(QStringLiteral("⚡ POBIERZ"), gui::Role::Primary, this);
    done_button = strip_button(QStringLiteral("✅ GOTOWE"), gui::Role::Success, this);
    const QString keys[] = {QStringLiteral("(Alt+S)"), QStringLiteral("(Alt+Q)"),
                            QStringLiteral("(Alt+X)")};
    // Indexes both the key captions and the grid columns, so the buttons in the loop must stand in
    // the same order as keys.
    int column = 0;
    for (QPushButton* b : {snip_button, ingest_button, done_button}) {
        grid->addWidget(b, 0, column);
        auto* caption = new QLabel(keys[column], this);
        caption->setFont(segoe(7));
        caption->setAlignment(Qt::AlignCenter);
        grid->addWidget(caption, 1, column);
        grid->setColumnStretch(column, 1);
        ++column;
    }
    v->addLayout(grid);
    v->addStretch(1);

    new ToolTip(snip_button,
                QStringLiteral("UŻYJ DO WYNIKÓW BADAŃ (PDF/SKAN):\n1. Kliknij, aby uruchomić "
                               "narzędzie wycinania.\n2. Zaznacz fragment ekranu z wynikami.\n3. "
                               "AI automatycznie odczyta dane z obrazka (OCR)."));
    new ToolTip(ingest_button,
                QStringLiteral("UŻYJ DO TEKSTU:\n1. Skopiuj tekst w innym programie (Ctrl+C).\n2. "
                               "Kliknij tutaj (lub wciśnij Alt+Q).\n3. AI pobierze treść ze "
                               "schowka i przeanalizuje ją."));
    new ToolTip(done_button, QStringLiteral("ZAKOŃCZ PRACĘ:\nZamyka małe okienko i wraca\ndo "
                                            "pełnego widoku Kelvora."));

    connect(snip_button, &QPushButton::clicked, this,
            safe_action([this] { emit snip_requested(); }));
    // A click sends true and Alt+Q sends false, which lets the receiver tell the two apart.
    connect(ingest_button, &QPushButton::clicked, this,
            safe_action([this] { emit ingest_requested(true); }));
    // Not wrapped in safe_action, which would activate the strip again after leaving has hidden
    // it.
    connect(done_button, &QPushButton::clicked, this, [this] { on_close(); });

    update_counter();
}

void AgentOrvoMiniGUI::update_counter() {
    // Calling an empty std::function throws, hence the test; the badge then shows 0.
    count_badge->setText(QString::number(count_ ? count_() : 0));
}

void AgentOrvoMiniGUI::toggle_topmost() {
    topmost_ = pin_button->isChecked();
    QString error;
    // On failure only a line is printed: topmost_ and the pin keep the state the user asked for.
    if (!platform::shell().set_always_on_top(windowHandle(), topmost_, &error))
        kelvora::log::print("Mini Error: " + error.toStdString());
}

// Wraps a button's action so that the strip takes the focus back afterwards and its keys go on
// working. The QPointer is there because the action may destroy the strip, in which case the
// refocusing is skipped. Exceptions stop here, since Qt does not support throwing through its
// signal and event code.
std::function<void()> AgentOrvoMiniGUI::safe_action(std::function<void()> action) {
    QPointer<AgentOrvoMiniGUI> self(this);
    return [self, action = std::move(action)] {
        try {
            if (action) action();
            if (self) {
                self->activateWindow();
                self->setFocus();
            }
        } catch (const std::exception& e) {
            kelvora::log::print(std::string("Mini Error: ") + e.what());
        }
    };
}

void AgentOrvoMiniGUI::on_close() {
    if (leaving_) return;
    // Set before the signal goes out, because the connected leave() runs inside the emit; another
    // close arriving meanwhile then does nothing.
    leaving_ = true;
    emit leave_requested();
}

void AgentOrvoMiniGUI::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Either case: with Shift (or Caps Lock) the key is the same.
    if (alt && event->key() == Qt::Key_S) {
        emit snip_requested();
    } else if (alt && event->key() == Qt::Key_Q) {
        emit ingest_requested(false);
    } else if ((alt && event->key() == Qt::Key_X) || event->key() == Qt::Key_Escape) {
        on_close();
    } else {
        // Other keys get Qt's default handling, and the return keeps them from being accepted
        // below, so a parent or shortcut logic can still see them as unhandled.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AgentOrvoMiniGUI::closeEvent(QCloseEvent* event) {
    // The close box leaves mini mode like "✅ GOTOWE"; the strip is destroyed on the way.
    event->ignore();
    on_close();
}

// ---------------------------------------------------------------------------------------------

MiniMode::MiniMode(QWidget* main_window, gui::Scheduler& scheduler, std::function<int()> count,
                   QObject* parent)
    : QObject(parent), main_(main_window), scheduler_(scheduler), count_(std::move(count)) {}

// Does nothing when no strip is open. After leave() the pointer is already cleared, so a strip
// waiting for deleteLater is not deleted twice.
MiniMode::~MiniMode() { delete mini_.data(); }

void MiniMode::open_mini_window() {
    if (mini_mode_active_) return;
    QWidget* main = main_;
    if (main) main->hide();
    mini_mode_active_ = true;
    try {
        mini_ = new AgentOrvoMiniGUI(main, count_);
        connect(mini_, &AgentOrvoMiniGUI::snip_requested, this, &MiniMode::snip_requested);
        connect(mini_, &AgentOrvoMiniGUI::ingest_requested, this, &MiniMode::ingest_requested);
        connect(mini_, &AgentOrvoMiniGUI::leave_requested, this, [this] { leave(); });
        mini_->show();
        mini_->activateWindow();
        mini_->setFocus();
        emit logged(QStringLiteral("Tryb Mini uruchomiony."), gui::LOG_INFO);
    } catch (const std::exception& e) {
        // Undoes the steps above: the half-made strip goes (null if its constructor threw), the
        // main window returns and the flag is cleared so that mini mode can be tried again. The
        // message box comes last, when its parent is visible.
        delete mini_.data();
        if (main) main->show();
        mini_mode_active_ = false;
        const QString error = QString::fromUtf8(e.what());
        ui::error(main, QStringLiteral("Błąd Trybu Mini"),
                  QStringLiteral("Nie udało się uruchomić Trybu Mini:\n") + error);
        emit logged(QStringLiteral("Błąd Trybu Mini: ") + error, gui::LOG_BLAD);
    }
}

void MiniMode::close_mini_mode_safely() {
    // Goes through the strip's own on_close, so a call during leaving is stopped by the same guard
    // as a second click.
    if (mini_mode_active_ && mini_) mini_->on_close();
}

void MiniMode::update_counter() {
    if (mini_) mini_->update_counter();
}

void MiniMode::leave() {
    // Cleared first, so that even if showing the main window throws, mini mode can be opened
    // again.
    mini_mode_active_ = false;
    try {
        if (QWidget* main = main_) {
            main->show();
            // Lays the main window out now instead of at a later event; the splitters are asked
            // for 100 ms afterwards, when their sizes have had time to settle.
            if (QLayout* l = main->layout()) l->activate();
            scheduler_.single_shot(100, this, [this] { emit restore_splitters_requested(); });
        }
    } catch (const std::exception& e) {
        kelvora::log::print(std::string("Mini Error: ") + e.what());
    }
    if (mini_) {
        mini_->hide();
        // Not a plain delete: leave() is normally reached from the strip's own click, key or close
        // handler, which still has to return into a living object.
        mini_->deleteLater();
    }
    // Until the event loop deletes the old strip, update_counter and close_mini_mode_safely must
    // not reach it.
    mini_.clear();
}

}  // namespace kelvora::capture

/*
 * Builds the footer row and switches its progress strip between busy and idle. update_status
 * rewrites the status text, show_busy reveals the strip with an endless animation, and
 * restore_idle hides it again, so a show_busy needs a restore_idle once the work has ended.
 */
#include "app/footer_bar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "gui/theme.h"
#include "gui/toggle_switch.h"

namespace kelvora::app {

FooterBar::FooterBar(QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(5, 2, 5, 4);
    status_bar = new QLabel(QStringLiteral("Gotowy"), this);
    status_bar->setTextFormat(Qt::PlainText);
    // The stretch of 1 gives the label the spare width and keeps the rest at the right edge.
    h->addWidget(status_bar, 1);

    progress_container = new QWidget(this);
    auto* ph = new QHBoxLayout(progress_container);
    ph->setContentsMargins(5, 2, 5, 2);
    progress_bar = new QProgressBar(progress_container);
    progress_bar->setRange(0, 1);
    progress_bar->setTextVisible(false);
    progress_bar->setFixedWidth(160);
    stop_button = new QPushButton(QStringLiteral("✖ ZATRZYMAJ"), progress_container);
    gui::style_button(stop_button, gui::Role::Danger, gui::Variant::Link);
    stop_button->setCursor(Qt::PointingHandCursor);
    ph->addWidget(progress_bar);
    ph->addWidget(stop_button);
    progress_container->hide();
    h->addWidget(progress_container);

    always_on_top_switch = new gui::ToggleSwitch(QStringLiteral("Zawsze na wierzchu"), this);
    h->addWidget(always_on_top_switch);
}

void FooterBar::update_status(const QString& message, const QString& color) {
    status_bar->setText(message);
    // The colour must be in a form Qt style sheets accept: "#dc3545" becomes "color: #dc3545;".
    status_bar->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    // Paints at once, so the message shows even if the caller then blocks the event loop.
    status_bar->repaint();
}

void FooterBar::show_busy() {
    progress_container->show();
    progress_bar->setRange(0, 0);  // indeterminate: the bar animates
    // Paint now without running queued work: a finishing task must not interleave here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    progress_container->repaint();
}

void FooterBar::restore_idle() {
    progress_bar->setRange(0, 1);
    progress_container->hide();
}

}  // namespace kelvora::app

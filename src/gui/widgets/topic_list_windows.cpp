/*
 * Builds two modal windows over a list of topics: one ticks rows and hands the ticked ones to a
 * callback, the other edits a private copy and passes it on when saved. Row i of each list widget
 * stands for element i of the window's vector, and the index-based code relies on that pairing.
 * Closing also deletes a window, so it must be allocated with new and its pointer not kept. The
 * first window closes before its callback runs, the second after its hooks. profile_list_hooks
 * builds hooks that write to the application context while a guard object lives.
 */
#include "gui/widgets/topic_list_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/widgets/tool_tip.h"

namespace kelvora::gui {

namespace {

// Reads the bytes as UTF-8, the same encoding toStdString writes when an entry is stored, so
// Polish letters survive the round trip.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Python's floor division by two, so a parent narrower than the window places it the same way.
int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

QPushButton* make_button(const QString& text, Role role, Variant variant, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    style_button(b, role, variant);
    // Enter belongs to the entry (manager) or to nobody (planner): no button takes it over.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Kept above the main window, modal to it, and gone once closed.
void make_topmost_modal(QDialog* dialog, QWidget* main_window, const QString& title, QSize size,
                        QSize placement) {
    dialog->setWindowTitle(title);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // close() leads to deletion, so code that runs after closing should work from local copies
    // rather than members.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->resize(size);
    if (main_window) dialog->move(placement_over(main_window, placement));
}

}  // namespace

// Size and placement differ in height on purpose of layout: centring as if 450 high while being
// 550 high puts the window 50 pixels lower than true centring would.
TopicPlannerTexts education_planner_texts() {
    return {QStringLiteral("Planer Edukacji - Dodaj Wiele"),
            QStringLiteral("Wybierz tematy, które chcesz dodać do planu:"),
            QStringLiteral("✏️ Zarządzaj Szablonami"), QSize(600, 550), QSize(600, 450)};
}

TemplateManagerTexts education_manager_texts() {
    return {QStringLiteral("Menedżer Szablonów Edukacji"),
            QStringLiteral("Zarządzaj listą szablonów edukacji:"),
            QStringLiteral("Podwójne kliknięcie kopiuje temat do edycji."),
            QStringLiteral("Usuń zaznaczony element z listy"),
            QStringLiteral("Ten szablon już istnieje."),
            QStringLiteral("Zaktualizowano listę szablonów edukacji."),
            QSize(500, 500),
            QSize(500, 400)};
}

TopicPlannerTexts physio_planner_texts() {
    return {QStringLiteral("Planer Fizjoterapii - Dodaj Wiele"),
            QStringLiteral("Wybierz zabiegi do planu:"),
            QStringLiteral("✏️ Zarządzaj Zabiegami"), QSize(600, 500), QSize(600, 500)};
}

TemplateManagerTexts physio_manager_texts() {
    return {QStringLiteral("Baza Zabiegów - Edycja"),
            QStringLiteral("Edytuj listę dostępnych zabiegów:"),
            QStringLiteral("Podwójne kliknięcie kopiuje zabieg do edycji."),
            QStringLiteral("Usuń zaznaczony zabieg z listy"),
            QStringLiteral("Ten zabieg już istnieje."),
            QStringLiteral("Zaktualizowano bazę zabiegów."),
            QSize(500, 500),
            QSize(500, 500)};
}

// Centres the placement size over the top-level window that holds the parent, not over the parent
// widget itself. With that window at x 100 and 499 wide, a placement 600 wide gives a difference
// of -101, halved to -51, so x is 49. Plain integer division would give -50 and x 50. Without a
// parent the result is (0, 0).
QPoint placement_over(const QWidget* parent, QSize placement) {
    const QWidget* top = parent ? parent->window() : nullptr;
    if (!top) return {};
    return {top->x() + floor_half(top->width() - placement.width()),
            top->y() + floor_half(top->height() - placement.height())};
}

// ---------------------------------------------------------------------------------------------
// Planner

TopicPlannerWindow::TopicPlannerWindow(QWidget* main_window, const TopicPlannerTexts& texts,
                                       std::vector<std::string> topics, AddCallback on_add,
                                       ManageCallback on_manage)
    : QDialog(main_window),
      topics_(std::move(topics)),
      on_add_(std::move(on_add)),
      on_manage_(std::move(on_manage)) {
    make_topmost_modal(this, main_window, texts.title, texts.size, texts.placement);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);

    heading = new QLabel(texts.heading, this);
    heading->setProperty("role", role_name(Role::Primary));
    v->addWidget(heading);

    // One checkable row per template, in list order, all unchecked. A single list view keeps
    // a planner over hundreds of templates quick to open; rows fill the view's width.
    topic_list = new QListWidget(this);
    // The check marks carry the choice, so rows are not selectable; a highlight beside them would
    // suggest a second kind of choice.
    topic_list->setSelectionMode(QAbstractItemView::NoSelection);
    topic_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    topic_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    topic_list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The view may then measure one row and reuse its size, which holds only while every row has
    // the same height. Turning word wrap on would break that.
    topic_list->setUniformItemSizes(true);
    topic_list->setWordWrap(false);
    topic_list->setSpacing(2);
    topic_list->setAccessibleName(texts.heading);
    const QBrush primary(role_color(Role::Primary));
    // Rows are added in vector order and never sorted or removed, which lets is_checked use a
    // topic's index as its row number.
    for (const auto& topic : topics_) {
        auto* item = new QListWidgetItem(qs(topic));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setForeground(primary);
        topic_list->addItem(item);
    }
    heading->setBuddy(topic_list);
    // A click on the text toggles the row too, as on a check box's label; a click on the box
    // itself is toggled by the view, so it is left alone here.
    topic_list->viewport()->installEventFilter(this);
    connect(topic_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The state saved at the press tells the two kinds of click apart. On the text of an
        // unchecked row the state is still Unchecked here, so it is flipped to Checked. On the box
        // the view has already made it Checked, which differs from the saved state, so a second
        // flip that would undo the click is avoided.
        if (item == pressed_item_ && item->checkState() == pressed_state_)
            item->setCheckState(pressed_state_ == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        pressed_item_ = nullptr;
    });
    // The list itself reports Enter and Leave, which switch the wheel handling on and off, while
    // the viewport's filter above is there for mouse presses.
    topic_list->installEventFilter(this);
    v->addWidget(topic_list, 1);

    add_button =
        make_button(QStringLiteral("Dodaj Zaznaczone"), Role::Success, Variant::Solid, this);
    cancel_button = make_button(QStringLiteral("Anuluj"), Role::Secondary, Variant::Solid, this);
    manage_button = make_button(texts.manage_caption, Role::Primary, Variant::Link, this);
    auto* grid = new QGridLayout;
    grid->addWidget(add_button, 0, 0);
    grid->addWidget(cancel_button, 0, 1);
    grid->addWidget(manage_button, 0, 2, Qt::AlignRight);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    v->addLayout(grid);

    connect(add_button, &QPushButton::clicked, this, &TopicPlannerWindow::on_add);
    connect(cancel_button, &QPushButton::clicked, this, &TopicPlannerWindow::cleanup_and_destroy);
    connect(manage_button, &QPushButton::clicked, this, &TopicPlannerWindow::open_manager);
    // The keyboard starts in the list: arrows move, Space checks.
    topic_list->setFocus();
}

// Covers a window destroyed without being closed, for example along with its parent, when
// closeEvent does not run.
TopicPlannerWindow::~TopicPlannerWindow() { unbind_wheel(); }

std::size_t TopicPlannerWindow::topic_count() const { return topics_.size(); }

// An index past the last row finds no item and counts as unchecked; set_checked ignores such an
// index in the same way.
bool TopicPlannerWindow::is_checked(std::size_t index) const {
    const QListWidgetItem* item = topic_list->item(static_cast<int>(index));
    return item && item->checkState() == Qt::Checked;
}

void TopicPlannerWindow::set_checked(std::size_t index, bool checked) {
    if (QListWidgetItem* item = topic_list->item(static_cast<int>(index)))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<std::string> TopicPlannerWindow::checked_topics() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < topics_.size(); ++i)
        if (is_checked(i)) out.push_back(topics_[i]);
    return out;
}

void TopicPlannerWindow::on_add() {
    // The choice and the handler are copied to locals before closing, so the call afterwards needs
    // no member of a window already due for deletion. With nothing ticked the window still closes,
    // but the handler is not called.
    const std::vector<std::string> chosen = checked_topics();
    // Closed first: the tab's handler may log or open other windows.
    AddCallback handler = on_add_;
    cleanup_and_destroy();
    if (!chosen.empty() && handler) handler(chosen);
}

// close() reaches closeEvent, which unbinds once more; the flag in unbind_wheel makes the repeat
// harmless.
void TopicPlannerWindow::cleanup_and_destroy() {
    unbind_wheel();
    close();
}

void TopicPlannerWindow::open_manager() {
    // Copied for the same reason as in on_add. Closing first also means the planner is no longer
    // open as a modal window when the manager is requested.
    ManageCallback handler = on_manage_;
    cleanup_and_destroy();
    if (handler) handler();
}

// Closing by the window frame does not pass through cleanup_and_destroy, so the wheel filter has
// to be removed here as well.
void TopicPlannerWindow::closeEvent(QCloseEvent* event) {
    unbind_wheel();
    QDialog::closeEvent(event);
}

// A filter on the application sees the events of all its widgets, so it is installed just while
// the pointer is over the list. The flag keeps repeated Enter events from installing it again.
void TopicPlannerWindow::bind_wheel() {
    if (wheel_bound_) return;
    qApp->installEventFilter(this);
    wheel_bound_ = true;
}

void TopicPlannerWindow::unbind_wheel() {
    if (!wheel_bound_) return;
    // Left installed, the filter would go on taking wheel events meant for other widgets and
    // scroll this list instead.
    qApp->removeEventFilter(this);
    wheel_bound_ = false;
}

// The sign is turned because a positive delta means scrolling up, toward smaller bar values. A
// delta of 120 gives -1 step, -240 gives 2 steps and 60 gives 0. The scroll bar itself keeps the
// result within its range.
void TopicPlannerWindow::scroll_by_wheel(const QWheelEvent& event) {
    // Truncated toward zero: a fine-grained touchpad step below one notch scrolls nothing.
    const int units = -(event.angleDelta().y() / 120);
    QScrollBar* bar = topic_list->verticalScrollBar();
    bar->setValue(bar->value() + units * bar->singleStep());
}

// Serves three filters at once: on the list for Enter and Leave, on its viewport for presses, and
// on the application for the wheel while bound. Everything except a handled wheel event goes on to
// the base class.
bool TopicPlannerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == topic_list) {
        if (event->type() == QEvent::Enter) bind_wheel();
        if (event->type() == QEvent::Leave) unbind_wheel();
    }
    // Filters run before the view handles the press, so this records the state the row had before
    // any toggle. While the wheel is bound a press can arrive here twice, through the application
    // and the viewport, and simply stores the same values again.
    if (watched == topic_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The event position is in viewport coordinates, as itemAt expects. A press on empty space
        // yields null, so no later click can match it.
        pressed_item_ = topic_list->itemAt(press->position().toPoint());
        if (pressed_item_) pressed_state_ = pressed_item_->checkState();
    }
    if (wheel_bound_ && event->type() == QEvent::Wheel) {
        scroll_by_wheel(*static_cast<QWheelEvent*>(event));
        // Consuming the event stops the view from scrolling a second time for the same notch.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Manager

TemplateListManagerWindow::TemplateListManagerWindow(QWidget* main_window,
                                                     const TemplateManagerTexts& texts,
                                                     std::vector<std::string> templates,
                                                     Hooks hooks)
    : QDialog(main_window),
      texts_(texts),
      templates_(std::move(templates)),
      hooks_(std::move(hooks)) {
    make_topmost_modal(this, main_window, texts.title, texts.size, texts.placement);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);

    heading = new QLabel(texts.heading, this);
    heading->setProperty("role", role_name(Role::Primary));
    v->addWidget(heading);

    list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformItemSizes(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setFont(program_font(FontFace::Text, 9));
    // Room for ten lines of text plus the frame on both sides and 4 spare pixels: with a line
    // spacing of 15 and a frame of 1 that is 150 + 2 + 4 = 156. The font has to be set before
    // this, since the metrics come from it.
    list->setMinimumHeight(list->fontMetrics().lineSpacing() * 10 + 2 * list->frameWidth() + 4);
    heading->setBuddy(list);
    new ToolTip(list, texts.list_tooltip);
    v->addWidget(list, 1);

    entry = new QLineEdit(this);
    entry->setAccessibleName(QStringLiteral("Nowy szablon"));
    add_button = make_button(QStringLiteral("+ DODAJ"), Role::Success, Variant::Solid, this);
    delete_button = make_button(QStringLiteral("🗑️"), Role::Danger, Variant::Outline, this);
    delete_button->setAccessibleName(texts.delete_tooltip);
    // Four digit widths plus 22 pixels, so with a digit 7 pixels wide the button is at least 50
    // wide. The width follows the font.
    delete_button->setMinimumWidth(
        delete_button->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 4 + 22);
    delete_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new ToolTip(delete_button, texts.delete_tooltip);
    auto* entry_row = new QHBoxLayout;
    entry_row->addWidget(entry, 1);
    entry_row->addWidget(add_button);
    entry_row->addWidget(delete_button);
    v->addLayout(entry_row);

    cancel_button = make_button(QStringLiteral("Anuluj"), Role::Secondary, Variant::Solid, this);
    save_button = make_button(QStringLiteral("💾 ZAPISZ"), Role::Primary, Variant::Solid, this);
    save_button->setObjectName(QStringLiteral("save_button"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cancel_button);
    bottom->addStretch(1);
    bottom->addWidget(save_button);
    v->addLayout(bottom);

    populate_listbox();

    connect(entry, &QLineEdit::returnPressed, this, &TemplateListManagerWindow::on_add_topic);
    connect(add_button, &QPushButton::clicked, this, &TemplateListManagerWindow::on_add_topic);
    connect(delete_button, &QPushButton::clicked, this,
            &TemplateListManagerWindow::on_delete_topic);
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { on_listbox_double_click(); });
    connect(cancel_button, &QPushButton::clicked, this, &TemplateListManagerWindow::on_cancel);
    connect(save_button, &QPushButton::clicked, this, &TemplateListManagerWindow::on_save);
    entry->setFocus();
}

// Rebuilds all rows from the vector, so rows and indices match again after every change. Clearing
// also drops the selection.
void TemplateListManagerWindow::populate_listbox() {
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(templates_.size()));
    for (const auto& t : templates_) rows << qs(t);
    list->clear();
    list->addItems(rows);
}

void TemplateListManagerWindow::on_add_topic() {
    // Trimming comes before both checks: blanks alone are ignored, and a known topic with spaces
    // around it still counts as a duplicate. The comparison is exact, so a difference in letter
    // case makes a new topic. After a duplicate warning the entry keeps its text for correction.
    const QString typed = entry->text().trimmed();
    if (typed.isEmpty()) return;
    const std::string value = typed.toStdString();
    if (std::find(templates_.begin(), templates_.end(), value) != templates_.end()) {
        ui::warn(this, QStringLiteral("Duplikat"), texts_.duplicate_text);
        return;
    }
    templates_.push_back(value);
    entry->clear();
    populate_listbox();
    list->scrollToBottom();
}

void TemplateListManagerWindow::on_delete_topic() {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty()) return;
    try {
        // Sorting through reverse iterators gives descending order, so an erase does not shift the
        // rows still to be removed. With A B C D and rows 1 and 3 selected, D goes first and then
        // B, leaving A C. In ascending order, removing B would leave three items, row 3 would fail
        // the range check and D would stay.
        std::sort(rows.rbegin(), rows.rend());
        for (int row : rows)
            if (row >= 0 && row < static_cast<int>(templates_.size()))
                templates_.erase(templates_.begin() + row);
        populate_listbox();
    } catch (const std::exception& e) {
        ui::error(this, QStringLiteral("Błąd"),
                  QStringLiteral("Nie można usunąć: ") + QString::fromUtf8(e.what()));
    }
}

// Copies the text and leaves the row in place, so adding the edited text creates a further topic;
// the old one has to be deleted separately.
void TemplateListManagerWindow::on_listbox_double_click() {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (!selected.isEmpty()) entry->setText(selected.front()->text());
}

void TemplateListManagerWindow::on_save() {
    // The order matters: the edited list has to be applied before the profile is saved, or the
    // save would miss it. An empty hook is skipped, and the window closes last.
    if (hooks_.apply) hooks_.apply(templates_);
    if (hooks_.log) hooks_.log(texts_.saved_log, gui::LogLevel::Konfig);
    if (hooks_.save_profile) hooks_.save_profile();
    close();
}

void TemplateListManagerWindow::on_cancel() { close(); }

TemplateListManagerWindow::Hooks profile_list_hooks(
    AppContext& ctx, TemplateList list, QObject* guard,
    std::function<void(const std::vector<std::string>&)> also) {
    // A QPointer turns null when its object is destroyed, and each hook holds its own copy to test
    // before acting. A null guard therefore disables all three from the start. The context is
    // captured by reference and has no such check, so it must outlive the hooks.
    const QPointer<QObject> alive(guard);
    TemplateListManagerWindow::Hooks hooks;
    hooks.apply = [&ctx, list, alive,
                   also = std::move(also)](const std::vector<std::string>& items) {
        if (!alive) return;
        // The context is updated first, so the extra callback already finds the new list there.
        ctx.set_template_list(list, items);
        if (also) also(items);
    };
    hooks.log = [&ctx, alive](const QString& message, LogLevel level) {
        if (alive) ctx.log(message, level);
    };
    hooks.save_profile = [&ctx, alive] {
        if (alive) (void)ctx.request_save(false);
    };
    return hooks;
}

}  // namespace kelvora::gui

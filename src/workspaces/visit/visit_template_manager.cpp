/*
 * Lets the user edit a list of visit types in a dialog and gives the result to a callback. The
 * constructor fills the list widget from templates_, and from then on the two are kept in step:
 * row i of the widget shows element i of templates_. Adding and deleting change both at once, so
 * saving passes on templates_ without reading the widget back.
 */
#include "workspaces/visit/visit_template_manager.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/theme.h"

namespace kelvora::workspaces {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

VisitTemplateManager::VisitTemplateManager(QWidget* parent, std::vector<std::string> templates,
                                           SaveCallback on_save)
    : QDialog(parent), templates_(std::move(templates)), on_save_(std::move(on_save)) {
    setWindowTitle(QStringLiteral("Typy Wizyt i Badań - Konfiguracja"));
    resize(500, 500);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);

    auto* heading = new QLabel(QStringLiteral("Zdefiniuj typy wizyt lub rodzaje badań:"), this);
    heading->setProperty("role", gui::role_name(gui::Role::Primary));
    v->addWidget(heading);

    list = new QListWidget(this);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setFont(gui::program_font(gui::FontFace::Text, 9));
    for (const auto& t : templates_) list->addItem(qs(t));
    heading->setBuddy(list);
    v->addWidget(list, 1);

    auto* frame = new QGroupBox(QStringLiteral("Dodaj / Edytuj"), this);
    auto* row = new QHBoxLayout(frame);
    entry = new QLineEdit(frame);
    entry->setAccessibleName(QStringLiteral("Dodaj / Edytuj"));
    add_button = new QPushButton(QStringLiteral("+"), frame);
    add_button->setAccessibleName(QStringLiteral("Dodaj"));
    gui::style_button(add_button, gui::Role::Info);
    delete_button = new QPushButton(QStringLiteral("Usuń"), frame);
    gui::style_button(delete_button, gui::Role::Danger, gui::Variant::Outline);
    row->addWidget(entry, 1);
    row->addWidget(add_button);
    row->addWidget(delete_button);
    v->addWidget(frame);

    save_button = new QPushButton(QStringLiteral("💾 Zapisz Zmiany"), this);
    save_button->setObjectName(QStringLiteral("save_button"));
    gui::style_button(save_button, gui::Role::Success);
    v->addWidget(save_button);

    // Enter belongs to the entry (it adds); no button may take it over.
    for (QPushButton* b : {add_button, delete_button, save_button}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(entry, &QLineEdit::returnPressed, this, &VisitTemplateManager::add_template);
    connect(add_button, &QPushButton::clicked, this, &VisitTemplateManager::add_template);
    connect(delete_button, &QPushButton::clicked, this, &VisitTemplateManager::delete_template);
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { copy_selected_to_entry(); });
    connect(save_button, &QPushButton::clicked, this, &VisitTemplateManager::save_templates);
}

void VisitTemplateManager::add_template() {
    const std::string value = entry->text().trimmed().toStdString();
    // The comparison is exact, so "Kontrola" and "kontrola" can both be in the list. On a refusal
    // the entry keeps its text, so it can be corrected and tried again.
    if (value.empty() || std::find(templates_.begin(), templates_.end(), value) != templates_.end())
        return;
    templates_.push_back(value);
    list->addItem(qs(value));
    entry->clear();
    list->scrollToBottom();
}

void VisitTemplateManager::delete_template() {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return;
    // Deletion goes by row, not by text, because the row is also the index in templates_. With A,
    // B, C and B selected, row 1 goes from both and leaves A, C; sorting or filtering the widget
    // alone would break this.
    const int row = list->row(selected.front());
    if (row < 0 || row >= static_cast<int>(templates_.size())) return;
    templates_.erase(templates_.begin() + row);
    // takeItem only detaches the item and passes ownership to the caller, so it has to be deleted
    // here.
    delete list->takeItem(row);
}

// The selected type stays in the list. Changing the copied text and adding it therefore appends a
// second type at the end, and the old one remains until it is deleted.
void VisitTemplateManager::copy_selected_to_entry() {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (!selected.isEmpty()) entry->setText(selected.front()->text());
}

void VisitTemplateManager::save_templates() {
    // An empty std::function would throw when called, hence the test. The callback runs before
    // accept(), so if it throws the dialog is not accepted; an emptied list is handed on like any
    // other.
    if (on_save_) on_save_(templates_);
    accept();
}

}  // namespace kelvora::workspaces

#pragma once
// "Typy Wizyt i Badań - Konfiguracja": edits a copy of the visit types; nothing changes until
// "💾 Zapisz Zmiany" hands the copy on, and closing the window by its frame throws it away.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelvora::workspaces {

class VisitTemplateManager : public QDialog {
    Q_OBJECT
  public:
    using SaveCallback = std::function<void(const std::vector<std::string>&)>;

    VisitTemplateManager(QWidget* parent, std::vector<std::string> templates, SaveCallback on_save);

    // The entry's text, trimmed, appended when it is neither empty nor in the list already.
    void add_template();
    // Removes the selected type, if any.
    void delete_template();
    // Double-click: the selected type into the entry.
    void copy_selected_to_entry();
    // Hands the copy on and closes.
    void save_templates();

    [[nodiscard]] const std::vector<std::string>& templates() const { return templates_; }

    QListWidget* list = nullptr;
    QLineEdit* entry = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* save_button = nullptr;

  private:
    std::vector<std::string> templates_;
    SaveCallback on_save_;
};

}  // namespace kelvora::workspaces

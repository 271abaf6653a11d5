#pragma once
// The two small windows that serve an editable list of topics kept in the profile: a planner
// (checkable rows, several topics handed to the tab at once) and a manager (add, delete, save the
// list). Education and physiotherapy use the same windows with their own texts and sizes.
// Each window works on its own copy of the list; nothing changes outside until the caller's
// callbacks run. Both are shown without blocking (modal, on top) and delete themselves on close.
#include <QDialog>
#include <QSize>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "gui/app_context.h"

class QEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QListWidgetItem;
class QWheelEvent;

namespace kelvora::gui {

struct TopicPlannerTexts {
    QString title;           // window title
    QString heading;         // above the checkable rows
    QString manage_caption;  // the link at the right that opens the manager
    QSize size;              // window size
    // Placed at parent x + (parent width - placement.width) / 2, y likewise with the height
    // (floor division); equal to `size` for a window centred over the parent.
    QSize placement;
};

struct TemplateManagerTexts {
    QString title;
    QString heading;         // above the list
    QString list_tooltip;    // the list's hover hint
    QString delete_tooltip;  // the "🗑️" button's hover hint
    QString duplicate_text;  // the "Duplikat" warning
    QString saved_log;       // logged (KONFIG) by a save
    QSize size;
    QSize placement;  // as in TopicPlannerTexts
};

// The education and physiotherapy texts. A tab's own windows are thin subclasses that pass
// them, e.g. TopicPlannerWindow(main, physio_planner_texts(), list, add, manage) and
// TemplateListManagerWindow(main, physio_manager_texts(), list, hooks).
[[nodiscard]] TopicPlannerTexts education_planner_texts();
[[nodiscard]] TemplateManagerTexts education_manager_texts();
[[nodiscard]] TopicPlannerTexts physio_planner_texts();
[[nodiscard]] TemplateManagerTexts physio_manager_texts();

// Top-left corner for a window of `placement` over `parent` (its top-level window); (0, 0)
// offsets from the parent's position when the parent is missing.
[[nodiscard]] QPoint placement_over(const QWidget* parent, QSize placement);

class TopicPlannerWindow : public QDialog {
    Q_OBJECT
  public:
    // The checked topics, in list order, never empty.
    using AddCallback = std::function<void(const std::vector<std::string>&)>;
    using ManageCallback = std::function<void()>;

    TopicPlannerWindow(QWidget* main_window, const TopicPlannerTexts& texts,
                       std::vector<std::string> topics, AddCallback on_add,
                       ManageCallback on_manage);
    ~TopicPlannerWindow() override;

    // "Dodaj Zaznaczone": hands the checked topics on (when there is one) and closes.
    void on_add();
    // "Anuluj" and the window frame: closes, nothing is added.
    void cleanup_and_destroy();
    // The manager link: closes, then asks for the manager.
    void open_manager();

    // The checked topics in list order.
    [[nodiscard]] std::vector<std::string> checked_topics() const;
    // True while the application-wide wheel handler is installed (pointer over the list).
    [[nodiscard]] bool wheel_bound() const { return wheel_bound_; }

    // The templates as checkable rows, in list order.
    [[nodiscard]] std::size_t topic_count() const;
    [[nodiscard]] bool is_checked(std::size_t index) const;
    void set_checked(std::size_t index, bool checked);

    QLabel* heading = nullptr;
    QListWidget* topic_list = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* manage_button = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void bind_wheel();
    void unbind_wheel();
    void scroll_by_wheel(const QWheelEvent& event);

    std::vector<std::string> topics_;
    AddCallback on_add_;
    ManageCallback on_manage_;
    bool wheel_bound_ = false;
    QListWidgetItem* pressed_item_ = nullptr;
    Qt::CheckState pressed_state_ = Qt::Unchecked;
};

class TemplateListManagerWindow : public QDialog {
    Q_OBJECT
  public:
    struct Hooks {
        // The saved copy becomes the profile's list (and the tab's combo box values).
        std::function<void(const std::vector<std::string>&)> apply;
        std::function<void(const QString& message, LogLevel level)> log;
        // Saves the profile; the save confirms with its own message.
        std::function<void()> save_profile;
    };

    TemplateListManagerWindow(QWidget* main_window, const TemplateManagerTexts& texts,
                              std::vector<std::string> templates, Hooks hooks);

    // The list box refilled from the copy.
    void populate_listbox();
    // The entry's text, trimmed: appended when new, a warning when already there.
    void on_add_topic();
    // The selected templates removed, highest index first.
    void on_delete_topic();
    // The selected template into the entry.
    void on_listbox_double_click();
    // The copy handed on, logged and saved; closes.
    void on_save();
    // Closes without changes (also the window frame).
    void on_cancel();

    [[nodiscard]] const std::vector<std::string>& templates() const { return templates_; }

    QLabel* heading = nullptr;
    QListWidget* list = nullptr;
    QLineEdit* entry = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;

  private:
    TemplateManagerTexts texts_;
    std::vector<std::string> templates_;
    Hooks hooks_;
};

// A tab's manager hooks: a saved list becomes the profile's list through the context and then
// `also` updates the tab's own widgets; the log line goes to the context; the profile is saved
// with its own confirmation. Nothing happens once `guard` (the tab) is gone.
[[nodiscard]] TemplateListManagerWindow::Hooks profile_list_hooks(
    AppContext& ctx, TemplateList list, QObject* guard,
    std::function<void(const std::vector<std::string>&)> also);

}  // namespace kelvora::gui

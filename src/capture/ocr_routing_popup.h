#pragma once
// "Centrum Danych OCR - Rozdzielnia": the last transcription (editable, a selection can be sent
// alone) and the record as a table, with one button per workspace tab that sends the text to
// it, or the record to the tab that takes records. Not modal; several may be open.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <vector>

#include "core/json.h"
#include "gui/app_context.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace kelvora::gui {
class WorkspaceTab;
}  // namespace kelvora::gui

namespace kelvora::capture {

// One button of "Wyślij do:".
struct RoutingTarget {
    QPointer<gui::WorkspaceTab> tab;
    QString caption;  // the registration's routing caption
    // The tab's record role, when it holds the verification panel: its button sends the record.
    gui::RecordRole* record = nullptr;
};

class OCRRoutingPopup : public QDialog {
    Q_OBJECT
  public:
    OCRRoutingPopup(QWidget* parent, gui::AppContext& context, QString transcription, Json record,
                    std::vector<RoutingTarget> targets);

    // "\n--- FRAGMENT ---\n<selection trimmed>\n" for a non-blank selection, otherwise
    // "\n--- CAŁY DOKUMENT ---\n<the transcription as given>\n".
    [[nodiscard]] QString _get_target_text() const;
    // "⭐ Wypełnij IPZ": the record into the tab, that tab shown, the window closed.
    void send_json_to_ipz(gui::WorkspaceTab* tab, gui::RecordRole* role);
    // Any other button: the text appended to the tab's source area, the tab shown, the window
    // closed; without the area an error box and the window stays.
    void send_text_to_tab(gui::WorkspaceTab* tab);

    // For tests and screenshots.
    [[nodiscard]] QTabWidget* notebook() const { return notebook_; }
    [[nodiscard]] QPlainTextEdit* text_area() const { return text_area_; }
    [[nodiscard]] QTreeWidget* table() const { return table_; }
    // The "Wyślij do:" buttons in order, "Anuluj" last.
    [[nodiscard]] const std::vector<QPushButton*>& buttons() const { return buttons_; }

  private:
    gui::AppContext& ctx_;
    QString transcription_;
    Json record_;
    QTabWidget* notebook_ = nullptr;
    QPlainTextEdit* text_area_ = nullptr;
    QTreeWidget* table_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

}  // namespace kelvora::capture

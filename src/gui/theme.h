#pragma once
// The light theme: role colours for buttons and frames, named field styles, Polish Qt texts.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;
class QAbstractButton;
class QWidget;

namespace kelvora::gui {

enum class Role { Primary, Secondary, Success, Info, Warning, Danger, Light };
enum class Variant { Solid, Outline, Link };

[[nodiscard]] QColor role_color(Role role);
[[nodiscard]] QString role_name(Role role);

// One style sheet for the whole application; controls pick their look through properties.
[[nodiscard]] QString style_sheet();
// Fusion style, the light palette, the style sheet and a font that has Polish letters and emoji.
void apply_theme(QApplication& app);

// The program's one font table. Each face lists the Windows font the screens were drawn for,
// then a stand-in with the same metrics where a free one exists (Liberation Sans and Arimo for
// Arial, Selawik for Segoe UI), then families every Debian machine has, with colour emoji last.
// Layouts size themselves from the font they get (font metrics, size hints), never from a face.
enum class FontFace {
    Ui,    // "Segoe UI": labels, captions, the application font
    Text,  // "Arial": text boxes and lists
    Mono,  // "Consolas": the log, block C, the routing window's table
};
[[nodiscard]] QStringList font_families(FontFace face);
[[nodiscard]] QFont program_font(FontFace face, int point_size, bool bold = false);
// The program's locale Polish (calendars, dates, numbers) and Qt's own dialog buttons in Polish
// ("Tak", "Nie", "Anuluj"); call before the first widget. False when qtbase_pl.qm is missing
// (the locale is Polish all the same).
bool install_polish_translations(QApplication& app);

void style_button(QAbstractButton* button, Role role, Variant variant = Variant::Solid,
                  bool small = false);
// A frame (group box) whose title and border take a role colour.
void style_frame(QWidget* frame, Role role);
// Named backgrounds of entry fields: "Critical", "OutOfRange", "Normal", "DM", "Disabled";
// radio buttons know "Critical". An empty name removes the style.
void set_field_style(QWidget* field, const QString& name);
// Re-applies the style sheet after a property change.
void repolish(QWidget* widget);

}  // namespace kelvora::gui

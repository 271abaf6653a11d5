/*
 * Defines the look of the program: a base style sheet, colour rules generated for each role, a
 * palette and fonts. apply_theme installs these on the application once. After that, single
 * widgets are styled through dynamic properties (role, variant, small, fieldStyle) that the
 * sheet's selectors match, and each setter ends in repolish so that the change shows. The property
 * values written here and the selectors in style_sheet must therefore agree letter for letter.
 */
#include "theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

namespace kelvora::gui {

namespace {

// One row feeds both role_color and the generated rules. The name is the value the selectors
// compare with; hover is the fill of a solid button under the mouse and the text colour of a link
// button.
struct RoleInfo {
    Role role;
    const char* name;
    const char* color;
    const char* hover;
    const char* text;  // text colour on a solid button
};

constexpr RoleInfo ROLES[] = {
    {Role::Primary, "primary", "#2780e3", "#1f66b5", "#ffffff"},
    {Role::Secondary, "secondary", "#6c757d", "#565e64", "#ffffff"},
    {Role::Success, "success", "#2e9e4f", "#237a3d", "#ffffff"},
    {Role::Info, "info", "#17a2b8", "#128193", "#ffffff"},
    {Role::Warning, "warning", "#f0ad1e", "#cf9012", "#212529"},
    {Role::Danger, "danger", "#dc3545", "#b02a37", "#ffffff"},
    {Role::Light, "light", "#f8f9fa", "#e2e6ea", "#212529"},
};

const RoleInfo& info(Role role) {
    for (const auto& r : ROLES)
        if (r.role == role) return r;
    // A value without a row in the table is treated as Primary.
    return ROLES[0];
}

// "outline" and "link" have selectors of their own in the sheet. "solid" has none: such a button
// takes the plain role rule.
QString variant_name(Variant v) {
    switch (v) {
        case Variant::Outline:
            return "outline";
        case Variant::Link:
            return "link";
        case Variant::Solid:
            break;
    }
    return "solid";
}

}  // namespace

QColor role_color(Role role) { return QColor(info(role).color); }
QString role_name(Role role) { return info(role).name; }

QString style_sheet() {
    // Where two selectors weigh the same, the later rule wins. The fieldStyle rules stand after
    // QLineEdit:read-only for this reason: a read-only field marked "OutOfRange" shows #FFC7CE,
    // not the grey #f8f9fa. A fieldStyle name without a rule leaves the field with its ordinary
    // look.
    QString css = R"(
QWidget { color: #212529; }
QMainWindow, QDialog { background: #ffffff; }
QGroupBox { border: 1px solid #ced4da; border-radius: 4px; margin-top: 9px; padding: 6px 4px 4px 4px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: #495057; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox {
    border: 1px solid #ced4da; border-radius: 3px; background: #ffffff; padding: 2px 4px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: #86b7fe; }
QComboBox { padding-right: 20px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 18px;
    border: none; border-left: 1px solid #ced4da; }
QComboBox::down-arrow { image: url(:/kelvora/gui/combo_arrow.png); width: 10px; height: 6px; }
QLineEdit:read-only { background: #f8f9fa; }
QPushButton { border: 1px solid #ced4da; border-radius: 4px; padding: 5px 10px;
    background: #f8f9fa; color: #212529; }
QPushButton:hover { background: #e9ecef; }
QPushButton[small="true"] { padding: 2px 6px; font-size: 8pt; }
QPushButton:disabled { background: #e9ecef; color: #adb5bd; border-color: #dee2e6; }
QTabWidget::pane { border: 1px solid #dee2e6; top: -1px; }
QTabBar::tab { background: #f1f3f5; border: 1px solid #dee2e6; padding: 5px 8px; margin-right: 1px; }
QTabBar::tab:selected { background: #ffffff; border-bottom-color: #ffffff; color: #2780e3; }
QProgressBar { border: 1px solid #ced4da; border-radius: 3px; background: #f8f9fa; max-height: 12px; }
QProgressBar::chunk { background: #2780e3; }
QSplitter::handle { background: #e9ecef; }
QLineEdit[fieldStyle="Critical"] { background: #FFFFE0; }
QLineEdit[fieldStyle="OutOfRange"] { background: #FFC7CE; }
QLineEdit[fieldStyle="Normal"] { background: #FFFFFF; }
QLineEdit[fieldStyle="DM"] { background: #FFD700; }
QLineEdit[fieldStyle="Disabled"] { background: #EEEEEE; }
QRadioButton[fieldStyle="Critical"] { background: #FFFFE0; }
)";
    // Role rules follow the base rules and add an attribute to the selector, so they outweigh the
    // plain QPushButton colours.
    for (const auto& r : ROLES) {
        const QString n = r.name;
        // %1 is the name, %2 the colour, %3 the hover colour and %4 the text on a solid fill. For
        // "primary" the first rule reads QPushButton[role="primary"] with background #2780e3 and
        // text #ffffff. The :disabled rule weighs as much as the outline and link rules, so it has
        // to come after them to grey those buttons too.
        css += QString(
                   "QPushButton[role=\"%1\"] { background: %2; border-color: %2; color: %4; }\n"
                   "QPushButton[role=\"%1\"]:hover { background: %3; border-color: %3; }\n"
                   "QPushButton[role=\"%1\"][variant=\"outline\"] { background: transparent; "
                   "color: %2; }\n"
                   "QPushButton[role=\"%1\"][variant=\"outline\"]:hover { background: %2; "
                   "color: %4; }\n"
                   "QPushButton[role=\"%1\"][variant=\"link\"] { background: transparent; "
                   "border: none; color: %2; text-decoration: underline; }\n"
                   "QPushButton[role=\"%1\"][variant=\"link\"]:hover { color: %3; }\n"
                   "QPushButton[role=\"%1\"]:disabled { background: #e9ecef; color: #adb5bd; "
                   "border-color: #dee2e6; }\n"
                   "QLabel[role=\"%1\"] { color: %2; }\n"
                   "QGroupBox[role=\"%1\"] { border-color: %2; }\n"
                   "QGroupBox[role=\"%1\"]::title { color: %2; }\n")
                   .arg(n, r.color, r.hover, r.text);
    }
    // Outline buttons of the light role would vanish on white: give them dark text.
    css += "QPushButton[role=\"light\"][variant=\"outline\"] { color: #495057; }\n";
    // Amber text on white is hard to read: a darker amber, the role colour stays on hover.
    css +=
        "QPushButton[role=\"warning\"][variant=\"outline\"] { color: #8a6100; "
        "border-color: #c98f0a; }\n"
        "QPushButton[role=\"warning\"][variant=\"outline\"]:disabled { color: #adb5bd; "
        "border-color: #dee2e6; }\n";
    return css;
}

void apply_theme(QApplication& app) {
    // create() gives null when the style is not available; the application then keeps the style it
    // has.
    if (auto* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
    // Taken after the style is set, since the starting palette comes from the current style.
    // Colours not replaced below keep that style's values.
    QPalette pal = app.style()->standardPalette();
    pal.setColor(QPalette::Window, QColor("#ffffff"));
    pal.setColor(QPalette::WindowText, QColor("#212529"));
    pal.setColor(QPalette::Base, QColor("#ffffff"));
    pal.setColor(QPalette::AlternateBase, QColor("#f8f9fa"));
    pal.setColor(QPalette::Text, QColor("#212529"));
    pal.setColor(QPalette::Button, QColor("#f8f9fa"));
    pal.setColor(QPalette::ButtonText, QColor("#212529"));
    pal.setColor(QPalette::Highlight, QColor("#2780e3"));
    pal.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    pal.setColor(QPalette::ToolTipBase, QColor("#FFFFE0"));
    pal.setColor(QPalette::ToolTipText, QColor("#212529"));
    app.setPalette(pal);
    QFont font = app.font();
    font.setFamilies(font_families(FontFace::Ui));
    font.setPointSize(9);
    app.setFont(font);
    // The sheet covers what its selectors name; the palette above serves whatever is drawn without
    // a matching rule.
    app.setStyleSheet(style_sheet());
}

bool install_polish_translations(QApplication& app) {
    // Calendars, day and month names and number formats follow the program, not the system
    // (English under C.UTF-8).
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // The application is the parent, because installTranslator does not take ownership and the
    // translator must live as long as it is in use.
    auto* translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The first try searches by locale, the second by the exact name "qtbase_pl". If both fail the
    // result is false, but the default locale set above stays Polish.
    if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), "qtbase", "_", dir) &&
        !translator->load("qtbase_pl", dir)) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

// Qt matches property selectors when a widget is polished, so a changed property alone does not
// alter its look. Unpolishing and polishing again makes the sheet be read afresh. The widget must
// not be null.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void style_button(QAbstractButton* button, Role role, Variant variant, bool small) {
    button->setProperty("role", role_name(role));
    button->setProperty("variant", variant_name(variant));
    // The bool is compared as text, so true matches [small="true"]. The three properties are set
    // before the single repolish below, which picks them up together.
    button->setProperty("small", small);
    // Qt style sheets have no cursor property, so the hand is set on the widget.
    if (variant == Variant::Link) button->setCursor(Qt::PointingHandCursor);
    repolish(button);
}

void style_frame(QWidget* frame, Role role) {
    frame->setProperty("role", role_name(role));
    repolish(frame);
}

// The name is passed on unchecked and is case-sensitive: "Critical" matches a rule, "critical"
// does not.
void set_field_style(QWidget* field, const QString& name) {
    field->setProperty("fieldStyle", name);
    repolish(field);
}

// Order matters: Qt takes the first family that is installed and turns to later ones for
// characters it lacks. The emoji font is last so that it supplies symbols without replacing
// ordinary letters.
QStringList font_families(FontFace face) {
    switch (face) {
        case FontFace::Ui:
            return {"Segoe UI", "Selawik", "DejaVu Sans", "Liberation Sans", "Noto Color Emoji"};
        case FontFace::Text:
            return {"Arial", "Liberation Sans", "Arimo", "DejaVu Sans", "Noto Color Emoji"};
        case FontFace::Mono:
            return {"Consolas", "DejaVu Sans Mono", "Liberation Mono", "Noto Color Emoji"};
    }
    return {};
}

QFont program_font(FontFace face, int point_size, bool bold) {
    QFont f;
    f.setFamilies(font_families(face));
    // The hint guides Qt's choice when no listed family is installed, so Mono text still tends to
    // get a fixed-width font.
    f.setStyleHint(face == FontFace::Mono ? QFont::Monospace : QFont::SansSerif);
    // Zero or a negative size keeps the application's default size; setPointSize needs a value
    // above zero.
    if (point_size > 0) f.setPointSize(point_size);
    f.setBold(bold);
    return f;
}

}  // namespace kelvora::gui

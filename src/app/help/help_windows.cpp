/*
 * Builds two modal help windows from text compiled into the program, and starts the system's
 * dictation by faking a key press. The long guide is a list of styled pieces that is poured block
 * by block into a rich text area, while the shorter one is a single plain string. Both windows are
 * assembled in their constructors through the same helpers, and the open functions run them on the
 * stack until they close. Dictation is separate: a platform-dependent helper sends the keys, and
 * its caller turns the outcome into a log entry or a message box.
 */
#include "help_windows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <stdexcept>
#include <vector>

#include "gui/dialogs.h"
#include "gui/widgets/window_placement.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvora {

namespace {

// A new style needs its own case in format_for; without one its text comes out as plain 10 point
// text.
enum class Style { Plain, H1, H2, Warn, Code };

// Holds a bare pointer and copies nothing, so the text must outlive the piece. The string literals
// used below last for the whole run.
struct Piece {
    Style style;
    const char* text;
};

// Starts from 10 points, and each style changes only what differs. H2 and Warn therefore keep the
// base size and stand out by weight and colour, while H1 goes up to 12 and Code down to 9.
QTextCharFormat format_for(Style style) {
    QTextCharFormat f;
    f.setFontPointSize(10);
    switch (style) {
        case Style::H1:
            f.setFontPointSize(12);
            f.setFontWeight(QFont::Bold);
            f.setForeground(QColor("#007bff"));
            break;
        case Style::H2:
            f.setFontWeight(QFont::Bold);
            f.setForeground(QColor("#17a2b8"));
            break;
        case Style::Warn:
            f.setFontWeight(QFont::Bold);
            f.setForeground(QColor("#dc3545"));
            break;
        case Style::Code:
            f.setFontPointSize(9);
            f.setFontFamilies({QStringLiteral("monospace")});
            // Asks for fixed pitch as well as the family name, so that font matching still has a
            // hint where no family is called "monospace".
            f.setFontFixedPitch(true);
            f.setBackground(QColor("#f8f9fa"));
            break;
        case Style::Plain:
            break;
    }
    return f;
}

// Appends the pieces in order, each starting in a block of its own. insertText turns every "\n"
// inside a piece into a block break, so a numbered list of six steps becomes six blocks. A piece
// with empty text inserts nothing and leaves a blank line, which is how the guide separates its
// chapters. After the last piece one empty block remains at the end.
void fill(QTextEdit* area, const std::vector<Piece>& pieces) {
    QTextCursor cursor(area->document());
    for (const Piece& p : pieces) {
        // The block's format goes on the block that holds the text, before the next one starts.
        QTextBlockFormat block;
        // Only main headings get space below them. The other styles start from a fresh default
        // block format, so the margin of a heading does not carry over to the text after it.
        if (p.style == Style::H1) block.setBottomMargin(10);
        cursor.setBlockFormat(block);
        // The literals hold Polish letters and emoji as UTF-8, so they are decoded explicitly.
        cursor.insertText(QString::fromUtf8(p.text), format_for(p.style));
        // Passes default formats on purpose: without arguments insertBlock would copy the current
        // block's format and character format, and a heading's look would leak into the next
        // block.
        cursor.insertBlock(QTextBlockFormat(), format_for(Style::Plain));
    }
    // The inserts push the widget's own cursor along to the end of the text; moving it back makes
    // the window open at the first heading.
    area->moveCursor(QTextCursor::Start);
}

// Makes an empty area, and the caller fills it. The lines argument sets only a minimum height, so
// a layout can still stretch the area beyond it.
QTextEdit* make_text_area(QWidget* parent, int lines) {
    auto* area = new QTextEdit(parent);
    // setReadOnly chooses a set of interaction flags itself, so it has to come before the call
    // that sets them explicitly; in the reverse order it would overwrite them.
    area->setReadOnly(true);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    // Selectable by mouse for copying; no keyboard caret blinking in text nobody can edit.
    area->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = area->font();
    f.setPointSize(10);
    area->setFont(f);
    // Measured after setFont so that the line height belongs to the 10 point font. With a line
    // spacing of 16 pixels, 30 lines give a minimum of 480. Larger headings and margins are not
    // counted, so slightly fewer lines of the guide may fit.
    area->setMinimumHeight(lines * area->fontMetrics().lineSpacing());
    return area;
}

// Must run before the dialog is shown, because Qt hides a visible window when its flags change.
// Both constructors call it first and centre the window last, once the contents are in place.
void make_secondary(QDialog* dialog, int w, int h) {
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog->setModal(true);
    fit_to_screen(dialog, QSize(w, h));
}

// The list is built on the first call and then kept until the program ends, so the returned
// reference stays valid and opening the window again costs no rebuilding. Order in the list is
// order on screen.
const std::vector<Piece>& help_pieces() {
    static const std::vector<Piece> pieces = {
        {Style::H1, "1. TECHNOLOGIA UNIWERSALNEGO OCR I OCHRONA DANYCH"},
        {Style::H2, "Definicja i Zastosowanie:"},
        {Style::Plain,
         "Program stosuje dwuetapowy OCR oparty na AI. Najpierw \"Archiwista\" wiernie przepisuje "
         "dowolny dokument (wypis, wynik badania, skan), a następnie \"Analityk\" wydobywa z niego "
         "dane medyczne do edytowalnych pól."},
        {Style::H2, "Protokoły Bezpieczeństwa:"},
        {Style::Plain,
         "Dane są przetwarzane na bieżąco i nie są nigdzie zapisywane. Zanim jakikolwiek kontekst "
         "zostanie wysłany do analizy, lokalne procedury anonimizują bezpośrednie identyfikatory "
         "(PESEL, numery telefonów, imiona i nazwiska)."},
        {Style::H2, "Dobre Praktyki Digitalizacji:"},
        {Style::Plain,
         "Kadrowanie zrzutu nie musi być idealne, ale tekst źródłowy powinien być ostry i "
         "czytelny."},
        {Style::Plain, ""},
        {Style::H1, "2. MOJE ZDROWIE (IPZ)"},
        {Style::H2, "Cel Kliniczny:"},
        {Style::Plain,
         "Automatyzacja Indywidualnego Planu Zdrowotnego ze stratyfikacją ryzyka SCORE2 (wytyczne "
         "ESC) oraz dokumentacją wymaganą przez płatnika."},
        {Style::H2, "Procedura Operacyjna:"},
        {Style::Plain,
         "1. Włącz tryb mini, aby nie zasłaniać dokumentacji.\n"
         "2. Zrób szybki zrzut (Alt+S) lub użyj Win+Shift+S.\n"
         "3. Zaznacz obrazy w galerii i kliknij \"OCR WYBRANE\".\n"
         "4. Sprawdź dane: po lewej tekst źródłowy, po prawej wartości liczbowe.\n"
         "5. Kliknij \"🚀 GENERUJ RAPORT\".\n"
         "6. Wydrukuj formularz przyciskiem \"📄 GENERUJ WYPEŁNIONY IPZ\"."},
        {Style::Plain, ""},
        {Style::H1, "3. AGREGACJA DOKUMENTACJI (PASZPORT)"},
        {Style::H2, "Funkcjonalność:"},
        {Style::Plain,
         "Rozproszone karty informacyjne i wypisy stają się jednym, chronologicznym paszportem "
         "zdrowia pacjenta."},
        {Style::H2, "Workflow:"},
        {Style::Plain,
         "1. Wprowadź dokumenty (OCR lub wklejenie tekstu).\n"
         "2. Kliknij \"🚀 GENERUJ FORMULARZ\".\n"
         "3. Użyj eksportu \"📋 SOMED\" – dane rozdzielone średnikami wklejasz wprost do programu "
         "gabinetowego."},
        {Style::Plain, ""},
        {Style::H1, "4. ASYSTENT WIZYTY (ROZDZIELNIA OCR)"},
        {Style::H2, "Zastosowanie Doraźne:"},
        {Style::Plain,
         "Szybka praca z nietypowymi dokumentami, które nie pasują do innych zakładek."},
        {Style::H2, "Tryby Pracy:"},
        {Style::Plain,
         "Lewy panel pokazuje pełną treść dokumentu, prawy wyłącznie dane pasujące do pól "
         "medycznych."},
        {Style::Plain, ""},
        {Style::H1, "5. PERSONALIZACJA EDUKACJI (HOLISTYCZNA)"},
        {Style::H2, "Wsparcie Adherencji:"},
        {Style::Plain,
         "Spersonalizowane materiały edukacyjne uwzględniające choroby współistniejące pacjenta."},
        {Style::H2, "Narzędzia:"},
        {Style::Plain,
         "Język dopasowany do profilu odbiorcy (senior, opiekun). \"📅 HARMONOGRAM\" planuje wizyty "
         "kontrolne, \"📖 TREŚCI\" tworzy ulotkę dla pacjenta."},
        {Style::Plain, ""},
        {Style::H1, "6. REHABILITACJA I FIZJOTERAPIA"},
        {Style::H2, "Planowanie Terapeutyczne:"},
        {Style::Plain, "Cykle zabiegowe rozpisane w czasie, gotowe do wydruku dla pacjenta."},
        {Style::Plain, "Instrukcja:"},
        {Style::Plain,
         "Zdefiniuj zabiegi i ich liczbę, a następnie kliknij \"🚀 GENERUJ PLAN\" – program rozłoży "
         "wizyty w czasie."},
        {Style::Plain, ""},
        {Style::H1, "7. AUDYT FARMAKOTERAPII (SAFETY NET)"},
        {Style::H2, "System Wsparcia Decyzji (CDSS):"},
        {Style::Plain, "Ograniczanie błędów wynikających z polipragmazji."},
        {Style::Plain, "Analiza:"},
        {Style::Plain,
         "Interakcje lekowe oraz profil narządowy (nerki, wątroba) z sugestiami modyfikacji "
         "dawkowania."},
        {Style::Plain, ""},
        {Style::H1, "8. KONFIGURACJA SILNIKÓW AI (DUAL ENGINE)"},
        {Style::H2, "Elastyczność Modelu:"},
        {Style::Plain, "Gdy jeden dostawca zawodzi, przełącz się na innego w kilka sekund."},
        {Style::H2, "Procedura Konfiguracji:"},
        {Style::Plain,
         "1. Otwórz ustawienia (ikona koła zębatego ⚙️).\n"
         "2. Wybierz zakładkę dostawcy (Gemini – darmowy z limitami zapytań, OpenAI – płatny z "
         "góry "
         "i stabilny).\n"
         "3. Wklej klucz i naciśnij \"📶 Test\" (zielony komunikat oznacza połączenie, ostrzeżenie "
         "– "
         "brak środków lub błędny klucz).\n"
         "4. Wybierz model (np. szybki \"gemini-flash-latest\" lub \"gpt-6.1-terra\")."},
        {Style::H2, "Limity i Koszty:"},
        {Style::Warn,
         "Po komunikacie o limicie zapytań Gemini odczekaj 15–30 sekund. Po komunikacie o braku "
         "środków OpenAI doładuj konto."},
        {Style::Plain, ""},
        {Style::H1, "9. STABILNOŚĆ I BEZPIECZEŃSTWO PRACY"},
        {Style::H2, "Nowe Funkcje Kontrolne:"},
        {Style::Plain,
         "Przycisk \"✖ ZATRZYMAJ\" w stopce przerywa oczekiwanie na AI. \"🔄 RESTART\" (F5) to "
         "twardy restart, który otwiera okno w tym samym miejscu. Techniczne błędy są tłumaczone "
         "na język polski wraz z sugerowanym rozwiązaniem."},
        {Style::Plain, ""},
        {Style::Code, "--- KONIEC DOKUMENTACJI ---"},
    };
    return pieces;
}

// One string joined from adjacent literals, so each line needs its own "\n"; leaving one out runs
// two lines together. It is shown as plain text, which keeps the leading spaces that indent the
// bullets.
const char* NURSE_GUIDE_TEXT =
    "1. PRZYGOTOWANIE DANYCH\n"
    "   • Wybierz temat z listy (np. \"Dieta cukrzycowa\") lub wpisz własny.\n"
    "   • Wklej wypisy do brudnopisu AI albo pobierz je przez OCR, aby treść pasowała do "
    "pacjenta.\n"
    "\n"
    "2. HARMONOGRAM WIZYT (IPOM)\n"
    "   • Ustaw liczbę wizyt (standardowo 2).\n"
    "   • Naciśnij pomarańczowy przycisk [📅 HARMONOGRAM].\n"
    "   • Skopiuj wynik do programu SOMED jako plan opieki.\n"
    "\n"
    "3. MATERIAŁY DLA PACJENTA\n"
    "   • Naciśnij zielony przycisk [📖 TREŚCI / MATERIAŁY].\n"
    "   • Wydrukuj materiał przyciskiem [🖨️ DRUKUJ] i przekaż go pacjentowi.\n"
    "   • Skopiuj go przyciskiem [📋 KOPIUJ] do historii choroby w SOMED jako dowód "
    "przeprowadzonej edukacji.\n";

}  // namespace

// Every child gets a parent, so the dialog's destructor frees them all and text_ stays valid
// exactly as long as the dialog does, unless someone deletes the area earlier.
GlobalHelpPopup::GlobalHelpPopup(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Centrum Pomocy i Instrukcja Obsługi"));
    make_secondary(this, 850, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("📘 Kelvora – Przewodnik"), this);
    QFont tf = title->font();
    tf.setPointSize(14);
    tf.setBold(true);
    title->setFont(tf);
    // A dynamic property that a Qt style sheet can select on. It is set before the window first
    // appears, so the style sees it when it first polishes the label.
    title->setProperty("role", "primary");
    auto* hint = new QLabel(QStringLiteral("(Przewiń, aby znaleźć temat)"), this);
    QFont hf = hint->font();
    hf.setPointSize(9);
    hf.setItalic(true);
    hint->setFont(hf);
    header->addWidget(title);
    // The stretch takes all spare width and so pushes the hint to the right edge.
    header->addStretch(1);
    header->addWidget(hint);
    layout->addLayout(header);

    text_ = make_text_area(this, 30);
    fill(text_, help_pieces());
    // The stretch factor of 1 gives extra height to the text, while the header and the button keep
    // their natural height.
    layout->addWidget(text_, 1);

    auto* close_btn = new QPushButton(QStringLiteral("Zamknij Pomoc"), this);
    close_btn->setObjectName(QStringLiteral("close_button"));
    // accept ends the exec loop that the open function is waiting in. The window's own close
    // button ends it too, and neither open function looks at the result.
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_btn);
    center_over_parent(this);
}

// Follows the same steps as the other window, but uses setPlainText instead of fill because its
// text has no styled parts.
NurseGuidePopup::NurseGuidePopup(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Instrukcja Realizacji Edukacji (IPOM)"));
    make_secondary(this, 600, 550);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);

    auto* title = new QLabel(QStringLiteral("📘 Procedura Edukacji Pacjenta"), this);
    QFont tf = title->font();
    tf.setPointSize(12);
    tf.setBold(true);
    title->setFont(tf);
    title->setProperty("role", "primary");
    layout->addWidget(title);

    text_ = make_text_area(this, 20);
    text_->setPlainText(QString::fromUtf8(NURSE_GUIDE_TEXT));
    layout->addWidget(text_, 1);

    auto* close_btn = new QPushButton(QStringLiteral("Rozumiem, zamknij"), this);
    // The same object name as in the other window, so a lookup by name finds the closing button in
    // either one.
    close_btn->setObjectName(QStringLiteral("close_button"));
    close_btn->setProperty("role", "success");
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_btn);
    center_over_parent(this);
}

void open_global_help(QWidget* parent) {
    GlobalHelpPopup popup(parent);
    // exec runs a nested event loop, so the stack object lives until the user closes the window
    // and is destroyed right after. Other events, timers included, are still handled meanwhile.
    popup.exec();
}

void open_nurse_guide(QWidget* parent) {
    NurseGuidePopup popup(parent);
    popup.exec();
}

namespace {

// True when the system's voice typing was asked to start.
bool send_voice_typing_shortcut() {
#ifdef _WIN32
    // Zeroed first: a dwFlags of 0 means key down, so only the two releases set a flag, and a time
    // of 0 lets the system supply the timestamp.
    INPUT in[4] = {};
    in[0].type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_LWIN;
    in[1].type = INPUT_KEYBOARD;
    // Letter keys have virtual key codes equal to their capital ASCII letters, so 'H' works
    // directly.
    in[1].ki.wVk = 'H';
    in[2].type = INPUT_KEYBOARD;
    in[2].ki.wVk = 'H';
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].type = INPUT_KEYBOARD;
    // The Windows key goes down first and up last, so that H is pressed and released while it is
    // held. Released earlier, it would no longer form the shortcut.
    in[3].ki.wVk = VK_LWIN;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    // The four events go in one call so that no other input gets between them. SendInput returns
    // how many it queued, and anything short of four becomes an exception that activate_voice_stub
    // reports.
    if (SendInput(4, in, sizeof(INPUT)) != 4)
        throw std::runtime_error("SendInput odrzucił naciśnięcia klawiszy");
    return true;
#else
    return false;  // no system voice typing to start here
#endif
}

}  // namespace

// Has three outcomes: keys sent, which is logged as INFO; no support on this platform, which shows
// a message box and logs nothing; or an exception, which goes to the log and no further. The
// success entry means that the keys were queued, not that dictation really opened.
void activate_voice_stub(QWidget* parent, const LogFn& log) {
    try {
        if (!send_voice_typing_shortcut()) {
            ui::info(parent, QStringLiteral("Brak biblioteki"),
                     QStringLiteral("Przycisk dyktowania nie może zadziałać automatycznie na tym "
                                    "systemie.\n\nTymczasem użyj skrótu: Win + H"));
            return;
        }
        // Calling an empty std::function throws, so a caller without a log sink is allowed for
        // here and in the handler below.
        if (log)
            log(QStringLiteral("Uruchomiono dyktowanie systemowe (Win+H)."),
                QStringLiteral("INFO"));
    } catch (const std::exception& e) {
        if (log)
            log(QStringLiteral("Błąd dyktowania: ") + QString::fromUtf8(e.what()),
                QStringLiteral("BŁĄD"));
    }
}

}  // namespace kelvora

#include "synthetic_documents.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>

#include <unistd.h>

namespace kelvora::bench {

namespace {

using Rng = std::mt19937;

template <typename T>
const T& pick(Rng& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}
int between(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(Rng& rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

// ---------------------------------------------------------------------------------------
// People

struct Person {
    std::string first, last, pesel, birth, phone, street, town_line, email;
    bool female = false;
};

// Mostly first names the scrubber knows, some it does not: names by context must find those.
const std::vector<std::string> MEN = {"Jan",       "Piotr",  "Krzysztof", "Tomasz",   "Andrzej",
                                      "Marek",     "Paweł",  "Michał",    "Zbigniew", "Józef",
                                      "Stanisław", "Wacław", "Bolesław",  "Zbyszko",  "Leon"};
const std::vector<std::string> WOMEN = {
    "Anna",   "Maria",  "Katarzyna", "Małgorzata", "Agnieszka", "Barbara", "Ewa",   "Zofia",
    "Joanna", "Teresa", "Bożena",    "Genowefa",   "Urszula",   "Jadwiga", "Halina"};
const std::vector<std::pair<std::string, std::string>> SURNAMES = {
    {"Kowalski", "Kowalska"},       {"Nowak", "Nowak"},           {"Wiśniewski", "Wiśniewska"},
    {"Wójcik", "Wójcik"},           {"Kowalczyk", "Kowalczyk"},   {"Kamiński", "Kamińska"},
    {"Lewandowski", "Lewandowska"}, {"Zieliński", "Zielińska"},   {"Szymański", "Szymańska"},
    {"Woźniak", "Woźniak"},         {"Dąbrowski", "Dąbrowska"},   {"Kozłowski", "Kozłowska"},
    {"Jankowski", "Jankowska"},     {"Mazur", "Mazur"},           {"Kwiatkowski", "Kwiatkowska"},
    {"Krawczyk", "Krawczyk"},       {"Piotrowski", "Piotrowska"}, {"Grabowski", "Grabowska"},
    {"Pawłowski", "Pawłowska"},     {"Michalski", "Michalska"},   {"Król", "Król"},
    {"Wieczorek", "Wieczorek"},     {"Jabłoński", "Jabłońska"},   {"Wróbel", "Wróbel"},
    {"Majewski", "Majewska"},       {"Olszewski", "Olszewska"},   {"Stępień", "Stępień"},
    {"Malinowski", "Malinowska"},   {"Jaworski", "Jaworska"},     {"Zagłoba", "Zagłoba"}};
const std::vector<std::string> STREETS = {
    "Kwiatowa", "Leśna",    "Polna",         "Słoneczna",   "Ogrodowa",
    "Lipowa",   "Brzozowa", "Łąkowa",        "Mickiewicza", "Kościuszki",
    "Długa",    "Szkolna",  "Jana Pawła II", "3 Maja",      "Armii Krajowej"};
const std::vector<std::string> TOWNS = {"Kraków", "Łódź",   "Wrocław",  "Poznań", "Gdańsk",
                                        "Lublin", "Kielce", "Rzeszów",  "Opole",  "Toruń",
                                        "Radom",  "Płock",  "Nowy Sącz"};

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

Person make_person(Rng& rng) {
    Person p;
    p.female = chance(rng, 0.5);
    p.first = pick(rng, p.female ? WOMEN : MEN);
    const auto& s = pick(rng, SURNAMES);
    p.last = p.female ? s.second : s.first;
    const int year = between(rng, 1935, 2015), month = between(rng, 1, 12),
              day = between(rng, 1, 28);
    p.birth = two(day) + "." + two(month) + "." + std::to_string(year);
    std::string d = two(year % 100) + two(month + (year >= 2000 ? 20 : 0)) + two(day);
    for (int k = 0; k < 3; ++k) d += static_cast<char>('0' + between(rng, 0, 9));
    int sex = between(rng, 0, 4) * 2 + (p.female ? 0 : 1);
    d += static_cast<char>('0' + sex);
    static constexpr std::array<int, 10> W = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int k = 0; k < 10; ++k) sum += W[k] * (d[k] - '0');
    d += static_cast<char>('0' + (10 - sum % 10) % 10);
    p.pesel = d;
    const std::string a = std::to_string(between(rng, 500, 799)),
                      b = std::to_string(between(rng, 100, 999)),
                      c = std::to_string(between(rng, 100, 999));
    switch (between(rng, 0, 3)) {
        case 0:
            p.phone = a + " " + b + " " + c;
            break;
        case 1:
            p.phone = a + "-" + b + "-" + c;
            break;
        case 2:
            p.phone = "+48 " + a + " " + b + " " + c;
            break;
        default:
            p.phone = a + b + c;
            break;
    }
    std::string number = std::to_string(between(rng, 1, 120));
    if (chance(rng, 0.5)) number += "/" + std::to_string(between(rng, 1, 40));
    p.street = "ul. " + pick(rng, STREETS) + " " + number;
    p.town_line = two(between(rng, 0, 99)) + "-" + std::to_string(between(rng, 100, 999)) + " " +
                  pick(rng, TOWNS);
    auto ascii = [](std::string s) {
        const std::vector<std::pair<std::string, std::string>> map = {
            {"ą", "a"}, {"ć", "c"}, {"ę", "e"}, {"ł", "l"}, {"ń", "n"}, {"ó", "o"}, {"ś", "s"},
            {"ź", "z"}, {"ż", "z"}, {"Ł", "l"}, {"Ś", "s"}, {"Ż", "z"}, {"Ź", "z"}};
        for (const auto& [from, to] : map)
            for (std::size_t at; (at = s.find(from)) != std::string::npos;)
                s.replace(at, from.size(), to);
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    p.email = ascii(p.first) + "." + ascii(p.last) + "@" +
              pick(rng, std::vector<std::string>{"poczta.pl", "wp.pl", "onet.pl", "gmail.com"});
    return p;
}

// ---------------------------------------------------------------------------------------
// Drawing with the truth of every word

struct Seg {
    Seg(std::string t, std::string k = {}, bool n = false)
        : text(std::move(t)), kind(std::move(k)), neutral(n) {}
    std::string text;
    std::string kind;  // empty: other words
    bool neutral = false;
};

class Canvas {
  public:
    Canvas(Document& doc, int w, int h, QColor paper) : doc_(doc) {
        doc_.image = QImage(w, h, QImage::Format_RGB32);
        doc_.image.fill(paper);
        doc_.ink = QImage(w, h, QImage::Format_Grayscale8);
        doc_.ink.fill(Qt::white);
        painter_.begin(&doc_.image);
        painter_.setRenderHint(QPainter::TextAntialiasing, true);
        ink_.begin(&doc_.ink);
        ink_.setPen(Qt::black);
    }
    ~Canvas() {
        painter_.end();
        ink_.end();
    }

    void font(const QString& family, int px, bool bold = false) {
        QFont f(family);
        f.setPixelSize(px);
        f.setBold(bold);
        painter_.setFont(f);
        ink_.setFont(f);
    }
    void ink(QColor c) { painter_.setPen(c); }
    void fill(const QRect& r, QColor c) { painter_.fillRect(r, c); }
    void frame(const QRect& r, QColor c) {
        const QPen keep = painter_.pen();
        painter_.setPen(c);
        painter_.drawRect(r);
        painter_.setPen(keep);
    }
    [[nodiscard]] int line_height() const { return QFontMetrics(painter_.font()).height(); }
    [[nodiscard]] int ascent() const { return QFontMetrics(painter_.font()).ascent(); }
    [[nodiscard]] int advance(const std::string& s) const {
        return QFontMetrics(painter_.font()).horizontalAdvance(QString::fromStdString(s));
    }

    // Draws the segments one after another from x on the baseline; returns the end.
    int draw(int x, int baseline, const std::vector<Seg>& segs) {
        const QFontMetrics fm(painter_.font());
        const int space = fm.horizontalAdvance(QLatin1Char(' '));
        for (const Seg& seg : segs) {
            const int occ = begin_occurrence(seg);
            for (const QString& w :
                 QString::fromStdString(seg.text).split(' ', Qt::SkipEmptyParts)) {
                x = word(x, baseline, w, occ, seg.neutral) + space;
            }
        }
        return x;
    }

    // A paragraph wrapped at width; a "\n" inside a segment breaks the line there.
    int paragraph(int x, int baseline, int width, const std::vector<Seg>& segs,
                  double pitch = 1.35) {
        const QFontMetrics fm(painter_.font());
        const int space = fm.horizontalAdvance(QLatin1Char(' '));
        const int step = static_cast<int>(fm.height() * pitch);
        int cx = x;
        for (const Seg& seg : segs) {
            const int occ = begin_occurrence(seg);
            QString text = QString::fromStdString(seg.text);
            text.replace(QStringLiteral("\n"), QStringLiteral(" \n "));
            for (const QString& w : text.split(' ', Qt::SkipEmptyParts)) {
                if (w == QStringLiteral("\n")) {
                    cx = x;
                    baseline += step;
                    continue;
                }
                if (cx > x && cx + fm.horizontalAdvance(w) > x + width) {
                    cx = x;
                    baseline += step;
                }
                cx = word(cx, baseline, w, occ, seg.neutral) + space;
            }
        }
        return baseline + step;
    }

    // Digits one per box, as forms print a PESEL.
    int boxed_digits(int x, int baseline, const std::string& digits, const std::string& kind) {
        const QFontMetrics fm(painter_.font());
        const int cell = fm.height();
        Seg seg{digits, kind};
        const int occ = begin_occurrence(seg);
        for (char d : digits) {
            frame(QRect(x, baseline - fm.ascent() - 1, cell, cell + 1), painter_.pen().color());
            const QString s{QLatin1Char(d)};
            word(x + (cell - fm.horizontalAdvance(s)) / 2, baseline, s, occ, false);
            x += cell;
        }
        return x + fm.horizontalAdvance(QLatin1Char(' '));
    }

  private:
    Document& doc_;
    QPainter painter_;
    QPainter ink_;

    int begin_occurrence(const Seg& seg) {
        if (seg.kind.empty()) return -1;
        doc_.identifiers.push_back({seg.kind, seg.text, {}});
        return static_cast<int>(doc_.identifiers.size()) - 1;
    }

    int word(int x, int baseline, const QString& w, int occ, bool neutral) {
        painter_.drawText(x, baseline, w);
        ink_.drawText(x, baseline, w);
        const QFontMetrics fm(painter_.font());
        QRect ink = fm.tightBoundingRect(w);
        ink.translate(x, baseline);
        TruthWord t{w.toStdString(), QPolygonF(QRectF(ink.adjusted(-1, -1, 1, 1))), occ, neutral};
        if (occ >= 0) doc_.identifiers[occ].words.push_back(static_cast<int>(doc_.words.size()));
        doc_.words.push_back(std::move(t));
        return x + fm.horizontalAdvance(w);
    }
};

QString family(Rng& rng, bool serif) {
    const QStringList installed = QFontDatabase::families();
    std::vector<QString> options;
    for (const char* name : serif ? std::vector<const char*>{"DejaVu Serif", "Liberation Serif"}
                                  : std::vector<const char*>{"DejaVu Sans", "Liberation Sans",
                                                             "DejaVu Sans Condensed"}) {
        if (installed.contains(QString::fromUtf8(name))) options.push_back(QString::fromUtf8(name));
    }
    if (options.empty()) options.push_back(QFont().family());
    return pick(rng, options);
}

// ---------------------------------------------------------------------------------------
// Content

const std::vector<std::string> CLINICS = {"Przychodnia Zdrowie sp. z o.o.", "NZOZ Medyk",
                                          "Centrum Medyczne Rodzina", "Poradnia POZ Pod Lipami"};
const std::vector<std::string> CLINIC_TOWNS = {"Warszawa", "Katowice", "Szczecin", "Olsztyn"};
const std::vector<std::string> DOCTORS = {"Adam Nowicki", "Ewa Sikora", "Robert Baran",
                                          "Monika Górska"};
const std::vector<std::string> REGONS = {"123456785", "472836190", "015432876"};
const std::vector<std::string> NIPS = {"526-104-08-28", "725-18-01-126", "951-222-33-44"};

std::vector<Seg> diagnoses(Rng& rng) {
    const std::vector<std::string> all = {"E11.9 Cukrzyca typu 2",      "I10 Nadciśnienie tętnicze",
                                          "E78.0 Hipercholesterolemia", "J45.0 Astma",
                                          "M54.5 Ból krzyża",           "K21.0 Choroba refluksowa"};
    return {{"Rozpoznanie:"}, {pick(rng, all) + ","}, {pick(rng, all)}};
}

std::vector<Seg> medicines(Rng& rng) {
    const std::vector<std::string> all = {
        "Metformina 500 mg 2 x 1", "Ramipril 5 mg 1 x 1",    "Atorwastatyna 20 mg wieczorem",
        "Bisoprolol 2,5 mg rano",  "Amlodypina 10 mg 1 x 1", "Pantoprazol 40 mg na czczo"};
    return {{"Zalecenia:"}, {pick(rng, all) + ","}, {pick(rng, all) + "."}};
}

std::vector<Seg> labs(Rng& rng) {
    return {{"Glukoza " + std::to_string(between(rng, 80, 180)) + " mg/dl, HbA1c " +
             std::to_string(between(rng, 5, 8)) + "," + std::to_string(between(rng, 0, 9)) +
             " %, LDL " + std::to_string(between(rng, 70, 190)) + " mg/dl, RR " +
             std::to_string(between(rng, 110, 160)) + "/" + std::to_string(between(rng, 60, 95)) +
             " mmHg."}};
}

std::string visit_date(Rng& rng) {
    return two(between(rng, 1, 28)) + "." + two(between(rng, 1, 12)) + "." +
           std::to_string(between(rng, 2025, 2027));
}

// A printed letter or certificate; the scan style degrades it afterwards.
void letter(Document& doc, Rng& rng, int w, int h, int px) {
    Canvas c(doc, w, h, Qt::white);
    const QString fam = family(rng, chance(rng, 0.6));
    const Person p = make_person(rng);
    const int margin = w / 12, width = w - 2 * margin;
    c.ink(Qt::black);
    c.font(fam, px, true);
    int y = margin + c.ascent();
    c.draw(margin, y, {{pick(rng, CLINICS)}});
    c.font(fam, px * 4 / 5);
    y += c.line_height() * 13 / 10;
    c.draw(margin, y, {{"REGON " + pick(rng, REGONS) + ", NIP " + pick(rng, NIPS)}});
    y += c.line_height() * 13 / 10;
    c.draw(margin + width / 2, y, {{pick(rng, CLINIC_TOWNS) + ", dnia " + visit_date(rng)}});
    c.font(fam, px * 6 / 5, true);
    y += c.line_height() * 2;
    c.draw(margin, y,
           {{pick(rng, std::vector<std::string>{"KARTA INFORMACYJNA", "SKIEROWANIE",
                                                "ZAŚWIADCZENIE LEKARSKIE"})}});
    c.font(fam, px);
    y += c.line_height() * 2;
    // The patient's block, in one of the ways letters write it.
    const bool broken = chance(rng, 0.25);
    std::vector<Seg> block = {{"Pacjent:"}, {p.first + " " + p.last, "DANE_OSOBOWE"}};
    if (broken) {
        block.push_back({"PESEL"});
        block.push_back({p.pesel.substr(0, 6) + "\n" + p.pesel.substr(6), "PESEL"});
    } else {
        block.push_back({"PESEL:"});
        block.push_back({p.pesel, "PESEL"});
    }
    block.push_back({"\n"});
    block.push_back({chance(rng, 0.5) ? "ur." : "Data urodzenia:"});
    block.push_back({p.birth + ",", "DATA_UR"});
    block.push_back({"zam."});
    block.push_back({p.street + ",", "ADRES"});
    block.push_back({p.town_line, "ADRES"});
    block.push_back({"\n"});
    block.push_back({"tel."});
    block.push_back({p.phone + ",", "TEL"});
    block.push_back({"e-mail:"});
    block.push_back({p.email, "EMAIL"});
    y = c.paragraph(margin, y, width, block);
    y += c.line_height() / 2;
    std::vector<Seg> text = {
        {"U"},
        {p.female ? "Pani" : "Pana"},
        {p.first + " " + p.last, "DANE_OSOBOWE"},
        {"rozpoznano schorzenia przewlekłe, leczone w naszej poradni od " + visit_date(rng) + "."}};
    y = c.paragraph(margin, y, width, text);
    y = c.paragraph(margin, y, width, diagnoses(rng));
    y = c.paragraph(margin, y, width, medicines(rng));
    y = c.paragraph(margin, y, width, labs(rng));
    y += c.line_height();
    c.draw(margin + width / 2, y, {{"lek."}, {pick(rng, DOCTORS), "", true}});
    y += c.line_height() * 13 / 10;
    c.draw(margin + width / 2, y, {{"NPWZ " + std::to_string(between(rng, 1000000, 9999999))}});
}

// Paper grain, a slight turn and JPEG artefacts; the word outlines turn with the page.
void degrade(Document& doc, Rng& rng) {
    const double angle =
        std::uniform_real_distribution<double>(0.6, 2.0)(rng) * (chance(rng, 0.5) ? 1 : -1);
    QTransform turn;
    turn.rotate(angle);
    const QImage& src = doc.image;
    const QTransform exact = QImage::trueMatrix(turn, src.width(), src.height());
    const QImage turned =
        src.convertToFormat(QImage::Format_ARGB32).transformed(turn, Qt::SmoothTransformation);
    // The scanner's page keeps the sheet's size: the turned sheet is cut around its centre.
    const int dx = (turned.width() - src.width()) / 2, dy = (turned.height() - src.height()) / 2;
    QImage page(src.size(), QImage::Format_RGB32);
    page.fill(QColor(238, 236, 228));
    {
        QPainter painter(&page);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(-dx, -dy, turned);
    }
    std::normal_distribution<double> grain(0, 9);
    for (int y = 0; y < page.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const int n = static_cast<int>(grain(rng));
            const QRgb v = row[x];
            row[x] = qRgb(std::clamp(qRed(v) + n, 0, 255), std::clamp(qGreen(v) + n, 0, 255),
                          std::clamp(qBlue(v) + n, 0, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "JPEG", between(rng, 35, 60));
    doc.image.loadFromData(jpeg, "JPEG");
    doc.image = doc.image.convertToFormat(QImage::Format_RGB32);
    for (TruthWord& w : doc.words) w.outline = exact.map(w.outline).translated(-dx, -dy);
    const QImage ink_turned =
        doc.ink.convertToFormat(QImage::Format_ARGB32).transformed(turn, Qt::SmoothTransformation);
    QImage ink(src.size(), QImage::Format_Grayscale8);
    ink.fill(Qt::white);
    {
        QPainter painter(&ink);
        painter.drawImage(-dx, -dy, ink_turned);
    }
    doc.ink = ink;
}

struct Theme {
    QColor paper, panel, ink, muted, bar, bar_ink, heading, heading_ink, selected, grid;
};

// A records program: title bar, the patient's strip, a patient list, the visit's notes, a form
// with the PESEL one digit per box, a status bar with the clinic's numbers.
void screenshot(Document& doc, Rng& rng, int w, int h, bool dark) {
    const Theme t = dark ? Theme{QColor(0x1e, 0x1e, 0x1e), QColor(0x25, 0x25, 0x26),
                                 QColor(0xd4, 0xd4, 0xd4), QColor(0x9d, 0x9d, 0x9d),
                                 QColor(0x3c, 0x3c, 0x3c), QColor(0xcc, 0xcc, 0xcc),
                                 QColor(0x09, 0x47, 0x71), Qt::white,
                                 QColor(0x26, 0x4f, 0x78), QColor(0x3f, 0x3f, 0x46)}
                         : Theme{QColor(0xf0, 0xf0, 0xf0), Qt::white,
                                 QColor(0x20, 0x20, 0x20), QColor(0x60, 0x60, 0x60),
                                 QColor(0x2b, 0x57, 0x97), Qt::white,
                                 QColor(0xdd, 0xe4, 0xee), QColor(0x20, 0x20, 0x20),
                                 QColor(0xcc, 0xe8, 0xff), QColor(0xc8, 0xc8, 0xc8)};
    Canvas c(doc, w, h, t.paper);
    const QString fam = family(rng, false);
    const int px = between(rng, 9, 11);
    const Person p = make_person(rng);
    c.fill(QRect(0, 0, w, 26), t.bar);
    c.font(fam, px + 1, true);
    c.ink(t.bar_ink);
    c.draw(8, 17,
           {{"SOMED - Gabinet " + std::to_string(between(rng, 1, 9)) + " - lek."},
            {pick(rng, DOCTORS), "", true}});
    // The patient's strip.
    c.fill(QRect(0, 26, w, 24), t.panel);
    c.font(fam, px + 1);
    c.ink(t.ink);
    int x = c.draw(8, 43, {{"Pacjent:"}, {p.first + " " + p.last, "DANE_OSOBOWE"}});
    x = c.draw(x + 16, 43, {{"PESEL:"}, {p.pesel, "PESEL"}});
    x = c.draw(x + 16, 43, {{"Wiek: " + std::to_string(between(rng, 18, 90)) + " l."}});
    c.draw(x + 16, 43, {{"Tel.:"}, {p.phone, "TEL"}});

    // The patient list.
    const int list_w = w * 45 / 100;
    const int row_h = px + 8;
    int y = 62;
    c.fill(QRect(6, y, list_w, row_h), t.heading);
    c.font(fam, px, true);
    c.ink(t.heading_ink);
    const std::array<int, 5> cols = {10, 34, 34 + list_w * 34 / 100, 34 + list_w * 56 / 100,
                                     34 + list_w * 76 / 100};
    const int base = y + row_h - 5;
    c.draw(cols[0], base, {{"Lp."}});
    c.draw(cols[1], base, {{"Nazwisko i imię"}});
    c.draw(cols[2], base, {{"PESEL"}});
    c.draw(cols[3], base, {{"Data ur."}});
    c.draw(cols[4], base, {{"Data wizyty"}});
    c.font(fam, px);
    const int rows = between(rng, 5, 9);
    for (int r = 0; r < rows; ++r) {
        y += row_h;
        if (r == 2) c.fill(QRect(6, y, list_w, row_h), t.selected);
        c.ink(t.ink);
        const Person q = make_person(rng);
        const int b = y + row_h - 5;
        c.draw(cols[0], b, {{std::to_string(r + 1) + "."}});
        c.draw(cols[1], b, {{q.last + " " + q.first, "DANE_OSOBOWE"}});
        c.draw(cols[2], b, {{q.pesel, "PESEL"}});
        c.draw(cols[3], b, {{q.birth, "DATA_UR"}});
        c.draw(cols[4], b, {{visit_date(rng)}});
    }
    for (int k = 0; k <= rows + 1; ++k) c.fill(QRect(6, 62 + k * row_h, list_w, 1), t.grid);

    // The visit's notes.
    const int nx = list_w + 24, nw = w - nx - 12;
    c.fill(QRect(nx - 6, 58, nw + 12, h - 58 - 30), t.panel);
    c.ink(t.ink);
    c.font(fam, px + 1);
    y = 62 + c.ascent();
    y = c.paragraph(
        nx, y, nw,
        {{"Wywiad: pacjent zgłasza się na wizytę kontrolną, bez dolegliwości ostrych."}});
    y = c.paragraph(nx, y, nw, diagnoses(rng));
    y = c.paragraph(nx, y, nw, medicines(rng));
    y = c.paragraph(nx, y, nw, labs(rng));
    y = c.paragraph(nx, y, nw,
                    {{"Adres:"},
                     {p.street + ",", "ADRES"},
                     {p.town_line, "ADRES"},
                     {"\n"},
                     {"Data ur.:"},
                     {p.birth, "DATA_UR"},
                     {"e-mail:"},
                     {p.email, "EMAIL"}});
    y += c.line_height();
    c.ink(t.muted);
    c.draw(nx, y, {{"Formularz ZUS ZLA - PESEL:"}});
    c.ink(t.ink);
    c.boxed_digits(nx + c.advance("Formularz ZUS ZLA - PESEL: ") + 4, y, p.pesel, "PESEL");
    // The status bar.
    c.fill(QRect(0, h - 22, w, 22), t.bar);
    c.ink(t.bar_ink);
    c.font(fam, px);
    c.draw(8, h - 7,
           {{pick(rng, CLINICS) + " | REGON " + pick(rng, REGONS) + " | NIP " + pick(rng, NIPS) +
             " | Data wizyty: " + visit_date(rng)}});
}

// A laboratory report: the patient's block, then the results as a table.
void lab_sheet(Document& doc, Rng& rng, int w, int h) {
    Canvas c(doc, w, h, Qt::white);
    const QString fam = family(rng, chance(rng, 0.3));
    const int px = between(rng, 16, 22);
    const Person p = make_person(rng);
    const int margin = w / 14;
    c.ink(Qt::black);
    c.font(fam, px, true);
    int y = margin + c.ascent();
    c.draw(margin, y, {{"Laboratorium " + pick(rng, CLINICS)}});
    c.font(fam, px * 4 / 5);
    y += c.line_height() * 13 / 10;
    c.draw(margin, y, {{"REGON " + pick(rng, REGONS) + " NIP " + pick(rng, NIPS)}});
    c.font(fam, px + 2, true);
    y += c.line_height() * 2;
    c.draw(margin, y, {{"SPRAWOZDANIE Z BADAŃ LABORATORYJNYCH"}});
    c.font(fam, px);
    const int col2 = margin + w * 22 / 100;
    const std::vector<std::pair<std::vector<Seg>, std::vector<Seg>>> rows = {
        {{{"Imię i nazwisko:"}}, {{p.first + " " + p.last, "DANE_OSOBOWE"}}},
        {{{"PESEL:"}}, {{p.pesel, "PESEL"}}},
        {{{"Data ur.:"}}, {{p.birth, "DATA_UR"}}},
        {{{"Adres:"}}, {{p.street + ",", "ADRES"}, {p.town_line, "ADRES"}}},
        {{{"Telefon:"}}, {{p.phone, "TEL"}}},
        {{{"Data pobrania:"}}, {{visit_date(rng) + " 07:45"}}},
        {{{"Nr zlecenia:"}}, {{std::to_string(between(rng, 100000, 999999)) + "/27"}}},
    };
    y += c.line_height() * 3 / 2;
    for (const auto& [label, value] : rows) {
        c.draw(margin, y, label);
        c.draw(col2, y, value);
        y += c.line_height() * 12 / 10;
    }
    y += c.line_height();
    const std::array<int, 4> cols = {margin, margin + w * 34 / 100, margin + w * 50 / 100,
                                     margin + w * 66 / 100};
    c.font(fam, px, true);
    c.draw(cols[0], y, {{"Badanie"}});
    c.draw(cols[1], y, {{"Wynik"}});
    c.draw(cols[2], y, {{"Jednostka"}});
    c.draw(cols[3], y, {{"Zakres referencyjny"}});
    c.fill(QRect(margin, y + 6, w - 2 * margin, 2), Qt::black);
    c.font(fam, px);
    const std::vector<std::array<std::string, 4>> results = {
        {"Glukoza", std::to_string(between(rng, 70, 180)), "mg/dl", "70 - 99"},
        {"Cholesterol całkowity", std::to_string(between(rng, 150, 290)), "mg/dl", "< 190"},
        {"Cholesterol HDL", std::to_string(between(rng, 30, 80)), "mg/dl", "> 40"},
        {"Triglicerydy", std::to_string(between(rng, 60, 300)), "mg/dl", "< 150"},
        {"Kreatynina", "0," + std::to_string(between(rng, 6, 9)), "mg/dl", "0,6 - 1,2"},
        {"eGFR", std::to_string(between(rng, 45, 110)), "ml/min/1,73m2", "> 60"},
        {"TSH", "1," + std::to_string(between(rng, 10, 99)), "uIU/ml", "0,27 - 4,2"},
        {"Hemoglobina",
         "1" + std::to_string(between(rng, 2, 6)) + "," + std::to_string(between(rng, 0, 9)),
         "g/dl", "12,0 - 16,0"},
    };
    for (const auto& r : results) {
        y += c.line_height() * 13 / 10;
        for (std::size_t k = 0; k < 4; ++k) c.draw(cols[k], y, {{r[k]}});
    }
    y += c.line_height() * 2;
    c.draw(margin, y,
           {{"Autoryzował: mgr"}, {pick(rng, DOCTORS), "", true}, {", diagnosta laboratoryjny"}});
}

}  // namespace

std::vector<std::string> document_styles() {
    return {"list", "skan", "zrzut_jasny", "zrzut_ciemny", "wyniki"};
}

std::vector<Document> make_documents(int per_style, unsigned seed) {
    Rng rng(seed);
    std::vector<Document> docs;
    for (const std::string& style : document_styles()) {
        for (int k = 0; k < per_style; ++k) {
            Document doc;
            doc.style = style;
            doc.name = style + "-" + std::to_string(k + 1);
            if (style == "list") {
                letter(doc, rng, 1240, 1100, between(rng, 22, 28));
            } else if (style == "skan") {
                letter(doc, rng, 1240, 1100, between(rng, 24, 30));
                degrade(doc, rng);
            } else if (style == "zrzut_jasny" || style == "zrzut_ciemny") {
                screenshot(doc, rng, 1280, 720, style == "zrzut_ciemny");
            } else {
                lab_sheet(doc, rng, 1240, 1240);
            }
            docs.push_back(std::move(doc));
        }
    }
    return docs;
}

Document full_hd_screenshot(unsigned seed) {
    Rng rng(seed);
    Document doc;
    doc.style = "zrzut_jasny";
    doc.name = "full-hd";
    screenshot(doc, rng, 1920, 1080, false);
    return doc;
}

Document a4_page(unsigned seed) {
    Rng rng(seed);
    Document doc;
    doc.style = "skan";
    doc.name = "a4-200dpi";
    letter(doc, rng, 1654, 2339, 30);
    degrade(doc, rng);
    return doc;
}

void one_core(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT")) return;
#ifdef __linux__
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
#endif
    qputenv("OMP_THREAD_LIMIT", "1");
}

}  // namespace kelvora::bench

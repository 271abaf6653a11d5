#pragma once
// Small test images drawn on the spot: lines of text in a font picked from what is installed,
// with the box of every word as drawn.
#include <gtest/gtest.h>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <string>
#include <vector>

namespace kelvora::testing {

// QFont needs a GUI application; the offscreen platform needs no display.
class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "redaction_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    QGuiApplication* app_ = nullptr;
};

// A sans-serif family that is installed; the tests never depend on which one.
inline QString sans_family() {
    const QStringList families = QFontDatabase::families();
    for (const char* name : {"DejaVu Sans", "Liberation Sans", "Noto Sans", "Arial"})
        if (families.contains(QString::fromUtf8(name))) return QString::fromUtf8(name);
    return QFont().family();
}

struct DrawnWord {
    std::string text;
    QRect box;  // the ink's bounding box as the font reports it
};

struct Drawn {
    QImage image;
    std::vector<DrawnWord> words;
};

struct TextStyle {
    int pixel_size = 28;
    QColor ink = Qt::black;
    QColor paper = Qt::white;
    int margin = 20;
    double line_gap = 1.6;  // line pitch in font heights
};

// Draws each line (words split at blanks; two blanks leave a wider gap) on its own row.
inline Drawn draw_lines(const std::vector<std::string>& lines, const TextStyle& style = {}) {
    QFont font(sans_family());
    font.setPixelSize(style.pixel_size);
    const QFontMetrics fm(font);
    int width = 0;
    for (const std::string& line : lines)
        width = std::max(width, fm.horizontalAdvance(QString::fromStdString(line)));
    const int pitch = static_cast<int>(fm.height() * style.line_gap);
    Drawn out;
    out.image =
        QImage(width + 2 * style.margin, static_cast<int>(lines.size()) * pitch + 2 * style.margin,
               QImage::Format_RGB32);
    out.image.fill(style.paper);
    QPainter painter(&out.image);
    painter.setFont(font);
    painter.setPen(style.ink);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const QString line = QString::fromStdString(lines[k]);
        const int baseline = style.margin + static_cast<int>(k) * pitch + fm.ascent();
        int x = style.margin;
        const QStringList parts = line.split(QLatin1Char(' '));
        for (const QString& part : parts) {
            if (!part.isEmpty()) {
                painter.drawText(x, baseline, part);
                QRect ink = fm.tightBoundingRect(part);
                ink.translate(x, baseline);
                out.words.push_back({part.toStdString(), ink});
            }
            x += fm.horizontalAdvance(part + QLatin1Char(' '));
        }
    }
    painter.end();
    return out;
}

inline QRect box_of(const Drawn& drawn, const std::string& word) {
    for (const DrawnWord& w : drawn.words)
        if (w.text == word) return w.box;
    ADD_FAILURE() << "no drawn word " << word;
    return {};
}

}  // namespace kelvora::testing

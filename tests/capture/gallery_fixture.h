#pragma once
// What the gallery tests share: a model shown by a view on screen, images, and a wait on the
// event loop. The QApplication comes from gallery_test_main.cpp.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "capture/gallery.h"
#include "test_sync.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace kelvora::capture::test {

using kelvora::test::spin_until;

inline QImage filled(int w, int h, QColor color = QColor(40, 120, 200)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

// A model shown by a view on screen.
class Shown : public ::testing::Test {
  protected:
    void SetUp() override {
        view.resize(400, 600);
        view.set_model(&model);
        view.show();
    }
    std::vector<bool> model_flags() const {
        std::vector<bool> out;
        for (int i = 0; i < model.count(); ++i) out.push_back(model.selected(i));
        return out;
    }
    std::vector<bool> switch_flags() const {
        std::vector<bool> out;
        for (int i = 0; i < view.tile_count(); ++i) out.push_back(view.selected(i));
        return out;
    }
    std::vector<QString> bar_labels() const {
        std::vector<QString> out;
        for (int i = 0; i < view.tile_count(); ++i) out.push_back(view.bar_label_text(i));
        return out;
    }
    QPixmap tile_pixmap(int index) const {
        auto* label = qobject_cast<QLabel*>(view.content_widget(index));
        return label ? label->pixmap() : QPixmap();
    }

    GalleryModel model;
    GalleryView view;
};

}  // namespace kelvora::capture::test

// The resampler behind the editor's canvas: the kernel's known values, and what resampling must
// keep (a flat colour, the requested size, the average of fine detail) and what it must not do
// (pick single pixels as plain sampling would).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>

#include "capture/lanczos.h"

namespace kelvora::capture::test {
namespace {

TEST(Lanczos, KernelValues) {
    struct Case {
        double x;
        double value;
    };
    // sinc(x) * sinc(x / 3): 1 at the centre, 0 at every other whole number and from 3 on.
    const Case cases[] = {{0, 1.0},         {1, 0.0},         {2, 0.0},          {3, 0.0},
                          {-1, 0.0},        {0.5, 0.6079271}, {-0.5, 0.6079271}, {1.5, -0.1350949},
                          {2.5, 0.0243171}, {4, 0.0}};
    for (const auto& c : cases) EXPECT_NEAR(lanczos3(c.x), c.value, 1e-6) << c.x;
}

TEST(Lanczos, FlatColourStaysFlatAtEverySize) {
    QImage flat(37, 23, QImage::Format_RGB32);
    flat.fill(QColor(200, 120, 40));
    for (const QSize size : {QSize(10, 7), QSize(37, 23), QSize(100, 61), QSize(1, 1)}) {
        const QImage out = lanczos_resize(flat, size);
        ASSERT_EQ(out.size(), size);
        for (const QPoint p : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1),
                               QPoint(size.width() / 2, size.height() / 2)})
            EXPECT_EQ(out.pixelColor(p), QColor(200, 120, 40))
                << size.width() << "x" << size.height() << " at " << p.x() << "," << p.y();
    }
}

TEST(Lanczos, FineDetailShrinksToItsAverage) {
    // One-pixel stripes, black and white: halved, every pixel is grey, not a stripe.
    QImage stripes(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage out = lanczos_resize(stripes, QSize(32, 32));
    for (int x = 4; x < 28; ++x) EXPECT_NEAR(qGray(out.pixel(x, 16)), 128, 3) << x;
}

TEST(Lanczos, EnlargingKeepsTheEdgeSharpWithTheLobesRinging) {
    // A black-to-white edge enlarged four times: the lobes darken just before the edge below
    // black's neighbour level and brighten after it, so the edge stays steep.
    QImage edge(8, 1, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x) edge.setPixel(x, 0, x < 4 ? qRgb(60, 60, 60) : qRgb(190, 190, 190));
    const QImage out = lanczos_resize(edge, QSize(32, 1));
    int lowest = 255, highest = 0;
    for (int x = 0; x < 32; ++x) {
        lowest = std::min(lowest, qGray(out.pixel(x, 0)));
        highest = std::max(highest, qGray(out.pixel(x, 0)));
    }
    EXPECT_LT(lowest, 60);
    EXPECT_GT(highest, 190);
    EXPECT_NEAR(qGray(out.pixel(2, 0)), 60, 2);
    EXPECT_NEAR(qGray(out.pixel(29, 0)), 190, 2);
}

TEST(Lanczos, NullAndEmpty) {
    EXPECT_TRUE(lanczos_resize(QImage(), QSize(5, 5)).isNull());
    QImage one(3, 3, QImage::Format_RGB32);
    one.fill(Qt::white);
    EXPECT_TRUE(lanczos_resize(one, QSize(0, 5)).isNull());
}

}  // namespace
}  // namespace kelvora::capture::test

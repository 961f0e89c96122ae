#include "app/ProgramIcon.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(ProgramIcon, IsA32By32SixteenColourFunnelOverBlackBars) {
    const QImage image = app::programIconImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_LE(image.colorCount(), 16);
    QSet<QRgb> used;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) used.insert(image.pixel(x, y));
    EXPECT_LE(used.size(), 16);
    EXPECT_TRUE(used.contains(qRgb(255, 0, 0)));
    // The funnel is red and dark-red stripes in the top half; black bars cross the bottom rows.
    int redTop = 0, blackBottom = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = image.pixel(x, y);
            if (y < 16 && (p == qRgb(255, 0, 0) || p == qRgb(128, 0, 0))) ++redTop;
            if (y >= 22 && image.pixel(x, y) == qRgb(0, 0, 0)) ++blackBottom;
        }
    EXPECT_GT(redTop, 200);
    EXPECT_GT(blackBottom, 100);

    const QImage shown = app::programIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);      // outside the drawing: transparent
    EXPECT_EQ(qAlpha(shown.pixel(16, 8)), 255);   // the funnel
    EXPECT_EQ(qAlpha(shown.pixel(16, 25)), 255);  // a bar
}

}  // namespace

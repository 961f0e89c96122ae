#include "app/ProgramIcon.h"

#include <QBitmap>
#include <QPixmap>

#include <cstdlib>

namespace app {

namespace {
constexpr int kSize = 32;

// The classic 16-colour palette; the drawing uses only a few of its entries.
enum Colour : uchar {
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Silver,
    Grey,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White
};
const QRgb kPalette[16] = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

// Where the funnel is, row by row: the first and last column it covers (-1 when it has none).
struct Span {
    int from = -1, to = -1;
};

Span funnelRow(int y) {
    constexpr int rimTop = 1, coneBottom = 15, spoutBottom = 20, centre = 16;
    if (y < rimTop || y > spoutBottom) return {};
    if (y > coneBottom) return {centre - 2, centre + 1};  // the spout, four pixels wide
    // The cone narrows from 28 pixels at the rim to 6 at its bottom.
    const int halfWidth = 14 - (y - rimTop) * 11 / (coneBottom - rimTop);
    return {centre - halfWidth, centre + halfWidth - 1};
}

// The bars the funnel pours into: rows of a table of different lengths.
bool onBar(int x, int y) {
    struct Bar {
        int top, left, right;
    };
    constexpr Bar bars[] = {{22, 4, 27}, {25, 2, 29}, {28, 4, 27}, {31, 6, 25}};
    for (const Bar& b : bars)
        if ((y == b.top || y == b.top + 1) && x >= b.left && x <= b.right) return true;
    return false;
}

bool isTransparent(int x, int y) {
    const Span s = funnelRow(y);
    return !(x >= s.from && x <= s.to) && !onBar(x, y);
}
}  // namespace

QImage programIconImage() {
    QImage image(kSize, kSize, QImage::Format_Indexed8);
    image.setColorCount(16);
    for (int i = 0; i < 16; ++i) image.setColor(i, kPalette[i]);
    image.fill(Black);

    for (int y = 0; y < kSize; ++y) {
        const Span s = funnelRow(y);
        for (int x = 0; x < kSize; ++x) {
            if (onBar(x, y)) continue;  // black already
            if (x < s.from || x > s.to) continue;
            const bool outline = x == s.from || x == s.to || y == 1 || funnelRow(y + 1).from < 0;
            const bool stripe = ((x + y) / 3) % 2 == 0;  // diagonal stripes
            uchar colour = outline ? Maroon : (stripe ? Red : Maroon);
            if (!outline && y == 2) colour = White;  // the rim's highlight
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

QIcon programIcon() {
    // In a mask, colour 1 (black) keeps a pixel and colour 0 (white) makes it transparent.
    QImage mask(kSize, kSize, QImage::Format_Mono);
    mask.setColorCount(2);
    mask.setColor(0, qRgb(255, 255, 255));
    mask.setColor(1, qRgb(0, 0, 0));
    mask.fill(0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (!isTransparent(x, y)) mask.setPixel(x, y, 1);
    QPixmap pixmap = QPixmap::fromImage(programIconImage());
    pixmap.setMask(QBitmap::fromImage(mask));
    return QIcon(pixmap);
}

}  // namespace app

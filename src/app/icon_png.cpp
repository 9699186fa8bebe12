// Draws the app's icon as a PNG at the size given, from the same shapes as
// data/icons/com.tidvane.Tidvane.svg (desktops that show no SVG icons take it).

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>

namespace {

QPainterPath sparkle(double cx, double cy, double r, double bend) {
    // Four points joined by curves that bend towards the centre.
    QPainterPath path;
    path.moveTo(cx, cy - r);
    path.cubicTo(cx + bend * 0.1, cy - r * 0.4, cx + r * 0.4, cy - bend * 0.1, cx + r, cy);
    path.cubicTo(cx + r * 0.4, cy + bend * 0.1, cx + bend * 0.1, cy + r * 0.4, cx, cy + r);
    path.cubicTo(cx - bend * 0.1, cy + r * 0.4, cx - r * 0.4, cy + bend * 0.1, cx - r, cy);
    path.cubicTo(cx - r * 0.4, cy - bend * 0.1, cx - bend * 0.1, cy - r * 0.4, cx, cy - r);
    path.closeSubpath();
    return path;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <size> <output.png>\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) return 2;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    QLinearGradient tile(0, 16, 0, 240);
    tile.setColorAt(0, QColor(0x3d, 0x8b, 0xff));
    tile.setColorAt(1, QColor(0x5e, 0x3f, 0xd6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(16, 16, 224, 224), 52, 52);

    painter.setBrush(Qt::white);
    painter.drawPath(sparkle(128, 128, 80, 16));
    painter.setBrush(QColor(255, 255, 255, 217));
    painter.drawPath(sparkle(190, 78, 26, 5));
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}

/*
 * Paints the tool-bar and program icons at several sizes and collects the pixmaps in a QIcon, from
 * which Qt picks the one that fits. For the tool bar, Draw prepares a transparent pixmap and
 * passes its painter to one drawing function per button, which works in 23 x 16 logical units
 * whatever the scale. The program icon instead walks a list of shapes given in canvas units.
 */
#include "app/toolbarimages.h"

#include "app/programicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int IMAGE_WIDTH = 23;
constexpr int IMAGE_HEIGHT = 16;

const QColor INK(32, 32, 32);
const QColor SCREEN_BLUE(85, 85, 255);
const QColor AREA_BLUE(153, 153, 255);

void DrawExit(QPainter &p)
{
    // An open door with an arrow leaving through it.
    p.setPen(QPen(INK, 1));
    p.setBrush(QColor(190, 150, 100));
    p.drawRect(2, 1, 8, 13);
    p.setBrush(QColor(120, 80, 40));
    // The leaf is hinged on the frame's left edge at x = 2; its free edge at x = 7 sits lower,
    // from 3 to 15, so the door looks swung open.
    p.drawPolygon(QPolygon({QPoint(2, 1), QPoint(7, 3), QPoint(7, 15), QPoint(2, 14)}));
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.drawLine(11, 8, 20, 8);
    // Both strokes end at (20, 8), the end of the shaft, and form the arrow head.
    p.drawLine(17, 5, 20, 8);
    p.drawLine(17, 11, 20, 8);
}

void DrawSettings(QPainter &p)
{
    // A gear wheel.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 110));
    const QPointF c(11.5, 8);
    QPainterPath gear;
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        // Qt applies the transform added last first: a tooth is turned about the origin, then
        // moved to the centre. In the other order the teeth would be scattered around the image's
        // corner. The tooth starts out pointing up; i = 2 turns it by 90 degrees to point right.
        t.translate(c.x(), c.y());
        t.rotate(i * 45.0);
        gear.addPolygon(t.map(QPolygonF(QRectF(-1.5, -7.5, 3, 4))));
    }
    gear.addEllipse(c, 5.2, 5.2);
    p.drawPath(gear.simplified());
    p.setBrush(QColor(230, 230, 230));
    p.drawEllipse(c, 2, 2);
}

void DrawClearScreen(QPainter &p)
{
    // A page of log lines with an eraser across it.
    p.setPen(QPen(INK, 1));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 12, 14);
    p.setPen(QPen(QColor(140, 140, 140), 1));
    for (int y = 4; y <= 12; y += 2)
        p.drawLine(5, y, 13, y);
    p.setPen(QPen(INK, 1));
    p.setBrush(QColor(230, 110, 130));
    p.drawPolygon(QPolygon({QPoint(12, 13), QPoint(18, 7), QPoint(21, 10), QPoint(15, 16)}));
}

void DrawDeviceConfiguration(QPainter &p)
{
    // A monitor showing an on-screen menu with one highlighted row.
    p.setPen(QPen(INK, 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(1, 1, 20, 11);
    p.fillRect(3, 3, 17, 8, AREA_BLUE);
    // Painted after the menu area, since it covers part of it.
    p.fillRect(3, 6, 17, 2, SCREEN_BLUE);
    p.setPen(QPen(INK, 1));
    p.drawLine(8, 14, 14, 14);
    p.drawLine(11, 12, 11, 14);
}

// A white question mark on a blue disc.
void DrawAbout(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 200));
    p.drawEllipse(QPointF(11.5, 8), 7, 7);
    QFont font;
    font.setBold(true);
    // A size in pixels, not points, keeps the glyph in proportion to the 16-unit height whatever
    // the screen's DPI.
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT), Qt::AlignCenter, QStringLiteral("?"));
}

QPixmap Draw(ToolImage image, int nScale)
{
    QPixmap pm(IMAGE_WIDTH * nScale, IMAGE_HEIGHT * nScale);
    // Set before the painter is created, so that its coordinates stay logical: at scale 2 the
    // pixmap has 46 x 32 pixels but is still drawn as 23 x 16.
    pm.setDevicePixelRatio(nScale);
    // A new pixmap's contents are undefined until filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case ToolImage::Exit:
        DrawExit(p);
        break;
    case ToolImage::Settings:
        DrawSettings(p);
        break;
    case ToolImage::ClearScreen:
        DrawClearScreen(p);
        break;
    case ToolImage::DeviceConfiguration:
        DrawDeviceConfiguration(p);
        break;
    case ToolImage::About:
        DrawAbout(p);
        break;
    }
    return pm;
}

} // namespace

QIcon ToolBarIcon(ToolImage image)
{
    QIcon icon;
    for (int nScale : {1, 2, 3})
        icon.addPixmap(Draw(image, nScale));
    return icon;
}

QIcon ProgramIcon()
{
    // The colour comes out opaque; this fromRgb ignores any alpha bits.
    const auto colour = [](uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); };
    QIcon icon;
    for (int nSize : {16, 32, 48, 64, 128}) {
        QPixmap pm(nSize, nSize);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The double conversion avoids an integer division, which would give 0 for sizes below the
        // canvas size.
        p.scale(nSize / double(PROGRAM_ICON_CANVAS), nSize / double(PROGRAM_ICON_CANVAS));
        for (const IconShape &s : ProgramIconShapes()) {
            // A square cap, as the SVG's lines have.
            p.setPen(s.stroke == NO_COLOUR ? QPen(Qt::NoPen) : QPen(colour(s.stroke), s.strokeWidth));
            p.setBrush(s.fill == NO_COLOUR ? QBrush(Qt::NoBrush) : QBrush(colour(s.fill)));
            // For a line, w and h are the offset from its start to its end, not a size.
            if (s.kind == IconShape::Line)
                p.drawLine(QPointF(s.x, s.y), QPointF(s.x + s.w, s.y + s.h));
            else if (s.kind == IconShape::RoundedRect)
                p.drawRoundedRect(QRectF(s.x, s.y, s.w, s.h), s.r, s.r);
            else
                p.drawRect(QRectF(s.x, s.y, s.w, s.h));
        }
        icon.addPixmap(pm);
    }
    return icon;
}

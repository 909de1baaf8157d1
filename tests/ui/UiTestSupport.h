#pragma once

// Small helpers shared by the UI tests.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <ostream>

// Readable colours in failure messages.
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgb(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace uitest {

// What the widget shows, as pixels.
inline QImage Snapshot(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor PixelAt(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// A mouse event at a global point. QTest takes widget coordinates and maps
// them with the widget's current position, which changes while a window is
// being dragged.
inline void MouseMoveTo(QWidget* w, QPoint global)
{
    QTest::mouseMove(w, w->mapFromGlobal(global));
}

inline void MouseReleaseAt(QWidget* w, Qt::MouseButton button, QPoint global)
{
    QTest::mouseRelease(w, button, Qt::NoModifier, w->mapFromGlobal(global));
}

}  // namespace uitest

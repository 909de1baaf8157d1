#include "platform/Meter.h"

#include <QAccessible>
#include <QPainter>
#include <QtWidgets/qdrawutil.h>
#include <algorithm>

#include "platform/AccessibleWidgets.h"

namespace vintrel {

namespace {
constexpr int BorderWidth = 2;
constexpr int MarkWidth = 2;
}  // namespace

Meter::Meter(QWidget* parent) : QWidget(parent)
{
    InstallAccessibleWidgets();
}

void Meter::SetPosition(int position)
{
    if (position == position_) return;
    const int filledBefore = FilledPercent();
    position_ = position;
    update();
    if (FilledPercent() != filledBefore) {
        QAccessibleValueChangeEvent event(this, FilledPercent());
        QAccessible::updateAccessibility(&event);
    }
}

int Meter::FilledPercent() const
{
    return std::clamp(position_, 0, 100);
}

void Meter::SetMark(int percent)
{
    const int mark = percent < 0 ? -1 : std::min(percent, 100);
    if (mark == mark_) return;
    mark_ = mark;
    update();
}

void Meter::SetUsedColor(const QColor& color)
{
    used_ = color;
    update();
}

void Meter::SetUnusedColor(const QColor& color)
{
    unused_ = color;
    update();
}

void Meter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect all = rect();
    qDrawWinPanel(&painter, all, palette(), /*sunken=*/true);
    const QRect inside = all.adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    if (inside.isEmpty()) return;
    const int filled = inside.width() * FilledPercent() / 100;
    painter.fillRect(inside, unused_);
    if (filled > 0) painter.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()), used_);
    if (mark_ >= 0) {
        // Two pixels wide, inside the bar at both ends, seen on the red and
        // on the grey.
        const int x = std::clamp(inside.left() + inside.width() * mark_ / 100 - 1, inside.left(), inside.right() - 1);
        painter.fillRect(QRect(x, inside.top(), MarkWidth, inside.height()), Qt::black);
    }
}

}  // namespace vintrel

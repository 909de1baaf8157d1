#include "platform/Meter.h"

#include <QAccessible>
#include <QPainter>
#include <QtWidgets/qdrawutil.h>
#include <algorithm>

#include "platform/AccessibleWidgets.h"

namespace vintrel {

namespace {
constexpr int BorderWidth = 2;
}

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
}

}  // namespace vintrel

#include "platform/Meter.h"

#include <QPainter>
#include <QtWidgets/qdrawutil.h>
#include <algorithm>

namespace vintrel {

namespace {
constexpr int BorderWidth = 2;
}

Meter::Meter(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setOrientation(Qt::Horizontal);
}

void Meter::SetPosition(int position)
{
    if (position == position_) return;
    position_ = position;
    setValue(FilledPercent());
    update();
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

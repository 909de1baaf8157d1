#include "platform/CircleMark.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include "platform/AccessibleWidgets.h"

namespace vintrel {

CircleMark::CircleMark(QWidget* parent) : QWidget(parent)
{
    InstallAccessibleWidgets();
    setAttribute(Qt::WA_TranslucentBackground);
}

void CircleMark::SetFilled(bool filled)
{
    if (filled == filled_) return;
    filled_ = filled;
    update();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void CircleMark::SetOutlineColor(const QColor& color)
{
    outline_ = color;
    update();
}

void CircleMark::SetFillColor(const QColor& color)
{
    fill_ = color;
    update();
}

void CircleMark::paintEvent(QPaintEvent*)
{
    // Drawn without smoothing: at 13 pixels a soft edge reads as blur.
    QPainter painter(this);
    painter.setPen(QPen(outline_, 0));
    painter.setBrush(filled_ ? QBrush(fill_) : QBrush(Qt::NoBrush));
    painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
}

void CircleMark::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit Pressed(event->button());
}

}  // namespace vintrel

#include "platform/ImageForm.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/AccessibleWidgets.h"

namespace vintrel {

ImageForm::ImageForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    InstallAccessibleWidgets();
    installEventFilter(this);
}

QRegion ImageForm::NonWhiteRegion(const QImage& picture)
{
    if (picture.isNull()) return {};
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const QImage mask = rgb.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor);
    return QRegion(QBitmap::fromImage(mask));
}

void ImageForm::SetPicture(const QImage& picture)
{
    picture_ = picture;
    shape_ = NonWhiteRegion(picture);
    setFixedSize(picture.size());
    setMask(shape_);
    update();
}

void ImageForm::SetDragControl(QWidget* control)
{
    QWidget* old = DragControl();
    if (old != this) old->removeEventFilter(this);
    dragControl_ = control;
    if (control && control != this) control->installEventFilter(this);
}

QWidget* ImageForm::DragControl() const
{
    return dragControl_ ? dragControl_.data() : const_cast<ImageForm*>(this);
}

void ImageForm::AddNoDragRect(const QRect& rect)
{
    noDragRects_.append(rect);
}

bool ImageForm::IsDragPoint(const QPoint& clientPos) const
{
    if (!rect().contains(clientPos)) return false;
    if (!shape_.isEmpty() && !shape_.contains(clientPos)) return false;
    const QWidget* drag = DragControl();
    if (drag != this && !drag->geometry().contains(clientPos)) return false;
    for (const QRect& r : noDragRects_)
        if (r.contains(clientPos)) return false;
    for (const QObject* child : children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (!w || w == drag || w->isWindow() || w->isHidden()) continue;
        if (w->geometry().contains(clientPos)) return false;
    }
    return true;
}

void ImageForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

bool ImageForm::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* drag = DragControl();
    if (watched == drag && HandleDragEvent(drag, event)) return true;
    return QWidget::eventFilter(watched, event);
}

bool ImageForm::HandleDragEvent(QWidget* control, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        const QPoint clientPos = control->mapTo(this, e->position().toPoint());
        if (!IsDragPoint(clientPos)) return false;
        // The window system moves the window where it can (it knows about
        // screen edges and other windows); a bare X server cannot.
        if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return true;
        movingByHand_ = true;
        pressGlobal_ = e->globalPosition().toPoint();
        startPos_ = pos();
        return true;
    }
    case QEvent::MouseMove: {
        if (!movingByHand_) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        if (!(e->buttons() & Qt::LeftButton)) {
            movingByHand_ = false;
            return false;
        }
        move(startPos_ + (e->globalPosition().toPoint() - pressGlobal_));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!movingByHand_ || e->button() != Qt::LeftButton) return false;
        move(startPos_ + (e->globalPosition().toPoint() - pressGlobal_));
        movingByHand_ = false;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace vintrel

#include "platform/ImageForm.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/AccessibleWidgets.h"
#include "platform/WindowManagerMove.h"
#include "platform/WindowSystem.h"

namespace vintrel {

namespace {

// How often a manager's move is looked at, and how long the button must
// have been up before the manager is thought to have missed the release: a
// manager that saw it has long let the pointer go by then, even on a busy
// machine, and a cancel that reached it sooner would put the window back.
// A busy manager may also take up the move only after the release, seconds
// later on a loaded machine, so the watch goes on for a while.
constexpr int ManagerMoveWatchInterval = 50;
constexpr int ReleaseMissedAfter = 300;
constexpr int WatchAfterRelease = 10000;
// While the look holds the pointer, a click elsewhere would come to the mug:
// looks are kept short and few, fewer once the release is a while past.
constexpr int LookEvery = 250;
constexpr int LookEveryLater = 1000;
constexpr int LookLaterAfter = 3000;
// A manager stalled for longer than the watch may take up the move later
// still; until then a move of the window with the button up is that one.
// Bounded, so that a later move from the keyboard is left alone.
constexpr int LateMoveGuardFor = 30000;

}  // namespace

ImageForm::ImageForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    InstallAccessibleWidgets();
    installEventFilter(this);
    SetClearOutside(IsNativeWayland());
    managerMoveWatch_.setInterval(ManagerMoveWatchInterval);
    connect(&managerMoveWatch_, &QTimer::timeout, this, &ImageForm::WatchManagerMove);
}

void ImageForm::SetClearOutside(bool clear)
{
    setAttribute(Qt::WA_TranslucentBackground, clear);
}

bool ImageForm::ClearOutside() const
{
    return testAttribute(Qt::WA_TranslucentBackground);
}

QRegion ImageForm::NonWhiteRegion(const QImage& picture)
{
    if (picture.isNull()) return {};
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const QImage mask = rgb.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor);
    return QRegion(QBitmap::fromImage(mask));
}

void ImageForm::SetPicture(const QImage& picture, std::function<QImage()> makeDoubleSize)
{
    picture_ = picture;
    makeDoubleSize_ = std::move(makeDoubleSize);
    doubleSize_ = QImage();
    doubleSizeTried_ = false;
    shape_ = NonWhiteRegion(picture);
    setFixedSize(picture.size());
    setMask(shape_);
    update();
}

const QImage& ImageForm::PictureFor(qreal devicePixelRatio)
{
    if (devicePixelRatio < DoubleSizeFromScale || !makeDoubleSize_) return picture_;
    if (!doubleSizeTried_) {
        doubleSizeTried_ = true;
        QImage big = makeDoubleSize_();
        if (!big.isNull() && big.size() == picture_.size() * 2) {
            big.setDevicePixelRatio(2);
            doubleSize_ = big;
        } else {
            qWarning("Vintrel: the double-size picture is missing or the wrong size; showing the picture enlarged");
        }
    }
    return doubleSize_.isNull() ? picture_ : doubleSize_;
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

void ImageForm::OpenAt(const QPoint& topLeft)
{
    // No window learns or sets its place on native Wayland.
    if (!IsNativeWayland()) {
        openAt_ = topLeft;
        placeCorrections_ = 0;
    }
    move(topLeft);
}

void ImageForm::KeepOpeningPlace()
{
    if (!openAt_ || !isVisible() || pos() == *openAt_) return;
    if (drag_ != Drag::None || placeCorrections_ >= MaxPlaceCorrections) {
        openAt_.reset();
        return;
    }
    ++placeCorrections_;
    // Asked as the user's own placement, which it is, where the window
    // manager takes that; a plain move where not.
    QWindow* handle = windowHandle();
    if (!handle || handle->devicePixelRatio() != 1.0 || !RequestUserPlace(handle, openAt_->x(), openAt_->y()))
        move(*openAt_);
}

void ImageForm::paintEvent(QPaintEvent*)
{
    // The first paint follows the mapping, and the manager's placement.
    if (openAt_) QMetaObject::invokeMethod(this, &ImageForm::KeepOpeningPlace, Qt::QueuedConnection);
    QPainter painter(this);
    // A translucent window starts clear; leaving the white outside unpainted
    // keeps it so, over exactly the area the shape leaves out.
    if (ClearOutside() && !shape_.isEmpty()) painter.setClipRegion(shape_);
    painter.drawImage(QPoint(0, 0), PictureFor(devicePixelRatioF()));
}

bool ImageForm::eventFilter(QObject* watched, QEvent* event)
{
    // Some managers place a new window only after it has been mapped.
    if (watched == this && event->type() == QEvent::Move && event->spontaneous() && openAt_)
        QMetaObject::invokeMethod(this, &ImageForm::KeepOpeningPlace, Qt::QueuedConnection);
    if (watched == this && event->type() == QEvent::Move && event->spontaneous()) {
        NoteManagerPlace();
        CancelLateManagerMove();
    }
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
            drag_ = Drag::Pending;
            StopManagerWatch();  // a new drag; the last one is over
            lateMoveGuard_.invalidate();
            openAt_.reset();  // the user places it from now on
            pressGlobal_ = e->globalPosition().toPoint();
            startPos_ = pos();
            return true;
        }
        case QEvent::MouseMove: {
            if (drag_ == Drag::None) return false;
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint global = e->globalPosition().toPoint();
            if (!(e->buttons() & Qt::LeftButton)) {
                // The release went elsewhere; whatever was started is over.
                if (drag_ == Drag::WindowManager) CancelAndWatch();
                EndDrag();
                return false;
            }
            if (drag_ == Drag::Pending &&
                (global - pressGlobal_).manhattanLength() >= QApplication::startDragDistance())
                StartMove(global);
            if (drag_ == Drag::ByHand) move(startPos_ + (global - pressGlobal_));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (drag_ == Drag::None || e->button() != Qt::LeftButton) return false;
            if (drag_ == Drag::ByHand) move(startPos_ + (e->globalPosition().toPoint() - pressGlobal_));
            // The release reached this window, so the window manager never
            // took the pointer; left alone it would take it now and keep the
            // window stuck to a pointer whose button is up.
            // The drag ends where the button came up, as it would have
            // under the manager.
            if (drag_ == Drag::WindowManager) {
                CancelAndWatch();
                move(startPos_ + (e->globalPosition().toPoint() - pressGlobal_));
            }
            EndDrag();
            return true;
        }
        default:
            return false;
    }
}

void ImageForm::StartMove(const QPoint& global)
{
    // The window catches up with the pointer first: the window system moves
    // it on from where the pointer is now, so the point pressed stays under
    // the pointer.
    move(startPos_ + (global - pressGlobal_));
    QWindow* handle = windowHandle();
    if (handle && StartWindowManagerMove(handle)) {
        drag_ = Drag::WindowManager;
        handedOverAt_ = pos();
        handedOverPointer_ = QCursor::pos();
        managerHasRequest_ = true;
        // The release may never reach this window (it comes up over another
        // one, or the manager takes it): watch for a manager left waiting.
        buttonUpFor_.invalidate();
        lastLook_.invalidate();
        managerMoveWatch_.start();
    } else if (handle && IsNativeWayland() && handle->startSystemMove()) {
        drag_ = Drag::WindowSystem;
    } else {
        // A bare X server, or the button already up: the window follows
        // the pointer itself until the release arrives.
        drag_ = Drag::ByHand;
    }
}

void ImageForm::EndDrag()
{
    drag_ = Drag::None;
}

void ImageForm::StopManagerWatch()
{
    managerHasRequest_ = false;
    cancelSent_ = false;
    managerMoveWatch_.stop();
}

void ImageForm::CancelAndWatch()
{
    // The cancel may reach the manager before it has taken up the move (a
    // manager busy, or one that takes the pointer only once it is free):
    // the watch goes on, and ends a move taken up after all.
    CancelWindowManagerMove(windowHandle());
    cancelSent_ = true;
    if (!buttonUpFor_.isValid()) buttonUpFor_.start();
}

void ImageForm::WatchManagerMove()
{
    if (!managerHasRequest_) return managerMoveWatch_.stop();
    // An open menu holds the pointer itself; taking it for a look would
    // take it from the menu.
    const bool mayProbe =
        buttonUpFor_.isValid() && buttonUpFor_.elapsed() >= ReleaseMissedAfter &&
        (!lastLook_.isValid() ||
         lastLook_.elapsed() >= (buttonUpFor_.elapsed() < LookLaterAfter ? LookEvery : LookEveryLater)) &&
        !QApplication::activePopupWidget();
    if (mayProbe) lastLook_.start();
    switch (ProbePointerDuringMove(windowHandle(), mayProbe)) {
        case PointerDuringMove::ButtonHeld:
            buttonUpFor_.invalidate();
            return;
        case PointerDuringMove::Free:
            if (!buttonUpFor_.isValid()) buttonUpFor_.start();
            if (mayProbe) cancelSent_ = false;
            break;
        case PointerDuringMove::HeldElsewhere:
            // The button is long up and the pointer still held: a manager
            // that took up the move after the release, waiting for another.
            EndManagerMove();
            break;
        case PointerDuringMove::Unknown:
            if (drag_ == Drag::WindowManager) EndDrag();
            return StopManagerWatch();
    }
    if (buttonUpFor_.elapsed() >= WatchAfterRelease) {
        // Nobody took the pointer all this time, and the window never
        // moved: the request may still be waiting at a stalled manager.
        const bool untouched = pos() == handedOverAt_;
        if (drag_ == Drag::WindowManager) EndDrag();
        StopManagerWatch();
        if (untouched) lateMoveGuard_.start();
    }
}

void ImageForm::NoteManagerPlace()
{
    // A manager moving the window keeps the pressed point under the
    // pointer; with the pointer where it was handed over, a move is the
    // manager's own answer to the place asked for (kept on the screen,
    // say), and the window is still untouched by a move.
    if (managerHasRequest_ && QCursor::pos() == handedOverPointer_) handedOverAt_ = pos();
}

void ImageForm::CancelLateManagerMove()
{
    // While the watch runs, a move well after the release is the manager's
    // (some move the window with the pointer without holding it: kwin).
    const bool watching = managerHasRequest_ && buttonUpFor_.isValid() && buttonUpFor_.elapsed() >= ReleaseMissedAfter;
    if (!watching) {
        if (!lateMoveGuard_.isValid() || drag_ != Drag::None) return;
        if (lateMoveGuard_.elapsed() >= LateMoveGuardFor) return lateMoveGuard_.invalidate();
    }
    // With the button held the user moves the window on purpose (an Alt
    // drag); with it up only the stale request can.
    if (ProbePointerDuringMove(windowHandle(), false) != PointerDuringMove::Free) return;
    EndManagerMove();
}

void ImageForm::EndManagerMove()
{
    // Still at it after a cancel: a manager that does not take one gets the
    // release it waits for.
    if (cancelSent_) ReleaseWindowManagerMove(windowHandle());
    CancelWindowManagerMove(windowHandle());
    cancelSent_ = true;
}

}  // namespace vintrel

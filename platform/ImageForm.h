#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace vintrel {

// A borderless window drawn as a picture and shaped to it: the picture's
// white pixels are not part of the window, so clicks there reach whatever
// lies behind. Pressing the left button on the drag control and dragging
// moves the window, as a title bar would; the move starts only once the
// pointer has gone the toolkit's drag distance with the button held, so a
// plain click never moves it.
//
// On a window system that cuts a window only for input (native Wayland) the
// window is translucent instead and leaves the same white area clear, so the
// desktop shows through there as well.
class ImageForm : public QWidget {
    Q_OBJECT

public:
    explicit ImageForm(QWidget* parent = nullptr);

    // Sizes the window to the picture and shapes it by the non-white pixels.
    // `makeDoubleSize`, when given, makes the same picture at twice the size;
    // screens of high density (WindowSystem.h) show that one instead, and
    // it is made the first time such a screen paints the window, never before.
    // The shape stays the one of `picture`.
    void SetPicture(const QImage& picture, std::function<QImage()> makeDoubleSize = {});
    const QImage& Picture() const { return picture_; }
    // The picture painted at this device pixel ratio: the double-size one,
    // with its pixel ratio 2, on screens of high density when there is one.
    const QImage& PictureFor(qreal devicePixelRatio);

    // Whether the window is drawn translucent, clear outside its shape.
    // Chosen from the window system when the window is made; set it before
    // the window is first shown.
    void SetClearOutside(bool clear);
    bool ClearOutside() const;
    // Places the window at `topLeft`, and again when the window manager puts
    // it elsewhere as it maps it (many pull a window partly past a screen
    // edge onto the screen), until the user first drags it. At most
    // MaxPlaceCorrections times: a manager that insists has the last word.
    void OpenAt(const QPoint& topLeft);

    // The window's shape in client coordinates.
    QRegion Shape() const { return shape_; }

    // The control that moves the window; the window itself when none is set.
    void SetDragControl(QWidget* control);
    QWidget* DragControl() const;
    // A rectangle of the client area that never starts a move.
    void AddNoDragRect(const QRect& rect);

    // Whether a left press at this client point would start a move: on the
    // picture, on the drag control, and not inside any other child control's
    // rectangle or a no-drag rectangle.
    bool IsDragPoint(const QPoint& clientPos) const;

    // True while a move made by this window itself (not the window system's)
    // is under way.
    bool IsMovingByHand() const { return drag_ == Drag::ByHand; }
    // True from a press on a drag point until the move starts or the button
    // comes up.
    bool IsDragPending() const { return drag_ == Drag::Pending; }

    // The points of a picture that are not pure white.
    static QRegion NonWhiteRegion(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleDragEvent(QWidget* control, QEvent* event);
    void StartMove(const QPoint& global);
    void EndDrag();
    void StopManagerWatch();
    void CancelAndWatch();
    void WatchManagerMove();
    void NoteManagerPlace();
    void CancelLateManagerMove();
    void EndManagerMove();
    void KeepOpeningPlace();
    static constexpr int MaxPlaceCorrections = 2;

    enum class Drag { None, Pending, ByHand, WindowManager, WindowSystem };

    QImage picture_;
    std::function<QImage()> makeDoubleSize_;
    QImage doubleSize_;
    bool doubleSizeTried_ = false;
    QRegion shape_;
    QPointer<QWidget> dragControl_;
    QList<QRect> noDragRects_;
    Drag drag_ = Drag::None;
    std::optional<QPoint> openAt_;
    int placeCorrections_ = 0;
    QPoint pressGlobal_;
    QPoint startPos_;
    // Runs while the window manager has a move request of ours it may
    // still take up: through the drag, and for a while after its end.
    QTimer managerMoveWatch_;
    bool managerHasRequest_ = false;
    // A cancel was sent since the pointer was last seen free: a manager
    // that still holds it (or still moves the window) did not take it.
    bool cancelSent_ = false;
    QElapsedTimer buttonUpFor_;
    QElapsedTimer lastLook_;
    // Runs from the end of a watch that never saw the manager take the
    // pointer; see CancelLateManagerMove.
    QElapsedTimer lateMoveGuard_;
    QPoint handedOverAt_;
    QPoint handedOverPointer_;
};

}  // namespace vintrel

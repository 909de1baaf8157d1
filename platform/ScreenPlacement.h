#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>

namespace vintrel {

// How much of a shaped window must lie on one screen for a person to see it
// and grab it again.
inline constexpr int MinimumVisibleSide = 32;

// Whether a window of this shape (client coordinates) placed at `topLeft`
// shows, on one of the screens, a part of itself at least MinimumVisibleSide
// wide and high with at least that square's area. An empty shape is never
// reachable.
bool IsReachable(const QRegion& shape, const QPoint& topLeft, const QList<QRect>& screens);

// `topLeft` when the window is reachable there; otherwise a place on the
// primary screen's available area: `fallbackOffset` from its corner, pulled
// in so that the whole shape fits where the area allows.
QPoint ReachablePosition(const QRegion& shape, const QPoint& topLeft, const QList<QRect>& screens,
                         const QRect& primaryAvailable, const QPoint& fallbackOffset);

}  // namespace vintrel

#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>

namespace vintrel {

// Whether a window of this shape (client coordinates) placed at `topLeft`
// shows any of itself on one of the screens. However thin, such a strip is
// one the user can grab again: a drag keeps the point held under the
// pointer, so a place the user dragged the window to always shows some of
// it. An empty shape is never reachable.
bool IsReachable(const QRegion& shape, const QPoint& topLeft, const QList<QRect>& screens);

// `topLeft` when the window is reachable there; otherwise a place on the
// primary screen's available area: `fallbackOffset` from its corner, pulled
// in so that the whole shape fits where the area allows.
QPoint ReachablePosition(const QRegion& shape, const QPoint& topLeft, const QList<QRect>& screens,
                         const QRect& primaryAvailable, const QPoint& fallbackOffset);

}  // namespace vintrel

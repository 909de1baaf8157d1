#include "platform/ScreenPlacement.h"

#include <algorithm>

namespace vintrel {

bool IsReachable(const QRegion& shape, const QPoint& topLeft, const QList<QRect>& screens)
{
    const QRegion placed = shape.translated(topLeft);
    for (const QRect& screen : screens)
        if (placed.intersects(screen)) return true;
    return false;
}

QPoint ReachablePosition(const QRegion& shape, const QPoint& topLeft, const QList<QRect>& screens,
                         const QRect& primaryAvailable, const QPoint& fallbackOffset)
{
    if (IsReachable(shape, topLeft, screens)) return topLeft;
    const QRect bounds = shape.boundingRect();
    const QPoint wanted = primaryAvailable.topLeft() + fallbackOffset;
    // Keep the whole picture on the area where it fits; where it does not,
    // its top-left corner.
    auto fit = [](int want, int areaLow, int areaHigh, int shapeLow, int shapeHigh) {
        const int low = areaLow - shapeLow;
        const int high = areaHigh - shapeHigh;
        return high < low ? low : std::clamp(want, low, high);
    };
    return {fit(wanted.x(), primaryAvailable.left(), primaryAvailable.right(), bounds.left(), bounds.right()),
            fit(wanted.y(), primaryAvailable.top(), primaryAvailable.bottom(), bounds.top(), bounds.bottom())};
}

}  // namespace vintrel

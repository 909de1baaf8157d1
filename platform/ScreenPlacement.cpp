#include "platform/ScreenPlacement.h"

#include <algorithm>

namespace vintrel {

namespace {

long long Area(const QRegion& region)
{
    long long area = 0;
    for (const QRect& r : region) area += static_cast<long long>(r.width()) * r.height();
    return area;
}

}  // namespace

bool IsReachable(const QRegion& shape, const QPoint& topLeft, const QList<QRect>& screens)
{
    if (shape.isEmpty()) return false;
    const QRect bounds = shape.boundingRect();
    const int needWidth = std::min(MinimumVisibleSide, bounds.width());
    const int needHeight = std::min(MinimumVisibleSide, bounds.height());
    const long long needArea = std::min<long long>(Area(shape), static_cast<long long>(needWidth) * needHeight);
    const QRegion placed = shape.translated(topLeft);
    for (const QRect& screen : screens) {
        const QRegion visible = placed.intersected(screen);
        const QRect seen = visible.boundingRect();
        if (seen.width() >= needWidth && seen.height() >= needHeight && Area(visible) >= needArea) return true;
    }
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

#include <gtest/gtest.h>

#include "platform/ScreenPlacement.h"
#include "tests/RowName.h"
#include "tests/ui/UiTestSupport.h"

using vintrel::ReachablePosition;

namespace {

// A 351 x 480 window whose shape is a 200 x 300 block at (50, 100), so its
// corners are see-through.
QRegion MugShape()
{
    return QRegion(50, 100, 200, 300);
}

const QRect Left(0, 0, 1920, 1080);
const QRect Right(1920, 0, 1280, 1024);
const QRect LeftAvailable(0, 32, 1920, 1048);

struct PlacementCase {
    QPoint saved;
    QList<QRect> screens;
    QPoint expected;
    const char* why;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.why;
}

class ScreenPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ScreenPlacementTest, KeepsReachablePositionsAndRescuesLostOnes)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(ReachablePosition(MugShape(), c.saved, c.screens, LeftAvailable, QPoint(100, 100)), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenPlacementTest,
    ::testing::Values(PlacementCase{{100, 100}, {Left}, {100, 100}, "first run"},
                      PlacementCase{{2500, 300}, {Left, Right}, {2500, 300}, "on the second monitor"},
                      PlacementCase{{2500, 300}, {Left}, {100, 132}, "second monitor gone"},
                      PlacementCase{{-5000, -5000}, {Left}, {100, 132}, "far off"},
                      PlacementCase{{-100, 50}, {Left}, {-100, 50}, "hanging off the left edge, mug on screen"},
                      PlacementCase{{-210, 50}, {Left}, {-210, 50}, "a 40-pixel strip of mug on screen"},
                      PlacementCase{{-230, 50}, {Left}, {-230, 50}, "a 20-pixel strip a drag left"},
                      PlacementCase{{-249, 50}, {Left}, {-249, 50}, "one column of mug on screen"},
                      PlacementCase{{-250, 50}, {Left}, {100, 132}, "the mug just past the left edge"},
                      PlacementCase{{1000, 979}, {Left}, {1000, 979}, "one row of its foot on screen"},
                      PlacementCase{{1000, 980}, {Left}, {100, 132}, "its foot just below the screen"},
                      PlacementCase{{1700, 500}, {Left}, {1700, 500}, "corner of the mug on screen"},
                      PlacementCase{{1900, 1000}, {Left}, {100, 132}, "only the see-through corner on screen"}),
    vintrel::test::RowName());

TEST(ScreenPlacementFallbackTest, PullsTheWindowOntoASmallScreen)
{
    const QRect small(0, 0, 400, 300);
    EXPECT_EQ(ReachablePosition(MugShape(), {5000, 5000}, {small}, small, QPoint(100, 100)), QPoint(100, -100));
    const QRect tiny(0, 0, 150, 150);
    EXPECT_EQ(ReachablePosition(MugShape(), {5000, 5000}, {tiny}, tiny, QPoint(100, 100)), QPoint(-50, -100));
    const QRect wide(0, 0, 800, 420);
    EXPECT_EQ(ReachablePosition(MugShape(), {5000, 5000}, {wide}, wide, QPoint(100, 100)), QPoint(100, 20));
}

}  // namespace

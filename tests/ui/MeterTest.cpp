#include <QAccessible>
#include <QAccessibleValueInterface>
#include <gtest/gtest.h>

#include "platform/Meter.h"
#include "tests/RowName.h"
#include "tests/ui/UiTestSupport.h"

using vintrel::Meter;

namespace {

const QColor Red(255, 0, 0);
const QColor Grey(160, 160, 164);

struct FillCase {
    int position;
    int filledPercent;
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << "position " << c.position << " fills " << c.filledPercent;
}

class MeterFillTest : public ::testing::TestWithParam<FillCase> {};

// The 180 x 20 gauge of the mug: a 2-pixel sunken border round a 176-pixel bar.
TEST_P(MeterFillTest, FillsMinOfPositionAnd100PercentInRed)
{
    const FillCase& c = GetParam();
    Meter meter;
    meter.resize(180, 20);
    meter.SetUsedColor(Red);
    meter.SetUnusedColor(Grey);
    meter.SetPosition(c.position);
    EXPECT_EQ(meter.Position(), c.position);
    EXPECT_EQ(meter.FilledPercent(), c.filledPercent);

    const QImage shot = uitest::Snapshot(&meter);
    const int inner = 176;
    const int filled = inner * c.filledPercent / 100;
    for (int x = 0; x < inner; ++x) {
        const QColor expected = x < filled ? Red : Grey;
        ASSERT_EQ(uitest::PixelAt(shot, 2 + x, 10), expected) << "at bar pixel " << x;
    }
    // The border is drawn, not filled: top-left is the shadow of a sunken panel.
    EXPECT_NE(uitest::PixelAt(shot, 0, 0), Red);
    EXPECT_NE(uitest::PixelAt(shot, 0, 0), Grey);
}

INSTANTIATE_TEST_SUITE_P(Positions, MeterFillTest,
                         ::testing::Values(FillCase{0, 0}, FillCase{33, 33}, FillCase{40, 40}, FillCase{100, 100},
                                           FillCase{150, 100}, FillCase{250, 100}, FillCase{-5, 0}),
                         vintrel::test::RowName());

TEST(MeterTest, IsAProgressBarToAssistiveTechnology)
{
    Meter meter;
    meter.setAccessibleName("Gauge");
    meter.SetPosition(40);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&meter);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::ProgressBar);
    EXPECT_EQ(a->text(QAccessible::Name), "Gauge");
    ASSERT_NE(a->valueInterface(), nullptr);
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), 40);
    meter.SetPosition(250);
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), 100);
}

}  // namespace

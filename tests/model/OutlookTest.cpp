#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "model/NumberPattern.h"
#include "model/Outlook.h"
#include "tests/RowName.h"

using namespace vintrel;

namespace {

constexpr long long Day = 24 * 3600;

constexpr long long At(int hours, int minutes, int seconds = 0)
{
    return hours * 3600LL + minutes * 60LL + seconds;
}

struct OutlookCase {
    const char* name;
    double shown;
    long long now;
    std::optional<Countdown> underLimit;
    std::optional<Countdown> zero;
    const char* low;
    const char* high;
    bool atClamp;
};

void PrintTo(const OutlookCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutlookTable : public ::testing::TestWithParam<OutlookCase> {};

TEST_P(OutlookTable, GivesTheTimesAndTheSpread)
{
    const auto& c = GetParam();
    const Outlook o = ForecastOutlook(c.shown, c.now, ".");
    EXPECT_EQ(o.UnderLimit, c.underLimit);
    EXPECT_EQ(o.Zero, c.zero);
    EXPECT_EQ(o.RangeLow, c.low);
    EXPECT_EQ(o.RangeHigh, c.high);
    EXPECT_EQ(o.AtClamp, c.atClamp);
}

INSTANTIATE_TEST_SUITE_P(Table, OutlookTable,
                         ::testing::Values(
                             // 0.081 falls under 0.0795 after 5.3 min: the next step, 20:10.
                             OutlookCase{"JustOverTheLimit", 0.081, At(20, 0), Countdown{10, At(20, 10)},
                                         Countdown{285, Day + At(0, 45)}, "0.064", "0.098", false},
                             // A displayed 0.080 is over; 1.8 min later it shows 0.079.
                             OutlookCase{"ExactlyAtTheLimit", 0.080, At(20, 0), Countdown{5, At(20, 5)},
                                         Countdown{285, Day + At(0, 45)}, "0.063", "0.097", false},
                             OutlookCase{"JustUnderTheLimit", 0.079, At(20, 0), std::nullopt,
                                         Countdown{280, Day + At(0, 40)}, "0.062", "0.096", false},
                             // 0.088 is exactly 0.0795 after 30 min, which still shows 0.080.
                             OutlookCase{"LandingOnTheLimitTakesTheNextStep", 0.088, At(20, 0),
                                         Countdown{35, At(20, 35)}, Countdown{310, Day + At(1, 10)}, "0.070", "0.106",
                                         false},
                             OutlookCase{"DefaultDrinker", 0.066, At(12, 0), std::nullopt, Countdown{235, At(15, 55)},
                                         "0.052", "0.080", false},
                             // 0.05 x 0.79 and x 1.21 end in a half at the fourth decimal.
                             OutlookCase{"HalfAtTheFourthDecimalGoesUp", 0.050, At(12, 0), std::nullopt,
                                         Countdown{175, At(14, 55)}, "0.040", "0.061", false},
                             OutlookCase{"NothingLeft", 0.000, At(20, 0), std::nullopt, std::nullopt, "", "", false},
                             // The real value may lie above the clamp; there is no spread to tell.
                             OutlookCase{"TheClamp", 0.500, At(20, 0), Countdown{1485, Day + At(20, 45)},
                                         Countdown{1765, 2 * Day + At(1, 25)}, "", "", true},
                             // Under the limit 51.2 min after 23:50; 0.0005 reached exactly 5 h 30 min later.
                             OutlookCase{"CrossingMidnight", 0.094, At(23, 50), Countdown{55, Day + At(0, 45)},
                                         Countdown{335, Day + At(5, 25)}, "0.074", "0.114", false},
                             OutlookCase{"FromTheLastMinuteOfTheDay", 0.017, At(23, 59, 30), std::nullopt,
                                         Countdown{60, Day + At(1, 0)}, "0.013", "0.021", false}),
                         vintrel::test::RowName());

TEST(Outlook, SpreadUsesTheLocaleSeparator)
{
    const Outlook o = ForecastOutlook(0.066, At(12, 0), ",");
    EXPECT_EQ(o.RangeLow, "0,052");
    EXPECT_EQ(o.RangeHigh, "0,080");
}

// The definition, checked for every value the display can show and several
// starting times: at the told duration the display has fallen under the
// boundary, one step earlier it has not; the clock mark is the first step
// mark after the moment. Worked in exact whole numbers (tenths of a
// thousandth, 170 of them an hour).
TEST(Outlook, EveryDisplayedValueGetsTheFirstStepUnderTheBoundary)
{
    const auto check = [](long long value, long long boundary, long long now, const Countdown& c, int thousandths) {
        // value - 170 x minutes / 60 < boundary  <=>  60 x (value - boundary) < 170 x minutes.
        const long long drop60 = 60 * (value - boundary);
        EXPECT_LT(drop60, 170LL * c.Minutes) << thousandths;
        EXPECT_GE(drop60, 170LL * (c.Minutes - 5)) << thousandths;
        EXPECT_EQ(c.Minutes % 5, 0) << thousandths;
        EXPECT_EQ(c.ClockSecond % 300, 0) << thousandths;
        // now + 3600 x drop / 170 < mark <= that + 300.
        const long long moment170 = 170 * now + 3600 * (value - boundary);
        EXPECT_LT(moment170, 170 * c.ClockSecond) << thousandths;
        EXPECT_GE(moment170, 170 * (c.ClockSecond - 300)) << thousandths;
    };
    for (long long now : {At(0, 0), At(13, 37, 12), At(23, 58, 59)}) {
        for (int t = 1; t < 500; ++t) {
            const Outlook o = ForecastOutlook(t / 1000.0, now, ".");
            ASSERT_TRUE(o.Zero.has_value()) << t;
            check(t * 10LL, 5, now, *o.Zero, t);
            ASSERT_EQ(o.UnderLimit.has_value(), t >= 80) << t;
            if (o.UnderLimit) check(t * 10LL, 795, now, *o.UnderLimit, t);
            EXPECT_FALSE(o.AtClamp) << t;
            EXPECT_FALSE(o.RangeLow.empty()) << t;
            EXPECT_LE(*ParseNumber(o.RangeLow, "."), t / 1000.0) << t;
            EXPECT_GE(*ParseNumber(o.RangeHigh, "."), t / 1000.0) << t;
        }
    }
}

TEST(Outlook, OddInputsGiveNoTimes)
{
    for (double odd : {-0.1, -0.0, std::nan("")}) {
        const Outlook o = ForecastOutlook(odd, At(12, 0), ".");
        EXPECT_EQ(o, Outlook{}) << odd;
    }
    // Beyond the clamp counts as the clamp.
    EXPECT_EQ(ForecastOutlook(7.0, At(12, 0), "."), ForecastOutlook(0.5, At(12, 0), "."));
}

struct DurationCase {
    const char* name;
    int minutes;
    const char* text;
};

void PrintTo(const DurationCase& c, std::ostream* os)
{
    *os << c.name;
}

class Durations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Durations, ReadAsHoursAndMinutes)
{
    EXPECT_EQ(FormatDuration(GetParam().minutes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, Durations,
                         ::testing::Values(DurationCase{"MinutesOnly", 55, "55 min"},
                                           DurationCase{"WholeHour", 120, "2 h"},
                                           DurationCase{"HoursAndMinutes", 70, "1 h 10 min"},
                                           DurationCase{"MoreThanADay", 1765, "29 h 25 min"}),
                         vintrel::test::RowName());

}  // namespace

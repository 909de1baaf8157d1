#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

#include "model/DrivingLimit.h"
#include "model/NumberPattern.h"
#include "model/Outlook.h"
#include "tests/RowName.h"

using namespace vintrel;

namespace {

constexpr long long Day = 24 * 3600;
constexpr long long Minute = 60'000;

constexpr long long At(int hours, int minutes, int seconds = 0)
{
    return hours * 3600LL + minutes * 60LL + seconds;
}

constexpr long long Ms(long long seconds, int milliseconds = 0)
{
    return seconds * 1000 + milliseconds;
}

struct OutlookCase {
    const char* name;
    double shown;
    long long taken;    // ms after midnight
    long long elapsed;  // ms since then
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
    const Outlook o = ForecastOutlook(c.shown, 80, c.taken, c.elapsed, ".");
    EXPECT_EQ(o.UnderLimit, c.underLimit);
    EXPECT_EQ(o.Zero, c.zero);
    EXPECT_EQ(o.RangeLow, c.low);
    EXPECT_EQ(o.RangeHigh, c.high);
    EXPECT_EQ(o.AtClamp, c.atClamp);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutlookTable,
    ::testing::Values(
        // 0.081 falls under 0.0795 after 5.3 min: the next step, 20:10.
        OutlookCase{"JustOverTheLimit", 0.081, Ms(At(20, 0)), 0, Countdown{10, At(20, 10)},
                    Countdown{285, Day + At(0, 45)}, "0.064", "0.098", false},
        // A displayed 0.080 is over; 1.8 min later it shows 0.079.
        OutlookCase{"ExactlyAtTheLimit", 0.080, Ms(At(20, 0)), 0, Countdown{5, At(20, 5)},
                    Countdown{285, Day + At(0, 45)}, "0.063", "0.097", false},
        OutlookCase{"JustUnderTheLimit", 0.079, Ms(At(20, 0)), 0, std::nullopt, Countdown{280, Day + At(0, 40)},
                    "0.062", "0.096", false},
        // 0.088 is exactly 0.0795 after 30 min, which still shows 0.080.
        OutlookCase{"LandingOnTheLimitTakesTheNextStep", 0.088, Ms(At(20, 0)), 0, Countdown{35, At(20, 35)},
                    Countdown{310, Day + At(1, 10)}, "0.070", "0.106", false},
        OutlookCase{"DefaultDrinker", 0.066, Ms(At(12, 0)), 0, std::nullopt, Countdown{235, At(15, 55)}, "0.052",
                    "0.080", false},
        // 0.05 x 0.79 and x 1.21 end in a half at the fourth decimal.
        OutlookCase{"HalfAtTheFourthDecimalGoesUp", 0.050, Ms(At(12, 0)), 0, std::nullopt, Countdown{175, At(14, 55)},
                    "0.040", "0.061", false},
        OutlookCase{"NothingLeft", 0.000, Ms(At(20, 0)), 0, std::nullopt, std::nullopt, "", "", false},
        // The real value may lie above the clamp; there is no spread to tell.
        OutlookCase{"TheClamp", 0.500, Ms(At(20, 0)), 0, Countdown{1485, Day + At(20, 45)},
                    Countdown{1765, 2 * Day + At(1, 25)}, "", "", true},
        // Under the limit 51.2 min after 23:50; 0.0005 reached exactly 5 h 30 min later.
        OutlookCase{"CrossingMidnight", 0.094, Ms(At(23, 50)), 0, Countdown{55, Day + At(0, 45)},
                    Countdown{335, Day + At(5, 25)}, "0.074", "0.114", false},
        OutlookCase{"FromTheLastMinuteOfTheDay", 0.017, Ms(At(23, 59, 30)), 0, std::nullopt,
                    Countdown{60, Day + At(1, 0)}, "0.013", "0.021", false},
        // Taken at 23:44:42.500 the value is under 0.0795 at 23:50:00.147:
        // 23:50 would be early by a fraction of a second.
        OutlookCase{"HalfASecondPastTheSecond", 0.081, Ms(At(23, 44, 42), 500), 0, Countdown{10, At(23, 55)},
                    Countdown{285, Day + At(4, 30)}, "0.064", "0.098", false},
        // 0.066 at 23:40 reaches 0.000 at 03:31:11; half an hour later the
        // same moment is 3 h 25 min away.
        OutlookCase{"HalfAnHourLater", 0.066, Ms(At(23, 40)), 30 * Minute, std::nullopt,
                    Countdown{205, Day + At(3, 35)}, "0.052", "0.080", false},
        OutlookCase{"TheDayAfter", 0.094, Ms(At(23, 50)), 25 * 60 * Minute, Countdown{0, Day + At(0, 45)},
                    Countdown{0, Day + At(5, 25)}, "0.074", "0.114", false},
        // Under the limit after 5.3 min: at 6 min it is, and 0.000 is 4 h 40 min away.
        OutlookCase{"PastTheLimitOnTheWayDown", 0.081, Ms(At(20, 0)), 6 * Minute, Countdown{0, At(20, 10)},
                    Countdown{280, Day + At(0, 45)}, "0.064", "0.098", false},
        // Exactly 0.0795 after 30 min still shows 0.080; a millisecond later it is under.
        OutlookCase{"OnTheBoundaryItself", 0.088, Ms(At(20, 0)), 30 * Minute, Countdown{5, At(20, 35)},
                    Countdown{280, Day + At(1, 10)}, "0.070", "0.106", false},
        OutlookCase{"JustPastTheBoundary", 0.088, Ms(At(20, 0)), 30 * Minute + 1, Countdown{0, At(20, 35)},
                    Countdown{280, Day + At(1, 10)}, "0.070", "0.106", false},
        // A clock set back before the value was taken counts the longer way.
        OutlookCase{"ClockSetBack", 0.066, Ms(At(12, 0)), -60 * Minute, std::nullopt, Countdown{295, At(15, 55)},
                    "0.052", "0.080", false},
        // 21 % of a thousandth or two rounds away: the range is the
        // thousandths either side instead of one number twice.
        OutlookCase{"OneThousandth", 0.001, Ms(At(12, 0)), 0, std::nullopt, Countdown{5, At(12, 5)}, "0.000", "0.002",
                    false},
        OutlookCase{"TwoThousandths", 0.002, Ms(At(12, 0)), 0, std::nullopt, Countdown{10, At(12, 10)}, "0.001",
                    "0.003", false},
        OutlookCase{"ThreeThousandthsSpreadAlready", 0.003, Ms(At(12, 0)), 0, std::nullopt, Countdown{10, At(12, 10)},
                    "0.002", "0.004", false}),
    vintrel::test::RowName());

TEST(Outlook, SpreadUsesTheLocaleSeparator)
{
    const Outlook o = ForecastOutlook(0.066, 80, Ms(At(12, 0)), 0, ",");
    EXPECT_EQ(o.RangeLow, "0,052");
    EXPECT_EQ(o.RangeHigh, "0,080");
}

// The definition, checked for every value the display can show, several
// moments of taking it and several later moments: the clock mark is the
// first step mark the value is surely under at, and the time left the first
// whole step that reaches past the moment. Worked in exact whole numbers
// (milliseconds, tenths of a thousandth, 170 of them an hour), with each
// clock reading taken as up to a millisecond late.
TEST(Outlook, EveryDisplayedValueGetsTheFirstStepUnderTheBoundary)
{
    constexpr long long Step = 5 * Minute;
    const auto check = [](long long value, long long boundary, long long taken, long long elapsed, const Countdown& c,
                          int thousandths) {
        // The moment, times 170: 3,600,000 ms an hour, 170 units an hour.
        const long long fall = 3'600'000 * (value - boundary);
        const long long mark = c.ClockSecond * 1000;
        EXPECT_EQ(mark % Step, 0) << thousandths;
        EXPECT_GE(170 * mark, 170 * (taken + 1) + fall) << thousandths;
        EXPECT_LT(170 * (mark - Step), 170 * (taken + 1) + fall) << thousandths;
        if (170 * elapsed > fall) {
            EXPECT_EQ(c.Minutes, 0) << thousandths;
            return;
        }
        EXPECT_EQ(c.Minutes % 5, 0) << thousandths;
        const long long left = fall - 170 * (elapsed - 1);
        EXPECT_GT(170 * c.Minutes * Minute, left) << thousandths;
        EXPECT_LE(170 * (c.Minutes - 5) * Minute, left) << thousandths;
    };
    for (long long taken : {Ms(At(0, 0)), Ms(At(13, 37, 12), 345), Ms(At(23, 58, 59), 999)}) {
        for (long long elapsed : {0LL, 1LL, 1'234'567LL, 10 * 60 * Minute}) {
            for (int t = 1; t < 500; ++t) {
                const Outlook o = ForecastOutlook(t / 1000.0, 80, taken, elapsed, ".");
                ASSERT_TRUE(o.Zero.has_value()) << t;
                check(t * 10LL, 5, taken, elapsed, *o.Zero, t);
                // Each limit counts to just under itself; 0.00 only to 0.000.
                for (const DrivingLimitChoice& limit : DrivingLimits) {
                    const Outlook l = ForecastOutlook(t / 1000.0, limit.Thousandths, taken, elapsed, ".");
                    EXPECT_EQ(l.Zero, o.Zero) << t;
                    ASSERT_EQ(l.UnderLimit.has_value(), limit.Thousandths > 0 && t >= limit.Thousandths)
                        << t << " under " << limit.Thousandths;
                    if (l.UnderLimit) check(t * 10LL, limit.Thousandths * 10 - 5, taken, elapsed, *l.UnderLimit, t);
                }
                EXPECT_FALSE(o.AtClamp) << t;
                EXPECT_FALSE(o.RangeLow.empty()) << t;
                EXPECT_LT(*ParseNumber(o.RangeLow, "."), t / 1000.0) << t;
                EXPECT_GT(*ParseNumber(o.RangeHigh, "."), t / 1000.0) << t;
            }
        }
    }
}

// Followed from one change to the next, the countdowns hold still in
// between and change at each moment told, until every one has run out.
TEST(Outlook, NextChangeIsWhereTheCountdownsChange)
{
    for (const DrivingLimitChoice& limit : DrivingLimits) {
        const int l = limit.Thousandths;
        const auto countdowns = [l](double shown, long long elapsed) {
            const Outlook o = ForecastOutlook(shown, l, Ms(At(21, 12, 7), 3), elapsed, ".");
            return std::pair(o.UnderLimit, o.Zero);
        };
        for (int t = 1; t <= 500; t += 7) {
            const double shown = t / 1000.0;
            long long elapsed = 0;
            int changes = 0;
            while (const auto next = NextCountdownChange(shown, l, elapsed)) {
                ASSERT_GT(*next, elapsed) << t;
                EXPECT_EQ(countdowns(shown, *next - 1), countdowns(shown, elapsed)) << t << " at " << elapsed;
                EXPECT_NE(countdowns(shown, *next), countdowns(shown, *next - 1)) << t << " at " << *next;
                elapsed = *next;
                ASSERT_LT(++changes, 1000) << t;
            }
            // All run out, and they stay so.
            EXPECT_EQ(countdowns(shown, elapsed).second->Minutes, 0) << t;
            EXPECT_EQ(countdowns(shown, elapsed + 100 * 60 * Minute), countdowns(shown, elapsed)) << t;
            // One change a step for the way to 0.000, one for the way under the limit.
            const Outlook first = ForecastOutlook(shown, l, 0, 0, ".");
            EXPECT_EQ(changes, first.Zero->Minutes / 5 + (first.UnderLimit ? first.UnderLimit->Minutes / 5 : 0)) << t;
        }
    }
    EXPECT_EQ(NextCountdownChange(0.0, 80, 0), std::nullopt);
}

TEST(Outlook, OddInputsGiveNoTimes)
{
    for (double odd : {-0.1, -0.0, std::nan("")}) {
        const Outlook o = ForecastOutlook(odd, 80, Ms(At(12, 0)), 0, ".");
        EXPECT_EQ(o, Outlook{}) << odd;
        EXPECT_EQ(NextCountdownChange(odd, 80, 0), std::nullopt) << odd;
    }
    // Beyond the clamp counts as the clamp.
    EXPECT_EQ(ForecastOutlook(7.0, 80, Ms(At(12, 0)), 0, "."), ForecastOutlook(0.5, 80, Ms(At(12, 0)), 0, "."));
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

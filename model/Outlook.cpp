#include "model/Outlook.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/DrinkerProfile.h"
#include "model/DrivingLimit.h"
#include "model/Estimate.h"
#include "model/NumberPattern.h"

namespace vintrel {

namespace {

// The arithmetic runs on whole tenths of a thousandth, where every displayed
// value and both boundaries (0.0795, 0.0005) are exact, so a value landing on
// a boundary is seen to land there instead of a hair either side of it.
// Moments are milliseconds; a fall of `drop` units takes drop x HourMs /
// perHour of them, kept as that fraction.
constexpr long long UnitsPerThousandth = 10;
constexpr long long HourMs = 3'600'000;
constexpr long long StepMs = OutlookStepMinutes * 60'000LL;

long long Thousandths(double value)
{
    return std::llround(value * 1000.0);
}

long long FloorDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

long long CeilDiv(long long a, long long b)
{
    return -FloorDiv(-a, b);
}

// A fall from a displayed value to just under a boundary.
struct Fall {
    long long Drop = 0;  // units above the boundary, more than 0
    long long PerHour = 1;

    // The moment, after the value was taken, times PerHour.
    long long Scaled() const { return Drop * HourMs; }
    bool PassedAt(long long elapsedMs) const { return elapsedMs * PerHour > Scaled(); }
    // Whole steps before the value is under, from `elapsedMs` on, with the
    // time left taken a millisecond long: the readings are whole milliseconds.
    long long StepsLeft(long long elapsedMs) const
    {
        return FloorDiv(Scaled() - (elapsedMs - 1) * PerHour, PerHour * StepMs) + 1;
    }
};

std::optional<long long> Units(double shown)
{
    if (!(shown > 0.0)) return std::nullopt;
    const long long thousandths = Thousandths(shown < MaxEstimate ? shown : MaxEstimate);
    if (thousandths <= 0) return std::nullopt;
    return thousandths * UnitsPerThousandth;
}

long long PerHourUnits()
{
    return std::llround(static_cast<double>(DrinkerProfile::EliminationPerHour) * 1000.0 * UnitsPerThousandth);
}

long long LimitBoundary(int limit)
{
    return limit * UnitsPerThousandth - UnitsPerThousandth / 2;
}

// Under a limit of 0.00 is down to 0.000, which has a countdown of its own.
bool CountsDownToLimit(long long value, int limit)
{
    return limit > 0 && value >= FirstOverLimit(limit) * UnitsPerThousandth;
}

long long ZeroBoundary()
{
    return UnitsPerThousandth / 2;
}

Countdown CountDown(const Fall& fall, long long takenMs, long long elapsedMs)
{
    // The first mark the value is surely under at: the reading may be up to a
    // millisecond behind the moment the value was taken.
    const long long mark = CeilDiv((takenMs + 1) * fall.PerHour + fall.Scaled(), fall.PerHour * StepMs);
    const int minutes = fall.PassedAt(elapsedMs) ? 0 : static_cast<int>(fall.StepsLeft(elapsedMs) * OutlookStepMinutes);
    return Countdown{minutes, mark * StepMs / 1000};
}

// The first moment after `elapsedMs` at which the fall's countdown changes.
std::optional<long long> NextChange(const Fall& fall, long long elapsedMs)
{
    if (fall.PassedAt(elapsedMs)) return std::nullopt;
    const long long steps = fall.StepsLeft(elapsedMs);
    // On the last step the next change is the fall itself.
    if (steps == 1) return FloorDiv(fall.Scaled(), fall.PerHour) + 1;
    // StepsLeft drops below `steps` once Scaled - (e - 1) x PerHour < (steps - 1) x PerHour x StepMs.
    return FloorDiv(fall.Scaled() - (steps - 1) * fall.PerHour * StepMs, fall.PerHour) + 2;
}

// The spread around n thousandths, in thousandths: rounded half up
// as the number pattern does, or outwards where that leaves no range.
std::pair<long long, long long> Spread(long long thousandths)
{
    const long long low = thousandths * (100 - EstimateSpreadPercent);
    const long long high = thousandths * (100 + EstimateSpreadPercent);
    const long long lowRounded = (low + 50) / 100;
    const long long highRounded = (high + 50) / 100;
    if (lowRounded < highRounded) return {lowRounded, highRounded};
    return {low / 100, (high + 99) / 100};
}

std::string ThousandthsText(long long thousandths, std::string_view decimalSeparator)
{
    return FormatFixed(static_cast<double>(thousandths) / 1000.0, 3, decimalSeparator);
}

}  // namespace

Outlook ForecastOutlook(double shown, int limit, long long takenMs, long long elapsedMs,
                        std::string_view decimalSeparator)
{
    Outlook outlook;
    const std::optional<long long> value = Units(shown);
    if (!value) return outlook;
    const long long perHour = PerHourUnits();

    if (CountsDownToLimit(*value, limit))
        outlook.UnderLimit = CountDown(Fall{*value - LimitBoundary(limit), perHour}, takenMs, elapsedMs);
    outlook.Zero = CountDown(Fall{*value - ZeroBoundary(), perHour}, takenMs, elapsedMs);
    const long long thousandths = *value / UnitsPerThousandth;
    outlook.AtClamp = thousandths >= Thousandths(MaxEstimate);
    if (!outlook.AtClamp) {
        const auto [low, high] = Spread(thousandths);
        outlook.RangeLow = ThousandthsText(low, decimalSeparator);
        outlook.RangeHigh = ThousandthsText(high, decimalSeparator);
    }
    return outlook;
}

std::optional<long long> NextCountdownChange(double shown, int limit, long long elapsedMs)
{
    const std::optional<long long> value = Units(shown);
    if (!value) return std::nullopt;
    const long long perHour = PerHourUnits();
    std::optional<long long> next = NextChange(Fall{*value - ZeroBoundary(), perHour}, elapsedMs);
    if (CountsDownToLimit(*value, limit))
        if (const auto under = NextChange(Fall{*value - LimitBoundary(limit), perHour}, elapsedMs))
            next = next ? std::min(*next, *under) : *under;
    return next;
}

std::string FormatDuration(int minutes)
{
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (hours == 0) return std::to_string(rest) + " min";
    if (rest == 0) return std::to_string(hours) + " h";
    return std::to_string(hours) + " h " + std::to_string(rest) + " min";
}

}  // namespace vintrel

#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a displayed estimate means beyond the number: when, if drinking ended
// the moment the display took its value and the body went on eliminating at
// the model's own rate, the display would fall under the driving limit and reach
// 0.000; and how far real people at this estimate spread around it.
//
// Everything starts from the displayed value, not the unrounded estimate, so
// the outlook agrees with what the user reads. "Under the limit" follows the
// display's own rule: a displayed 0.080 is over a limit of 0.08, so the value
// must fall below what rounds to 0.080, 0.0795; likewise 0.000 is reached
// below 0.0005.
//
// The moments are fixed when the display takes its value; the time left to
// them counts down with the clock. Times are told in whole steps of five
// minutes, rounded up: a time that errs, errs late, never early. A clock
// reading is taken as up to a millisecond later than it says, and a step on
// which the value lands exactly on a boundary still shows the higher number,
// so it counts the next step.

namespace vintrel {

inline constexpr int OutlookStepMinutes = 5;

// Gullberg's error-propagation example for a calculated concentration came
// to a coefficient of variation of about 21 percent: one such spread either
// side covers most people.
inline constexpr int EstimateSpreadPercent = 21;

struct Countdown {
    // How long from now, in whole steps; 0 once the display has fallen under
    // the boundary.
    int Minutes = 0;
    // The first step mark on the clock after the moment, in seconds after
    // the midnight that began the day the display took its value; from 86400
    // on it falls on a later day.
    long long ClockSecond = 0;

    friend bool operator==(const Countdown&, const Countdown&) = default;
};

struct Outlook {
    // Only while the display is at or over a limit above 0.00; under a limit
    // of 0.00 is the same as down to 0.000.
    std::optional<Countdown> UnderLimit;
    // Only while the display is above 0.000.
    std::optional<Countdown> Zero;
    // The spread, as "0.000" texts; both empty at 0.000 and at the clamp,
    // where the display says nothing about the real value. Where the spread
    // is finer than a thousandth it is widened to the thousandths either side.
    std::string RangeLow;
    std::string RangeHigh;
    // The display stops at the clamp, so its times are the least they can be.
    bool AtClamp = false;

    friend bool operator==(const Outlook&, const Outlook&) = default;
};

// The outlook for a displayed value (an EstimateResult's Shown) under a
// driving limit (in thousandths, as DrinkerProfile::DrivingLimit) that the
// display took `takenMs` milliseconds after midnight on the local clock, seen
// `elapsedMs` milliseconds later.
Outlook ForecastOutlook(double shown, int limit, long long takenMs, long long elapsedMs,
                        std::string_view decimalSeparator);

// The first moment after `elapsedMs`, counted from when the display took the
// value, at which one of the outlook's countdowns changes; nothing once none
// will.
std::optional<long long> NextCountdownChange(double shown, int limit, long long elapsedMs);

// A duration in minutes as "1 h 10 min", "55 min" or "2 h".
std::string FormatDuration(int minutes);

}  // namespace vintrel

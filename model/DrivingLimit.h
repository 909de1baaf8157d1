#pragma once

#include <array>
#include <optional>

// The legal driving limits the user can choose from, in thousandths of a
// percent as the display shows them: 80 is 0.080. The default is the one the
// program was made for.

namespace vintrel {

struct DrivingLimitChoice {
    int Thousandths;
    // A few places where it applies, for the menu.
    const char* Where;
};

inline constexpr int DefaultDrivingLimit = 80;

inline constexpr std::array<DrivingLimitChoice, 5> DrivingLimits{{
    {80, "United States, Canada's criminal code, England"},
    {50, "most of Europe, Australia, Scotland"},
    {30, "Japan, India"},
    {20, "Sweden, Norway, Poland"},
    {0, "novice or professional drivers in many countries"},
}};

// The limit if Vintrel offers it.
std::optional<int> OfferedDrivingLimit(int thousandths);

// The least displayed value, in thousandths, that is at or over the limit.
// At a limit of 0.00 that is 0.001: a sober 0.000 is under any limit.
int FirstOverLimit(int limitThousandths);

}  // namespace vintrel

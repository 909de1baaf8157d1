#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/DrinkerProfile.h"

namespace vintrel {

// The colour a result is shown in; the windows know what each looks like.
enum class TextColour { Black, Red };

inline constexpr double MaxEstimate = 0.5;
inline constexpr double MeterFullScale = 0.2;

// One recalculation: everything the calculator window shows for a profile.
struct EstimateResult {
    double Estimate = 0.0;   // clamped to 0..MaxEstimate, unrounded
    std::string Text;        // Estimate as "0.000"
    double Shown = 0.0;      // Text read back: the value the user sees
    bool OverLimit = false;  // Shown at or above the legal limit
    TextColour ResultColour = TextColour::Black;
    int MeterPercent = 0;  // 0..250; the gauge shows at most 100
    std::string Description;

    friend bool operator==(const EstimateResult&, const EstimateResult&) = default;
};

// Watson's total body water over 0.8 x weight: the distribution factor r.
float WidmarkFactor(bool isMale, float ageYears, float heightInches, float weightPounds);

// The clamped estimate in percent. The three box fields must be present.
double EstimateBloodAlcohol(const DrinkerProfile& profile);

// Everything the display shows for an estimate (clamped, unrounded) under a
// driving limit in thousandths (DrinkerProfile::DrivingLimit).
EstimateResult ResultFor(double estimate, int drivingLimit, std::string_view decimalSeparator);

// The whole result, or nothing when a box is empty or out of range, in which
// case the caller leaves every display as it was.
std::optional<EstimateResult> Recalculate(const DrinkerProfile& profile, std::string_view decimalSeparator);

}  // namespace vintrel

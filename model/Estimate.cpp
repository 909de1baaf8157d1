#include "model/Estimate.h"

#include <cmath>

#include "model/DrivingLimit.h"
#include "model/Effects.h"
#include "model/NumberPattern.h"

namespace vintrel {

namespace {

constexpr double PoundsPerKilogram = 2.20462262;
constexpr double CentimetresPerInch = 2.54;
constexpr double MetresPerInch = 0.0254;

}  // namespace

float WidmarkFactor(bool isMale, float ageYears, float heightInches, float weightPounds)
{
    // Each quantity is stored as a 32-bit value; each line is worked in double.
    const float h = static_cast<float>(static_cast<double>(heightInches) * MetresPerInch);
    const float w = static_cast<float>(static_cast<double>(weightPounds) / PoundsPerKilogram);
    const float tbw =
        isMale ? static_cast<float>(2.447 - 0.09516 * static_cast<double>(ageYears) + 10.74 * static_cast<double>(h) +
                                    0.3362 * static_cast<double>(w))
               : static_cast<float>(10.69 * static_cast<double>(h) - 2.097 + 0.2466 * static_cast<double>(w));
    return static_cast<float>(static_cast<double>(tbw) / (0.8 * static_cast<double>(w)));
}

double EstimateBloodAlcohol(const DrinkerProfile& p)
{
    const double heightInches =
        p.UseInches ? static_cast<double>(p.BodyHeight) : static_cast<double>(p.BodyHeight) / CentimetresPerInch;
    const double weightPounds = p.UsePounds ? static_cast<double>(p.BodyWeight.Value)
                                            : static_cast<double>(p.BodyWeight.Value) * PoundsPerKilogram;
    const double r = WidmarkFactor(p.IsMale, static_cast<float>(p.AgeYears), static_cast<float>(heightInches),
                                   static_cast<float>(weightPounds));
    const double alcoholPerDrink =
        static_cast<double>(p.OuncesPerDrink) * static_cast<double>(p.PercentAlcohol) / 100.0;
    const double raw = static_cast<double>(p.NumDrinks.Value) * alcoholPerDrink *
                           static_cast<double>(DrinkerProfile::AlcoholDoseFactor) *
                           static_cast<double>(DrinkerProfile::DoseMultiplier) * 100.0 / (weightPounds * r) -
                       static_cast<double>(p.NumHours.Value) * static_cast<double>(DrinkerProfile::EliminationPerHour);
    if (raw < 0.0) return 0.0;
    if (raw > MaxEstimate) return MaxEstimate;
    return raw;
}

std::optional<EstimateResult> Recalculate(const DrinkerProfile& p, std::string_view decimalSeparator)
{
    if (!p.BodyWeight.Present || !p.NumDrinks.Present || !p.NumHours.Present) return std::nullopt;
    if (!BodyWeightRange.Contains(p.BodyWeight.Value) || !NumDrinksRange.Contains(p.NumDrinks.Value) ||
        !NumHoursRange.Contains(p.NumHours.Value))
        return std::nullopt;

    return ResultFor(EstimateBloodAlcohol(p), p.DrivingLimit, decimalSeparator);
}

EstimateResult ResultFor(double estimate, int drivingLimit, std::string_view decimalSeparator)
{
    EstimateResult r;
    r.Estimate = estimate;
    r.Text = FormatFixed(r.Estimate, 3, decimalSeparator);
    r.Shown = ParseNumber(r.Text, decimalSeparator).value_or(0.0);
    // Shown holds whole thousandths, so this is the comparison with the 32-bit
    // 0.08 at the default, and exact at every other limit (0.05f lies above 0.05).
    r.OverLimit = std::llround(r.Shown * 1000.0) >= FirstOverLimit(drivingLimit);
    r.ResultColour = r.OverLimit ? TextColour::Red : TextColour::Black;
    // Ties go to the even neighbour (the default rounding mode).
    r.MeterPercent = static_cast<int>(std::nearbyint(r.Estimate / MeterFullScale * 100.0));
    // Under 0.08 the descriptions read as if driving were allowed.
    r.Description = r.OverLimit ? OverLimitDescription(r.Shown) : EffectDescription(r.Shown);
    return r;
}

}  // namespace vintrel

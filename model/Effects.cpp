#include "model/Effects.h"

#include <array>

namespace vintrel {

namespace {

struct EffectBand {
    double LowerBound;
    std::string Text;
};

// Highest band first; the first bound the value reaches wins. The bounds are
// the decimal numbers as written, so a displayed 0.180 falls in the band that
// begins at 0.18.
const std::array<EffectBand, 12>& Bands()
{
    static const std::array<EffectBand, 12> bands{{
        {0.50, "Death."},
        {0.40, "Coma, possible death due to respiratory arrest."},
        {0.35, "Level of surgical anesthesia."},
        {0.30, "Stupor or loss of consciousness."},
        {0.25, "Needs assistance in walking, mental confusion, nausea, vomiting. DO NOT DRIVE."},
        {0.18, "Sloppy drunk, nausea, anxiety, restlessness. DO NOT DRIVE."},
        {0.14, "Gross motor impairment, blurred vision, loss of balance. DO NOT DRIVE."},
        {0.11, "Euphoria, significant impairment of balance, judgement, speech. DO NOT DRIVE."},
        {0.08, "Over legal limit. DO NOT DRIVE."},
        {0.07, "Euphoria, slightly impaired: reaction time, balance, speech, senses, judgement, memory."},
        {0.05, "Mild euphoria, feel warm, relaxed, less inhibited, talk & laugh loud, flippant remarks."},
        {0.02, "Slight euphoria, less shy, coordination OK, mildly relaxed, maybe a little lightheaded."},
    }};
    return bands;
}

constexpr double DefaultLimitBand = 0.08;

}  // namespace

const std::string& EffectDescription(double shown)
{
    static const std::string noEffect = "No noticeable effect.";
    for (const auto& band : Bands())
        if (shown >= band.LowerBound) return band.Text;
    return noEffect;
}

const std::string& OverLimitDescription(double shown)
{
    return EffectDescription(shown >= DefaultLimitBand ? shown : DefaultLimitBand);
}

}  // namespace vintrel

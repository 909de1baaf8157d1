#pragma once

// The one record of everything the estimate needs: the drinker's inputs, the
// model's constants and the two run-state flags of the warning window.

namespace vintrel {

// Inclusive range of a whole-number input.
struct IntRange {
    int Min;
    int Max;
    constexpr bool Contains(int v) const { return v >= Min && v <= Max; }
    constexpr int Clamp(int v) const { return v < Min ? Min : (v > Max ? Max : v); }
};

inline constexpr IntRange BodyWeightRange{1, 999};
inline constexpr IntRange NumDrinksRange{0, 99};
inline constexpr IntRange NumHoursRange{1, 24};
inline constexpr IntRange BodyHeightRange{24, 250};
inline constexpr IntRange AgeYearsRange{1, 120};
inline constexpr IntRange DrinkIndexRange{0, 6};

// Drink amounts are 32-bit values; their bounds are compared at that precision.
inline constexpr float MaxOuncesPerDrink = 99.9f;
inline constexpr float MinPercentAlcohol = 1.0f;
inline constexpr float MaxPercentAlcohol = 100.0f;

// What a spin box holds: its value, and whether it has any text at all.
// A box that is empty has no value; a value outside the box's range may stand
// while the user is typing and is then simply not used.
struct BoxValue {
    bool Present = true;
    int Value = 0;

    constexpr bool UsableIn(IntRange r) const { return Present && r.Contains(Value); }
    friend constexpr bool operator==(const BoxValue&, const BoxValue&) = default;
};

struct DrinkerProfile {
    // Inputs, at the values used when nothing has been saved.
    bool IsMale = true;
    bool UsePounds = true;
    BoxValue BodyWeight{true, 150};
    BoxValue NumDrinks{true, 3};
    BoxValue NumHours{true, 1};
    bool UseInches = true;
    int BodyHeight = 66;
    int AgeYears = 30;
    int DrinkIndex = 0;
    float OuncesPerDrink = 12.0f;
    float PercentAlcohol = 5.0f;
    // The legal driving limit in thousandths (DrivingLimits), and whether the
    // user chose it in this run: only a choice is saved.
    int DrivingLimit = 80;
    bool DrivingLimitChosen = false;

    // Model constants, held and used as 32-bit values.
    static constexpr float DoseMultiplier = 1.0f;
    static constexpr float AlcoholDoseFactor = 0.0514f;
    static constexpr float EliminationPerHour = 0.017f;

    // Run state: no warning before the main window has painted once, and at
    // most one warning per run.
    bool FirstPaintPending = true;
    bool WarningShown = false;

    friend bool operator==(const DrinkerProfile&, const DrinkerProfile&) = default;
};

}  // namespace vintrel

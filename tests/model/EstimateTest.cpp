#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "model/DrivingLimit.h"
#include "model/Effects.h"
#include "model/Estimate.h"
#include "tests/RowName.h"

using namespace vintrel;

namespace {

struct WorkedCase {
    const char* name;
    std::function<void(DrinkerProfile&)> change;
    const char* text;
    int meter;
};

void PrintTo(const WorkedCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkedValues : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(WorkedValues, GiveTheDocumentedTextAndGauge)
{
    const auto& c = GetParam();
    DrinkerProfile p;
    c.change(p);
    for (const char* sep : {".", ","}) {
        const auto r = Recalculate(p, sep);
        ASSERT_TRUE(r.has_value());
        std::string expected = c.text;
        expected[1] = sep[0];
        EXPECT_EQ(r->Text, expected) << c.name << " with " << sep;
        EXPECT_EQ(r->MeterPercent, c.meter) << c.name;
        EXPECT_DOUBLE_EQ(r->Shown, std::stod(c.text)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkedValues,
    ::testing::Values(WorkedCase{"defaults", [](DrinkerProfile&) {}, "0.066", 33},
                      WorkedCase{"female", [](DrinkerProfile& p) { p.IsMale = false; }, "0.086", 43},
                      WorkedCase{"kilograms", [](DrinkerProfile& p) { p.UsePounds = false; }, "0.032", 16},
                      WorkedCase{"light, 5 drinks, 2 h",
                                 [](DrinkerProfile& p) {
                                     p.BodyWeight.Value = 100;
                                     p.NumDrinks.Value = 5;
                                     p.NumHours.Value = 2;
                                 },
                                 "0.136", 68},
                      WorkedCase{"4 drinks", [](DrinkerProfile& p) { p.NumDrinks.Value = 4; }, "0.094", 47},
                      WorkedCase{"5 drinks", [](DrinkerProfile& p) { p.NumDrinks.Value = 5; }, "0.121", 61},
                      WorkedCase{"0 drinks", [](DrinkerProfile& p) { p.NumDrinks.Value = 0; }, "0.000", 0},
                      WorkedCase{"1 lb, 99 drinks",
                                 [](DrinkerProfile& p) {
                                     p.BodyWeight.Value = 1;
                                     p.NumDrinks.Value = 99;
                                 },
                                 "0.500", 250},
                      WorkedCase{"170 cm, age 50",
                                 [](DrinkerProfile& p) {
                                     p.UseInches = false;
                                     p.BodyHeight = 170;
                                     p.AgeYears = 50;
                                 },
                                 "0.069", 35},
                      WorkedCase{"66 cm", [](DrinkerProfile& p) { p.UseInches = false; }, "0.097", 48},
                      // A lone minus in the weight box reads as its minimum, 1.
                      WorkedCase{"weight 1", [](DrinkerProfile& p) { p.BodyWeight.Value = 1; }, "0.172", 86},
                      WorkedCase{"empty ounces", [](DrinkerProfile& p) { p.OuncesPerDrink = 0.0f; }, "0.000", 0},
                      WorkedCase{"negative ounces", [](DrinkerProfile& p) { p.OuncesPerDrink = -5.0f; }, "0.000", 0}),
    vintrel::test::RowName());

TEST(Recalculate, EmptyOrOutOfRangeBoxGivesNoResult)
{
    const std::function<void(DrinkerProfile&)> changes[] = {
        [](DrinkerProfile& p) { p.BodyWeight.Present = false; }, [](DrinkerProfile& p) { p.NumDrinks.Present = false; },
        [](DrinkerProfile& p) { p.NumHours.Present = false; },   [](DrinkerProfile& p) { p.BodyWeight.Value = 0; },
        [](DrinkerProfile& p) { p.BodyWeight.Value = 1000; },    [](DrinkerProfile& p) { p.NumDrinks.Value = -1; },
        [](DrinkerProfile& p) { p.NumDrinks.Value = 100; },      [](DrinkerProfile& p) { p.NumHours.Value = 0; },
        [](DrinkerProfile& p) { p.NumHours.Value = 25; },
    };
    for (const auto& change : changes) {
        DrinkerProfile p;
        change(p);
        EXPECT_FALSE(Recalculate(p, ".").has_value());
    }
    DrinkerProfile edges;
    edges.BodyWeight.Value = 999;
    edges.NumDrinks.Value = 99;
    edges.NumHours.Value = 24;
    EXPECT_TRUE(Recalculate(edges, ".").has_value());
}

// Finds a drink size that puts the estimate of the default profile (with the
// given number of drinks) at the wanted displayed text.
DrinkerProfile ProfileShowing(const char* wanted)
{
    DrinkerProfile p;
    for (int tenths = 0; tenths <= 999; ++tenths) {
        p.OuncesPerDrink = static_cast<float>(tenths) / 10.0f;
        for (int drinks = 0; drinks <= 99; ++drinks) {
            p.NumDrinks.Value = drinks;
            if (Recalculate(p, ".")->Text == wanted) return p;
        }
    }
    ADD_FAILURE() << "no profile shows " << wanted;
    return p;
}

TEST(Recalculate, LimitIsJudgedOnTheDisplayedValue)
{
    const auto at = Recalculate(ProfileShowing("0.080"), ".");
    EXPECT_TRUE(at->OverLimit);
    EXPECT_EQ(at->ResultColour, TextColour::Red);
    EXPECT_EQ(at->MeterPercent, 40);
    EXPECT_EQ(at->Description, "Over legal limit. DO NOT DRIVE.");

    const auto below = Recalculate(ProfileShowing("0.079"), ".");
    EXPECT_FALSE(below->OverLimit);
    EXPECT_EQ(below->ResultColour, TextColour::Black);
    EXPECT_EQ(below->Description,
              "Euphoria, slightly impaired: reaction time, balance, speech, senses, judgement, memory.");
}

TEST(Recalculate, DisplayedEstimateJustUnderTheLimitThatRoundsUpIsOverIt)
{
    // An unrounded estimate of 0.0796 shows as 0.080 and is therefore red.
    DrinkerProfile p = ProfileShowing("0.080");
    const auto r = Recalculate(p, ".");
    EXPECT_EQ(r->Text, "0.080");
    EXPECT_TRUE(r->OverLimit);
}

TEST(Recalculate, HugeDoseIsClampedToHalfAndFillsTheGauge)
{
    DrinkerProfile p;
    p.BodyWeight.Value = 1;
    p.NumDrinks.Value = 99;
    p.OuncesPerDrink = 99.9f;
    p.PercentAlcohol = 100.0f;
    const auto r = Recalculate(p, ",");
    EXPECT_EQ(r->Estimate, 0.5);
    EXPECT_EQ(r->Text, "0,500");
    EXPECT_EQ(r->MeterPercent, 250);
    EXPECT_EQ(r->Description, "Death.");
    EXPECT_TRUE(r->OverLimit);
}

TEST(Recalculate, ZeroDrinksShowNothing)
{
    for (bool male : {true, false}) {
        DrinkerProfile p;
        p.IsMale = male;
        p.NumDrinks.Value = 0;
        const auto r = Recalculate(p, ".");
        EXPECT_EQ(r->Text, "0.000");
        EXPECT_EQ(r->MeterPercent, 0);
        EXPECT_EQ(r->Description, "No noticeable effect.");
        EXPECT_FALSE(r->OverLimit);
    }
}

TEST(Recalculate, KilogramsLowerTheEstimateForTheSameNumber)
{
    DrinkerProfile pounds;
    DrinkerProfile kilos;
    kilos.UsePounds = false;
    EXPECT_LT(EstimateBloodAlcohol(kilos), EstimateBloodAlcohol(pounds));
    // The number is read as kilograms: the same as 150 x 2.20462262 pounds.
    DrinkerProfile asPounds;
    asPounds.BodyWeight.Value = 331;
    EXPECT_NEAR(EstimateBloodAlcohol(kilos), EstimateBloodAlcohol(asPounds), 2e-4);
}

TEST(WidmarkFactor, FollowsWatsonAtSinglePrecision)
{
    // Default male: 66 in, 150 lb, 30 years.
    EXPECT_NEAR(WidmarkFactor(true, 30.0f, 66.0f, 150.0f), 0.743535, 1e-6);
    EXPECT_NEAR(WidmarkFactor(false, 30.0f, 66.0f, 150.0f), 0.598961, 1e-6);
    // Age plays no part for a woman.
    EXPECT_EQ(WidmarkFactor(false, 1.0f, 66.0f, 150.0f), WidmarkFactor(false, 120.0f, 66.0f, 150.0f));
    EXPECT_NE(WidmarkFactor(true, 1.0f, 66.0f, 150.0f), WidmarkFactor(true, 120.0f, 66.0f, 150.0f));
}

TEST(WidmarkFactor, NegativeBodyWaterClampsTheEstimateToZero)
{
    // A light, short, old man has a negative body water; no guard is placed.
    EXPECT_LT(WidmarkFactor(true, 120.0f, 24.0f, 1.0f), 0.0f);
    DrinkerProfile p;
    p.AgeYears = 120;
    p.BodyHeight = 24;
    p.BodyWeight.Value = 1;
    p.NumDrinks.Value = 99;
    const auto r = Recalculate(p, ".");
    EXPECT_EQ(r->Text, "0.000");
    EXPECT_EQ(r->MeterPercent, 0);
}

}  // namespace

namespace {

// Profiles on which a port that slips on precision shows a different
// thousandth: weight rounded to 32 bits in the dose term, Watson worked in
// 32-bit arithmetic, alcohol per drink in 32 bits, or the constants taken at
// their decimal rather than their 32-bit values.
struct PrecisionCase {
    bool male, pounds;
    int weight, drinks, hours;
    bool inches;
    int height, age;
    float ounces, percent;
    const char* text;
};

void PrintTo(const PrecisionCase& c, std::ostream* os)
{
    *os << (c.male ? "male " : "female ") << c.weight << (c.pounds ? " lb " : " kg ") << c.drinks << " drinks "
        << c.hours << " h " << c.height << (c.inches ? " in " : " cm ") << "age " << c.age;
}

class PrecisionSensitive : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(PrecisionSensitive, ShowsTheThousandthOfTheExactRules)
{
    const auto& c = GetParam();
    DrinkerProfile p;
    p.IsMale = c.male;
    p.UsePounds = c.pounds;
    p.BodyWeight.Value = c.weight;
    p.NumDrinks.Value = c.drinks;
    p.NumHours.Value = c.hours;
    p.UseInches = c.inches;
    p.BodyHeight = c.height;
    p.AgeYears = c.age;
    p.OuncesPerDrink = c.ounces;
    p.PercentAlcohol = c.percent;
    EXPECT_EQ(Recalculate(p, ".")->Text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrecisionSensitive,
    ::testing::Values(PrecisionCase{false, false, 107, 32, 18, true, 50, 110, 1.0f, 40.0f, "0.324"},
                      PrecisionCase{false, false, 361, 79, 19, true, 33, 19, 12.0f, 4.2f, "0.451"},
                      PrecisionCase{false, false, 406, 82, 14, false, 221, 38, 5.0f, 11.0f, "0.454"},
                      PrecisionCase{false, false, 450, 39, 8, false, 85, 2, 1.5f, 50.0f, "0.327"},
                      PrecisionCase{false, false, 787, 69, 16, false, 29, 118, 12.0f, 4.2f, "0.061"},
                      PrecisionCase{false, true, 710, 40, 21, false, 190, 94, 1.5f, 40.0f, "0.101"},
                      PrecisionCase{false, true, 91, 48, 24, true, 178, 72, 1.0f, 50.0f, "0.385"},
                      PrecisionCase{true, false, 403, 2, 12, true, 196, 7, 63.1f, 31.4f, "0.183"},
                      PrecisionCase{true, false, 916, 4, 20, false, 245, 94, 26.6f, 93.4f, "0.225"},
                      PrecisionCase{true, false, 995, 74, 6, true, 78, 20, 1.5f, 50.0f, "0.189"},
                      PrecisionCase{true, true, 826, 69, 9, true, 117, 33, 1.0f, 40.0f, "0.174"}),
    vintrel::test::RowName());

}  // namespace

namespace {

using vintrel::DrivingLimitChoice;
using vintrel::DrivingLimits;
using vintrel::EffectDescription;
using vintrel::ResultFor;

const std::string OverLegalLimit = "Over legal limit. DO NOT DRIVE.";

// Values at and around each limit the user can choose, as the display and
// the warning judge them: the last thousandth under, a value that rounds up
// onto the limit, the limit, and the next thousandth.
struct LimitCase {
    const char* name;
    int limit;
    double estimate;
    const char* text;
    bool over;
    const char* description;  // nullptr: the band's own
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChosenLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ChosenLimit, GovernsRedAndTheDescription)
{
    const LimitCase& c = GetParam();
    const vintrel::EstimateResult r = ResultFor(c.estimate, c.limit, ".");
    EXPECT_EQ(r.Text, c.text);
    EXPECT_EQ(r.OverLimit, c.over);
    EXPECT_EQ(r.ResultColour, c.over ? vintrel::TextColour::Red : vintrel::TextColour::Black);
    EXPECT_EQ(r.Description, c.description ? std::string(c.description) : EffectDescription(r.Shown));
    // The gauge follows the estimate alone.
    EXPECT_EQ(r.MeterPercent, ResultFor(c.estimate, 80, ".").MeterPercent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChosenLimit,
    ::testing::Values(LimitCase{"Default_0_079", 80, 0.0794, "0.079", false, nullptr},
                      LimitCase{"Default_rounds_up_to_0_080", 80, 0.0795, "0.080", true, nullptr},
                      LimitCase{"Default_0_080", 80, 0.080, "0.080", true, nullptr},
                      LimitCase{"Fifty_0_049", 50, 0.0494, "0.049", false, nullptr},
                      LimitCase{"Fifty_rounds_up_to_0_050", 50, 0.0495, "0.050", true, OverLegalLimit.c_str()},
                      LimitCase{"Fifty_0_050", 50, 0.050, "0.050", true, OverLegalLimit.c_str()},
                      LimitCase{"Fifty_0_051", 50, 0.051, "0.051", true, OverLegalLimit.c_str()},
                      LimitCase{"Fifty_0_079", 50, 0.079, "0.079", true, OverLegalLimit.c_str()},
                      // From 0.08 on the descriptions say it themselves.
                      LimitCase{"Fifty_0_080", 50, 0.080, "0.080", true, nullptr},
                      LimitCase{"Fifty_0_121", 50, 0.121, "0.121", true, nullptr},
                      LimitCase{"Thirty_0_029", 30, 0.029, "0.029", false, nullptr},
                      LimitCase{"Thirty_0_030", 30, 0.030, "0.030", true, OverLegalLimit.c_str()},
                      LimitCase{"Thirty_0_031", 30, 0.031, "0.031", true, OverLegalLimit.c_str()},
                      LimitCase{"Twenty_0_019", 20, 0.019, "0.019", false, nullptr},
                      LimitCase{"Twenty_0_020", 20, 0.020, "0.020", true, OverLegalLimit.c_str()},
                      LimitCase{"Twenty_0_021", 20, 0.021, "0.021", true, OverLegalLimit.c_str()},
                      // A sober 0.000 is under any limit, 0.00 too.
                      LimitCase{"Zero_0_000", 0, 0.0, "0.000", false, nullptr},
                      LimitCase{"Zero_rounds_down_to_0_000", 0, 0.00049, "0.000", false, nullptr},
                      LimitCase{"Zero_rounds_up_to_0_001", 0, 0.0005, "0.001", true, OverLegalLimit.c_str()},
                      LimitCase{"Zero_0_019", 0, 0.019, "0.019", true, OverLegalLimit.c_str()},
                      LimitCase{"Zero_0_500", 0, 0.5, "0.500", true, "Death."}),
    vintrel::test::RowName());

// At the default limit every value the display can show is judged and
// described as it always was: against the 32-bit 0.08, with its band.
TEST(ChosenLimitRule, TheDefaultIsTheOldRuleForEveryDisplayedValue)
{
    for (int t = 0; t <= 500; ++t) {
        const vintrel::EstimateResult r = ResultFor(t / 1000.0, vintrel::DefaultDrivingLimit, ".");
        EXPECT_EQ(r.OverLimit, r.Shown >= static_cast<double>(0.08f)) << t;
        EXPECT_EQ(r.Description, EffectDescription(r.Shown)) << t;
    }
    vintrel::DrinkerProfile profile;
    EXPECT_EQ(profile.DrivingLimit, vintrel::DefaultDrivingLimit);
    EXPECT_EQ(DrivingLimits.front().Thousandths, vintrel::DefaultDrivingLimit);
}

// Under every lower limit no value at or over it reads as if driving were
// fine: each description either is over the default limit already or says so.
TEST(ChosenLimitRule, NoDescriptionOverTheLimitReadsAsIfDrivingWereFine)
{
    for (const DrivingLimitChoice& limit : DrivingLimits)
        for (int t = 0; t <= 500; ++t) {
            const vintrel::EstimateResult r = ResultFor(t / 1000.0, limit.Thousandths, ".");
            if (r.OverLimit && t < 300) {
                EXPECT_NE(r.Description.find("DO NOT DRIVE"), std::string::npos) << t;
            }
            EXPECT_EQ(r.OverLimit, t > 0 && t >= limit.Thousandths) << t << " under " << limit.Thousandths;
        }
}

}  // namespace

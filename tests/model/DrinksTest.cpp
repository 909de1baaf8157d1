#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "model/Drinks.h"
#include "model/Estimate.h"
#include "tests/RowName.h"

using namespace vintrel;

namespace {

// An entry box that behaves like the real one: a different text fires the
// change rule at once; the same text fires nothing.
class FakeBox : public EntryBox {
public:
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override
    {
        if (text == text_) return;
        text_ = text;
        if (onChange) onChange(text_);
    }
    std::function<void(const std::string&)> onChange;

private:
    std::string text_;
};

class DrinkEntryTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        sep = GetParam();
        entry = std::make_unique<DrinkEntry>(
            profile, ounces, percent, [this] { Recalc(); }, sep);
        ounces.onChange = [this](const std::string& t) { entry->OuncesTextChanged(t); };
        percent.onChange = [this](const std::string& t) { entry->PercentTextChanged(t); };
        // The boxes start with the designed texts; that is not a change.
        entry->ShowAmounts();
        seen.clear();
    }
    void Recalc() { seen.push_back({profile.OuncesPerDrink, profile.PercentAlcohol}); }
    std::string L(std::string s) const
    {
        for (auto& ch : s)
            if (ch == '.') ch = sep[0];
        return s;
    }
    // What the user does: type into a box (one change per keystroke).
    void Type(FakeBox& box, const std::string& keys)
    {
        for (char k : keys) {
            const auto ch = DrinkKeyFilter(static_cast<unsigned char>(k), static_cast<unsigned char>(sep[0]));
            if (!ch) continue;
            std::string t = box.Text();
            if (*ch == 8) {
                if (!t.empty()) t.pop_back();
            } else if (t.size() < DrinkEntryMaxLength) {
                t += static_cast<char>(*ch);
            }
            box.SetText(t);
        }
    }

    struct Amounts {
        float oz, pct;
        bool operator==(const Amounts&) const = default;
    };
    std::string sep;
    DrinkerProfile profile;
    FakeBox ounces, percent;
    std::unique_ptr<DrinkEntry> entry;
    std::vector<Amounts> seen;
};

TEST_P(DrinkEntryTest, PresetWritesBothBoxesThenTheExactValues)
{
    entry->ApplyPreset(1);
    EXPECT_EQ(profile.DrinkIndex, 1);
    EXPECT_EQ(ounces.Text(), L("12.0"));
    EXPECT_EQ(percent.Text(), L("4.2"));
    EXPECT_EQ(profile.PercentAlcohol, 4.2f);
    // Ounces text unchanged (no recalculation), percent text changed (one),
    // then the closing one.
    ASSERT_EQ(seen.size(), 2u);

    seen.clear();
    entry->ApplyPreset(6);
    EXPECT_EQ(ounces.Text(), L("5.0"));
    EXPECT_EQ(percent.Text(), L("11.0"));
    // The ounces write recalculates while the strength still holds 4.2.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (Amounts{5.0f, 4.2f}));
    EXPECT_EQ(seen[1], (Amounts{5.0f, 11.0f}));
    EXPECT_EQ(seen[2], (Amounts{5.0f, 11.0f}));
}

TEST_P(DrinkEntryTest, EveryPresetRoundTripsThroughItsBoxes)
{
    for (int row = 0; row < 7; ++row) {
        entry->ApplyPreset(row);
        EXPECT_EQ(profile.OuncesPerDrink, DrinkPresets[row].OuncesPerDrink);
        EXPECT_EQ(profile.PercentAlcohol, DrinkPresets[row].PercentAlcohol);
    }
    entry->ApplyPreset(7);  // not a row: nothing happens
    EXPECT_EQ(profile.DrinkIndex, 6);
}

TEST_P(DrinkEntryTest, ClearingOuncesZeroesTheDose)
{
    ounces.SetText("");
    EXPECT_EQ(profile.OuncesPerDrink, 0.0f);
    EXPECT_EQ(Recalculate(profile, sep)->Text, L("0.000"));
    ounces.SetText(".");
    EXPECT_EQ(profile.OuncesPerDrink, 0.0f);
}

TEST_P(DrinkEntryTest, PercentIsClampedAsTyped)
{
    percent.SetText("");
    EXPECT_EQ(profile.PercentAlcohol, 0.0f);
    Type(percent, "0");
    EXPECT_EQ(percent.Text(), L("1.0"));
    EXPECT_EQ(profile.PercentAlcohol, 1.0f);

    percent.SetText("");
    Type(percent, "15");
    EXPECT_EQ(percent.Text(), "15");
    Type(percent, "0");
    EXPECT_EQ(percent.Text(), "100");
    EXPECT_EQ(profile.PercentAlcohol, 100.0f);
}

TEST_P(DrinkEntryTest, OuncesAboveTheMaximumBecomeItsNearestSingle)
{
    ounces.SetText("");
    Type(ounces, "150");
    EXPECT_EQ(ounces.Text(), L("99.9"));
    EXPECT_EQ(profile.OuncesPerDrink, MaxOuncesPerDrink);
    ounces.SetText("");
    Type(ounces, "99.9");
    EXPECT_EQ(profile.OuncesPerDrink, MaxOuncesPerDrink);
}

TEST_P(DrinkEntryTest, UnparsableTextKeepsTheValueButStillRecalculates)
{
    ounces.SetText(L("2.5"));
    seen.clear();
    ounces.SetText(L("1.2.3"));
    EXPECT_EQ(profile.OuncesPerDrink, 2.5f);
    EXPECT_EQ(seen.size(), 1u);
    percent.SetText("abc");
    EXPECT_EQ(profile.PercentAlcohol, 5.0f);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_P(DrinkEntryTest, NegativePastedOuncesAreStoredAndTheEstimateIsZero)
{
    ounces.SetText("-5");
    EXPECT_EQ(profile.OuncesPerDrink, -5.0f);
    EXPECT_EQ(Recalculate(profile, sep)->Text, L("0.000"));
}

TEST_P(DrinkEntryTest, FiveCharactersCannotBeTypedFourCanAndShowRounded)
{
    ounces.SetText("");
    Type(ounces, "12.25");
    EXPECT_EQ(ounces.Text(), L("12.2"));
    ounces.SetText("");
    Type(ounces, "2.25");
    EXPECT_EQ(profile.OuncesPerDrink, 2.25f);
    // Shown again, the amount is written with one decimal and re-read.
    entry->ShowAmounts();
    EXPECT_EQ(ounces.Text(), L("2.3"));
    EXPECT_EQ(profile.OuncesPerDrink, 2.3f);
}

TEST_P(DrinkEntryTest, StoredZeroPercentIsShownAsTheMinimum)
{
    percent.SetText("");
    entry->ShowAmounts();
    EXPECT_EQ(percent.Text(), L("1.0"));
    EXPECT_EQ(profile.PercentAlcohol, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Separators, DrinkEntryTest, ::testing::Values(".", ","), vintrel::test::RowName());

TEST(DrinkKeyFilter, PassesDigitsBackspaceAndTheSeparatorOnly)
{
    for (char32_t d = U'0'; d <= U'9'; ++d) EXPECT_EQ(DrinkKeyFilter(d, U'.'), d);
    EXPECT_EQ(DrinkKeyFilter(8, U'.'), char32_t{8});
    EXPECT_EQ(DrinkKeyFilter(U'.', U'.'), U'.');
    for (char32_t bad : {U'a', U'Z', U'-', U',', U'+', U' ', U'e', U'\r', U'\x7f', U'\u00e9'})
        EXPECT_EQ(DrinkKeyFilter(bad, U'.'), std::nullopt) << static_cast<unsigned>(bad);
    // Where the separator is a comma, a typed full stop becomes one.
    EXPECT_EQ(DrinkKeyFilter(U'.', U','), U',');
    EXPECT_EQ(DrinkKeyFilter(U',', U','), U',');
    EXPECT_EQ(DrinkKeyFilter(U'+', U','), std::nullopt);
}

}  // namespace

// The store's rules, run against this system's real backend: the registry
// file on Linux, the Windows registry under Wine.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/DrinkerProfile.h"
#include "registry/Registry.h"
#include "settings/SettingsStore.h"
#include "tests/RowName.h"
#include "tests/settings/FakeWindow.h"
#include "tests/settings/TestStore.h"

using namespace vintrel;
using vintrel::test::FakeWindow;
using vintrel::test::TestStore;

namespace {

std::vector<std::uint8_t> DoubleBytes(double d)
{
    const auto bits = std::bit_cast<std::uint64_t>(d);
    std::vector<std::uint8_t> out(8);
    for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return out;
}

RegistryValue Number(std::uint32_t n)
{
    return RegistryValue::OfNumber(n);
}
RegistryValue Text(std::string s)
{
    return RegistryValue::OfText(s);
}
RegistryValue Binary(std::vector<std::uint8_t> b)
{
    return RegistryValue::OfBytes(RegistryKind::Binary, std::move(b));
}

RegistryValue Double(double d)
{
    return Binary(DoubleBytes(d));
}

// A stored value as a row shows it: eight bytes of binary are the double
// that Double() wrote, in the fewest digits that read back the same.
std::string Shown(const RegistryValue& v)
{
    if (v.Kind == RegistryKind::Number) return "number " + std::to_string(v.Number);
    if (v.Kind == RegistryKind::Text) return "text " + ::testing::PrintToString(v.Text);
    if (v.Bytes.size() == 8) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{v.Bytes[i]} << (8 * i);
        const double d = std::bit_cast<double>(bits);
        if (std::isnan(d)) return std::signbit(d) ? "double negative NaN" : "double NaN";
        if (std::isinf(d)) return std::signbit(d) ? "double minus infinity" : "double infinity";
        // Plain digits where they are short, else with an exponent.
        const bool plain = std::fabs(d) >= 1e-4 && std::fabs(d) < 1e16;
        char digits[40];
        for (int precision = plain ? 0 : 1; precision <= 17; ++precision) {
            std::snprintf(digits, sizeof digits, plain ? "%.*f" : "%.*g", precision, d);
            if (std::strtod(digits, nullptr) == d) break;
        }
        return std::string("double ") + digits;
    }
    if (v.Bytes.empty()) return "no bytes";
    std::string shown = "binary";
    for (const std::uint8_t b : v.Bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned>(b));
        shown += hex;
    }
    return shown;
}

void Seed(RegistryKey& key, const std::string& name, const RegistryValue& v)
{
    switch (v.Kind) {
        case RegistryKind::Number:
            key.WriteNumber(name, v.Number);
            break;
        case RegistryKind::Text:
            key.WriteText(name, v.Text);
            break;
        default:
            key.WriteBinary(name, v.Bytes);
            break;
    }
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void Store(const std::string& name, const RegistryValue& v)
    {
        auto key = store.Key();
        ASSERT_TRUE(key);
        Seed(*key, name, v);
        ASSERT_TRUE(key->Commit()) << key->Error();
    }

    // A start of the program: a fresh profile and window, then the load.
    void Start()
    {
        profile = DrinkerProfile{};
        window = FakeWindow{};
        ASSERT_TRUE(ReadIniFile(profile, window, store.Get()));
    }

    TestStore store;
    DrinkerProfile profile;
    FakeWindow window;
};

TEST_F(SettingsStoreTest, FirstRunKeepsDefaultsAndPlacesWindowAt100)
{
    window.left = 7;
    window.top = 9;
    ASSERT_TRUE(ReadIniFile(profile, window, store.Get()));
    EXPECT_EQ(profile, DrinkerProfile{});
    EXPECT_EQ(window.left, 100);
    EXPECT_EQ(window.top, 100);
    EXPECT_EQ(window.boxes, (FakeWindow{}.boxes));
}

TEST_F(SettingsStoreTest, ReadsInItsOrderAndSetsBoxesThroughTheWindow)
{
    Store("WindowTop", Number(20));
    Store("WindowLeft", Number(30));
    Store("BodyWeight", Number(180));
    Store("NumDrinks", Number(5));
    Store("NumHours", Number(2));
    Start();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"SetTop 20", "SetLeft 30", "SetBox BodyWeight 180",
                                                      "SetBox NumDrinks 5", "SetBox NumHours 2"}));
    EXPECT_EQ(profile.BodyWeight, (BoxValue{true, 180}));
    EXPECT_EQ(profile.NumDrinks, (BoxValue{true, 5}));
    EXPECT_EQ(profile.NumHours, (BoxValue{true, 2}));
}

TEST_F(SettingsStoreTest, WindowPositionIsNotCheckedAgainstAnyScreen)
{
    Store("WindowTop", Number(static_cast<std::uint32_t>(-40)));
    Store("WindowLeft", Text("-3000"));
    Start();
    EXPECT_EQ(window.top, -40);
    EXPECT_EQ(window.left, -3000);
}

// ---- whole numbers: range and kind ----------------------------------------

struct IntCase {
    const char* name;
    RegistryValue stored;
    int expected;  // the field after the load
};

void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << c.name << ' ' << Shown(c.stored) << " expecting " << c.expected;
}

int FieldOf(const std::string& name, const DrinkerProfile& p, const FakeWindow& w)
{
    if (name == "BodyWeight") return w.boxes[0].Value;
    if (name == "NumDrinks") return w.boxes[1].Value;
    if (name == "NumHours") return w.boxes[2].Value;
    if (name == "BodyHeight") return p.BodyHeight;
    if (name == "AgeYears") return p.AgeYears;
    if (name == "DrinkIndex") return p.DrinkIndex;
    if (name == "WindowTop") return w.top;
    if (name == "WindowLeft") return w.left;
    ADD_FAILURE() << "no field " << name;
    return 0;
}

class IntKeyTest : public SettingsStoreTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntKeyTest, AssignsOnlyValuesInRange)
{
    const auto& c = GetParam();
    Store(c.name, c.stored);
    Start();
    EXPECT_EQ(FieldOf(c.name, profile, window), c.expected);
    // An ignored value must not reach the box at all, not even to be clamped.
    const std::string setBox = std::string("SetBox ") + c.name + " ";
    for (const auto& call : window.calls)
        if (call.starts_with(setBox)) {
            EXPECT_EQ(call, setBox + std::to_string(c.expected));
        }
}

INSTANTIATE_TEST_SUITE_P(Ranges, IntKeyTest,
                         ::testing::Values(IntCase{"BodyWeight", Number(0), 150}, IntCase{"BodyWeight", Number(1), 1},
                                           IntCase{"BodyWeight", Number(999), 999},
                                           IntCase{"BodyWeight", Number(1000), 150},
                                           IntCase{"BodyWeight", Number(0xFFFFFFFF), 150},
                                           IntCase{"NumDrinks", Number(0), 0}, IntCase{"NumDrinks", Number(99), 99},
                                           IntCase{"NumDrinks", Number(100), 3}, IntCase{"NumHours", Number(0), 1},
                                           IntCase{"NumHours", Number(24), 24}, IntCase{"NumHours", Number(25), 1},
                                           IntCase{"BodyHeight", Number(23), 66}, IntCase{"BodyHeight", Number(24), 24},
                                           IntCase{"BodyHeight", Number(250), 250},
                                           IntCase{"BodyHeight", Number(251), 66}, IntCase{"AgeYears", Number(0), 30},
                                           IntCase{"AgeYears", Number(120), 120}, IntCase{"AgeYears", Number(121), 30},
                                           IntCase{"DrinkIndex", Number(6), 6}, IntCase{"DrinkIndex", Number(7), 0},
                                           IntCase{"DrinkIndex", Number(0xFFFFFFFF), 0}),
                         vintrel::test::RowName());

INSTANTIATE_TEST_SUITE_P(
    Kinds, IntKeyTest,
    ::testing::Values(IntCase{"BodyWeight", Text("200"), 200}, IntCase{"BodyWeight", Text("+200"), 200},
                      IntCase{"AgeYears", Text("045"), 45}, IntCase{"WindowTop", Text("-12"), -12},
                      IntCase{"BodyWeight", Text("2.5"), 150}, IntCase{"BodyWeight", Text(" 200"), 150},
                      IntCase{"BodyWeight", Text("0x10"), 150}, IntCase{"BodyWeight", Text(""), 150},
                      IntCase{"BodyWeight", Text("99999999999"), 150}, IntCase{"WindowLeft", Text("4294967396"), 100},
                      IntCase{"BodyWeight", Binary({200, 0, 0, 0}), 150}, IntCase{"AgeYears", Binary({}), 30}),
    vintrel::test::RowName());

// ---- booleans --------------------------------------------------------------

struct BoolCase {
    const char* name;
    RegistryValue stored;
    bool before;  // the flag when the load starts
    bool expected;
};

void PrintTo(const BoolCase& c, std::ostream* os)
{
    *os << std::boolalpha << c.name << ' ' << Shown(c.stored) << " from " << c.before << " expecting " << c.expected;
}

bool& FlagOf(const std::string& name, DrinkerProfile& p)
{
    if (name == "Sex") return p.IsMale;
    if (name == "UsePounds") return p.UsePounds;
    return p.UseInches;
}

class BoolKeyTest : public SettingsStoreTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(BoolKeyTest, ReadsAsAnIntegerNonZeroIsTrue)
{
    const auto& c = GetParam();
    Store(c.name, c.stored);
    profile = DrinkerProfile{};
    FlagOf(c.name, profile) = c.before;
    ASSERT_TRUE(ReadIniFile(profile, window, store.Get()));
    EXPECT_EQ(FlagOf(c.name, profile), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, BoolKeyTest,
    ::testing::Values(BoolCase{"Sex", Text("0"), true, false}, BoolCase{"Sex", Text("1"), false, true},
                      BoolCase{"Sex", Number(0), true, false},  // a number instead of the text
                      BoolCase{"Sex", Number(1), false, true}, BoolCase{"Sex", Text("7"), false, true},
                      BoolCase{"Sex", Text("-1"), false, true}, BoolCase{"Sex", Text("yes"), false, false},
                      BoolCase{"Sex", Text("yes"), true, true}, BoolCase{"Sex", Binary({0}), true, true},
                      BoolCase{"UsePounds", Text("0"), true, false}, BoolCase{"UsePounds", Number(0), true, false},
                      BoolCase{"UsePounds", Text("true"), false, false}, BoolCase{"UseInches", Text("0"), true, false},
                      BoolCase{"UseInches", Number(5), false, true}, BoolCase{"UseInches", Text(""), true, true}),
    vintrel::test::RowName());

// ---- floats ----------------------------------------------------------------

struct FloatCase {
    const char* name;
    RegistryValue stored;
    float expected;
};

void PrintTo(const FloatCase& c, std::ostream* os)
{
    *os << c.name << ' ' << Shown(c.stored) << " expecting " << c.expected;
}

class FloatKeyTest : public SettingsStoreTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(FloatKeyTest, RoundsToFloatThenTestsTheRange)
{
    const auto& c = GetParam();
    Store(c.name, c.stored);
    Start();
    const float got = std::string(c.name) == "OuncesPerDrink" ? profile.OuncesPerDrink : profile.PercentAlcohol;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.expected)) << got;
}

constexpr double Inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, FloatKeyTest,
    ::testing::Values(
        FloatCase{"OuncesPerDrink", Double(1.5), 1.5f}, FloatCase{"OuncesPerDrink", Double(0.0), 0.0f},
        FloatCase{"OuncesPerDrink", Double(99.9), 99.9f},  // the double 99.9 rounds to the bound
        FloatCase{"OuncesPerDrink", Double(99.9f), 99.9f},
        FloatCase{"OuncesPerDrink", Double(99.900003), 99.9f},  // rounds down onto the bound
        FloatCase{"OuncesPerDrink", Double(99.90001), 12.0f},   // rounds to the next float up
        FloatCase{"OuncesPerDrink", Double(-0.5), 12.0f}, FloatCase{"OuncesPerDrink", Double(std::nan("")), 12.0f},
        FloatCase{"OuncesPerDrink", Double(Inf), 12.0f}, FloatCase{"OuncesPerDrink", Double(-Inf), 12.0f},
        FloatCase{"OuncesPerDrink", Double(1e300), 12.0f}, FloatCase{"OuncesPerDrink", Double(1e-300), 0.0f},
        FloatCase{"PercentAlcohol", Double(100.0), 100.0f}, FloatCase{"PercentAlcohol", Double(1.0), 1.0f},
        FloatCase{"PercentAlcohol", Double(0.0), 5.0f}, FloatCase{"PercentAlcohol", Double(0.99), 5.0f},
        FloatCase{"PercentAlcohol", Double(100.000003), 100.0f},  // 100.000003 is 100 as a float
        FloatCase{"PercentAlcohol", Double(100.00001), 5.0f}, FloatCase{"PercentAlcohol", Double(-std::nan("")), 5.0f}),
    vintrel::test::RowName());

INSTANTIATE_TEST_SUITE_P(
    Kinds, FloatKeyTest,
    ::testing::Values(FloatCase{"OuncesPerDrink", Text("8"), 12.0f}, FloatCase{"OuncesPerDrink", Number(8), 12.0f},
                      FloatCase{"OuncesPerDrink", Binary({0, 0, 0x20}), 12.0f},
                      FloatCase{"OuncesPerDrink", Binary({0, 0, 0, 0, 0, 0, 0x20, 0x40, 0}), 12.0f},
                      FloatCase{"PercentAlcohol", Binary({0, 0, 0, 0}), 5.0f},
                      FloatCase{"PercentAlcohol", Binary({}), 5.0f}),
    vintrel::test::RowName());

// The driving limit: one of the offered ones, else the default.
struct LimitCase {
    const char* name;
    std::optional<RegistryValue> stored;
    int limit;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LimitKeyTest : public SettingsStoreTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitKeyTest, ReadsAnOfferedLimitOrTheDefault)
{
    const LimitCase& c = GetParam();
    if (c.stored) Store("DrivingLimit", *c.stored);
    // Whatever the profile held before, the store decides.
    profile.DrivingLimit = 30;
    ASSERT_TRUE(ReadIniFile(profile, window, store.Get()));
    EXPECT_EQ(profile.DrivingLimit, c.limit);
    EXPECT_FALSE(profile.DrivingLimitChosen);
}

INSTANTIATE_TEST_SUITE_P(Values, LimitKeyTest,
                         ::testing::Values(LimitCase{"Missing", std::nullopt, 80}, LimitCase{"Default", Number(80), 80},
                                           LimitCase{"Fifty", Number(50), 50}, LimitCase{"Thirty", Number(30), 30},
                                           LimitCase{"Twenty", Number(20), 20}, LimitCase{"Zero", Number(0), 0},
                                           LimitCase{"AsText", Text("50"), 50}, LimitCase{"NotOffered", Number(70), 80},
                                           LimitCase{"Negative", Number(0xFFFFFFCEu), 80},
                                           LimitCase{"Huge", Number(0xFFFFFFFFu), 80},
                                           LimitCase{"APercentText", Text("0.05"), 80},
                                           LimitCase{"Binary", Double(50.0), 80}),
                         vintrel::test::RowName());

TEST_F(SettingsStoreTest, TheLimitIsWrittenOnlyOnceChosen)
{
    Store("DrivingLimit", Number(70));  // edited by hand; not offered
    LoadedSettings loaded;
    ASSERT_TRUE(ReadIniFile(profile, window, store.Get(), &loaded));
    ASSERT_EQ(profile.DrivingLimit, 80);
    ASSERT_TRUE(SaveIniFile(profile, window, store.Get(), &loaded));
    // Neither a run without a choice nor a save of every value touches it.
    ASSERT_TRUE(SaveIniFile(profile, window, store.Get()));
    EXPECT_EQ(store.Key()->Read("DrivingLimit"), Number(70));

    profile.DrivingLimit = 50;
    profile.DrivingLimitChosen = true;
    ASSERT_TRUE(SaveIniFile(profile, window, store.Get(), &loaded));
    EXPECT_EQ(store.Key()->Read("DrivingLimit"), Number(50));
    EXPECT_EQ(store.ValueNames().size(), 17u);
    Start();
    EXPECT_EQ(profile.DrivingLimit, 50);
}

TEST_F(SettingsStoreTest, AChosenLimitOnceSavedLeavesAnotherCopysLaterChoice)
{
    LoadedSettings loaded;
    ASSERT_TRUE(ReadIniFile(profile, window, store.Get(), &loaded));
    profile.DrivingLimit = 50;
    profile.DrivingLimitChosen = true;
    ASSERT_TRUE(SaveIniFile(profile, window, store.Get(), &loaded));  // e.g. a session save
    Store("DrivingLimit", Number(30));                                // another copy chose 0.03
    ASSERT_TRUE(SaveIniFile(profile, window, store.Get(), &loaded));  // this copy ends
    EXPECT_EQ(store.Key()->Read("DrivingLimit"), Number(30));
}

TEST_F(SettingsStoreTest, ARunWithoutAChoiceAddsNoLimit)
{
    LoadedSettings loaded;
    ASSERT_TRUE(ReadIniFile(profile, window, store.Get(), &loaded));
    ASSERT_TRUE(SaveIniFile(profile, window, store.Get(), &loaded));
    ASSERT_TRUE(SaveIniFile(profile, window, store.Get()));
    const auto names = store.ValueNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DrivingLimit"), 0);
    EXPECT_EQ(names.size(), 16u);
}

// ---- saving ----------------------------------------------------------------

TEST_F(SettingsStoreTest, DefaultSaveWritesTheSixteenValuesWithTheirKinds)
{
    ASSERT_TRUE(SaveIniFile(profile, FakeWindow::Showing(profile), store.Get()));
    const auto key = store.Key();
    ASSERT_TRUE(key);
    const std::vector<std::pair<std::string, RegistryValue>> expected{
        {"SaveOnExit", Text("1")},      {"WindowTop", Number(100)},  {"WindowLeft", Number(100)},
        {"StayOnTop", Text("0")},       {"ShowHints", Text("1")},    {"Sex", Text("1")},
        {"UsePounds", Text("1")},       {"BodyWeight", Number(150)}, {"NumDrinks", Number(3)},
        {"NumHours", Number(1)},        {"UseInches", Text("1")},    {"BodyHeight", Number(66)},
        {"AgeYears", Number(30)},       {"DrinkIndex", Number(0)},   {"OuncesPerDrink", Double(12.0)},
        {"PercentAlcohol", Double(5.0)}};
    auto names = store.ValueNames();
    std::vector<std::string> expectedNames;
    for (const auto& [name, value] : expected) {
        expectedNames.push_back(name);
        EXPECT_EQ(key->Read(name), value) << name;
    }
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);
}

TEST_F(SettingsStoreTest, SaveThenLoadGivesBackAnyValidProfileAndPosition)
{
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto pickFloat = [&](float lo, float hi) {
        switch (pick(0, 3)) {
            case 0:
                return lo;
            case 1:
                return hi;
            default:
                return std::uniform_real_distribution<float>(lo, hi)(rng);
        }
    };
    for (int round = 0; round < 60; ++round) {
        DrinkerProfile saved;
        saved.IsMale = pick(0, 1) == 1;
        saved.UsePounds = pick(0, 1) == 1;
        saved.UseInches = pick(0, 1) == 1;
        saved.BodyWeight = {true, pick(1, 999)};
        saved.NumDrinks = {true, pick(0, 99)};
        saved.NumHours = {true, pick(1, 24)};
        saved.BodyHeight = pick(24, 250);
        saved.AgeYears = pick(1, 120);
        saved.DrinkIndex = pick(0, 6);
        saved.OuncesPerDrink = pickFloat(0.0f, MaxOuncesPerDrink);
        saved.PercentAlcohol = pickFloat(1.0f, 100.0f);
        const int left = pick(-5000, 5000);
        const int top = round == 0 ? std::numeric_limits<int>::min() : pick(-5000, 5000);
        ASSERT_TRUE(SaveIniFile(saved, FakeWindow::Showing(saved, left, top), store.Get()));

        Start();
        ASSERT_EQ(profile, saved) << "round " << round;
        ASSERT_EQ(window.left, left);
        ASSERT_EQ(window.top, top);
        ASSERT_EQ(window.boxes, (std::array<BoxValue, 3>{saved.BodyWeight, saved.NumDrinks, saved.NumHours}));
    }
}

TEST_F(SettingsStoreTest, NinetyNinePointNineOuncesSurvives)
{
    profile.OuncesPerDrink = 99.9f;
    ASSERT_TRUE(SaveIniFile(profile, FakeWindow::Showing(profile), store.Get()));
    Start();
    EXPECT_EQ(profile.OuncesPerDrink, 99.9f);
}

// A value that is not written leaves the stored one in place.
struct KeptCase {
    const char* name;
    const char* why;  // what keeps it from being written
    void (*change)(DrinkerProfile&, FakeWindow&);
};

void PrintTo(const KeptCase& c, std::ostream* os)
{
    *os << c.name << ' ' << c.why;
}

class NotWrittenTest : public SettingsStoreTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(NotWrittenTest, KeepsTheStoredValue)
{
    DrinkerProfile first;
    first.BodyWeight = {true, 190};
    first.NumDrinks = {true, 7};
    first.NumHours = {true, 4};
    first.BodyHeight = 70;
    first.AgeYears = 44;
    first.DrinkIndex = 3;
    first.OuncesPerDrink = 1.5f;
    first.PercentAlcohol = 40.0f;
    ASSERT_TRUE(SaveIniFile(first, FakeWindow::Showing(first), store.Get()));
    const auto before = store.Key()->Read(GetParam().name);
    ASSERT_NE(before.Kind, RegistryKind::Missing);

    DrinkerProfile second = first;
    second.IsMale = false;
    FakeWindow w = FakeWindow::Showing(second, 5, 6);
    GetParam().change(second, w);
    ASSERT_TRUE(SaveIniFile(second, w, store.Get()));

    const auto key = store.Key();
    EXPECT_EQ(key->Read(GetParam().name), before);
    EXPECT_EQ(key->Read("Sex"), Text("0"));  // the rest was saved
    EXPECT_EQ(key->Read("WindowLeft"), Number(5));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NotWrittenTest,
    ::testing::Values(
        KeptCase{"NumDrinks", "empty box",
                 [](DrinkerProfile&, FakeWindow& w) {
                     w.boxes[1] = {false, 0};
                 }},
        KeptCase{"BodyWeight", "empty box",
                 [](DrinkerProfile&, FakeWindow& w) {
                     w.boxes[0] = {false, 1};
                 }},
        KeptCase{"BodyWeight", "above range",
                 [](DrinkerProfile&, FakeWindow& w) {
                     w.boxes[0] = {true, 1000};
                 }},
        KeptCase{"NumHours", "below range",
                 [](DrinkerProfile&, FakeWindow& w) {
                     w.boxes[2] = {true, 0};
                 }},
        KeptCase{"NumDrinks", "above range",
                 [](DrinkerProfile&, FakeWindow& w) {
                     w.boxes[1] = {true, 100};
                 }},
        KeptCase{"BodyHeight", "above range", [](DrinkerProfile& p, FakeWindow&) { p.BodyHeight = 251; }},
        KeptCase{"AgeYears", "below range", [](DrinkerProfile& p, FakeWindow&) { p.AgeYears = 0; }},
        KeptCase{"DrinkIndex", "below range", [](DrinkerProfile& p, FakeWindow&) { p.DrinkIndex = -1; }},
        KeptCase{"OuncesPerDrink", "negative", [](DrinkerProfile& p, FakeWindow&) { p.OuncesPerDrink = -2.0f; }},
        KeptCase{"OuncesPerDrink", "just above range",
                 [](DrinkerProfile& p, FakeWindow&) { p.OuncesPerDrink = std::nextafter(MaxOuncesPerDrink, 200.0f); }},
        KeptCase{"PercentAlcohol", "below range", [](DrinkerProfile& p, FakeWindow&) { p.PercentAlcohol = 0.0f; }},
        KeptCase{"PercentAlcohol", "not a number",
                 [](DrinkerProfile& p, FakeWindow&) { p.PercentAlcohol = std::nanf(""); }}),
    vintrel::test::RowName());

// A window system that does not tell a window where it is (native Wayland):
// the run saves everything else, in the usual order, and the next run on X11
// opens the window where the last X11 run left it.
TEST_F(SettingsStoreTest, AnUnknownPositionKeepsTheOneStoredBefore)
{
    ASSERT_TRUE(SaveIniFile(profile, FakeWindow::Showing(profile, 345, 234), store.Get()));
    DrinkerProfile second = profile;
    second.IsMale = false;
    second.AgeYears = 61;
    FakeWindow unplaced = FakeWindow::Showing(second, 0, 0);
    unplaced.positionKnown = false;
    ASSERT_TRUE(SaveIniFile(second, unplaced, store.Get()));

    Start();
    EXPECT_EQ(profile, second);
    EXPECT_EQ(window.left, 345);
    EXPECT_EQ(window.top, 234);
}

// A store that only notes the names written to it, in order: the real
// stores keep values in orders of their own.
class WriteOrder : public Registry {
public:
    std::vector<std::string> written;

    std::unique_ptr<RegistryKey> OpenKey(std::string_view) override
    {
        struct Key : RegistryKey {
            explicit Key(WriteOrder& order) : order(order) {}
            RegistryValue Read(std::string_view) const override { return {}; }
            void WriteNumber(std::string_view name, std::uint32_t) override { order.written.emplace_back(name); }
            void WriteText(std::string_view name, std::string_view) override { order.written.emplace_back(name); }
            void WriteBinary(std::string_view name, std::span<const std::uint8_t>) override
            {
                order.written.emplace_back(name);
            }
            bool Commit() override { return true; }
            std::string Error() const override { return {}; }
            WriteOrder& order;
        };
        return std::make_unique<Key>(*this);
    }
    std::string Error() const override { return {}; }
};

TEST_F(SettingsStoreTest, AnUnknownPositionWritesTheOtherValuesInTheirOrder)
{
    FakeWindow unplaced = FakeWindow::Showing(profile);
    unplaced.positionKnown = false;
    WriteOrder order;
    ASSERT_TRUE(SaveIniFile(profile, unplaced, order));
    const std::vector<std::string> expected{"SaveOnExit", "StayOnTop",  "ShowHints",      "Sex",           "UsePounds",
                                            "BodyWeight", "NumDrinks",  "NumHours",       "UseInches",     "BodyHeight",
                                            "AgeYears",   "DrinkIndex", "OuncesPerDrink", "PercentAlcohol"};
    EXPECT_EQ(order.written, expected);

    // With no position stored before, the next run opens at the first-run place.
    ASSERT_TRUE(SaveIniFile(profile, unplaced, store.Get()));
    Start();
    EXPECT_EQ(window.left, 100);
    EXPECT_EQ(window.top, 100);
}

TEST_F(SettingsStoreTest, EmptyDrinksBoxOnExitKeepsTheDrinksOfTheRunBefore)
{
    DrinkerProfile p;
    p.NumDrinks = {true, 6};
    ASSERT_TRUE(SaveIniFile(p, FakeWindow::Showing(p), store.Get()));
    p.NumDrinks = {false, 0};
    ASSERT_TRUE(SaveIniFile(p, FakeWindow::Showing(p), store.Get()));
    Start();
    EXPECT_EQ(profile.NumDrinks, (BoxValue{true, 6}));
    EXPECT_EQ(window.boxes[1], (BoxValue{true, 6}));
}

TEST_F(SettingsStoreTest, SavingKeepsValuesItDoesNotOwn)
{
    Store("Foreign", Text("keep me"));
    Store("Blob", Binary({1, 2, 3}));
    Store("BodyWeight", Number(200));
    ASSERT_TRUE(SaveIniFile(profile, FakeWindow::Showing(profile), store.Get()));
    const auto key = store.Key();
    EXPECT_EQ(key->Read("Foreign"), Text("keep me"));
    EXPECT_EQ(key->Read("Blob"), Binary({1, 2, 3}));
    EXPECT_EQ(key->Read("BodyWeight"), Number(150));
    EXPECT_EQ(store.ValueNames().size(), 18u);
}

TEST_F(SettingsStoreTest, ValueNamesMatchWithoutRegardToCase)
{
    Store("bodyweight", Number(222));
    Store("SEX", Text("0"));
    Start();
    EXPECT_EQ(profile.BodyWeight.Value, 222);
    EXPECT_FALSE(profile.IsMale);
    ASSERT_TRUE(SaveIniFile(profile, FakeWindow::Showing(profile), store.Get()));
    EXPECT_EQ(store.ValueNames().size(), 16u);
}

}  // namespace

// ---- a run saves what it changed --------------------------------------------

TEST_F(SettingsStoreTest, TwoCopiesKeepEachOthersChanges)
{
    ASSERT_TRUE(SaveIniFile(profile, FakeWindow::Showing(profile), store.Get()));
    DrinkerProfile a, b;
    FakeWindow aw, bw;
    LoadedSettings aLoaded, bLoaded;
    ASSERT_TRUE(ReadIniFile(a, aw, store.Get(), &aLoaded));
    ASSERT_TRUE(ReadIniFile(b, bw, store.Get(), &bLoaded));
    aw.boxes[1] = a.NumDrinks = {true, 8};
    aw.top = 250;
    b.AgeYears = 70;
    b.OuncesPerDrink = 1.5f;
    ASSERT_TRUE(SaveIniFile(a, aw, store.Get(), &aLoaded));
    ASSERT_TRUE(SaveIniFile(b, bw, store.Get(), &bLoaded));
    Start();
    DrinkerProfile expected;
    expected.NumDrinks = {true, 8};
    expected.AgeYears = 70;
    expected.OuncesPerDrink = 1.5f;
    EXPECT_EQ(profile, expected);
    EXPECT_EQ(window.top, 250);
    EXPECT_EQ(window.left, 100);
}

TEST_F(SettingsStoreTest, RunLeavesWhatItDidNotChangeAsTheStoreHoldsIt)
{
    Store("Sex", Number(0));  // readable, though not as the program writes it
    Store("AgeYears", Text("40"));
    Store("BodyHeight", Number(300));  // out of range: written from the run
    Store("StayOnTop", Text("1"));     // never read; only "0" is ever written
    LoadedSettings loaded;
    ASSERT_TRUE(ReadIniFile(profile, window, store.Get(), &loaded));
    profile.DrinkIndex = 2;
    ASSERT_TRUE(SaveIniFile(profile, window, store.Get(), &loaded));
    const auto key = store.Key();
    EXPECT_EQ(key->Read("Sex"), Number(0));
    EXPECT_EQ(key->Read("AgeYears"), Text("40"));
    EXPECT_EQ(key->Read("BodyHeight"), Number(66));
    EXPECT_EQ(key->Read("StayOnTop"), Text("0"));
    EXPECT_EQ(key->Read("DrinkIndex"), Number(2));
    EXPECT_EQ(store.ValueNames().size(), 16u);
    Start();
    EXPECT_FALSE(profile.IsMale);
    EXPECT_EQ(profile.AgeYears, 40);
    EXPECT_EQ(profile.DrinkIndex, 2);
}

#include "settings/SettingsStore.h"

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "model/DrivingLimit.h"
#include "registry/Registry.h"
#include "text/Text.h"

namespace vintrel {

namespace {

void Warn(std::string_view what, const std::string& why)
{
    std::fprintf(stderr, "vintrel: %.*s: %s\n", static_cast<int>(what.size()), what.data(), why.c_str());
}

// Integers are 32-bit numbers; a text holding a decimal integer is accepted
// too. Anything else reads as no value.
std::optional<int> ReadInteger(const RegistryKey& key, std::string_view name)
{
    const RegistryValue v = key.Read(name);
    if (v.Kind == RegistryKind::Number) return static_cast<std::int32_t>(v.Number);
    if (v.Kind == RegistryKind::Text) return ParseInt32(v.Text);
    return std::nullopt;
}

std::optional<int> ReadInteger(const RegistryKey& key, std::string_view name, IntRange range)
{
    const auto v = ReadInteger(key, name);
    if (v && range.Contains(*v)) return v;
    return std::nullopt;
}

std::optional<bool> ReadBool(const RegistryKey& key, std::string_view name)
{
    if (const auto v = ReadInteger(key, name)) return *v != 0;
    return std::nullopt;
}

// Floats are kept as the 8 bytes of a little-endian IEEE double, and read
// back rounded to a 32-bit float when that lies in [min, max]. NaN,
// infinities and doubles beyond any float fail the test before rounding.
std::optional<float> ReadFloat(const RegistryKey& key, std::string_view name, float min, float max)
{
    const RegistryValue v = key.Read(name);
    if (v.Kind != RegistryKind::Binary || v.Bytes.size() != 8) return std::nullopt;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | v.Bytes[static_cast<std::size_t>(i)];
    const double stored = std::bit_cast<double>(bits);
    if (!(stored >= -1.0e9 && stored <= 1.0e9)) return std::nullopt;
    const float rounded = static_cast<float>(stored);
    if (!(rounded >= min && rounded <= max)) return std::nullopt;
    return rounded;
}

bool FloatInRange(float value, float min, float max)
{
    return value >= min && value <= max;
}

// Writes each value in turn, leaving out those that can stay as the store
// holds them: the run did not change the value since its load, and the
// store holds one the load would take.
class Saver {
public:
    Saver(RegistryKey& key, const LoadedSettings* loaded) : key_(key), loaded_(loaded) {}

    // Values the program writes and never reads stay when they read as the value.
    void Constant(std::string_view name, bool value)
    {
        if (loaded_ && ReadBool(key_, name) == value) return;
        key_.WriteText(name, value ? "1" : "0");
    }
    void Bool(std::string_view name, bool value)
    {
        if (Unchanged(name, value ? 1 : 0) && ReadBool(key_, name)) return;
        key_.WriteText(name, value ? "1" : "0");
    }
    void Integer(std::string_view name, int value, IntRange range = {INT_MIN, INT_MAX})
    {
        if (Unchanged(name, value) && ReadInteger(key_, name, range)) return;
        key_.WriteNumber(name, static_cast<std::uint32_t>(value));
    }
    void Float(std::string_view name, float value, float min, float max)
    {
        if (Unchanged(name, value) && ReadFloat(key_, name, min, max)) return;
        const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(value));
        std::array<std::uint8_t, 8> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        key_.WriteBinary(name, bytes);
    }

private:
    bool Unchanged(std::string_view name, double value) const
    {
        if (!loaded_) return false;
        for (const auto& [loadedName, loadedValue] : loaded_->Values)
            if (loadedName == name) return loadedValue == value;
        return false;
    }

    RegistryKey& key_;
    const LoadedSettings* loaded_;
};

class EmptyKey : public RegistryKey {
public:
    RegistryValue Read(std::string_view) const override { return {}; }
    void WriteNumber(std::string_view, std::uint32_t) override {}
    void WriteText(std::string_view, std::string_view) override {}
    void WriteBinary(std::string_view, std::span<const std::uint8_t>) override {}
    bool Commit() override { return false; }
    std::string Error() const override { return {}; }
};

struct BoxKey {
    SpinBoxField Field;
    std::string_view Name;
    IntRange Range;
    BoxValue DrinkerProfile::*Member;
};

constexpr std::array<BoxKey, 3> BoxKeys{{
    {SpinBoxField::BodyWeight, "BodyWeight", BodyWeightRange, &DrinkerProfile::BodyWeight},
    {SpinBoxField::NumDrinks, "NumDrinks", NumDrinksRange, &DrinkerProfile::NumDrinks},
    {SpinBoxField::NumHours, "NumHours", NumHoursRange, &DrinkerProfile::NumHours},
}};

struct IntKey {
    std::string_view Name;
    IntRange Range;
    int DrinkerProfile::*Member;
};

constexpr std::array<IntKey, 3> IntKeys{{
    {"BodyHeight", BodyHeightRange, &DrinkerProfile::BodyHeight},
    {"AgeYears", AgeYearsRange, &DrinkerProfile::AgeYears},
    {"DrinkIndex", DrinkIndexRange, &DrinkerProfile::DrinkIndex},
}};

// The values as the run holds them, to tell at the next save what it changed.
void Remember(const DrinkerProfile& profile, const SettingsWindow& window, LoadedSettings& loaded)
{
    auto& v = loaded.Values;
    v.clear();
    v.emplace_back("WindowTop", window.Top());
    v.emplace_back("WindowLeft", window.Left());
    v.emplace_back("Sex", profile.IsMale ? 1 : 0);
    v.emplace_back("UsePounds", profile.UsePounds ? 1 : 0);
    for (const auto& box : BoxKeys) {
        const BoxValue b = window.Box(box.Field);
        v.emplace_back(box.Name, b.Present ? b.Value : std::nan(""));
    }
    v.emplace_back("UseInches", profile.UseInches ? 1 : 0);
    for (const auto& k : IntKeys) v.emplace_back(k.Name, profile.*k.Member);
    v.emplace_back("OuncesPerDrink", profile.OuncesPerDrink);
    v.emplace_back("PercentAlcohol", profile.PercentAlcohol);
    v.emplace_back("DrivingLimit", profile.DrivingLimit);
}

}  // namespace

bool ReadIniFile(DrinkerProfile& profile, SettingsWindow& window, Registry& registry, LoadedSettings* loaded)
{
    // A store that cannot be opened reads as an empty one: every default,
    // the window position included.
    const EmptyKey empty;
    const auto opened = registry.OpenKey(SettingsKeyPath);
    const RegistryKey* key = opened ? opened.get() : &empty;
    const bool complete = opened && opened->Error().empty();
    if (!opened)
        Warn("settings not read", registry.Error());
    else if (!complete)
        Warn("settings", opened->Error());

    window.SetTop(ReadInteger(*key, "WindowTop").value_or(100));
    window.SetLeft(ReadInteger(*key, "WindowLeft").value_or(100));

    for (const auto& box : BoxKeys) {
        const int value = ReadInteger(*key, box.Name).value_or(window.Box(box.Field).Value);
        if (!box.Range.Contains(value)) continue;
        window.SetBox(box.Field, value);
        profile.*box.Member = window.Box(box.Field);
    }

    profile.IsMale = ReadBool(*key, "Sex").value_or(profile.IsMale);
    profile.UsePounds = ReadBool(*key, "UsePounds").value_or(profile.UsePounds);
    profile.UseInches = ReadBool(*key, "UseInches").value_or(profile.UseInches);

    for (const auto& k : IntKeys)
        if (const auto value = ReadInteger(*key, k.Name, k.Range)) profile.*k.Member = *value;

    if (const auto f = ReadFloat(*key, "OuncesPerDrink", 0.0f, MaxOuncesPerDrink)) profile.OuncesPerDrink = *f;
    if (const auto f = ReadFloat(*key, "PercentAlcohol", MinPercentAlcohol, MaxPercentAlcohol))
        profile.PercentAlcohol = *f;
    // A limit Vintrel does not offer, or none, is the default one.
    const auto limit = ReadInteger(*key, "DrivingLimit");
    profile.DrivingLimit = limit ? OfferedDrivingLimit(*limit).value_or(DefaultDrivingLimit) : DefaultDrivingLimit;

    // A value there but of no use (a kind or number the program does not
    // take) reads as missing, and the next save writes it anew: say so now.
    std::string unusable;
    const auto check = [&](std::string_view name, bool usable) {
        if (usable || key->Read(name).Kind == RegistryKind::Missing) return;
        unusable += (unusable.empty() ? "" : ", ") + std::string(name);
    };
    check("WindowTop", ReadInteger(*key, "WindowTop").has_value());
    check("WindowLeft", ReadInteger(*key, "WindowLeft").has_value());
    for (const auto& box : BoxKeys) check(box.Name, ReadInteger(*key, box.Name, box.Range).has_value());
    for (const std::string_view name : {"Sex", "UsePounds", "UseInches"}) check(name, ReadBool(*key, name).has_value());
    for (const auto& k : IntKeys) check(k.Name, ReadInteger(*key, k.Name, k.Range).has_value());
    check("OuncesPerDrink", ReadFloat(*key, "OuncesPerDrink", 0.0f, MaxOuncesPerDrink).has_value());
    check("PercentAlcohol", ReadFloat(*key, "PercentAlcohol", MinPercentAlcohol, MaxPercentAlcohol).has_value());
    if (!unusable.empty()) Warn("settings", unusable + " could not be used, and the next save writes them anew");

    if (loaded) Remember(profile, window, *loaded);
    return complete;
}

bool SaveIniFile(const DrinkerProfile& profile, const SettingsWindow& window, Registry& registry,
                 LoadedSettings* loaded)
{
    // What to write is decided on what the store holds (a value it lacks is
    // written); should another copy save between that look and the write,
    // the store says so and the look is taken again.
    for (int attempt = 0;; ++attempt) {
        const auto key = registry.OpenKey(SettingsKeyPath);
        if (!key) {
            Warn("settings not saved", registry.Error());
            return false;
        }
        if (loaded) key->DecidedOnWhatWasRead();

        Saver save(*key, loaded);
        // The program always saves when it ends, and the file says so.
        save.Constant("SaveOnExit", true);
        if (window.PositionKnown()) {
            save.Integer("WindowTop", window.Top());
            save.Integer("WindowLeft", window.Left());
        }
        save.Constant("StayOnTop", false);
        save.Constant("ShowHints", true);
        save.Bool("Sex", profile.IsMale);
        save.Bool("UsePounds", profile.UsePounds);

        // An empty or out-of-range box leaves the stored value as it was.
        for (const auto& box : BoxKeys) {
            const BoxValue b = window.Box(box.Field);
            if (b.UsableIn(box.Range)) save.Integer(box.Name, b.Value, box.Range);
        }

        save.Bool("UseInches", profile.UseInches);
        for (const auto& k : IntKeys)
            if (k.Range.Contains(profile.*k.Member)) save.Integer(k.Name, profile.*k.Member, k.Range);
        if (FloatInRange(profile.OuncesPerDrink, 0.0f, MaxOuncesPerDrink))
            save.Float("OuncesPerDrink", profile.OuncesPerDrink, 0.0f, MaxOuncesPerDrink);
        if (FloatInRange(profile.PercentAlcohol, MinPercentAlcohol, MaxPercentAlcohol))
            save.Float("PercentAlcohol", profile.PercentAlcohol, MinPercentAlcohol, MaxPercentAlcohol);
        // Written only once the user has chosen, and like every value only
        // when this run changed it: a file without a choice stays as it is.
        if (profile.DrivingLimitChosen && OfferedDrivingLimit(profile.DrivingLimit))
            save.Integer("DrivingLimit", profile.DrivingLimit);

        if (key->Commit()) break;
        if (key->Outdated() && attempt < 20) continue;
        Warn("settings not saved", key->Error());
        return false;
    }
    // What is saved is no longer this run's change: a later save leaves it
    // to whatever another copy saves meanwhile.
    if (loaded) Remember(profile, window, *loaded);
    return true;
}

void ReadIniFile(DrinkerProfile& profile, SettingsWindow& window)
{
    const auto registry = OpenUserRegistry();
    ReadIniFile(profile, window, *registry);
}

void SaveIniFile(const DrinkerProfile& profile, const SettingsWindow& window)
{
    const auto registry = OpenUserRegistry();
    SaveIniFile(profile, window, *registry);
}

void ReadIniFile(DrinkerProfile& profile, SettingsWindow& window, LoadedSettings& loaded)
{
    const auto registry = OpenUserRegistry();
    ReadIniFile(profile, window, *registry, &loaded);
}

void SaveIniFile(const DrinkerProfile& profile, const SettingsWindow& window, LoadedSettings& loaded)
{
    const auto registry = OpenUserRegistry();
    SaveIniFile(profile, window, *registry, &loaded);
}

}  // namespace vintrel

#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "model/DrinkerProfile.h"

// Loads the drinker's inputs and the calculator window's position from the
// per-user registry at start, and saves them at exit, under the key
// "Software\Vintrel", section "SETTINGS".

namespace vintrel {

class Registry;

inline constexpr std::string_view SettingsKeyPath = "Software\\Vintrel\\SETTINGS";

enum class SpinBoxField { BodyWeight, NumDrinks, NumHours };

// What the store needs of the calculator window; the window implements it.
class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    // False where the window system does not tell a window where it is: the
    // position stored by an earlier run is then kept, not overwritten.
    virtual bool PositionKnown() const { return true; }
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetTop(int top) = 0;
    // The box's text present or absent, and its value by the spin-box rule.
    virtual BoxValue Box(SpinBoxField field) const = 0;
    // Sets the box's value: the box clamps it into its range, writes it as its
    // text and fires its change event (which recalculates).
    virtual void SetBox(SpinBoxField field, int value) = 0;
};

// What the run's load, and then each of its saves, left in the profile and
// the window, so that a save writes only the values the run changed since
// (and those the store lacks or cannot give back), and leaves the rest as the
// store holds them then: another copy of the program may have saved them
// meanwhile. Every save of a running program goes through it; a save without
// it writes every value.
struct LoadedSettings {
    // Key name and value; booleans as 0 or 1, no value as NaN.
    std::vector<std::pair<std::string_view, double>> Values;
};

// The per-user store. A store that cannot be read or written leaves the
// profile, or the stored settings, as they were and says so in one line on
// stderr.
void ReadIniFile(DrinkerProfile& profile, SettingsWindow& window);
void SaveIniFile(const DrinkerProfile& profile, const SettingsWindow& window);
void ReadIniFile(DrinkerProfile& profile, SettingsWindow& window, LoadedSettings& loaded);
void SaveIniFile(const DrinkerProfile& profile, const SettingsWindow& window, LoadedSettings& loaded);

// The same on a given registry. Return false, with the warning already
// written, when the store could not be opened, fully read or saved.
bool ReadIniFile(DrinkerProfile& profile, SettingsWindow& window, Registry& registry, LoadedSettings* loaded = nullptr);
bool SaveIniFile(const DrinkerProfile& profile, const SettingsWindow& window, Registry& registry,
                 LoadedSettings* loaded = nullptr);

}  // namespace vintrel

// Feeds arbitrary bytes to the registry file reader and to the settings
// store on top of it. Whatever the file holds:
//   - writing it back untouched gives the same bytes, in whatever encoding;
//   - a load gives only values the program accepts;
//   - a save into it followed by a load gives back exactly what was saved,
//     whether the save writes every value or only those the run changed;
//   - no line left after the save can later be completed into a value that
//     overrides one saved.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "registry/RegFile.h"
#include "settings/SettingsStore.h"
#include "tests/settings/FakeWindow.h"

using namespace vintrel;
using vintrel::test::FakeWindow;

namespace {

// A registry whose one store is a RegFile in memory.
constexpr std::string_view Section = "HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS";

// A registry whose one store is a RegFile in memory.
class MemoryRegistry : public Registry {
public:
    explicit MemoryRegistry(RegFile& file) : file_(file) {}

    std::unique_ptr<RegistryKey> OpenKey(std::string_view) override { return std::make_unique<Key>(file_); }
    std::string Error() const override { return {}; }

private:
    class Key : public RegistryKey {
    public:
        explicit Key(RegFile& file) : file_(file) {}
        RegistryValue Read(std::string_view name) const override { return file_.Find(name); }
        void WriteNumber(std::string_view name, std::uint32_t value) override
        {
            ok_ = file_.Set(name, RegistryValue::OfNumber(value)) && ok_;
        }
        void WriteText(std::string_view name, std::string_view value) override
        {
            ok_ = file_.Set(name, RegistryValue::OfText(value)) && ok_;
        }
        void WriteBinary(std::string_view name, std::span<const std::uint8_t> bytes) override
        {
            ok_ = file_.Set(name, RegistryValue::OfBytes(RegistryKind::Binary, {bytes.begin(), bytes.end()})) && ok_;
        }
        bool Commit() override { return ok_; }
        std::string Error() const override { return {}; }

    private:
        RegFile& file_;
        bool ok_ = true;
    };

    RegFile& file_;
};

#define Check(ok) CheckThat((ok), #ok)

void CheckThat(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::abort();
}

void CheckAccepted(const DrinkerProfile& p, const FakeWindow& w)
{
    Check(w.boxes[0].UsableIn(BodyWeightRange));
    Check(w.boxes[1].UsableIn(NumDrinksRange));
    Check(w.boxes[2].UsableIn(NumHoursRange));
    Check(p.BodyWeight == w.boxes[0] && p.NumDrinks == w.boxes[1] && p.NumHours == w.boxes[2]);
    Check(BodyHeightRange.Contains(p.BodyHeight));
    Check(AgeYearsRange.Contains(p.AgeYears));
    Check(DrinkIndexRange.Contains(p.DrinkIndex));
    Check(p.OuncesPerDrink >= 0.0f && p.OuncesPerDrink <= MaxOuncesPerDrink);
    Check(p.PercentAlcohol >= MinPercentAlcohol && p.PercentAlcohol <= MaxPercentAlcohol);
}

constexpr std::string_view Names[] = {"SaveOnExit", "WindowTop",  "WindowLeft",     "StayOnTop",
                                      "ShowHints",  "Sex",        "UsePounds",      "BodyWeight",
                                      "NumDrinks",  "NumHours",   "UseInches",      "BodyHeight",
                                      "AgeYears",   "DrinkIndex", "OuncesPerDrink", "PercentAlcohol"};

// Saves into what text holds and checks what a later start, and a later
// start after an editor has ended the file's last line, read back.
void SaveAndReadBack(std::string_view text, const DrinkerProfile& saved, const FakeWindow& shown,
                     LoadedSettings* loaded)
{
    RegFile file = RegFile::Parse(text, Section);
    MemoryRegistry registry(file);
    Check(SaveIniFile(saved, shown, registry, loaded));
    const std::string written = file.Serialize();
    for (const std::string& again : {written, written + "\n"}) {
        RegFile reread = RegFile::Parse(again, Section);
        MemoryRegistry rereadRegistry(reread);
        DrinkerProfile back;
        FakeWindow backWindow;
        ReadIniFile(back, backWindow, rereadRegistry);
        Check(back == saved);
        Check(backWindow.left == shown.left && backWindow.top == shown.top && backWindow.boxes == shown.boxes);
        for (const auto name : Names) Check(reread.Find(name).Kind != RegistryKind::Missing);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegFile file = RegFile::Parse(text, Section);
    if (!file.Changed()) Check(file.Serialize() == text);
    // A file in an encoding never written (UTF-32) stays as it is.
    if (!file.Writable()) {
        Check(file.Set("AgeYears", RegistryValue::OfNumber(1)) && file.Serialize() == text);
        return 0;
    }

    MemoryRegistry registry(file);
    DrinkerProfile loaded;
    FakeWindow window;
    LoadedSettings baseline;
    ReadIniFile(loaded, window, registry, &baseline);
    CheckAccepted(loaded, window);

    // Save something that differs from what was read, chosen by the input.
    DrinkerProfile saved = loaded;
    const std::uint32_t h = size == 0 ? 7u : data[0] * 131u + data[size - 1] * 7u + static_cast<std::uint32_t>(size);
    saved.IsMale = (h & 1) != 0;
    saved.UseInches = (h & 2) != 0;
    saved.AgeYears = 1 + static_cast<int>(h % 120);
    saved.NumDrinks = {true, static_cast<int>(h % 100)};
    saved.OuncesPerDrink = (h & 4) != 0 ? MaxOuncesPerDrink : 0.1f * static_cast<float>(h % 1000);
    const FakeWindow shown =
        FakeWindow::Showing(saved, (h & 8) != 0 ? window.left : -static_cast<int>(h), static_cast<int>(h % 3000));
    SaveAndReadBack(text, saved, shown, nullptr);
    SaveAndReadBack(text, saved, shown, &baseline);
    return 0;
}

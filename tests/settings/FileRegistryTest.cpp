// The registry file on disk: its exact form, where it lives, who may read it,
// and that a person's edits survive a save.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "registry/FileRegistry.h"
#include "registry/RegFile.h"
#include "settings/SettingsStore.h"
#include "tests/RowName.h"
#include "tests/settings/FakeWindow.h"
#include "tests/settings/TempDir.h"

using namespace vintrel;
using vintrel::test::FakeWindow;
using vintrel::test::TempDir;

namespace {

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::filesystem::path& p, std::string_view text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

unsigned Mode(const std::filesystem::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

const std::string DefaultFile =
    "REGEDIT4\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n"
    "\"SaveOnExit\"=\"1\"\n"
    "\"WindowTop\"=dword:00000064\n"
    "\"WindowLeft\"=dword:00000064\n"
    "\"StayOnTop\"=\"0\"\n"
    "\"ShowHints\"=\"1\"\n"
    "\"Sex\"=\"1\"\n"
    "\"UsePounds\"=\"1\"\n"
    "\"BodyWeight\"=dword:00000096\n"
    "\"NumDrinks\"=dword:00000003\n"
    "\"NumHours\"=dword:00000001\n"
    "\"UseInches\"=\"1\"\n"
    "\"BodyHeight\"=dword:00000042\n"
    "\"AgeYears\"=dword:0000001e\n"
    "\"DrinkIndex\"=dword:00000000\n"
    "\"OuncesPerDrink\"=hex:00,00,00,00,00,00,28,40\n"
    "\"PercentAlcohol\"=hex:00,00,00,00,00,00,14,40\n"
    "\n";

class FileRegistryTest : public ::testing::Test {
protected:
    std::filesystem::path FilePath() const { return dir.Path() / "cfg/Vintrel/vintrel.reg"; }

    bool Save(const DrinkerProfile& p = DrinkerProfile{})
    {
        FileRegistry registry(FilePath().string());
        return SaveIniFile(p, FakeWindow::Showing(p), registry);
    }

    bool Load(DrinkerProfile& p, FakeWindow& w)
    {
        FileRegistry registry(FilePath().string());
        return ReadIniFile(p, w, registry);
    }

    TempDir dir;
};

TEST_F(FileRegistryTest, DefaultSaveWritesTheSixteenValuesInWriteOrder)
{
    ASSERT_TRUE(Save());
    EXPECT_EQ(ReadAll(FilePath()), DefaultFile);
}

TEST_F(FileRegistryTest, FileAndFolderAreTheOwnersOnly)
{
    ASSERT_TRUE(Save());
    EXPECT_EQ(Mode(FilePath()), 0600u);
    EXPECT_EQ(Mode(FilePath().parent_path()), 0700u);
    EXPECT_EQ(Mode(FilePath().parent_path().parent_path()), 0700u);  // created by us too
}

TEST_F(FileRegistryTest, ExistingFolderKeepsItsModeAndTheFileBecomesTheOwnersOnly)
{
    // A folder the program did not make is its owner's to set.
    WriteAll(FilePath(), DefaultFile);
    std::filesystem::permissions(FilePath(), std::filesystem::perms(0644));
    std::filesystem::permissions(FilePath().parent_path(), std::filesystem::perms(0755));
    ASSERT_TRUE(Save());
    EXPECT_EQ(Mode(FilePath()), 0600u);
    EXPECT_EQ(Mode(FilePath().parent_path()), 0755u);
}

TEST_F(FileRegistryTest, SaveUpdatesInPlaceAndKeepsEverythingElse)
{
    const std::string handEdited =
        "REGEDIT4\n"
        "; my settings, edited by hand\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n"
        "\"Theirs\"=\"x\"\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n"
        "\"AgeYears\"=dword:00000028\n"
        "\"Mine\"=hex(7):61,00,00,00\n"
        "this line means nothing\n"
        "\"BodyWeight\"=dword:zz\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS\\Sub]\n"
        "\"Deeper\"=dword:00000001\n";
    WriteAll(FilePath(), handEdited);

    DrinkerProfile p;
    FakeWindow w;
    testing::internal::CaptureStderr();
    ASSERT_FALSE(Load(p, w));  // read, but not all of it
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.AgeYears, 40);
    EXPECT_EQ(w.boxes[0].Value, 150);
    EXPECT_NE(warning.find("2 line(s)"), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);

    p.AgeYears = 41;
    ASSERT_TRUE(Save(p));
    const std::string after = ReadAll(FilePath());
    // Everything around the program's own values stands as it was.
    EXPECT_EQ(after.substr(0, after.find("\"AgeYears\"")), handEdited.substr(0, handEdited.find("\"AgeYears\"")));
    EXPECT_NE(after.find("\"AgeYears\"=dword:00000029\n\"Mine\"=hex(7):61,00,00,00\n"), std::string::npos) << after;
    EXPECT_NE(after.find("this line means nothing\n\"BodyWeight\"=dword:zz\n"), std::string::npos) << after;
    EXPECT_NE(after.find("[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS\\Sub]\n\"Deeper\"=dword:00000001\n"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("\"BodyWeight\"=dword:00000096\n"), std::string::npos) << after;
}

TEST_F(FileRegistryTest, CrlfFileWithByteOrderMarkStaysThatWay)
{
    std::string text = DefaultFile;
    for (std::size_t i = 0; (i = text.find('\n', i)) != std::string::npos; i += 2) text.replace(i, 1, "\r\n");
    WriteAll(FilePath(), "\xEF\xBB\xBF" + text);
    DrinkerProfile p;
    p.AgeYears = 31;
    ASSERT_TRUE(Save(p));
    const auto after = ReadAll(FilePath());
    EXPECT_EQ(after.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(after.find("\n"), after.find("\r\n") + 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(after.begin(), after.end(), '\r'));
    DrinkerProfile q;
    FakeWindow w;
    ASSERT_TRUE(Load(q, w));
    EXPECT_EQ(q.AgeYears, 31);
}

// ---- files and folders as users have them -----------------------------------
//
// Each row sets up a real folder, starts the program (a load), changes one
// input as a user would, exits (a save) and looks at what is on disk.

class FileSystemTest;

struct FsCase {
    const char* name;
    void (*run)(FileSystemTest&);
};

void PrintTo(const FsCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string Section = "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]";
const std::string ForeignSection = "[HKEY_CURRENT_USER\\Software\\Other]\n\"Theirs\"=\"x\"\n\n";

class FileSystemTest : public ::testing::TestWithParam<FsCase> {
public:
    std::filesystem::path Config() const { return dir.Path() / "cfg"; }
    std::filesystem::path Folder() const { return Config() / "Vintrel"; }
    std::filesystem::path FilePath() const { return Folder() / "vintrel.reg"; }

    // One run of the program: load, let change alter the inputs, save.
    bool Run(const std::function<void(DrinkerProfile&, FakeWindow&)>& change = {})
    {
        DrinkerProfile p;
        FakeWindow w;
        LoadedSettings loaded;
        FileRegistry loader(FilePath().string());
        testing::internal::CaptureStderr();
        ReadIniFile(p, w, loader, &loaded);
        if (change) change(p, w);
        FileRegistry saver(FilePath().string());
        const bool saved = SaveIniFile(p, w, saver, &loaded);
        lastErr = testing::internal::GetCapturedStderr();
        return saved;
    }

    // What a fresh start reads.
    DrinkerProfile Loaded(FakeWindow* window = nullptr)
    {
        DrinkerProfile p;
        FakeWindow w;
        FileRegistry registry(FilePath().string());
        testing::internal::CaptureStderr();
        ReadIniFile(p, w, registry);
        testing::internal::GetCapturedStderr();
        if (window) *window = w;
        return p;
    }

    static void SetAge(DrinkerProfile& p, FakeWindow&) { p.AgeYears = 55; }

    TempDir dir;
    std::string lastErr;
};

// 0x21 = 33 years, 7 drinks; the rest as a default save writes it.
std::string OwnSection(std::string_view newline = "\n")
{
    std::string s = DefaultFile.substr(DefaultFile.find('['));
    s.replace(s.find("dword:0000001e"), 14, "dword:00000021");
    s.replace(s.find("\"NumDrinks\"=dword:00000003"), 26, "\"NumDrinks\"=dword:00000007");
    std::string out;
    for (const char c : s)
        if (c == '\n')
            out += newline;
        else
            out += c;
    return out;
}

std::string Utf16(std::string_view text)
{
    std::string out = "\xFF\xFE";
    for (const char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

ino_t InodeOf(const std::filesystem::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

bool IsLink(const std::filesystem::path& p)
{
    return std::filesystem::is_symlink(std::filesystem::symlink_status(p));
}

// The file registry, with something happening once right after a key is
// opened: another copy saving between a save's look at the file and its write.
class RacingRegistry : public Registry {
public:
    RacingRegistry(const std::filesystem::path& file, std::function<void()> between)
        : inner_(file.string()), between_(std::move(between))
    {}
    std::unique_ptr<RegistryKey> OpenKey(std::string_view path) override
    {
        auto key = inner_.OpenKey(path);
        if (between_) std::exchange(between_, {})();
        return key;
    }
    std::string Error() const override { return inner_.Error(); }

private:
    FileRegistry inner_;
    std::function<void()> between_;
};

TEST_P(FileSystemTest, KeepsTheUsersFilesAndSettings)
{
    GetParam().run(*this);
}

class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSystemTest,
    ::testing::Values(
        FsCase{"SymlinkedFolderKeepsItsTargetsPermissions",
               [](FileSystemTest& t) {
                   const auto shared = t.dir.Path() / "shared";
                   WriteAll(shared / "notes.txt", "others read this");
                   std::filesystem::permissions(shared, std::filesystem::perms(0755));
                   std::filesystem::create_directories(t.Config());
                   std::filesystem::create_directory_symlink(shared, t.Folder());
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_EQ(Mode(shared), 0755u);
                   EXPECT_TRUE(IsLink(t.Folder()));
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   EXPECT_TRUE(std::filesystem::exists(shared / "vintrel.reg"));
               }},
        FsCase{"SymlinkedFileIsSavedThroughTheLink",
               [](FileSystemTest& t) {
                   const auto dotfiles = t.dir.Path() / "dotfiles";
                   WriteAll(dotfiles / "vintrel.reg", "REGEDIT4\n\n" + ForeignSection + OwnSection());
                   std::filesystem::create_directories(t.Folder());
                   std::filesystem::create_symlink("../../dotfiles/vintrel.reg", t.FilePath());
                   ASSERT_EQ(t.Loaded().AgeYears, 33);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_TRUE(IsLink(t.FilePath()));
                   const std::string after = ReadAll(dotfiles / "vintrel.reg");
                   EXPECT_NE(after.find(ForeignSection), std::string::npos) << after;
                   EXPECT_NE(after.find("\"AgeYears\"=dword:00000037\n"), std::string::npos) << after;
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   // The new file was made beside the target, not beside the link.
                   EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.Folder()), {}), 1);
               }},
        FsCase{"DanglingLinkGetsItsTargetMade",
               [](FileSystemTest& t) {
                   const auto dotfiles = t.dir.Path() / "dotfiles";
                   std::filesystem::create_directories(dotfiles);
                   std::filesystem::create_directories(t.Folder());
                   std::filesystem::create_symlink(dotfiles / "vintrel.reg", t.FilePath());
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_TRUE(IsLink(t.FilePath()));
                   EXPECT_EQ(Mode(dotfiles / "vintrel.reg"), 0600u);
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
               }},
        FsCase{"RestrictiveUmaskStillMakesAWritableFolderAndFile",
               [](FileSystemTest& t) {
                   {
                       const Umask mask(0277);
                       ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   }
                   EXPECT_EQ(Mode(t.Config()), 0700u);
                   EXPECT_EQ(Mode(t.Folder()), 0700u);
                   EXPECT_EQ(Mode(t.FilePath()), 0600u);
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
               }},
        FsCase{"OpenUmaskStillMakesAPrivateFolderAndFile",
               [](FileSystemTest& t) {
                   {
                       const Umask mask(0000);
                       ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   }
                   EXPECT_EQ(Mode(t.Config()), 0700u);
                   EXPECT_EQ(Mode(t.Folder()), 0700u);
                   EXPECT_EQ(Mode(t.FilePath()), 0600u);
               }},
        FsCase{"Utf16CutAtAnOddByteIsWrittenBackInUtf16",
               [](FileSystemTest& t) {
                   const std::string before = Utf16("Windows Registry Editor Version 5.00\r\n\r\n" +
                                                    OwnSection("\r\n") + "\r\n[Other]\r\n\"X\"=\"y\"") +
                                              "\x22";
                   WriteAll(t.FilePath(), before);
                   FakeWindow w;
                   const DrinkerProfile loaded = t.Loaded(&w);
                   EXPECT_EQ(loaded.AgeYears, 33);
                   EXPECT_EQ(loaded.NumDrinks.Value, 7);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_EQ(ReadAll(t.FilePath()),
                             Replaced(before, Utf16("dword:00000021").substr(2), Utf16("dword:00000037").substr(2)));
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   EXPECT_EQ(t.Loaded().NumDrinks.Value, 7);
               }},
        FsCase{"Utf16WithALoneSurrogateIsWrittenBackInUtf16",
               [](FileSystemTest& t) {
                   const std::string before = Utf16("Windows Registry Editor Version 5.00\r\n\r\n[Other]\r\n\"X\"=\"") +
                                              std::string("\x3D\xD8", 2) +
                                              Utf16("\"\r\n\r\n" + OwnSection("\r\n")).substr(2);
                   WriteAll(t.FilePath(), before);
                   EXPECT_EQ(t.Loaded().AgeYears, 33);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_EQ(ReadAll(t.FilePath()),
                             Replaced(before, Utf16("dword:00000021").substr(2), Utf16("dword:00000037").substr(2)));
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
               }},
        // A UTF-16 file without a byte order mark was read as 8-bit text,
        // and a save added an ASCII section after its UTF-16 bytes.
        FsCase{"Utf16WithoutAByteOrderMarkIsReadAndWrittenAsUtf16",
               [](FileSystemTest& t) {
                   const std::string before =
                       Utf16(
                           "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                           "\"Theirs\"=\"x\"\r\n\r\n" +
                           OwnSection("\r\n"))
                           .substr(2);
                   WriteAll(t.FilePath(), before);
                   EXPECT_EQ(t.Loaded().AgeYears, 33);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_EQ(ReadAll(t.FilePath()),
                             Replaced(before, Utf16("dword:00000021").substr(2), Utf16("dword:00000037").substr(2)));
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   EXPECT_EQ(t.Loaded().NumDrinks.Value, 7);
               }},
        // No other encoding is added to a file in one Vintrel does not
        // write, with a byte order mark or without.
        FsCase{"AUtf32FileIsKeptAsItIs",
               [](FileSystemTest& t) {
                   for (const bool bom : {true, false}) {
                       std::string text = bom ? std::string("\xFF\xFE\0\0", 4) : std::string();
                       for (const char c : "REGEDIT4\r\n\r\n" + OwnSection("\r\n"))
                           text += std::string(1, c) + '\0' + '\0' + '\0';
                       WriteAll(t.FilePath(), text);
                       EXPECT_FALSE(t.Run(FileSystemTest::SetAge));
                       EXPECT_NE(t.lastErr.find("UTF-32"), std::string::npos) << t.lastErr;
                       EXPECT_EQ(std::count(t.lastErr.begin(), t.lastErr.end(), '\n'), 2) << t.lastErr;
                       EXPECT_TRUE(ReadAll(t.FilePath()) == text) << bom;
                   }
               }},
        FsCase{"CarriageReturnsAloneEndLines",
               [](FileSystemTest& t) {
                   WriteAll(t.FilePath(), "REGEDIT4\r\r" + OwnSection("\r"));
                   EXPECT_EQ(t.Loaded().AgeYears, 33);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   const std::string after = ReadAll(t.FilePath());
                   EXPECT_EQ(after, "REGEDIT4\r\r" + OwnSection("\r").replace(OwnSection("\r").find("dword:00000021"),
                                                                              14, "dword:00000037"));
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   EXPECT_EQ(t.Loaded().NumDrinks.Value, 7);
               }},
        FsCase{"TornLastLineNeverWinsOverTheSavedValue",
               [](FileSystemTest& t) {
                   std::string own = OwnSection();
                   own.erase(own.size() - 1);  // no blank line after the section
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + own + "\"NumDrinks\"=dword:0000000");
                   EXPECT_EQ(t.Loaded().NumDrinks.Value, 7);
                   ASSERT_TRUE(t.Run()) << t.lastErr;  // nothing changed: the fragment still goes
                   EXPECT_EQ(ReadAll(t.FilePath()), "REGEDIT4\n\n" + own);
                   // An editor that adds the missing line end finds nothing to complete.
                   std::ofstream(t.FilePath(), std::ios::binary | std::ios::app) << "\n";
                   EXPECT_EQ(t.Loaded().NumDrinks.Value, 7);
               }},
        FsCase{"TwoCopiesKeepEachOthersChanges",
               [](FileSystemTest& t) {
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + OwnSection());
                   DrinkerProfile expected = t.Loaded();
                   DrinkerProfile a, b;
                   FakeWindow aw, bw;
                   LoadedSettings aLoaded, bLoaded;
                   FileRegistry registry(t.FilePath().string());
                   ASSERT_TRUE(ReadIniFile(a, aw, registry, &aLoaded));
                   ASSERT_TRUE(ReadIniFile(b, bw, registry, &bLoaded));
                   a.NumDrinks = aw.boxes[1] = {true, 9};
                   aw.left = 300;
                   b.AgeYears = 60;
                   b.UsePounds = false;
                   ASSERT_TRUE(SaveIniFile(a, aw, registry, &aLoaded));
                   ASSERT_TRUE(SaveIniFile(b, bw, registry, &bLoaded));
                   FakeWindow w;
                   const DrinkerProfile after = t.Loaded(&w);
                   expected.NumDrinks = {true, 9};
                   expected.AgeYears = 60;
                   expected.UsePounds = false;
                   EXPECT_EQ(after, expected);
                   EXPECT_EQ(w.left, 300);
                   EXPECT_EQ(w.top, 100);
               }},
        // A logout's save, then another copy's, then the run's last save:
        // the last one undid the other copy's change.
        FsCase{"EachSaveWritesOnlyWhatChangedSinceTheRunsLastSave",
               [](FileSystemTest& t) {
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + OwnSection());
                   DrinkerProfile b;
                   FakeWindow bw;
                   LoadedSettings bLoaded;
                   FileRegistry registry(t.FilePath().string());
                   ASSERT_TRUE(ReadIniFile(b, bw, registry, &bLoaded));
                   b.NumDrinks = bw.boxes[1] = {true, 5};
                   ASSERT_TRUE(SaveIniFile(b, bw, registry, &bLoaded));
                   ASSERT_TRUE(t.Run([](DrinkerProfile& p, FakeWindow& w) {
                       p.NumDrinks = w.boxes[1] = {true, 8};
                   })) << t.lastErr;
                   b.AgeYears = 60;
                   ASSERT_TRUE(SaveIniFile(b, bw, registry, &bLoaded));
                   const DrinkerProfile after = t.Loaded();
                   EXPECT_EQ(after.NumDrinks.Value, 8);
                   EXPECT_EQ(after.AgeYears, 60);
               }},
        // A user's backup and a dotfiles sibling that share the temporary
        // files' old name pattern, old enough to have been taken for
        // leftovers, files named like ours by hand, and a live copy's
        // temporary file: none is ours to remove.
        FsCase{"OnlyADeadCopysOwnLeftoverIsRemoved",
               [](FileSystemTest& t) {
                   const auto dotfiles = t.dir.Path() / "dotfiles";
                   WriteAll(dotfiles / ".vintrel.reg.laptop", "REGEDIT4\n\n" + OwnSection());
                   std::filesystem::create_directories(t.Folder());
                   std::filesystem::create_symlink(dotfiles / ".vintrel.reg.laptop", t.FilePath());
                   const pid_t dead = ::fork();
                   if (dead == 0) ::_exit(0);
                   ::waitpid(dead, nullptr, 0);
                   // What a copy killed while saving leaves: named after its
                   // pid and the file's own inode, 0600.
                   const auto leaveOne = [&] {
                       const auto made = dotfiles / "made";
                       WriteAll(made, "REGEDIT4\n\n" + OwnSection());
                       std::filesystem::permissions(made, std::filesystem::perms(0600));
                       const std::string name =
                           ".vintrel.reg.saving-" + std::to_string(dead) + "-" + std::to_string(InodeOf(made));
                       std::filesystem::rename(made, dotfiles / name);
                       return dotfiles / name;
                   };
                   const std::string deadPid = std::to_string(dead);
                   const std::vector<std::string> others = {".vintrel.reg.server",
                                                            ".vintrel.reg.backup",
                                                            ".vintrel.reg.aB3xYz",
                                                            ".vintrel.reg.saving-" + std::to_string(::getpid()) + "-" +
                                                                std::to_string(InodeOf(t.FilePath())),
                                                            ".vintrel.reg.saving-" + deadPid + "-abcdef",
                                                            ".vintrel.reg.saving-0" + deadPid + "-1",
                                                            ".vintrel.reg.saving-" + deadPid + "-1",
                                                            ".vintrel.reg.saving-" + deadPid + "-new-aB3xYz"};
                   for (const auto& name : others) WriteAll(dotfiles / name, "not ours");
                   // Named by hand after its own inode, but not as we make them.
                   const auto readOnly = leaveOne();
                   std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
                   const timespec old[2] = {{std::time(nullptr) - 36000, 0}, {std::time(nullptr) - 36000, 0}};
                   for (const auto& e : std::filesystem::directory_iterator(dotfiles))
                       ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), old, 0), 0);
                   auto leftover = leaveOne();
                   // Where no file can be made unnamed, one killed while
                   // still empty, before it was named after its inode.
                   const auto empty = dotfiles / (".vintrel.reg.saving-" + deadPid + "-new-Qz09Ab");
                   WriteAll(empty, "");
                   std::filesystem::permissions(empty, std::filesystem::perms(0600));
                   EXPECT_EQ(t.Loaded().AgeYears, 33);  // a start clears them
                   EXPECT_FALSE(std::filesystem::exists(leftover));
                   EXPECT_FALSE(std::filesystem::exists(empty));
                   leftover = leaveOne();
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;  // and so does a save
                   EXPECT_FALSE(std::filesystem::exists(leftover));
                   for (const auto& name : others) EXPECT_EQ(ReadAll(dotfiles / name), "not ours") << name;
                   EXPECT_TRUE(std::filesystem::exists(readOnly));
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
               }},
        // Another copy stopped (SIGSTOP) while it holds the lock of its save.
        FsCase{"ALockHeldByAnotherCopyIsNeverBroken",
               [](FileSystemTest& t) {
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + OwnSection());
                   int ready[2];
                   ASSERT_EQ(::pipe(ready), 0);
                   const pid_t holder = ::fork();
                   if (holder == 0) {
                       const int fd = ::open(t.Folder().c_str(), O_RDONLY | O_DIRECTORY);
                       if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
                       (void)!::write(ready[1], "x", 1);
                       ::raise(SIGSTOP);
                       ::_exit(0);
                   }
                   char c = 0;
                   ASSERT_EQ(::read(ready[0], &c, 1), 1);
                   ::close(ready[0]);
                   ::close(ready[1]);
                   const std::string before = ReadAll(t.FilePath());
                   const bool saved = t.Run(FileSystemTest::SetAge);
                   ::kill(holder, SIGKILL);
                   ::waitpid(holder, nullptr, 0);
                   EXPECT_FALSE(saved);
                   EXPECT_NE(t.lastErr.find("settings not saved: another copy of Vintrel"), std::string::npos)
                       << t.lastErr;
                   EXPECT_EQ(ReadAll(t.FilePath()), before);
                   // Its lock died with it: the next save goes through.
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
               }},
        // Two names of one file in two folders: a save through one name
        // waits for a copy saving through the other, which is stopped.
        FsCase{"ASecondNameInAnotherFolderSharesTheLock",
               [](FileSystemTest& t) {
                   const auto other = t.dir.Path() / "other/Vintrel/vintrel.reg";
                   WriteAll(other, "REGEDIT4\n\n" + OwnSection());
                   std::filesystem::create_directories(t.Folder());
                   std::filesystem::create_hard_link(other, t.FilePath());
                   int ready[2];
                   ASSERT_EQ(::pipe(ready), 0);
                   const pid_t holder = ::fork();
                   if (holder == 0) {
                       const int folder = ::open(other.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
                       const int file = ::open(other.c_str(), O_RDONLY);
                       if (folder < 0 || file < 0 || ::flock(folder, LOCK_EX) != 0 || ::flock(file, LOCK_EX) != 0)
                           ::_exit(1);
                       (void)!::write(ready[1], "x", 1);
                       ::raise(SIGSTOP);
                       ::_exit(0);
                   }
                   char c = 0;
                   ASSERT_EQ(::read(ready[0], &c, 1), 1);
                   ::close(ready[0]);
                   ::close(ready[1]);
                   const std::string before = ReadAll(other);
                   const bool saved = t.Run(FileSystemTest::SetAge);
                   ::kill(holder, SIGKILL);
                   ::waitpid(holder, nullptr, 0);
                   EXPECT_FALSE(saved);
                   EXPECT_NE(t.lastErr.find("another copy of Vintrel"), std::string::npos) << t.lastErr;
                   EXPECT_EQ(ReadAll(other), before);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   EXPECT_TRUE(std::filesystem::equivalent(other, t.FilePath()));
               }},
        // A value the file lacked when a save looked at it was written from
        // the run's untouched default over what another copy saved meanwhile.
        FsCase{"AValueTheFileLackedIsNotWrittenOverAnotherCopysChange",
               [](FileSystemTest& t) {
                   std::string own = OwnSection();
                   own.erase(own.find("\"NumHours\""),
                             own.find('\n', own.find("\"NumHours\"")) + 1 - own.find("\"NumHours\""));
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + own);
                   DrinkerProfile b;
                   FakeWindow bw;
                   LoadedSettings bLoaded;
                   FileRegistry reader(t.FilePath().string());
                   ReadIniFile(b, bw, reader, &bLoaded);
                   b.NumDrinks = bw.boxes[1] = {true, 4};
                   RacingRegistry racing(t.FilePath(), [&t] {
                       ASSERT_TRUE(t.Run([](DrinkerProfile& p, FakeWindow& w) {
                           p.NumHours = w.boxes[2] = {true, 3};
                       })) << t.lastErr;
                   });
                   ASSERT_TRUE(SaveIniFile(b, bw, racing, &bLoaded));
                   const DrinkerProfile after = t.Loaded();
                   EXPECT_EQ(after.NumHours.Value, 3);
                   EXPECT_EQ(after.NumDrinks.Value, 4);
               }},
        // Just under the limit with other programs' sections, a save would
        // cross it, and the next start would set the whole file aside.
        FsCase{"ASaveThatWouldCrossTheSizeLimitKeepsTheFile",
               [](FileSystemTest& t) {
                   std::string big = "REGEDIT4\n\n" + ForeignSection;
                   for (int i = 0; big.size() < 1048000; ++i)
                       big += "[HKEY_CURRENT_USER\\Software\\Other\\" + std::to_string(i) + "]\n\"V\"=\"" +
                              std::string(60, 'v') + "\"\n\n";
                   big += "; " + std::string(1048300 - big.size() - 3, 'p') + "\n";
                   ASSERT_EQ(big.size(), 1048300u);
                   WriteAll(t.FilePath(), big);
                   EXPECT_FALSE(t.Run(FileSystemTest::SetAge));
                   EXPECT_NE(t.lastErr.find("1024 KiB"), std::string::npos) << t.lastErr;
                   EXPECT_EQ(std::count(t.lastErr.begin(), t.lastErr.end(), '\n'), 1) << t.lastErr;
                   EXPECT_TRUE(ReadAll(t.FilePath()) == big);  // not EXPECT_EQ: no diff of a megabyte
                   EXPECT_FALSE(std::filesystem::exists(t.FilePath().string() + ".bak"));
               }},
        // Another program's header with a comment after it was not taken for
        // a header: its values read as ours, and ours were saved under it.
        FsCase{"AHeaderWithTextAfterItEndsTheSection",
               [](FileSystemTest& t) {
                   const std::string other =
                       "[HKEY_CURRENT_USER\\Software\\OtherApp] ; window state\n\"AgeYears\"=dword:00000063\n"
                       "\"WindowLeft\"=dword:00000005\n";
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + Section + "\n\"NumDrinks\"=dword:00000007\n\n" + other);
                   FakeWindow w;
                   EXPECT_EQ(t.Loaded(&w).AgeYears, 30);
                   EXPECT_EQ(w.left, 100);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   const std::string after = ReadAll(t.FilePath());
                   EXPECT_TRUE(after.ends_with("\n\n" + other)) << after;
                   EXPECT_EQ(RegFile::Parse(after, Section.substr(1, Section.size() - 2)).ValueNames().size(), 16u);
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   EXPECT_EQ(t.Loaded().NumDrinks.Value, 7);
               }},
        FsCase{"AHardLinkedFileStaysOneFile",
               [](FileSystemTest& t) {
                   const auto other = t.dir.Path() / "backup-of-settings.reg";
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + ForeignSection + OwnSection());
                   std::filesystem::permissions(t.FilePath(), std::filesystem::perms(0640));
                   std::filesystem::create_hard_link(t.FilePath(), other);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_EQ(std::filesystem::hard_link_count(t.FilePath()), 2u);
                   EXPECT_TRUE(std::filesystem::equivalent(t.FilePath(), other));
                   EXPECT_EQ(Mode(t.FilePath()), 0640u);
                   const std::string after = ReadAll(other);
                   EXPECT_NE(after.find(ForeignSection), std::string::npos) << after;
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   // A shorter file is cut to its new length, not left with the old tail.
                   ASSERT_TRUE(t.Run([](DrinkerProfile& p, FakeWindow&) { p.AgeYears = 7; })) << t.lastErr;
                   EXPECT_EQ(ReadAll(other), Replaced(after, "dword:00000037", "dword:00000007"));
               }},
        // Over a page, a write in place could be cut by a kill: such a file
        // is kept as it is, with every name, and the save says why.
        FsCase{"AHardLinkedFileTooLargeToRewriteInOnePieceIsKept",
               [](FileSystemTest& t) {
                   const auto other = t.dir.Path() / "backup-of-settings.reg";
                   std::string text = "REGEDIT4\n\n" + ForeignSection + OwnSection();
                   while (text.size() <= 4096) text += "; padding padding padding padding padding\n";
                   WriteAll(t.FilePath(), text);
                   std::filesystem::create_hard_link(t.FilePath(), other);
                   EXPECT_FALSE(t.Run(FileSystemTest::SetAge));
                   EXPECT_NE(t.lastErr.find("hard link"), std::string::npos) << t.lastErr;
                   EXPECT_TRUE(std::filesystem::equivalent(t.FilePath(), other));
                   EXPECT_EQ(ReadAll(other), text);
               }},
        FsCase{"AnOversizedFileBehindALinkIsKeptBesideWhereTheLinkLeads",
               [](FileSystemTest& t) {
                   const auto dotfiles = t.dir.Path() / "dotfiles";
                   std::string big = "REGEDIT4\n\n" + OwnSection();
                   while (big.size() <= FileRegistry::MaxFileSize) big += "; padding padding padding padding\n";
                   WriteAll(dotfiles / "real.reg", big);
                   std::filesystem::create_directories(t.Folder());
                   std::filesystem::create_symlink(dotfiles / "real.reg", t.FilePath());
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_NE(t.lastErr.find((dotfiles / "real.reg.bak").string()), std::string::npos) << t.lastErr;
                   EXPECT_TRUE(ReadAll(dotfiles / "real.reg.bak") == big);
                   EXPECT_TRUE(IsLink(t.FilePath()));
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
               }},
        // Run as root (sudo keeping HOME) on a user's file and folder.
        FsCase{"RunAsRootTheUsersFilesStayTheUsers",
               [](FileSystemTest& t) {
                   if (::geteuid() != 0) GTEST_SKIP() << "needs root";
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + OwnSection());
                   for (const auto& p : {t.dir.Path(), t.Config(), t.Folder(), t.FilePath()})
                       ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   struct stat st {};
                   ASSERT_EQ(::stat(t.FilePath().c_str(), &st), 0);
                   EXPECT_EQ(st.st_uid, 65534u);
                   EXPECT_EQ(st.st_gid, 65534u);
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   // A folder and file made new go to the user too.
                   std::filesystem::remove_all(t.Folder());
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   for (const auto& p : {t.Folder(), t.FilePath()}) {
                       ASSERT_EQ(::stat(p.c_str(), &st), 0);
                       EXPECT_EQ(st.st_uid, 65534u) << p;
                   }
                   // A second name the user gave a file of root's is not written through.
                   const TempDir roots;
                   const std::string rootsText = "REGEDIT4\n\n" + OwnSection();
                   WriteAll(roots.Path() / "roots.reg", rootsText);
                   std::filesystem::remove(t.FilePath());
                   std::filesystem::create_hard_link(roots.Path() / "roots.reg", t.FilePath());
                   EXPECT_FALSE(t.Run(FileSystemTest::SetAge));
                   EXPECT_NE(t.lastErr.find("a second name"), std::string::npos) << t.lastErr;
                   EXPECT_EQ(ReadAll(roots.Path() / "roots.reg"), rootsText);
               }},
        // Run as root, a link of the user's anywhere on the way, or the
        // user's own write protection, stops the save as it would stop the
        // user's own run: root never writes where only root could.
        FsCase{"RunAsRootNeitherTheUsersLinksNorTheirProtectionIsOverridden",
               [](FileSystemTest& t) {
                   if (::geteuid() != 0) GTEST_SKIP() << "needs root";
                   const TempDir roots;  // root's own
                   const std::string rootsText = "REGEDIT4\n\n" + OwnSection();
                   WriteAll(roots.Path() / "dirA/vintrel.reg", rootsText);
                   std::filesystem::permissions(roots.Path() / "dirA/vintrel.reg", std::filesystem::perms(0644));
                   const auto giveToUser = [](const std::filesystem::path& p) {
                       ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0) << p;
                   };
                   const auto expectRefused = [&](const char* what, std::string_view why) {
                       EXPECT_FALSE(t.Run(FileSystemTest::SetAge)) << what;
                       EXPECT_NE(t.lastErr.find(why), std::string::npos) << what << ": " << t.lastErr;
                   };
                   giveToUser(t.dir.Path());
                   // The user's Vintrel folder is a link into root's folder.
                   std::filesystem::create_directories(t.Config());
                   giveToUser(t.Config());
                   std::filesystem::create_directory_symlink(roots.Path() / "dirA", t.Folder());
                   giveToUser(t.Folder());
                   expectRefused("folder link", "a link that belongs to someone else");
                   EXPECT_EQ(ReadAll(roots.Path() / "dirA/vintrel.reg"), rootsText);
                   EXPECT_EQ(Mode(roots.Path() / "dirA/vintrel.reg"), 0644u);
                   // The user's config folder itself is such a link.
                   std::filesystem::remove(t.Folder());
                   std::filesystem::remove(t.Config());
                   std::filesystem::create_directory_symlink(roots.Path() / "dirC", t.Config());
                   giveToUser(t.Config());
                   std::filesystem::create_directory(roots.Path() / "dirC");
                   expectRefused("config link", "a link that belongs to someone else");
                   EXPECT_TRUE(std::filesystem::is_empty(roots.Path() / "dirC"));
                   // The user made the file, or its folder, read-only.
                   std::filesystem::remove(t.Config());
                   WriteAll(t.FilePath(), rootsText);
                   for (const auto& p : {t.Config(), t.Folder(), t.FilePath()}) giveToUser(p);
                   std::filesystem::permissions(t.FilePath(), std::filesystem::perms(0444));
                   expectRefused("read-only file", "Permission denied");
                   EXPECT_EQ(Mode(t.FilePath()), 0444u);
                   std::filesystem::permissions(t.FilePath(), std::filesystem::perms(0644));
                   std::filesystem::permissions(t.Folder(), std::filesystem::perms(0555));
                   expectRefused("read-only folder", "Permission denied");
                   EXPECT_EQ(ReadAll(t.FilePath()), rootsText);
                   EXPECT_EQ(Mode(t.FilePath()), 0644u);
               }},
        // Copies killed (SIGKILL) while saving a large file left their
        // temporary files until they were ten minutes old.
        FsCase{"ACopyKilledWhileSavingLeavesNothingAfterTheNextStart",
               [](FileSystemTest& t) {
                   std::string big = "REGEDIT4\n\n" + OwnSection();
                   while (big.size() < 700000) big += "; " + std::string(200, 'x') + "\n";
                   WriteAll(t.FilePath(), big);
                   int leftBehind = 0;
                   for (int round = 0; round < 30; ++round) {
                       const pid_t pid = ::fork();
                       if (pid == 0) {
                           ::close(2);  // its warnings are not the test's
                           for (int age = 1;; age = age % 100 + 1) {
                               DrinkerProfile p;
                               FakeWindow w;
                               LoadedSettings loaded;
                               FileRegistry registry(t.FilePath().string());
                               ReadIniFile(p, w, registry, &loaded);
                               p.AgeYears = age;
                               SaveIniFile(p, w, registry, &loaded);
                           }
                       }
                       std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 3));
                       ::kill(pid, SIGKILL);
                       ::waitpid(pid, nullptr, 0);
                       for (const auto& e : std::filesystem::directory_iterator(t.Folder()))
                           leftBehind += e.path().filename() != "vintrel.reg";
                       t.Loaded();
                       for (const auto& e : std::filesystem::directory_iterator(t.Folder()))
                           ASSERT_EQ(e.path().filename(), "vintrel.reg") << "round " << round;
                   }
                   std::cerr << leftBehind << " temporary files left by 30 copies killed while saving\n";
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
               }},
        // Values there but of no use were written anew without a word.
        FsCase{"AValueOfNoUseIsNamedBeforeTheSaveWritesItAnew",
               [](FileSystemTest& t) {
                   std::string own = OwnSection();
                   own.replace(own.find("\"NumDrinks\"=dword:00000007"), 26, "\"NumDrinks\"=hex(4):05,00,00,00");
                   own.replace(own.find("dword:00000021"), 14, "dword:ffffffff");
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + own);
                   ASSERT_TRUE(t.Run()) << t.lastErr;
                   EXPECT_NE(t.lastErr.find("NumDrinks, AgeYears could not be used"), std::string::npos) << t.lastErr;
                   EXPECT_EQ(std::count(t.lastErr.begin(), t.lastErr.end(), '\n'), 1) << t.lastErr;
                   EXPECT_EQ(t.Loaded().NumDrinks.Value, 3);
               }},
        FsCase{"OneCopyWritesWhatTheFileLacksOrCannotGiveBack",
               [](FileSystemTest& t) {
                   WriteAll(t.FilePath(), "REGEDIT4\n\n" + Section +
                                              "\n\"AgeYears\"=dword:00000021\n\"BodyWeight\"=dword:000003e8\n"
                                              "\"Sex\"=\"yes\"\n\"StayOnTop\"=\"1\"\n");
                   ASSERT_TRUE(t.Run()) << t.lastErr;
                   // Out of range, unreadable, or not the one value the program writes:
                   // all as a save without any change has always written them.
                   const std::string after = ReadAll(t.FilePath());
                   EXPECT_NE(after.find("\"AgeYears\"=dword:00000021\n"), std::string::npos) << after;
                   EXPECT_NE(after.find("\"BodyWeight\"=dword:00000096\n"), std::string::npos) << after;
                   EXPECT_NE(after.find("\"Sex\"=\"1\"\n"), std::string::npos) << after;
                   EXPECT_NE(after.find("\"StayOnTop\"=\"0\"\n"), std::string::npos) << after;
                   EXPECT_EQ(RegFile::Parse(after, Section.substr(1, Section.size() - 2)).ValueNames().size(), 16u);
                   EXPECT_EQ(t.Loaded().AgeYears, 33);
               }}),
    vintrel::test::RowName());

struct PathCase {
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << "xdg " << (c.xdg ? ::testing::PrintToString(std::string(c.xdg)) : std::string("unset"));
}

class UserPathTest : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
            if (const char* v = std::getenv(name))
                saved_.emplace_back(name, v);
            else
                saved_.emplace_back(name, std::nullopt);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(UserPathTest, LivesInTheUsersConfigFolder)
{
    const auto& c = GetParam();
    if (c.xdg)
        ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (c.home)
        ::setenv("HOME", c.home, 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(UserRegistryFilePath(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Env, UserPathTest,
                         ::testing::Values(PathCase{"/x/cfg", "/home/u", "/x/cfg/Vintrel/vintrel.reg"},
                                           PathCase{"/x/cfg/", "/home/u", "/x/cfg/Vintrel/vintrel.reg"},
                                           PathCase{nullptr, "/home/u", "/home/u/.config/Vintrel/vintrel.reg"},
                                           PathCase{"", "/home/u", "/home/u/.config/Vintrel/vintrel.reg"},
                                           PathCase{"relative/cfg", "/home/u", "/home/u/.config/Vintrel/vintrel.reg"}),
                         vintrel::test::RowName());

TEST(UserStoreTest, ThePlainCallsUseTheUsersFile)
{
    TempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    DrinkerProfile p;
    p.AgeYears = 77;
    SaveIniFile(p, FakeWindow::Showing(p, 3, 4));
    DrinkerProfile q;
    FakeWindow w;
    ReadIniFile(q, w);
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(q.AgeYears, 77);
    EXPECT_EQ(w.left, 3);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "Vintrel/vintrel.reg"));
}

}  // namespace

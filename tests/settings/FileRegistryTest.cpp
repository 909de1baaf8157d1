// The registry file on disk: its exact form, where it lives, who may read it,
// and that a person's edits survive a save.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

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

bool IsLink(const std::filesystem::path& p)
{
    return std::filesystem::is_symlink(std::filesystem::symlink_status(p));
}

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
        FsCase{"Utf16CutAtAnOddByteIsReadAndWrittenInOneEncoding",
               [](FileSystemTest& t) {
                   WriteAll(t.FilePath(), Utf16("Windows Registry Editor Version 5.00\r\n\r\n" + OwnSection("\r\n") +
                                                "\r\n[Other]\r\n\"X\"=\"y\"") +
                                              "\x22");
                   FakeWindow w;
                   const DrinkerProfile before = t.Loaded(&w);
                   EXPECT_EQ(before.AgeYears, 33);
                   EXPECT_EQ(before.NumDrinks.Value, 7);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   const std::string after = ReadAll(t.FilePath());
                   EXPECT_EQ(after.find('\0'), std::string::npos);
                   EXPECT_TRUE(after.starts_with("Windows Registry Editor Version 5.00\r\n\r\n" + Section + "\r\n"))
                       << after;
                   EXPECT_NE(after.find("[Other]\r\n\"X\"=\"y\"\xEF\xBF\xBD"), std::string::npos) << after;
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
                   EXPECT_EQ(t.Loaded().NumDrinks.Value, 7);
               }},
        FsCase{"Utf16WithALoneSurrogateIsReadAndWrittenInOneEncoding",
               [](FileSystemTest& t) {
                   WriteAll(t.FilePath(), Utf16("Windows Registry Editor Version 5.00\r\n\r\n[Other]\r\n\"X\"=\"") +
                                              std::string("\x3D\xD8", 2) +
                                              Utf16("\"\r\n\r\n" + OwnSection("\r\n")).substr(2));
                   EXPECT_EQ(t.Loaded().AgeYears, 33);
                   ASSERT_TRUE(t.Run(FileSystemTest::SetAge)) << t.lastErr;
                   const std::string after = ReadAll(t.FilePath());
                   EXPECT_EQ(after.find('\0'), std::string::npos);
                   EXPECT_NE(after.find("\"X\"=\"\xEF\xBF\xBD\"\r\n"), std::string::npos) << after;
                   EXPECT_EQ(t.Loaded().AgeYears, 55);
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

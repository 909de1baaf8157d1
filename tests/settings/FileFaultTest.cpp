// The registry file when things go wrong: mangled or odd files, files and
// folders that cannot be read or written, copies dying mid-save or saving at
// the same moment. The rule throughout: start with what can be read, never
// lose what is on disk, say so in one line on stderr, and go on.
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "registry/FileRegistry.h"
#include "registry/RegFile.h"
#include "settings/SettingsStore.h"
#include "tests/RowName.h"
#include "tests/settings/FakeWindow.h"
#include "tests/settings/TempDir.h"

using namespace vintrel;
using vintrel::test::FakeWindow;
using vintrel::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, std::string_view text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

bool IsOneWarningLine(const std::string& err)
{
    return err.starts_with("vintrel: ") && err.find('\n') == err.size() - 1;
}

std::vector<std::string> Temporaries(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().starts_with(".vintrel.reg.")) names.push_back(e.path().filename().string());
    return names;
}

// A profile unlike the defaults in every field.
DrinkerProfile Unusual(int age = 44)
{
    DrinkerProfile p;
    p.IsMale = false;
    p.UsePounds = false;
    p.UseInches = false;
    p.BodyWeight = {true, 70};
    p.NumDrinks = {true, 9};
    p.NumHours = {true, 5};
    p.BodyHeight = 180;
    p.AgeYears = age;
    p.DrinkIndex = 4;
    p.OuncesPerDrink = 1.5f;
    p.PercentAlcohol = 40.0f;
    return p;
}

struct ChildResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string err;
};

// Runs fn in a forked copy of this process and returns its exit code and
// what it wrote to stderr. With unprivileged, a root process first becomes
// "nobody", so that permissions apply to it; the folders it needs must be
// owned by that user.
ChildResult RunInChild(const std::function<int()>& fn, bool unprivileged = false)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        if (unprivileged && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(120);
        }
        ::_exit(fn());
    }
    ::close(fds[1]);
    ChildResult r;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    return r;
}

void GiveToNobody(const fs::path& root)
{
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    for (const auto& e : fs::recursive_directory_iterator(root)) ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
}

class FileFaultTest : public ::testing::Test {
protected:
    fs::path Folder() const { return dir.Path() / "cfg/Vintrel"; }
    fs::path FilePath() const { return Folder() / "vintrel.reg"; }

    bool Save(const DrinkerProfile& p, int left = 100, int top = 100)
    {
        FileRegistry registry(FilePath().string());
        return SaveIniFile(p, FakeWindow::Showing(p, left, top), registry);
    }

    // A fresh start: default profile and window, then the load.
    bool Load(DrinkerProfile& p, FakeWindow& w)
    {
        p = DrinkerProfile{};
        w = FakeWindow{};
        FileRegistry registry(FilePath().string());
        return ReadIniFile(p, w, registry);
    }

    // The file a save of p gives, starting from nothing.
    static std::string FileOf(const DrinkerProfile& p, int left = 100, int top = 100)
    {
        TempDir scratch;
        FileRegistry registry((scratch.Path() / "f.reg").string());
        SaveIniFile(p, FakeWindow::Showing(p, left, top), registry);
        return ReadAll(scratch.Path() / "f.reg");
    }

    TempDir dir;
};

// ---- files that are odd or mangled -----------------------------------------

TEST_F(FileFaultTest, EveryTruncationReadsWhatItCanAndDefaultsTheRest)
{
    const DrinkerProfile saved = Unusual();
    const std::string full = FileOf(saved, -20, 30);
    const DrinkerProfile defaults;
    for (std::size_t n = 0; n <= full.size(); ++n) {
        WriteAll(FilePath(), full.substr(0, n));
        DrinkerProfile p;
        FakeWindow w;
        testing::internal::CaptureStderr();
        Load(p, w);
        testing::internal::GetCapturedStderr();
        auto either = [&](auto got, auto a, auto b) { return got == a || got == b; };
        ASSERT_TRUE(either(p.IsMale, saved.IsMale, defaults.IsMale)) << n;
        ASSERT_TRUE(either(p.BodyWeight, saved.BodyWeight, defaults.BodyWeight)) << n;
        ASSERT_TRUE(either(p.NumDrinks, saved.NumDrinks, defaults.NumDrinks)) << n;
        ASSERT_TRUE(either(p.NumHours, saved.NumHours, defaults.NumHours)) << n;
        ASSERT_TRUE(either(p.BodyHeight, saved.BodyHeight, defaults.BodyHeight)) << n;
        ASSERT_TRUE(either(p.AgeYears, saved.AgeYears, defaults.AgeYears)) << n;
        ASSERT_TRUE(either(p.OuncesPerDrink, saved.OuncesPerDrink, defaults.OuncesPerDrink)) << n;
        ASSERT_TRUE(either(p.PercentAlcohol, saved.PercentAlcohol, defaults.PercentAlcohol)) << n;
        ASSERT_TRUE(either(w.left, -20, 100)) << n;
        ASSERT_TRUE(either(w.top, 30, 100)) << n;
        if (n == full.size()) {
            ASSERT_EQ(p, saved);
        }
    }
    EXPECT_EQ(ReadAll(FilePath()), full);
}

struct OddFile {
    const char* what;
    std::string content;
    int ageYears;  // what AgeYears reads as
    // The file ends inside the program's section in a line cut short, which
    // a save drops: completed later, it could read as a value.
    bool endsInFragment = false;
};

void PrintTo(const OddFile& c, std::ostream* os)
{
    *os << c.what;
}

std::string Random(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

const std::string Section = "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]";

class OddFileTest : public FileFaultTest, public ::testing::WithParamInterface<OddFile> {};

TEST_P(OddFileTest, ReadsWhatItCanAndSavingKeepsTheRest)
{
    const auto& c = GetParam();
    WriteAll(FilePath(), c.content);
    DrinkerProfile p;
    FakeWindow w;
    testing::internal::CaptureStderr();
    Load(p, w);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.AgeYears, c.ageYears);
    EXPECT_TRUE(err.empty() || IsOneWarningLine(err)) << err;

    // Saving over it must keep every byte of it apart from the values written.
    ASSERT_TRUE(Save(Unusual(55)));
    auto after = ReadAll(FilePath());
    DrinkerProfile q;
    testing::internal::CaptureStderr();
    Load(q, w);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(q, Unusual(55));
    // Lines of the old file that are not the program's values are all still there, in order.
    std::string kept = c.content;
    if (c.endsInFragment) {
        const auto end = kept.find_last_of("\r\n") + 1;
        ASSERT_LT(end, kept.size());
        EXPECT_FALSE(after.ends_with(kept.substr(end)));
        kept.resize(end);
    }
    std::size_t from = 0;
    std::istringstream lines(kept);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("\"AgeYears\"") || line.starts_with("\"BodyWeight\"") || line.starts_with("\"agEyears\""))
            continue;
        const auto at = after.find(line, from);
        ASSERT_NE(at, std::string::npos) << "lost: " << ::testing::PrintToString(line);
        from = at + line.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, OddFileTest,
    ::testing::Values(
        OddFile{"empty", "", 30}, OddFile{"blank lines", "\n\n  \n", 30}, OddFile{"header only", "REGEDIT4\n", 30},
        OddFile{"binary", Random(3000, 1), 30},
        OddFile{"binary with the section inside",
                Random(500, 2) + "\n" + Section + "\n\"AgeYears\"=dword:00000033\n" + Random(500, 3), 51, true},
        OddFile{"NUL bytes in a line",
                "REGEDIT4\n\n" + Section + "\n\"AgeYears\"=dword:00000033\n" + std::string("\"X\"=\"a\0b\"\n", 10), 51},
        OddFile{"no header", Section + "\n\"AgeYears\"=dword:00000021\n", 33},
        OddFile{"CRLF and BOM", "\xEF\xBB\xBFREGEDIT4\r\n\r\n" + Section + "\r\n\"AgeYears\"=dword:00000021\r\n", 33},
        OddFile{"duplicates, last counts",
                "REGEDIT4\n\n" + Section + "\n\"AgeYears\"=dword:00000021\n\"agEyears\"=dword:00000022\n", 34},
        OddFile{"wrong kind", "REGEDIT4\n\n" + Section + "\n\"AgeYears\"=hex:21,00,00,00\n", 30},
        OddFile{"huge number", "REGEDIT4\n\n" + Section + "\n\"AgeYears\"=\"123456789012345678901234567890\"\n", 30},
        OddFile{"number too long for a dword", "REGEDIT4\n\n" + Section + "\n\"AgeYears\"=dword:000000021\n", 30},
        OddFile{
            "a very long line",
            "REGEDIT4\n\n" + Section + "\n\"X\"=\"" + std::string(300000, 'x') + "\"\n\"AgeYears\"=dword:00000021\n",
            33},
        OddFile{"many values",
                [] {
                    std::string s = "REGEDIT4\n\n" + Section + "\n";
                    for (int i = 0; i < 30000; ++i) s += "\"V" + std::to_string(i) + "\"=dword:00000001\n";
                    return s + "\"AgeYears\"=dword:00000021\n";
                }(),
                33},
        OddFile{"mangled by hand",
                "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS\n" + Section +
                    "\n\"AgeYears\"=dword:00000021\n\"BodyWeight\"=\n\"Sex\"=\"0\n}{\n",
                33}),
    vintrel::test::RowName());

TEST_F(FileFaultTest, OversizedFileIsNotReadAndIsKeptAsideOnce)
{
    std::string big = "REGEDIT4\n\n" + Section + "\n\"AgeYears\"=dword:00000021\n";
    while (big.size() <= FileRegistry::MaxFileSize) big += "; padding padding padding padding padding padding\n";
    WriteAll(FilePath(), big);

    DrinkerProfile p;
    FakeWindow w;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load(p, w));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(IsOneWarningLine(err)) << err;
    EXPECT_EQ(p, DrinkerProfile{});

    ASSERT_TRUE(Save(Unusual()));
    EXPECT_EQ(ReadAll(FilePath().string() + ".bak"), big);
    EXPECT_EQ(ReadAll(FilePath()), FileOf(Unusual()));

    // A second oversized file is not saved over: the first one kept aside
    // is never replaced, and this one is not lost either.
    WriteAll(FilePath(), big + "x");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Save(Unusual(50)));
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(IsOneWarningLine(again)) << again;
    EXPECT_EQ(ReadAll(FilePath().string() + ".bak"), big);
    EXPECT_EQ(ReadAll(FilePath()), big + "x");
    EXPECT_TRUE(Temporaries(Folder()).empty());
}

// ---- what cannot be read or written ----------------------------------------

enum class NotAFile { Fifo, Folder };

void PrintTo(NotAFile kind, std::ostream* os)
{
    *os << (kind == NotAFile::Fifo ? "Fifo" : "Folder");
}

class NotAFileTest : public FileFaultTest, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(NotAFileTest, NeitherHangsNorReplacesIt)
{
    fs::create_directories(Folder());
    if (GetParam() == NotAFile::Fifo)
        ASSERT_EQ(::mkfifo(FilePath().c_str(), 0600), 0);
    else
        fs::create_directory(FilePath());

    DrinkerProfile p;
    FakeWindow w;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load(p, w));
    EXPECT_FALSE(Save(Unusual()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, DrinkerProfile{});
    EXPECT_EQ(w.left, 100);
    EXPECT_NE(err.find("settings not read"), std::string::npos) << err;
    EXPECT_NE(err.find("settings not saved"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
    EXPECT_EQ(GetParam() == NotAFile::Fifo, fs::is_fifo(FilePath()));
    EXPECT_TRUE(Temporaries(Folder()).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileTest, ::testing::Values(NotAFile::Fifo, NotAFile::Folder),
                         vintrel::test::RowName());

TEST_F(FileFaultTest, FolderThatCannotBeCreatedWarnsAndGoesOn)
{
    WriteAll(dir.Path() / "cfg", "a file where the folder should be");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Save(Unusual()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(IsOneWarningLine(err)) << err;
    EXPECT_NE(err.find("cannot create folder"), std::string::npos) << err;
    EXPECT_EQ(ReadAll(dir.Path() / "cfg"), "a file where the folder should be");
}

TEST_F(FileFaultTest, WriteThatRunsOutOfSpaceLeavesTheOldFileWhole)
{
    ASSERT_TRUE(Save(DrinkerProfile{}));
    const std::string before = ReadAll(FilePath());
    const auto r = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{100, 100};  // bytes: the new file does not fit
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 10;
        return Save(Unusual()) ? 11 : 0;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(IsOneWarningLine(r.err)) << r.err;
    EXPECT_EQ(ReadAll(FilePath()), before);
    EXPECT_TRUE(Temporaries(Folder()).empty());
}

// Permissions bind only an unprivileged user; as root these run as "nobody".
TEST_F(FileFaultTest, ReadOnlyFolderLeavesTheFileAsItWas)
{
    ASSERT_TRUE(Save(DrinkerProfile{}));
    const std::string before = ReadAll(FilePath());
    GiveToNobody(dir.Path());
    fs::permissions(Folder(), fs::perms(0500));
    const auto r = RunInChild([&] { return Save(Unusual()) ? 1 : 0; }, true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(IsOneWarningLine(r.err)) << r.err;
    EXPECT_EQ(ReadAll(FilePath()), before);
    EXPECT_TRUE(Temporaries(Folder()).empty());
}

TEST_F(FileFaultTest, ReadOnlyFileIsNotReplaced)
{
    ASSERT_TRUE(Save(DrinkerProfile{}));
    const std::string before = ReadAll(FilePath());
    GiveToNobody(dir.Path());
    fs::permissions(FilePath(), fs::perms(0400));
    const auto r = RunInChild(
        [&] {
            DrinkerProfile p;
            FakeWindow w;
            if (!Load(p, w) || p != DrinkerProfile{}) return 2;  // still readable
            return Save(Unusual()) ? 1 : 0;
        },
        true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(IsOneWarningLine(r.err)) << r.err;
    EXPECT_EQ(ReadAll(FilePath()), before);
}

TEST_F(FileFaultTest, UnreadableFileGivesDefaultsAndIsNotOverwritten)
{
    ASSERT_TRUE(Save(Unusual()));
    const std::string before = ReadAll(FilePath());
    GiveToNobody(dir.Path());
    fs::permissions(FilePath(), fs::perms(0200));
    const auto r = RunInChild(
        [&] {
            DrinkerProfile p;
            FakeWindow w;
            if (Load(p, w) || p != DrinkerProfile{} || w.left != 100) return 2;
            return Save(DrinkerProfile{}) ? 1 : 0;
        },
        true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("settings not read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("settings not saved"), std::string::npos) << r.err;
    fs::permissions(FilePath(), fs::perms(0600));
    EXPECT_EQ(ReadAll(FilePath()), before);
}

// ---- dying and racing ------------------------------------------------------

TEST_F(FileFaultTest, KilledMidSaveLeavesOneWholeVersion)
{
    const std::string a = FileOf(Unusual(40));
    const std::string b = FileOf(Unusual(50));
    const std::string c = FileOf(Unusual(60));
    WriteAll(FilePath(), c);
    fs::permissions(FilePath(), fs::perms(0600));

    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) {
                Save(Unusual(50));
                Save(Unusual(40));
            }
        }
        // Wait for the first save to land, then kill it at a random moment.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string seen;
        while ((seen = ReadAll(FilePath())) == c && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        for (int i = 0; i < 50; ++i) {
            seen = ReadAll(FilePath());
            ASSERT_TRUE(seen == a || seen == b) << "round " << round << ": " << seen;
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        seen = ReadAll(FilePath());
        ASSERT_TRUE(seen == a || seen == b) << seen;
        WriteAll(FilePath(), c);
    }
    // The lock died with the process; the next save goes through at once.
    ASSERT_TRUE(Save(Unusual(70)));
    EXPECT_EQ(ReadAll(FilePath()), FileOf(Unusual(70)));
}

TEST_F(FileFaultTest, CopiesSavingAtOnceKeepEachOthersValues)
{
    const std::string foreign = "[HKEY_CURRENT_USER\\Software\\Other]\n\"Theirs\"=\"x\"\n\n";
    WriteAll(FilePath(), "REGEDIT4\n\n" + foreign + Section + "\n\"Mine\"=dword:00000007\n");
    std::vector<pid_t> pids;
    for (int copy = 0; copy < 4; ++copy) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < 25; ++i) ok = Save(Unusual(40 + copy), copy) && ok;
            ::_exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (const pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string after = ReadAll(FilePath());
    EXPECT_NE(after.find(foreign), std::string::npos) << after;
    EXPECT_EQ(RegFile::Parse(after, Section.substr(1, Section.size() - 2)).ValueNames().size(), 17u);
    DrinkerProfile p;
    FakeWindow w;
    ASSERT_TRUE(Load(p, w));
    const int copy = p.AgeYears - 40;
    ASSERT_TRUE(copy >= 0 && copy < 4) << p.AgeYears;
    EXPECT_EQ(p, Unusual(40 + copy));
    EXPECT_EQ(w.left, copy);  // every value from the same copy's save
    EXPECT_TRUE(Temporaries(Folder()).empty());
}

}  // namespace

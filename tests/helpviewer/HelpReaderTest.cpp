// The whole read of a help file: in this process for our own file and for
// what our code refuses before chmlib sees it; through the help program for
// everything hostile.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TestFiles.h"
#include "TocWalk.h"
#include "helpviewer/HelpProcess.h"
#include "helpviewer/HelpReader.h"
#include "tests/RowName.h"

namespace vintrel {
namespace {

using namespace std::chrono_literals;
using test::BuiltChm;
using test::ForEachEntry;
using test::Names;
using test::ReadBytes;
using test::TempCurrentDir;
using test::WriteBytes;

std::filesystem::path Fs(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

std::map<std::string, const HelpObject*> ByName(const HelpBundle& bundle)
{
    std::map<std::string, const HelpObject*> objects;
    for (const HelpObject& o : bundle.Objects) objects[o.Name] = &o;
    return objects;
}

// One opening in the help program, waited for here: what the viewer said
// of the file, or the mug's message for a viewer that did not live.
struct ProgramResult {
    bool Answered = false;
    ChmError Status = ChmError::None;
    QString Message;
    std::chrono::steady_clock::duration Took{};

    bool Says(ChmError error) const
    {
        return Message.isEmpty() ? Status == error : Message.contains(QString::fromStdString(DescribeChmError(error)));
    }
};

ProgramResult OpenInProgram(const QString& file)
{
    QWidget owner;
    HelpProcess help(&owner);
    bool ready = false;
    bool failed = false;
    QObject::connect(&help, &HelpProcess::Ready, [&ready] { ready = true; });
    QObject::connect(&help, &HelpProcess::Failed, [&failed] { failed = true; });
    const auto start = std::chrono::steady_clock::now();
    help.Show(file);
    const QDeadlineTimer deadline(20000);
    while (!ready && !failed && !deadline.hasExpired()) QTest::qWait(5);
    ProgramResult result;
    result.Took = std::chrono::steady_clock::now() - start;
    result.Answered = ready || failed;
    result.Status = help.ViewerStatus();
    if (failed) result.Message = help.MessageText();
    EXPECT_TRUE(result.Answered) << file.toStdString();
    return result;
}

// ------------------------------------------------------------ our own file

TEST(ReadHelpFile, ReadsTitleFirstPageAndContents)
{
    const HelpBundle b = ReadHelpFile(Fs(BuiltChm()));
    ASSERT_EQ(b.Status, ChmError::None);
    EXPECT_EQ(b.Title, "Vintrel Help");
    EXPECT_EQ(b.DefaultTopic, "/index.htm");
    EXPECT_FALSE(b.ContentsTruncated);
    EXPECT_EQ(Names(b.Contents), (std::vector<std::string>{
                                     "Vintrel Help", "The Basics", "Advanced Features", "The size of \"one drink\"",
                                     "Women get drunk easier than men", "Big people can drink more",
                                     "When will I be under the limit?", "Where you drive: the legal limit", "Install",
                                     "Uninstall", "Saved Settings", "Legal Stuff", "References", "Revision History"}));
    ASSERT_GE(b.Contents.size(), 4u);
    EXPECT_EQ(Names(b.Contents[1].Children), (std::vector<std::string>{"The four inputs", "The result"}));
}

TEST(ReadHelpFile, HoldsEveryPageWithItsPictureDecodedOnce)
{
    const HelpBundle b = ReadHelpFile(Fs(BuiltChm()));
    ASSERT_EQ(b.Status, ChmError::None);
    const auto objects = ByName(b);
    int pages = 0;
    ForEachEntry(b.Contents, [&](const ChmTocEntry& e) {
        ASSERT_EQ(objects.count(e.Local), 1u) << e.Local;
        const HelpObject& page = *objects.at(e.Local);
        EXPECT_EQ(page.Type, HelpObject::Kind::Page) << e.Local;
        if (!e.Fragment.empty()) {
            EXPECT_NE(page.Text.find("name=\"" + e.Fragment + "\""), std::string::npos) << e.Local << "#" << e.Fragment;
        }
        ++pages;
    });
    EXPECT_EQ(pages, 23);
    ASSERT_EQ(objects.count("/images/gauge.png"), 1u);
    const HelpObject& gauge = *objects.at("/images/gauge.png");
    ASSERT_EQ(gauge.Type, HelpObject::Kind::Picture);
    const QImage image(reinterpret_cast<const uchar*>(gauge.Pixels.data()), int(gauge.Width), int(gauge.Height),
                       QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.size(), QSize(180, 27));
    EXPECT_EQ(image.pixelColor(20, 15), QColor(255, 0, 0));
    ASSERT_EQ(objects.count("/help.css"), 1u);
    EXPECT_EQ(objects.at("/help.css")->Type, HelpObject::Kind::StyleSheet);
    // The compiler's own bookkeeping and the sitemaps are not pages.
    for (const auto& [name, object] : objects) {
        EXPECT_NE(name[1], '#') << name;
        EXPECT_NE(name[1], '$') << name;
        EXPECT_NE(name.substr(name.size() - 4), ".hhc") << name;
    }
}

TEST(ReadHelpFile, ReadsByARelativeNameFromTheCurrentFolder)
{
    TempCurrentDir dir;
    ASSERT_TRUE(QFile::copy(BuiltChm(), dir.FilePath(QStringLiteral("vintrel.chm"))));
    EXPECT_EQ(ReadHelpFile("vintrel.chm").Title, "Vintrel Help");
}

// A file larger than a bound of the reader's is shown as far as the bound
// goes, never called damaged: the first part of its contents, the objects
// that fit into the bytes the whole file may take, its first objects.
TEST(ReadHelpFile, AFileLargerThanTheBoundsShowsWhatFits)
{
    const HelpBundle whole = ReadHelpFile(Fs(BuiltChm()), HelpBounds{});
    ASSERT_EQ(whole.Status, ChmError::None);
    ASSERT_FALSE(whole.ContentsTruncated);
    ASSERT_FALSE(whole.ObjectsTruncated);

    HelpBounds smallObjects;
    smallObjects.MaxObjectBytes = 1000;
    const HelpBundle cutContents = ReadHelpFile(Fs(BuiltChm()), smallObjects);
    EXPECT_EQ(cutContents.Status, ChmError::None);
    EXPECT_TRUE(cutContents.ContentsTruncated);
    ASSERT_FALSE(cutContents.Contents.empty());
    EXPECT_LT(cutContents.Contents.size() + cutContents.Contents.front().Children.size(),
              whole.Contents.size() + whole.Contents.front().Children.size());
    EXPECT_EQ(cutContents.Contents.front().Name, whole.Contents.front().Name);

    HelpBounds smallTotal;
    smallTotal.MaxTotalBytes = 20000;
    const HelpBundle cutTotal = ReadHelpFile(Fs(BuiltChm()), smallTotal);
    EXPECT_EQ(cutTotal.Status, ChmError::None);
    EXPECT_EQ(cutTotal.Contents, whole.Contents);
    std::uint64_t kept = 0;
    std::size_t refused = 0;
    for (const HelpObject& object : cutTotal.Objects) {
        kept += object.Text.size();
        if (object.Type == HelpObject::Kind::Refused) ++refused;
    }
    EXPECT_LE(kept, smallTotal.MaxTotalBytes);
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, cutTotal.Objects.size());

    HelpBounds fewObjects;
    fewObjects.MaxObjects = 3;
    const HelpBundle cutObjects = ReadHelpFile(Fs(BuiltChm()), fewObjects);
    EXPECT_EQ(cutObjects.Status, ChmError::None);
    EXPECT_TRUE(cutObjects.ObjectsTruncated);
    EXPECT_LE(cutObjects.Objects.size(), 3u);
    EXPECT_EQ(cutObjects.Contents, whole.Contents);
}

struct BoundCase {
    const char* Name;
    void (*Set)(HelpBounds& limits);
    ChmError Status;
    const char* Refused;  // an object marked as not to be drawn, or ""
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ReadHelpFileBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ReadHelpFileBounds, HoldsEachBound)
{
    HelpBounds limits;
    GetParam().Set(limits);
    const HelpBundle b = ReadHelpFile(Fs(BuiltChm()), limits);
    EXPECT_EQ(b.Status, GetParam().Status);
    if (b.Status != ChmError::None) {
        EXPECT_TRUE(b.Objects.empty());
        EXPECT_TRUE(b.Contents.empty());
        EXPECT_TRUE(b.Title.empty());
    }
    const std::string refused = GetParam().Refused;
    if (!refused.empty()) {
        const auto objects = ByName(b);
        ASSERT_EQ(objects.count(refused), 1u);
        EXPECT_EQ(objects.at(refused)->Type, HelpObject::Kind::Refused);
        EXPECT_TRUE(objects.at(refused)->Text.empty());
        EXPECT_TRUE(objects.at(refused)->Pixels.empty());
        EXPECT_EQ(objects.at("/index.htm")->Type, HelpObject::Kind::Page);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ReadHelpFileBounds,
    ::testing::Values(BoundCase{"FileSize", [](HelpBounds& l) { l.MaxFileBytes = 10000; }, ChmError::CannotOpen, ""},
                      BoundCase{"PageAboveTheObjectSize", [](HelpBounds& l) { l.MaxObjectBytes = 4000; },
                                ChmError::None, "/outlook.htm"},
                      BoundCase{"PicturePixels", [](HelpBounds& l) { l.MaxPicturePixels = 180 * 27 - 1; },
                                ChmError::None, "/images/gauge.png"},
                      BoundCase{"PageSize", [](HelpBounds& l) { l.Page.MaxBytes = 2500; }, ChmError::None,
                                "/basics.htm"},
                      BoundCase{"Time", [](HelpBounds& l) { l.MaxReadTime = 0ms; }, ChmError::TimedOut, ""}),
    vintrel::test::RowName());

// The read's clocks, as a machine would make them tick: each look at one
// moves it on by this much, or it is the real clock.
std::chrono::nanoseconds workStep{0};
std::chrono::nanoseconds wallStep{0};
std::chrono::nanoseconds workTicks{0};
std::chrono::nanoseconds wallTicks{0};

std::chrono::nanoseconds SteppedWork()
{
    return workStep == 0ns ? ThreadProcessorTime() : (workTicks += workStep);
}

std::chrono::steady_clock::time_point SteppedWall()
{
    const auto now = std::chrono::steady_clock::now();
    return now + (wallTicks += wallStep);
}

struct ClockCase {
    const char* Name;
    std::chrono::milliseconds WorkStep;  // 0: the thread's real processor time
    std::chrono::milliseconds WallStep;
    ChmError Status;
};

void PrintTo(const ClockCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ReadHelpFileClocks : public ::testing::TestWithParam<ClockCase> {};

// The read is bounded by the work it does, not by how long a busy machine
// takes to let it do that work; the clock on the wall has the last word
// only on a read that never ends, and that is the disk's fault.
TEST_P(ReadHelpFileClocks, CountTheWorkAndLeaveTheClockTheLastWord)
{
    workStep = GetParam().WorkStep;
    wallStep = GetParam().WallStep;
    workTicks = wallTicks = 0ns;
    const HelpBundle b = ReadHelpFile(Fs(BuiltChm()), HelpBounds{}, ReadClocks{SteppedWork, SteppedWall});
    EXPECT_EQ(b.Status, GetParam().Status);
    EXPECT_EQ(b.Objects.empty(), GetParam().Status != ChmError::None);
    // The whole read took longer on the wall than the work it may do.
    if (b.Status == ChmError::None && wallStep > 0ns) {
        EXPECT_GT(wallTicks, HelpBounds{}.MaxReadTime * 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, ReadHelpFileClocks,
                         ::testing::Values(ClockCase{"IdleMachine", 0ms, 0ms, ChmError::None},
                                           // Each part of the file waits 400 ms for a processor: the
                                           // whole read takes seconds on the wall, little work.
                                           ClockCase{"BusyMachine", 0ms, 400ms, ChmError::None},
                                           ClockCase{"TooMuchWork", 300ms, 0ms, ChmError::TimedOut},
                                           ClockCase{"DiskThatNeverAnswers", 0ms, 20000ms, ChmError::NoAnswer}),
                         vintrel::test::RowName());

struct ProgressCase {
    const char* Name;
    int Elapsed, Worked, Queued, SincePart;  // ms
    ReadVerdict Verdict;
    int Blocked = 1 << 30;  // ms seen waiting for the disk
};

void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.Name;
}

class JudgeReadProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(JudgeReadProgress, TellsABusyMachineFromADeadDiskAndALoop)
{
    const ProgressCase& c = GetParam();
    const ReadProgress progress{std::chrono::milliseconds(c.Elapsed), std::chrono::milliseconds(c.Worked),
                                std::chrono::milliseconds(c.Queued), std::chrono::milliseconds(c.SincePart),
                                std::chrono::milliseconds(c.Blocked)};
    // As numbers: Going, Runaway, NoAnswer, GiveUp.
    EXPECT_EQ(static_cast<int>(JudgeRead(progress)), static_cast<int>(c.Verdict));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, JudgeReadProgress,
    ::testing::Values(ProgressCase{"Working", 900, 850, 20, 30, ReadVerdict::Going},
                      ProgressCase{"StarvedForSeconds", 8000, 150, 7800, 20, ReadVerdict::Going},
                      ProgressCase{"StarvedAndWaitingForTheDiskABit", 6000, 150, 5000, 10, ReadVerdict::Going},
                      ProgressCase{"LoopingLate", 1500, 1300, 100, 200, ReadVerdict::Runaway},
                      // A loop inside one part of the file, seen early on a busy machine.
                      ProgressCase{"LoopingOnABusyMachine", 1100, 320, 700, 310, ReadVerdict::Runaway},
                      ProgressCase{"DiskDoesNotAnswer", 1300, 5, 20, 0, ReadVerdict::NoAnswer},
                      ProgressCase{"DiskDoesNotAnswerOnABusyMachine", 4000, 50, 2500, 0, ReadVerdict::NoAnswer},
                      // Waiting for a lock that a starved thread holds is not the disk's fault.
                      ProgressCase{"WaitingForALockOnABusyMachine", 4000, 100, 1500, 0, ReadVerdict::Going, 60},
                      ProgressCase{"SeenWaitingForTheDisk", 2000, 100, 300, 0, ReadVerdict::NoAnswer, 1300},
                      // Without the kernel's word on the wait, all of it counts as
                      // the machine's: only the clock's last word ends the wait.
                      ProgressCase{"NoWordOnTheWait", 20000, 10, 19990, 0, ReadVerdict::Going},
                      ProgressCase{"ClocksLastWord", 31000, 10, 30990, 0, ReadVerdict::GiveUp}),
    vintrel::test::RowName());

TEST(ReadHelpFile, MissingFilesFoldersAndPipesAreRefusedAtOnce)
{
    TempCurrentDir dir;
    EXPECT_EQ(ReadHelpFile(Fs(dir.FilePath(QStringLiteral("absent.chm")))).Status, ChmError::CannotOpen);
    EXPECT_EQ(ReadHelpFile(Fs(dir.Path())).Status, ChmError::CannotOpen);
    // A pipe would block chmlib's first read for ever.
    const QString fifo = dir.FilePath(QStringLiteral("pipe.chm"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadHelpFile(Fs(fifo)).Status, ChmError::CannotOpen);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// ------------------------------------------------------------ through the help program

struct DamagedCase {
    const char* Name;
    QByteArray (*Make)(const QByteArray& good);
    ChmError Expected;
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DamagedHelpFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedHelpFile, EndsInTimeWithAReason)
{
    TempCurrentDir dir;
    const QString path = dir.FilePath(QStringLiteral("damaged.chm"));
    WriteBytes(path, GetParam().Make(ReadBytes(BuiltChm())));
    const ProgramResult r = OpenInProgram(path);
    EXPECT_TRUE(r.Says(GetParam().Expected)) << int(r.Status) << " " << r.Message.toStdString();
    EXPECT_LT(r.Took, 4s);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedHelpFile,
    ::testing::Values(
        DamagedCase{"Empty", [](const QByteArray&) { return QByteArray(); }, ChmError::NotCompiledHelp},
        DamagedCase{"PlainText", [](const QByteArray&) { return QByteArray("<html>Not compiled</html>\n"); },
                    ChmError::NotCompiledHelp},
        DamagedCase{"SignatureOnly", [](const QByteArray&) { return QByteArray("ITSF"); }, ChmError::Damaged},
        DamagedCase{"HeaderOnly", [](const QByteArray& good) { return good.left(0x60); }, ChmError::Damaged},
        DamagedCase{"TruncatedToHalf", [](const QByteArray& good) { return good.left(good.size() / 2); },
                    ChmError::Damaged},
        DamagedCase{"BadDirectoryHeader",
                    [](const QByteArray& good) {
                        QByteArray bad = good;
                        bad.replace(0x78, 4, "XXXX");  // the directory's signature
                        return bad;
                    },
                    ChmError::Damaged},
        // Cut short with one byte changed, found by the fuzzer: chmlib
        // copies past its buffer reading a page and the program crashes.
        DamagedCase{"ObjectsCrashChmlib",
                    [](const QByteArray&) {
                        return ReadBytes(QStringLiteral(VINTREL_HELP_FIXTURES "/objects-crash-chmlib.chm"));
                    },
                    ChmError::Damaged},
        // Found by the fuzzer too: a reset table that claims frames of
        // another size than LZX's 32 KiB has chmlib copy from beyond the
        // frame it decoded.
        DamagedCase{"FramesCrashChmlib",
                    [](const QByteArray&) {
                        return ReadBytes(QStringLiteral(VINTREL_HELP_FIXTURES "/frames-crash-chmlib.chm"));
                    },
                    ChmError::Damaged},
        // chmlib follows this file's index for ever; the program is stopped.
        DamagedCase{"IndexLoop", [](const QByteArray&) { return test::IndexLoopChm(); }, ChmError::TimedOut}),
    vintrel::test::RowName());

// Whatever a damaged file looks like, the read ends in time, whole or
// refused as a whole.
TEST(DamagedHelpFile, AnyTruncationOrCorruptionEndsInAnAnswer)
{
    const QByteArray good = ReadBytes(BuiltChm());
    std::vector<QByteArray> variants;
    for (qsizetype length = 0; length < good.size(); length += 3061) variants.push_back(good.left(length));
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 12; ++i) {
        QByteArray bad = good;
        const qsizetype span = (i % 3 == 0) ? 0x78 + 0x54 : (i % 3 == 1 ? 0x10CC : good.size());
        for (int k = 0; k < 1 + i % 8; ++k)
            bad[static_cast<qsizetype>(next() % static_cast<std::uint32_t>(span))] = static_cast<char>(next() >> 24);
        variants.push_back(bad);
    }
    TempCurrentDir dir;
    int read = 0;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const QString path = dir.FilePath(QStringLiteral("variant%1.chm").arg(i));
        WriteBytes(path, variants[i]);
        const ProgramResult r = OpenInProgram(path);
        EXPECT_TRUE(r.Answered) << i;
        EXPECT_LT(r.Took, 4s) << i;
        if (r.Message.isEmpty() && r.Status == ChmError::None) ++read;
    }
    EXPECT_GT(read, 0);  // some variants got as far as the pages
}

}  // namespace
}  // namespace vintrel

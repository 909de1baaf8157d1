// The mug's side of help: the help program started, watched and ended from
// the event loop. Stand-in programs (shell scripts) go wrong in each way a
// help file could make the real one go wrong.
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestFiles.h"
#include "helpviewer/CrashSignals.h"
#include "helpviewer/HelpBounds.h"
#include "helpviewer/HelpProcess.h"
#include "tests/RowName.h"

namespace vintrel {
namespace {

using test::BuiltChm;
using test::TempCurrentDir;
using test::WriteBytes;

bool Alive(qint64 pid)
{
    if (pid <= 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    // A zombie has ended; only its parent's collection is left.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

char StateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return '?';
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() ? '?' : line.at(close + 2);
}

class HelpProcessTest : public ::testing::Test {
protected:
    void TearDown() override { SetHelpProgram(test::HelpProgram()); }

    // A stand-in help program: `script` run by the shell.
    void UseProgram(const char* script)
    {
        const QString program = dir.FilePath(QStringLiteral("help"));
        WriteBytes(program, QByteArray("#!/bin/sh\n") + script + "\n");
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        SetHelpProgram(program);
    }

    // Shows the built help and waits for Ready, Failed or the program's
    // quiet end; how long that took.
    qint64 ShowAndWait(HelpProcess& help, int timeoutMs = 10000)
    {
        ready = failed = false;
        QObject::connect(&help, &HelpProcess::Ready, [this] { ready = true; });
        QObject::connect(&help, &HelpProcess::Failed, [this] { failed = true; });
        QElapsedTimer clock;
        clock.start();
        help.Show(BuiltChm());
        const QDeadlineTimer deadline(timeoutMs);
        while (!ready && !failed && help.IsRunning() && !deadline.hasExpired()) QTest::qWait(5);
        return clock.elapsed();
    }

    TempCurrentDir dir;
    QWidget mug;
    bool ready = false;
    bool failed = false;
};

TEST_F(HelpProcessTest, TheRealProgramShowsOurHelpAndComesToTheFrontWhenAskedAgain)
{
    HelpProcess help(&mug);
    ShowAndWait(help, 15000);
    ASSERT_TRUE(ready);
    EXPECT_EQ(help.ViewerStatus(), ChmError::None);
    const qint64 pid = help.ProcessId();
    EXPECT_TRUE(Alive(pid));
    help.Show(BuiltChm());
    EXPECT_EQ(help.ProcessId(), pid);
    EXPECT_EQ(help.MessageWindow(), nullptr);
}

// Started ahead, the program sets itself up and waits; the click goes to
// it, not to a new process, and it shows the help as one started then.
TEST_F(HelpProcessTest, AProgramStartedAheadTakesTheClick)
{
    HelpProcess help(&mug);
    help.StartAhead();
    const qint64 ahead = help.AheadProcessId();
    ASSERT_TRUE(Alive(ahead));
    EXPECT_FALSE(help.IsRunning());
    help.StartAhead();
    EXPECT_EQ(help.AheadProcessId(), ahead) << "one waits at a time";
    // Set up and asleep, waiting for the click.
    EXPECT_TRUE(QTest::qWaitFor([ahead] { return StateOf(ahead) == 'S'; }, 10000));
    ShowAndWait(help, 15000);
    ASSERT_TRUE(ready);
    EXPECT_EQ(help.ViewerStatus(), ChmError::None);
    EXPECT_EQ(help.ProcessId(), ahead);
    EXPECT_EQ(help.AheadProcessId(), 0);
    // With a program running, none starts ahead.
    help.StartAhead();
    EXPECT_EQ(help.AheadProcessId(), 0);
}

// The click tells the waiting program its time, the window it came from
// and the file's name, whatever letters the name has.
TEST_F(HelpProcessTest, TheClickTellsTheWaitingProgramWhatToShow)
{
    UseProgram("echo ahead; IFS= read -r line; printf '%s' \"$line\" > asked; echo beat; exec sleep 30");
    HelpProcess help(&mug);
    help.StartAhead();
    const qint64 ahead = help.AheadProcessId();
    help.Show(QStringLiteral("my help \u00e9.chm"));
    const QString asked = dir.FilePath(QStringLiteral("asked"));
    ASSERT_TRUE(QTest::qWaitFor([&asked] { return QFileInfo(asked).size() > 0; }, 5000));
    QTest::qWait(50);
    const QList<QByteArray> words = test::ReadBytes(asked).split(' ');
    ASSERT_GE(words.size(), 4);
    EXPECT_EQ(words[0], "open");
    bool number = false;
    words[1].toUInt(&number);
    EXPECT_TRUE(number) << words[1].toStdString();
    words[2].toUInt(&number);
    EXPECT_TRUE(number) << words[2].toStdString();
    EXPECT_EQ(test::ReadBytes(asked).split(' ').mid(3).join(' '), QStringLiteral("my help \u00e9.chm").toLocal8Bit());
    EXPECT_EQ(help.ProcessId(), ahead);
}

struct AheadCase {
    const char* Name;
    int Signal;  // sent to the program while it waits; 0 for none
    const char* Script;
};

void PrintTo(const AheadCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LostAheadProgram : public HelpProcessTest, public ::testing::WithParamInterface<AheadCase> {};

// A program started ahead that is gone, stopped or never set up by the
// click costs the user nothing: a program started then shows the help, and
// no message says anything went wrong.
TEST_P(LostAheadProgram, LeavesTheClickToAProgramStartedThen)
{
    if (GetParam().Script) UseProgram(GetParam().Script);
    HelpProcess help(&mug);
    help.StartAhead();
    const qint64 ahead = help.AheadProcessId();
    ASSERT_NE(ahead, 0);
    if (GetParam().Signal) {
        ::kill(static_cast<pid_t>(ahead), GetParam().Signal);
        const bool stop = GetParam().Signal == SIGSTOP;
        ASSERT_TRUE(QTest::qWaitFor([ahead, stop] { return stop ? StateOf(ahead) == 'T' : !Alive(ahead); }, 5000));
    } else {
        ASSERT_TRUE(QTest::qWaitFor([ahead] { return !Alive(ahead); }, 5000));
    }
    QTest::qWait(50);
    SetHelpProgram(test::HelpProgram());
    ShowAndWait(help, 15000);
    EXPECT_TRUE(ready);
    EXPECT_FALSE(failed) << help.MessageText().toStdString();
    EXPECT_NE(help.ProcessId(), ahead);
    EXPECT_TRUE(QTest::qWaitFor([ahead] { return !Alive(ahead); }, 2000)) << "the stopped one goes";
}

INSTANTIATE_TEST_SUITE_P(Ways, LostAheadProgram,
                         ::testing::Values(AheadCase{"Killed", SIGKILL, nullptr},
                                           AheadCase{"Stopped", SIGSTOP, nullptr},
                                           AheadCase{"CrashedSettingUp", 0, "kill -SEGV $$"},
                                           AheadCase{"EndedSettingUp", 0, "exit 1"}),
                         vintrel::test::RowName());

class AheadProgramAtTheClick : public HelpProcessTest, public ::testing::WithParamInterface<AheadCase> {};

// Nor does one that fails the click itself before a word of answer: killed
// or stopped as the click comes, its pipe gone, frozen or too starved to
// answer. It had not looked at the file; one started then shows the help,
// within the two seconds.
TEST_P(AheadProgramAtTheClick, IsReplacedAtOnceWithoutAMessage)
{
    UseProgram(GetParam().Script);
    HelpProcess help(&mug);
    help.StartAhead();
    const qint64 ahead = help.AheadProcessId();
    ASSERT_NE(ahead, 0);
    ASSERT_TRUE(QTest::qWaitFor([ahead] { return StateOf(ahead) == 'S'; }, 5000));
    SetHelpProgram(test::HelpProgram());
    const qint64 took = ShowAndWait(help, 15000);
    EXPECT_TRUE(ready);
    EXPECT_FALSE(failed) << help.MessageText().toStdString();
    EXPECT_NE(help.ProcessId(), ahead);
    EXPECT_LT(took, 2000);
    EXPECT_TRUE(QTest::qWaitFor([ahead] { return !Alive(ahead); }, 2000)) << "the one started ahead goes";
}

INSTANTIATE_TEST_SUITE_P(Ways, AheadProgramAtTheClick,
                         ::testing::Values(AheadCase{"KilledAsItComes", 0, "echo ahead; read line; kill -KILL $$"},
                                           AheadCase{"StoppedAsItComes", 0, "echo ahead; read line; kill -STOP $$"},
                                           AheadCase{"EndsAsItComes", 0, "echo ahead; read line; exit 0"},
                                           AheadCase{"ItsPipeClosed", 0, "echo ahead; exec 0<&-; exec sleep 60"},
                                           AheadCase{"NeverAnswers", 0, "echo ahead; exec sleep 60"}),
                         vintrel::test::RowName());

// Started ahead, the program still looks for the file only on the click,
// and ends when there is none.
TEST_F(HelpProcessTest, AProgramStartedAheadFindingNoFileSaysSo)
{
    HelpProcess help(&mug);
    bool absent = false;
    QObject::connect(&help, &HelpProcess::Absent, [&absent] { absent = true; });
    help.StartAhead();
    const qint64 ahead = help.AheadProcessId();
    help.Show(dir.FilePath(QStringLiteral("none.chm")));
    EXPECT_TRUE(QTest::qWaitFor([&absent] { return absent; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([ahead] { return !Alive(ahead); }, 2000));
    EXPECT_EQ(help.MessageWindow(), nullptr);
}

// A value of the process's status ("VmSize", "Threads"), or -1.
qint64 StatusValue(qint64 pid, const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').front().toLongLong();
    return -1;
}

int ThreadsNamed(qint64 pid, const QByteArray& name)
{
    int count = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (test::ReadBytes(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(task)).trimmed() == name) ++count;
    return count;
}

// The memory ceiling is on address space, which every thread takes a share
// of (its stack, a malloc arena) whether it uses it or not: the program's
// painting threads are few, made at its start and kept, and its address
// space stays far under the ceiling, so a fill never waits on a thread
// that cannot be made.
TEST_F(HelpProcessTest, TheProgramsThreadsLeaveItsCeilingRoom)
{
    HelpProcess help(&mug);
    help.StartAhead();
    const qint64 pid = help.AheadProcessId();
    ASSERT_TRUE(
        QTest::qWaitFor([pid] { return StateOf(pid) == 'S' && ThreadsNamed(pid, "Thread (pooled)") > 0; }, 10000));
    const int painting = ThreadsNamed(pid, "Thread (pooled)");
    EXPECT_EQ(painting, std::clamp(QThread::idealThreadCount(), 1, 4));
    ShowAndWait(help, 15000);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ThreadsNamed(pid, "Thread (pooled)"), painting) << "no painting thread made after the start";
    const qint64 spaceKiB = StatusValue(pid, "VmSize");
    ASSERT_GT(spaceKiB, 0);
    EXPECT_LT(spaceKiB * 1024, static_cast<qint64>(HelpBounds{}.MaxAddressSpace / 2)) << spaceKiB << " KiB";
}

// A crash signal someone else sends is no fault of the file or its page:
// the program ends as one killed from outside does, and over the help on
// screen that leaves no message. Its own faults still end it by the signal.
TEST_F(HelpProcessTest, ACrashSignalSentFromOutsideBlamesNeitherFileNorPage)
{
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT}) {
        HelpProcess help(&mug);
        ShowAndWait(help, 15000);
        ASSERT_TRUE(ready) << signal;
        const qint64 pid = help.ProcessId();
        ::kill(static_cast<pid_t>(pid), signal);
        EXPECT_TRUE(QTest::qWaitFor([&help] { return !help.IsRunning(); }, 5000)) << signal;
        EXPECT_FALSE(failed) << signal << ": " << help.MessageText().toStdString();
    }
    siginfo_t info{};
    info.si_code = SI_USER;
    EXPECT_TRUE(SentFromOutside(info, ::getpid()));
    info.si_code = SI_QUEUE;
    EXPECT_TRUE(SentFromOutside(info, ::getpid()));
    info.si_code = SI_TKILL;
    info.si_pid = ::getpid() + 1;
    EXPECT_TRUE(SentFromOutside(info, ::getpid()));
    info.si_pid = ::getpid();
    EXPECT_FALSE(SentFromOutside(info, ::getpid())) << "the program's own abort()";
    info.si_code = SEGV_MAPERR;
    EXPECT_FALSE(SentFromOutside(info, ::getpid())) << "a fault";
}

struct ProgramCase {
    const char* Name;
    const char* Script;   // nullptr: no program at all
    const char* Message;  // what the mug's message says, or nullptr for none
    qint64 WithinMs;
};

void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BrokenHelpProgram : public HelpProcessTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(BrokenHelpProgram, IsReplacedByAMessageInTime)
{
    if (GetParam().Script)
        UseProgram(GetParam().Script);
    else
        SetHelpProgram(dir.FilePath(QStringLiteral("absent")));
    HelpProcess help(&mug);
    // The mug's event loop goes on all the while: a timer keeps ticking.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    const qint64 took = ShowAndWait(help);
    EXPECT_LT(took, GetParam().WithinMs);
    EXPECT_GE(ticks, took / 20 / 4);
    // A program that showed the help and was ended after is gone by now.
    EXPECT_TRUE(QTest::qWaitFor([&help] { return !help.IsRunning(); }, 5000));
    if (GetParam().Message) {
        EXPECT_TRUE(failed);
        ASSERT_NE(help.MessageWindow(), nullptr);
        EXPECT_TRUE(help.MessageWindow()->isVisible());
        EXPECT_TRUE(help.MessageWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(help.MessageText(), QString::fromUtf8(GetParam().Message));
    } else {
        EXPECT_FALSE(failed);
        EXPECT_EQ(help.MessageWindow(), nullptr);
    }
    EXPECT_FALSE(help.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, BrokenHelpProgram,
    // Without a help program, or without a file, the mug shows its own text
    // (HelpSystemTest): no message.
    ::testing::Values(
        ProgramCase{"Missing", nullptr, nullptr, 3000}, ProgramCase{"FindsNoFile", "echo absent", nullptr, 3000},
        ProgramCase{"CrashesWhileReading", "echo beat; echo reading; kill -SEGV $$",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\nThe file is damaged.", 3000},
        ProgramCase{"FallsSilentWhileReading", "echo beat; echo reading; while :; do :; done",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "Reading the file took too long; it may be damaged.",
                    7000},
        ProgramCase{"FallsSilentOnAPage",
                    "echo beat; echo reading; echo idle; echo 'page /deep.htm'; while :; do :; done",
                    "This page cannot be shown: \u201c/deep.htm\u201d.\n"
                    "The page is too large to show.",
                    7000},
        // Once the file is read, a page laid out again (a narrower window)
        // is what takes too long, never the read.
        ProgramCase{"FallsSilentAfterShowingAPage",
                    "echo beat; echo reading; echo 'page /wide.htm'; echo 'status 0'; echo idle; while :; do :; done",
                    "This page cannot be shown: \u201c/wide.htm\u201d.\n"
                    "The page is too large to show.",
                    7000},
        ProgramCase{"RunsOutOfMemoryOnAPage", "echo beat; echo idle; echo 'page /big.htm'; exit 134",
                    "This page cannot be shown: \u201c/big.htm\u201d.\nThe page is too large to show.", 3000},
        ProgramCase{"SaysNonsenseAndFallsSilent", "head -c 100000 /dev/urandom; while :; do :; done",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "Reading the file took too long; it may be damaged.",
                    7000},
        ProgramCase{"ClosesItsOutputAndHangs", "echo beat; exec >&- ; while :; do :; done",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "Reading the file took too long; it may be damaged.",
                    7000},
        // Silent but not busy (starved of the processor, or stuck): ended
        // after five times the watchdog.
        ProgramCase{"SleepsSilently", "echo beat; echo reading; exec sleep 60",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "Reading the file took too long; it may be damaged.",
                    9000},
        ProgramCase{"IsClosedByTheUser", "echo beat; echo reading; echo idle; exit 0", nullptr, 3000},
        // Ends that are not the file's: the file is never called damaged.
        // Qt without a display aborts before the program says a word.
        ProgramCase{"CannotConnectToTheDisplay", "kill -ABRT $$",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "The help window could not be opened.",
                    3000},
        ProgramCase{"ExitsBeforeItsFirstWord", "exit 1",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "The help window could not be opened.",
                    3000},
        // Asleep before its first word, not waiting for the processor: not
        // given the longer time a starved start gets.
        ProgramCase{"NeverSaysAWord", "exec sleep 60",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "The help window could not be opened.",
                    9000},
        ProgramCase{"KilledWhileReading", "echo beat; echo reading; kill -TERM $$",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "The help window ended unexpectedly.",
                    3000},
        ProgramCase{"CrashesAfterShowingTheHelp", "echo beat; echo reading; echo 'status 0'; echo idle; kill -SEGV $$",
                    "The help file \u201cvintrel.chm\u201d cannot be shown.\n"
                    "The help window ended unexpectedly.",
                    3000},
        // Ended by someone while it shows the help: what they asked for.
        ProgramCase{"TerminatedWhileShowing",
                    "echo beat; echo reading; echo 'status 0'; echo idle; sleep 0.3; kill -TERM $$", nullptr, 3000},
        ProgramCase{"KilledWhileShowing",
                    "echo beat; echo reading; echo 'status 0'; echo idle; sleep 0.3; kill -KILL $$", nullptr, 3000},
        ProgramCase{"LosesTheDisplayWhileShowing",
                    "echo beat; echo reading; echo 'status 0'; echo idle; sleep 0.3; exit 1", nullptr, 3000},
        // Signals no fault of its own raises: sent by someone.
        ProgramCase{"SentUsr1WhileShowing",
                    "echo beat; echo reading; echo 'status 0'; echo idle; sleep 0.3; kill -USR1 $$", nullptr, 3000},
        ProgramCase{"SentAlarmWhileShowing",
                    "echo beat; echo reading; echo 'status 0'; echo idle; sleep 0.3; kill -ALRM $$", nullptr, 3000},
        ProgramCase{"SentARealTimeSignalWhileShowing",
                    "echo beat; echo reading; echo 'status 0'; echo idle; sleep 0.3; kill -RTMIN $$", nullptr, 3000}),
    vintrel::test::RowName());

struct StopCase {
    const char* Name;
    const char* Script;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StoppedHelpProgram : public HelpProcessTest, public ::testing::WithParamInterface<StopCase> {};

// Stopped by someone (a signal, a debugger, the terminal's Ctrl-Z) for
// longer than any silence is allowed, then let go on: it was not silent,
// and goes on to show the help.
TEST_P(StoppedHelpProgram, IsWaitedForAndGoesOn)
{
    UseProgram(GetParam().Script);
    HelpProcess help(&mug);
    ready = failed = false;
    QObject::connect(&help, &HelpProcess::Ready, [this] { ready = true; });
    QObject::connect(&help, &HelpProcess::Failed, [this] { failed = true; });
    help.Show(BuiltChm());
    ASSERT_TRUE(QTest::qWaitFor([&help] { return StateOf(help.ProcessId()) == 'T'; }, 5000));
    const qint64 pid = help.ProcessId();
    QTest::qWait(7000);
    EXPECT_FALSE(failed) << help.MessageText().toStdString();
    EXPECT_TRUE(Alive(pid));
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([this] { return ready || failed; }, 5000));
    EXPECT_TRUE(ready);
    EXPECT_FALSE(failed);
}

INSTANTIATE_TEST_SUITE_P(Moments, StoppedHelpProgram,
                         ::testing::Values(StopCase{"BeforeItsFirstWord",
                                                    "kill -STOP $$; echo beat; echo reading; echo 'status 0'; "
                                                    "echo idle; exec sleep 30"},
                                           StopCase{
                                               "WhileReading",
                                               "echo beat; echo reading; kill -STOP $$; echo 'status 0'; echo idle; "
                                               "exec sleep 30"}),
                         vintrel::test::RowName());

// A stopped help program cannot answer "Help" again: another one starts
// in its place, and the stopped one goes.
TEST_F(HelpProcessTest, AStoppedProgramIsReplacedOnHelpAgain)
{
    UseProgram("echo started >> started; echo beat; kill -STOP $$; exec sleep 30");
    HelpProcess help(&mug);
    help.Show(BuiltChm());
    ASSERT_TRUE(QTest::qWaitFor([&help] { return StateOf(help.ProcessId()) == 'T'; }, 5000));
    const qint64 stopped = help.ProcessId();
    help.Show(BuiltChm());
    EXPECT_TRUE(QTest::qWaitFor([&help, stopped] { return help.ProcessId() != stopped && help.IsRunning(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([stopped] { return !Alive(stopped); }, 2000));
    const QString started = dir.FilePath(QStringLiteral("started"));
    EXPECT_TRUE(QTest::qWaitFor([&started] { return test::ReadBytes(started).count("started") == 2; }, 5000));
}

// The mug itself stood still (stopped with its terminal, or starved) while
// the help program waited to be heard: that time is not its silence.
TEST_F(HelpProcessTest, TheMugsOwnStandstillIsNotTheHelpProgramsSilence)
{
    UseProgram("echo beat; echo reading; exec sleep 30");
    HelpProcess help(&mug);
    ready = failed = false;
    QObject::connect(&help, &HelpProcess::Failed, [this] { failed = true; });
    help.Show(BuiltChm());
    QTest::qWait(300);
    ASSERT_TRUE(help.IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(7000));
    QTest::qWait(500);
    EXPECT_FALSE(failed) << help.MessageText().toStdString();
    EXPECT_TRUE(help.IsRunning());
}

// The mug cannot tell a file that stopped the program from the one put
// there since without looking at it, and looking is the help program's:
// "Help" again starts it again, and the message goes.
TEST_F(HelpProcessTest, AFileThatStoppedTheProgramIsReadAgainOnHelp)
{
    UseProgram("echo beat; echo reading; kill -SEGV $$");
    HelpProcess help(&mug);
    ShowAndWait(help);
    ASSERT_TRUE(failed);
    UseProgram("echo started >> started; echo beat; exec sleep 60");
    help.Show(BuiltChm());
    EXPECT_TRUE(QTest::qWaitFor([this] { return QFile::exists(dir.FilePath(QStringLiteral("started"))); }, 10000));
    EXPECT_TRUE(help.IsRunning());
    EXPECT_FALSE(help.MessageWindow()->isVisible());
}

TEST_F(HelpProcessTest, TheProgramEndsWithItsOwner)
{
    UseProgram("echo beat; while :; do echo beat; sleep 0.1; done");
    qint64 pid = 0;
    {
        HelpProcess help(&mug);
        help.Show(BuiltChm());
        QTest::qWait(300);
        pid = help.ProcessId();
        ASSERT_TRUE(Alive(pid));
    }
    // Killed, not waited for: it goes within moments, and the mug never
    // waits for that.
    EXPECT_TRUE(QTest::qWaitFor([pid] { return !Alive(pid); }, 2000));
    // So does one started ahead that still waits.
    {
        HelpProcess help(&mug);
        help.StartAhead();
        pid = help.AheadProcessId();
        QTest::qWait(100);
        ASSERT_TRUE(Alive(pid));
    }
    EXPECT_TRUE(QTest::qWaitFor([pid] { return !Alive(pid); }, 2000));
}

// The program runs under a ceiling on its memory, with only its pipes and
// nothing else of ours (not the session manager's address either), and
// dies when the process that started it dies.
TEST_F(HelpProcessTest, TheProgramIsLimitedAndHoldsNothingOfOurs)
{
    UseProgram("cat /proc/self/limits > limits; env > env; ls /proc/self/fd > fds; echo beat; exec sleep 60");
    const int leaky = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    // Nor is it a client of the session manager the mug is one of.
    qputenv("SESSION_MANAGER", "local/test:@/tmp/.ICE-unix/1");
    ASSERT_GE(leaky, 3);
    HelpProcess help(&mug);
    help.Show(BuiltChm());
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(dir.FilePath(QStringLiteral("fds"))) && !deadline.hasExpired()) QTest::qWait(10);
    QTest::qWait(100);
    ::close(leaky);
    qunsetenv("SESSION_MANAGER");
    EXPECT_FALSE(test::ReadBytes(dir.FilePath(QStringLiteral("env"))).contains("SESSION_MANAGER="));
    QFile limits(dir.FilePath(QStringLiteral("limits")));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QByteArray text = limits.readAll();
    EXPECT_TRUE(text.contains(QByteArray("Max address space         1073741824           1073741824")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QByteArray("Max core file size        0                    0"))) << text.toStdString();
    QFile fds(dir.FilePath(QStringLiteral("fds")));
    ASSERT_TRUE(fds.open(QIODevice::ReadOnly));
    // 0, 1, 2, and the one ls itself opened to list them.
    const QList<QByteArray> open = fds.readAll().trimmed().split('\n');
    ASSERT_EQ(open.size(), 4);
    EXPECT_EQ(open.mid(0, 3), (QList<QByteArray>{"0", "1", "2"}));
}

}  // namespace
}  // namespace vintrel

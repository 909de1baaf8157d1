// "Help" on the mug, the help-request handler and the help text window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestFiles.h"
#include "helpviewer/HelpProcess.h"
#include "platform/Fonts.h"
#include "tests/RowName.h"
#include "ui/HelpSystem.h"
#include "ui/Unit3.h"

namespace vintrel {
namespace {

using test::BuiltChm;
using test::TempCurrentDir;

// The mug stands in as the window that owns the viewer.
class HelpSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mug.resize(351, 480);
        mug.show();
        SetHelpFile(QString::fromLatin1(ApplicationHelpFile));
        SetHelpOwner(&mug);
        InstallHelpHandler(&HH);
    }
    void TearDown() override
    {
        InstallHelpHandler(nullptr);
        SetHelpOwner(nullptr);
        SetHelpFile(QString::fromLatin1(ApplicationHelpFile));
    }

    void PutHelpFile(const QString& name = QStringLiteral("vintrel.chm"))
    {
        ASSERT_TRUE(QFile::copy(BuiltChm(), dir.FilePath(name)));
    }

    HelpProcess* Viewer() const
    {
        const auto viewers = mug.findChildren<HelpProcess*>(QString(), Qt::FindDirectChildrenOnly);
        return viewers.isEmpty() ? nullptr : viewers.front();
    }

    // The help program looks for the file; until it has answered, neither
    // the text window nor the viewer is up.
    bool WaitForTextWindow()
    {
        return QTest::qWaitFor([this] { return form3.isVisible(); }, 15000);
    }
    bool ShowsTheViewer() const { return Viewer() && Viewer()->IsRunning() && test::WaitUntilReady(Viewer()); }

    TempCurrentDir dir;
    QWidget mug;
    TForm3 form3;
};

TEST_F(HelpSystemTest, WithoutTheHelpFileTheTextWindowOpensWrappedInFront)
{
    ASSERT_EQ(form3.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    ShowHelp(&form3);
    ASSERT_TRUE(WaitForTextWindow());
    EXPECT_EQ(form3.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(form3.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form3));
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_FALSE(Viewer()->IsRunning());
}

// Whether the file is there is never asked in the mug's own process: a
// file system that hangs on the question hangs only the help program. A
// help program that cannot start leaves the built-in text.
TEST_F(HelpSystemTest, WithoutAHelpProgramTheTextWindowOpens)
{
    PutHelpFile();
    SetHelpProgram(dir.FilePath("no-such-program"));
    ShowHelp(&form3);
    const bool shown = WaitForTextWindow();
    SetHelpProgram(test::HelpProgram());
    EXPECT_TRUE(shown);
}

// A file replaced while its viewer is open is read afresh on "Help";
// one that went away gives the built-in text.
TEST_F(HelpSystemTest, HelpAgainShowsTheFileThatIsThereNow)
{
    PutHelpFile();
    ShowHelp(&form3);
    ASSERT_TRUE(ShowsTheViewer());
    const qint64 first = Viewer()->ProcessId();
    ShowHelp(&form3);
    QTest::qWait(300);
    EXPECT_EQ(Viewer()->ProcessId(), first);

    ASSERT_TRUE(QFile::remove(dir.FilePath("vintrel.chm")));
    ASSERT_TRUE(QFile::copy(test::LinksChm(), dir.FilePath("vintrel.chm")));
    ShowHelp(&form3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewer()->IsRunning() && Viewer()->ProcessId() != first; }, 15000));
    ASSERT_TRUE(test::WaitUntilReady(Viewer()));
    EXPECT_EQ(Viewer()->ViewerStatus(), ChmError::None);

    ASSERT_TRUE(QFile::remove(dir.FilePath("vintrel.chm")));
    ShowHelp(&form3);
    EXPECT_TRUE(WaitForTextWindow());
}

TEST_F(HelpSystemTest, WithTheHelpFileTheViewerOpensAtItsContents)
{
    PutHelpFile();
    ShowHelp(&form3);
    HelpProcess* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    // Started at once; the mug does not wait for it.
    EXPECT_TRUE(viewer->IsRunning());
    ASSERT_TRUE(test::WaitUntilReady(viewer));
    EXPECT_EQ(viewer->ViewerStatus(), ChmError::None);
    EXPECT_FALSE(form3.isVisible());
    EXPECT_EQ(form3.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
}

struct Folder {
    const char* Name;
    void (*Prepare)(const TempCurrentDir& dir);
    bool ExpectViewer;
};

void PrintTo(const Folder& c, std::ostream* os)
{
    *os << c.Name;
}

class HelpSystemFolders : public HelpSystemTest, public ::testing::WithParamInterface<Folder> {};

TEST_P(HelpSystemFolders, LooksForTheFileByItsNameInTheCurrentFolderOnly)
{
    GetParam().Prepare(dir);
    ShowHelp(&form3);
    if (GetParam().ExpectViewer) {
        EXPECT_TRUE(ShowsTheViewer());
        QTest::qWait(100);
        EXPECT_FALSE(form3.isVisible());
    } else {
        EXPECT_TRUE(WaitForTextWindow());
        EXPECT_FALSE(Viewer()->IsRunning());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Help, HelpSystemFolders,
    ::testing::Values(
        Folder{"Empty", [](const TempCurrentDir&) {}, false},
        Folder{"HelpFile",
               [](const TempCurrentDir& d) { ASSERT_TRUE(QFile::copy(BuiltChm(), d.FilePath("vintrel.chm"))); }, true},
        Folder{"FolderOfThatName", [](const TempCurrentDir& d) { ASSERT_TRUE(QDir(d.Path()).mkdir("vintrel.chm")); },
               false},
        Folder{"PipeOfThatName",
               [](const TempCurrentDir& d) {
                   ASSERT_EQ(::mkfifo(QFile::encodeName(d.FilePath("vintrel.chm")).constData(), 0600), 0);
               },
               false},
        Folder{"LinkToNothing",
               [](const TempCurrentDir& d) {
                   ASSERT_TRUE(QFile::link(d.FilePath("gone.chm"), d.FilePath("vintrel.chm")));
               },
               false},
        Folder{"NameInOtherCase",
               [](const TempCurrentDir& d) { ASSERT_TRUE(QFile::copy(BuiltChm(), d.FilePath("VINTREL.CHM"))); }, false},
        Folder{"InASubfolder",
               [](const TempCurrentDir& d) {
                   ASSERT_TRUE(QDir(d.Path()).mkdir("help"));
                   ASSERT_TRUE(QFile::copy(BuiltChm(), d.FilePath("help/vintrel.chm")));
               },
               false},
        Folder{"LinkToTheFile",
               [](const TempCurrentDir& d) { ASSERT_TRUE(QFile::link(BuiltChm(), d.FilePath("vintrel.chm"))); }, true},
        // A name that cannot be looked at is not taken for no file: the viewer
        // says it cannot be opened (as for a folder that may not be searched).
        Folder{"LinkToItself",
               [](const TempCurrentDir& d) { ASSERT_TRUE(QFile::link("vintrel.chm", d.FilePath("vintrel.chm"))); },
               true},
        // A damaged file is still the help file: the viewer says what is wrong.
        Folder{"DamagedFile", [](const TempCurrentDir& d) { test::WriteBytes(d.FilePath("vintrel.chm"), "junk"); },
               true}),
    vintrel::test::RowName());

TEST_F(HelpSystemTest, ADamagedHelpFileIsExplainedInTheViewer)
{
    test::WriteBytes(dir.FilePath("vintrel.chm"), test::ReadBytes(BuiltChm()).left(3000));
    ShowHelp(&form3);
    ASSERT_NE(Viewer(), nullptr);
    ASSERT_TRUE(test::WaitUntilReady(Viewer()));
    EXPECT_EQ(Viewer()->ViewerStatus(), ChmError::Damaged);
}

TEST_F(HelpSystemTest, ClosingTheTextWindowOnlyHidesItAndHelpShowsItAgain)
{
    QPointer<TForm3> window(&form3);
    ShowHelp(&form3);
    ASSERT_TRUE(WaitForTextWindow());
    form3.Memo1->verticalScrollBar()->setValue(5);
    EXPECT_TRUE(form3.close());
    QApplication::processEvents();
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(form3.isVisible());
    ShowHelp(&form3);
    EXPECT_TRUE(WaitForTextWindow());
    EXPECT_EQ(form3.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(mug.isVisible());
}

// Escape in the help text window closes it as its close box does (the
// viewer's own Escape is tested on a real X server).
TEST_F(HelpSystemTest, EscapeClosesTheTextWindow)
{
    ShowHelp(&form3);
    ASSERT_TRUE(WaitForTextWindow());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form3));
    QTest::keyClick(form3.Memo1, Qt::Key_Escape);
    EXPECT_FALSE(form3.isVisible());
    EXPECT_TRUE(mug.isVisible());
}

struct Request {
    unsigned Command;
    std::uintptr_t Data;
    bool OpensHelp;
};

void PrintTo(const Request& r, std::ostream* os)
{
    *os << "command " << r.Command << " data " << r.Data;
}

class HelpRequests : public HelpSystemTest, public ::testing::WithParamInterface<Request> {};

TEST_P(HelpRequests, OnlyCommandZeroWithArgumentZeroOpensTheHelpFile)
{
    PutHelpFile();
    bool callHelp = true;
    EXPECT_FALSE(HH(GetParam().Command, GetParam().Data, callHelp));
    EXPECT_FALSE(callHelp);
    EXPECT_EQ(Viewer() != nullptr, GetParam().OpensHelp);
    EXPECT_FALSE(form3.isVisible());
    // The same through the platform's own route.
    if (Viewer()) Viewer()->Stop();
    EXPECT_FALSE(RaiseHelpRequest(GetParam().Command, GetParam().Data));
    EXPECT_EQ(Viewer() != nullptr && Viewer()->IsRunning(), GetParam().OpensHelp);
}

INSTANTIATE_TEST_SUITE_P(Commands, HelpRequests,
                         ::testing::Values(Request{0, 0, true}, Request{0, 1, false}, Request{1, 0, false},
                                           Request{HelpCommandContext, 7, false}, Request{2, 0, false},
                                           Request{3, 0, false}, Request{0x0B, 0, false}, Request{0x0101, 0, false},
                                           Request{0xFFFFFFFFu, 0, false}, Request{0, ~std::uintptr_t{0}, false}),
                         vintrel::test::RowName());

TEST_F(HelpSystemTest, HhOpensTheApplicationsHelpFileByName)
{
    ASSERT_TRUE(QFile::copy(test::LinksChm(), dir.FilePath("other.chm")));
    SetHelpFile(QStringLiteral("other.chm"));
    bool callHelp = true;
    HH(0, 0, callHelp);
    ASSERT_NE(Viewer(), nullptr);
    ASSERT_TRUE(test::WaitUntilReady(Viewer()));
    EXPECT_EQ(Viewer()->ViewerStatus(), ChmError::None);
}

std::vector<std::pair<unsigned, std::uintptr_t>> recorded;

bool RecordingHandler(unsigned command, std::uintptr_t data, bool& callHelp)
{
    recorded.emplace_back(command, data);
    callHelp = false;
    return true;
}

TEST_F(HelpSystemTest, F1AnywhereRaisesOneContextRequest)
{
    recorded.clear();
    InstallHelpHandler(&RecordingHandler);
    QLineEdit box(&mug);
    box.show();
    box.setFocus();
    QApplication::setActiveWindow(&mug);
    QTest::keyClick(&box, Qt::Key_F1);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (std::pair<unsigned, std::uintptr_t>{HelpCommandContext, 0}));
    QTest::keyClick(&box, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(RaiseHelpRequest(5, 6));
    EXPECT_EQ(recorded.back(), (std::pair<unsigned, std::uintptr_t>{5, 6}));
}

TEST_F(HelpSystemTest, F1WithHhInstalledDoesNothing)
{
    PutHelpFile();
    QLineEdit box(&mug);
    box.show();
    box.setFocus();
    QApplication::setActiveWindow(&mug);
    QTest::keyClick(&box, Qt::Key_F1);
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_FALSE(form3.isVisible());
    EXPECT_EQ(InstalledHelpHandler(), &HH);
}

TEST_F(HelpSystemTest, WithoutAHandlerRequestsAreIgnored)
{
    PutHelpFile();
    InstallHelpHandler(nullptr);
    EXPECT_FALSE(RaiseHelpRequest(0, 0));
    EXPECT_EQ(Viewer(), nullptr);
}

// ------------------------------------------------------------ the window

TEST(HelpTextWindow, IsBuiltAsDesigned)
{
    TForm3 form3;
    EXPECT_EQ(form3.windowTitle(), QStringLiteral("Vintrel Help"));
    EXPECT_TRUE(form3.isWindow());
    EXPECT_TRUE(form3.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form3.isVisible());
    EXPECT_FALSE(form3.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_FALSE(form3.testAttribute(Qt::WA_DeleteOnClose));
    // Sizeable: no fixed size.
    EXPECT_EQ(form3.minimumSize(), QSize(0, 0));
    EXPECT_EQ(form3.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    QPlainTextEdit* memo = form3.Memo1;
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->objectName(), QStringLiteral("Memo1"));
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->font(), vintrel::LayoutFont(QStringLiteral("Arial"), 15));
    EXPECT_EQ(memo->font().pixelSize(), 15);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(memo->toPlainText().startsWith(QStringLiteral("VINTREL!   Blood Alcohol Calculator\n")));
    EXPECT_EQ(memo->textCursor().position(), 0);
}

TEST(HelpTextWindow, Is696By480AndCentredWhenShown)
{
    TForm3 form3;
    form3.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form3));
    EXPECT_EQ(form3.frameGeometry().size(), TForm3::OuterSize);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((form3.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    // The text box fills the window.
    EXPECT_EQ(form3.Memo1->geometry(), form3.rect());
}

TEST(HelpTextWindow, KeepsWhereTheUserPutItWhenShownAgain)
{
    TForm3 form3;
    form3.Show();
    form3.move(10, 20);
    form3.resize(400, 300);
    form3.close();
    form3.Show();
    EXPECT_EQ(form3.pos(), QPoint(10, 20));
    EXPECT_EQ(form3.size(), QSize(400, 300));
}

}  // namespace
}  // namespace vintrel

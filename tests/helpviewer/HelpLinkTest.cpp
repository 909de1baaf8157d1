// The "Help" link on the mug, wired as the program wires it.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "helpviewer/HelpProcess.h"
#include "model/DrinkerProfile.h"
#include "platform/EventLabel.h"
#include "platform/SpinEdit.h"
#include "ui/HelpSystem.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace vintrel {
namespace {

class HelpLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHelpHandler(nullptr);
        SetHelpOwner(nullptr);
        SetHelpFile(QString::fromLatin1(ApplicationHelpFile));
        form1 = std::make_unique<TForm1>(profile);
        form3 = std::make_unique<TForm3>();
        ConnectHelp(*form1, *form3);
        form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1.get()));
    }
    void TearDown() override
    {
        form3.reset();
        form1.reset();
        InstallHelpHandler(nullptr);
    }

    HelpProcess* Viewer() const { return form1->findChild<HelpProcess*>(QString(), Qt::FindDirectChildrenOnly); }

    test::TempCurrentDir dir;
    DrinkerProfile profile;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm3> form3;
};

TEST_F(HelpLinkTest, TheMugInstallsHhAndOwnsTheViewer)
{
    EXPECT_EQ(InstalledHelpHandler(), &HH);
    EXPECT_EQ(HelpOwner(), form1.get());
    EXPECT_EQ(form1->HelpWindow(), form3.get());
}

TEST_F(HelpLinkTest, HelpWithoutTheFileShowsTheTextWindowInFrontOfTheMug)
{
    // The help program looks for the file and answers that there is none.
    const auto textWindowShown = [this] { return QTest::qWaitFor([this] { return form3->isVisible(); }, 15000); };
    QTest::mouseClick(form1->HelpLab, Qt::LeftButton);
    ASSERT_TRUE(textWindowShown());
    EXPECT_EQ(form3->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(QTest::qWaitForWindowActive(form3.get()));
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_FALSE(Viewer()->IsRunning());
    form3->close();
    QTest::mouseClick(form1->HelpLab, Qt::LeftButton);
    EXPECT_TRUE(textWindowShown());
}

TEST_F(HelpLinkTest, HelpWithTheFileOpensTheViewerAtItsContents)
{
    ASSERT_TRUE(QFile::copy(test::BuiltChm(), dir.FilePath(QStringLiteral("vintrel.chm"))));
    QTest::mouseClick(form1->HelpLab, Qt::LeftButton);
    HelpProcess* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->IsRunning());
    ASSERT_TRUE(test::WaitUntilReady(viewer));
    EXPECT_EQ(viewer->ViewerStatus(), ChmError::None);
    EXPECT_FALSE(form3->isVisible());
    const qint64 pid = viewer->ProcessId();
    QTest::mouseClick(form1->HelpLab, Qt::LeftButton);
    EXPECT_EQ(Viewer(), viewer);
    EXPECT_EQ(viewer->ProcessId(), pid);
}

TEST_F(HelpLinkTest, F1OnTheMugOpensNothing)
{
    ASSERT_TRUE(QFile::copy(test::BuiltChm(), dir.FilePath(QStringLiteral("vintrel.chm"))));
    form1->NumDrinksSpinEd->setFocus();
    QApplication::setActiveWindow(form1.get());
    QTest::keyClick(form1->NumDrinksSpinEd, Qt::Key_F1);
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_FALSE(form3->isVisible());
}

}  // namespace
}  // namespace vintrel

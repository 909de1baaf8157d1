#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "platform/CircleMark.h"
#include "tests/ui/UiTestSupport.h"

using vintrel::CircleMark;

namespace {

// A 13 x 13 mark on a grey background, as on the mug.
class CircleMarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        background.resize(40, 40);
        background.setAutoFillBackground(true);
        QPalette p;
        p.setColor(QPalette::Window, QColor(120, 60, 20));
        background.setPalette(p);
        mark = new CircleMark(&background);
        mark->setGeometry(10, 10, 13, 13);
        mark->setAccessibleName("Male");
    }

    QWidget background;
    CircleMark* mark = nullptr;
};

TEST_F(CircleMarkTest, DrawsFilledOrClearWithAWhiteOutline)
{
    mark->SetFilled(true);
    QImage shot = uitest::Snapshot(&background);
    EXPECT_EQ(uitest::PixelAt(shot, 16, 16), QColor(Qt::black));
    EXPECT_EQ(uitest::PixelAt(shot, 16, 10), QColor(Qt::white));  // top of the outline

    mark->SetFilled(false);
    shot = uitest::Snapshot(&background);
    EXPECT_EQ(uitest::PixelAt(shot, 16, 16), QColor(120, 60, 20));
    EXPECT_EQ(uitest::PixelAt(shot, 16, 10), QColor(Qt::white));
    EXPECT_EQ(uitest::PixelAt(shot, 10, 10), QColor(120, 60, 20));  // outside the circle
}

TEST_F(CircleMarkTest, ReportsPressesOfAnyButton)
{
    QSignalSpy pressed(mark, &CircleMark::Pressed);
    QTest::mousePress(mark, Qt::LeftButton);
    QTest::mousePress(mark, Qt::RightButton);
    QTest::mouseRelease(mark, Qt::LeftButton);
    QTest::mouseRelease(mark, Qt::RightButton);
    ASSERT_EQ(pressed.count(), 2);
    EXPECT_EQ(pressed[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(pressed[1][0].value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_FALSE(mark->IsFilled());  // what a press means is the owner's business
}

TEST_F(CircleMarkTest, IsACheckableRadioButtonToAssistiveTechnology)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(mark);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::RadioButton);
    EXPECT_EQ(a->text(QAccessible::Name), "Male");
    EXPECT_TRUE(a->state().checkable);
    EXPECT_FALSE(a->state().checked);
    mark->SetFilled(true);
    EXPECT_TRUE(a->state().checked);

    ASSERT_NE(a->actionInterface(), nullptr);
    QSignalSpy pressed(mark, &CircleMark::Pressed);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed.count(), 1);
}

}  // namespace

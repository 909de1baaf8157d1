#include <QApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/ImageForm.h"
#include "tests/RowName.h"
#include "tests/ui/UiTestSupport.h"

using vintrel::ImageForm;

namespace {

// A 120 x 100 picture: white, with a brown block and one almost-white pixel.
QImage TestPicture()
{
    QImage picture(120, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.fillRect(QRect(10, 10, 100, 80), QColor(140, 80, 20));
    p.end();
    picture.setPixel(5, 5, qRgb(254, 255, 255));
    return picture;
}

TEST(NonWhiteRegionTest, HoldsExactlyThePixelsThatAreNotPureWhite)
{
    QImage picture(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, ((x * 7 + y * 3) % 5 == 0) ? qRgb(255, 255, 255) : qRgb(x * 6, 255, 255));
    const QRegion region = ImageForm::NonWhiteRegion(picture);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(region.contains(QPoint(x, y)), picture.pixel(x, y) != qRgb(255, 255, 255))
                << "at " << x << "," << y;
}

// The window as the mug uses it: a background drag control under the other
// controls, one visible control, one hidden control and one no-drag area.
class ImageFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<ImageForm>();
        form->SetPicture(TestPicture());
        bevel = new QWidget(form.get());
        bevel->setGeometry(0, 0, 120, 100);
        form->SetDragControl(bevel);
        control = new QWidget(form.get());
        control->setGeometry(60, 20, 20, 20);
        hidden = new QWidget(form.get());
        hidden->setGeometry(20, 60, 10, 10);
        hidden->hide();
        form->AddNoDragRect(QRect(30, 40, 20, 10));
        form->move(100, 100);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Presses the left button on the bevel at a client point, drags by
    // `delta` in two steps, and releases.
    void Drag(QPoint clientPoint, QPoint delta, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint start = bevel->mapToGlobal(clientPoint);
        QTest::mousePress(bevel, button, Qt::NoModifier, clientPoint);
        uitest::MouseMoveTo(bevel, start + delta / 2);
        uitest::MouseMoveTo(bevel, start + delta);
        uitest::MouseReleaseAt(bevel, button, start + delta);
    }

    std::unique_ptr<ImageForm> form;
    QWidget* bevel = nullptr;
    QWidget* control = nullptr;
    QWidget* hidden = nullptr;
};

TEST_F(ImageFormTest, IsABorderlessWindowShapedLikeThePicture)
{
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->size(), QSize(120, 100));
    EXPECT_EQ(form->mask(), form->Shape());
    EXPECT_FALSE(form->Shape().contains(QPoint(0, 0)));
    EXPECT_TRUE(form->Shape().contains(QPoint(5, 5)));
    EXPECT_TRUE(form->Shape().contains(QPoint(109, 89)));
    EXPECT_FALSE(form->Shape().contains(QPoint(110, 89)));
}

TEST_F(ImageFormTest, DrawsThePicture)
{
    const QImage shot = uitest::Snapshot(form.get());
    EXPECT_EQ(uitest::PixelAt(shot, 50, 80), QColor(140, 80, 20));
}

struct DragPointCase {
    QPoint point;
    bool drags;
    const char* why;
};

void PrintTo(const DragPointCase& c, std::ostream* os)
{
    *os << c.why;
}

class ImageFormDragPointTest : public ImageFormTest, public ::testing::WithParamInterface<DragPointCase> {};

TEST_P(ImageFormDragPointTest, OnlyThePictureOutsideOtherControlsDrags)
{
    EXPECT_EQ(form->IsDragPoint(GetParam().point), GetParam().drags) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Points, ImageFormDragPointTest,
                         ::testing::Values(DragPointCase{{15, 15}, true, "background"},
                                           DragPointCase{{5, 5}, true, "almost white is picture"},
                                           DragPointCase{{0, 0}, false, "white corner"},
                                           DragPointCase{{60, 20}, false, "control's top-left"},
                                           DragPointCase{{79, 39}, false, "control's bottom-right"},
                                           DragPointCase{{80, 40}, true, "just past the control"},
                                           DragPointCase{{35, 45}, false, "no-drag area"},
                                           DragPointCase{{22, 62}, true, "hidden control"},
                                           DragPointCase{{120, 50}, false, "outside the window"}),
                         vintrel::test::RowName());

TEST_F(ImageFormTest, DraggingTheBackgroundMovesTheWindow)
{
    Drag({15, 15}, {30, 20});
    EXPECT_EQ(form->pos(), QPoint(130, 120));
    EXPECT_FALSE(form->IsMovingByHand());
    EXPECT_FALSE(form->IsDragPending());
    Drag({50, 70}, {-40, 5});
    EXPECT_EQ(form->pos(), QPoint(90, 125));
}

// A press on the background, the pointer's way with the button held
// (offsets from the press), the release there, then the pointer moved on
// with no button held.
struct PointerWayCase {
    const char* name;
    std::vector<QPoint> heldWay;
    QPoint expectedMove;
};

void PrintTo(const PointerWayCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageFormPointerWayTest : public ImageFormTest, public ::testing::WithParamInterface<PointerWayCase> {};

TEST_P(ImageFormPointerWayTest, MovesOnlyPastTheDragDistanceAndNeverAfterTheRelease)
{
    ASSERT_EQ(QApplication::startDragDistance(), 10) << "the rows are written for a distance of 10";
    const QPoint press = bevel->mapToGlobal(QPoint(15, 15));
    QTest::mousePress(bevel, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    EXPECT_TRUE(form->IsDragPending());
    EXPECT_FALSE(form->IsMovingByHand());
    QPoint at = press;
    for (const QPoint& step : GetParam().heldWay) {
        at = press + step;
        uitest::MouseMoveTo(bevel, at);
    }
    uitest::MouseReleaseAt(bevel, Qt::LeftButton, at);
    EXPECT_EQ(form->pos(), QPoint(100, 100) + GetParam().expectedMove);
    EXPECT_FALSE(form->IsDragPending());
    EXPECT_FALSE(form->IsMovingByHand());

    // The button is up: the window stays where it is, wherever the pointer goes.
    const QPoint settled = form->pos();
    QTest::mouseMove(bevel, bevel->mapFromGlobal(at + QPoint(40, 30)));
    QTest::mouseMove(bevel, bevel->mapFromGlobal(at + QPoint(-25, 60)));
    EXPECT_EQ(form->pos(), settled);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ImageFormPointerWayTest,
    ::testing::Values(PointerWayCase{"Click", {}, {0, 0}},
                      PointerWayCase{"TremblingClick", {{2, 1}, {-3, 2}, {4, -4}}, {0, 0}},
                      PointerWayCase{"JustShortOfTheDragDistance", {{6, 3}}, {0, 0}},
                      PointerWayCase{"AtTheDragDistanceTheWholeWayCounts", {{6, 4}}, {6, 4}},
                      PointerWayCase{"FollowsThePointerOnceMoving", {{12, 5}, {40, -20}, {-30, 25}}, {-30, 25}},
                      PointerWayCase{"BackWhereItStarted", {{8, 8}, {0, 0}}, {0, 0}}),
    vintrel::test::RowName());

TEST_F(ImageFormTest, OtherPressesDoNotMoveTheWindow)
{
    Drag({35, 45}, {30, 20});  // no-drag area
    Drag({15, 15}, {30, 20}, Qt::RightButton);
    EXPECT_EQ(form->pos(), QPoint(100, 100));

    // A press on a control that ignores it travels to the window, not to the
    // drag control beneath.
    const QPoint start = control->mapToGlobal(QPoint(5, 5));
    QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    uitest::MouseMoveTo(control, start + QPoint(30, 20));
    uitest::MouseReleaseAt(control, Qt::LeftButton, start + QPoint(30, 20));
    EXPECT_EQ(form->pos(), QPoint(100, 100));
}

TEST_F(ImageFormTest, WithoutADragControlTheWindowItselfIsTheHandle)
{
    delete bevel;
    bevel = nullptr;
    form->SetDragControl(nullptr);
    EXPECT_EQ(form->DragControl(), form.get());
    const QPoint start = form->mapToGlobal(QPoint(15, 15));
    QTest::mousePress(form.get(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    uitest::MouseMoveTo(form.get(), start + QPoint(10, 10));
    uitest::MouseReleaseAt(form.get(), Qt::LeftButton, start + QPoint(10, 10));
    EXPECT_EQ(form->pos(), QPoint(110, 110));
}

// ---- high-density screens ---------------------------------------------------

// The double-size picture: brown everywhere the normal one is, with a pattern
// the normal one cannot show.
QImage DoubleSizeTestPicture()
{
    QImage picture(240, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 20; y < 180; ++y)
        for (int x = 20; x < 220; ++x) picture.setPixel(x, y, ((x + y) % 2) ? qRgb(140, 80, 20) : qRgb(120, 60, 10));
    picture.setPixel(10, 10, qRgb(254, 255, 255));
    return picture;
}

struct ScaleCase {
    const char* name;
    qreal ratio;
    bool doubleSize;
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageFormScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ImageFormScaleTest, MakesTheDoubleSizePictureOnlyWhereTheScaleAsksForIt)
{
    ImageForm form;
    int made = 0;
    form.SetPicture(TestPicture(), [&made] {
        ++made;
        return DoubleSizeTestPicture();
    });
    for (int paint = 0; paint < 3; ++paint) {
        const QImage& shown = form.PictureFor(GetParam().ratio);
        if (GetParam().doubleSize) {
            EXPECT_EQ(shown.size(), QSize(240, 200));
            EXPECT_EQ(shown.devicePixelRatio(), 2.0);
            EXPECT_EQ(shown.pixel(21, 20), qRgb(140, 80, 20));
        } else {
            EXPECT_EQ(shown, TestPicture());
        }
    }
    EXPECT_EQ(made, GetParam().doubleSize ? 1 : 0);
    // The shape is the normal picture's at every scale.
    EXPECT_EQ(form.Shape(), ImageForm::NonWhiteRegion(TestPicture()));
    EXPECT_EQ(form.size(), QSize(120, 100));
}

INSTANTIATE_TEST_SUITE_P(Ratios, ImageFormScaleTest,
                         ::testing::Values(ScaleCase{"Normal", 1.0, false}, ScaleCase{"OneAndAQuarter", 1.25, false},
                                           ScaleCase{"OneAndAHalf", 1.5, true}, ScaleCase{"Double", 2.0, true},
                                           ScaleCase{"Triple", 3.0, true}),
                         vintrel::test::RowName());

struct BadDoubleSizeCase {
    const char* name;
    QImage (*make)();
};

void PrintTo(const BadDoubleSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImageFormBadDoubleSizeTest : public ::testing::TestWithParam<BadDoubleSizeCase> {};

TEST_P(ImageFormBadDoubleSizeTest, FallsBackToTheNormalPictureAndTriesOnce)
{
    ImageForm form;
    int made = 0;
    const auto make = GetParam().make;
    form.SetPicture(TestPicture(), [&made, make] {
        ++made;
        return make();
    });
    EXPECT_EQ(form.PictureFor(2.0), TestPicture());
    EXPECT_EQ(form.PictureFor(2.0), TestPicture());
    EXPECT_EQ(made, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ImageFormBadDoubleSizeTest,
    ::testing::Values(BadDoubleSizeCase{"Missing", [] { return QImage(); }},
                      BadDoubleSizeCase{"NormalSize", [] { return TestPicture(); }},
                      BadDoubleSizeCase{"OffByOne", [] { return DoubleSizeTestPicture().copy(0, 0, 239, 200); }}),
    vintrel::test::RowName());

TEST(ImageFormScale, WithoutADoubleSizePictureEveryScaleShowsTheNormalOne)
{
    ImageForm form;
    form.SetPicture(TestPicture());
    EXPECT_EQ(form.PictureFor(2.0), TestPicture());
    EXPECT_EQ(form.PictureFor(2.0).devicePixelRatio(), 1.0);
}

// ---- window systems that cut windows only for input --------------------------

TEST(ImageFormClearOutside, IsOffWhereTheWindowSystemCutsTheWindow)
{
    ImageForm form;
    EXPECT_FALSE(form.ClearOutside());  // the offscreen platform shapes windows like X11
    EXPECT_FALSE(form.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(ImageFormClearOutside, LeavesExactlyTheWhiteOutsideClear)
{
    ImageForm form;
    form.SetClearOutside(true);
    form.SetPicture(TestPicture());
    EXPECT_TRUE(form.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(form.mask(), form.Shape());  // clicks there still fall through
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.size(), QSize(120, 100));
    const QRegion shape = form.Shape();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (shape.contains(QPoint(x, y)))
                ASSERT_EQ(pixel, TestPicture().pixel(x, y) | 0xff000000) << "at " << x << "," << y;
            else
                ASSERT_EQ(qAlpha(pixel), 0) << "at " << x << "," << y;
        }
}

}  // namespace

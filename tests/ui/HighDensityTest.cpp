// The windows on a screen of scale 2 (this program runs with
// QT_SCALE_FACTOR=2): pictures drawn at twice the size where the program has
// them, the mug's shape still the normal picture's outline.
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "assets/MugPicture.h"
#include "model/DrinkerProfile.h"
#include "platform/ImageForm.h"
#include "tests/ui/CalculatorWindowFixture.h"
#include "ui/Application.h"
#include "ui/Pictures.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

namespace {

class HighDensity : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
        uitest::ClearStoredSettings();
    }

    vintrel::DrinkerProfile profile;
};

// Every pixel of the handle, where no control lies, is the double-size
// picture's own pixel, not a doubled one.
TEST_F(HighDensity, TheMugShowsItsDoubleSizePictureInItsNormalOutline)
{
    TForm1 mug(profile);
    mug.show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !profile.FirstPaintPending; }, 5000));
    EXPECT_EQ(mug.size(), QSize(351, 480));
    EXPECT_EQ(mug.mask(), vintrel::ImageForm::NonWhiteRegion(vintrel::MugPicture()));

    const QImage big = vintrel::MugPictureDoubleSize();
    ASSERT_EQ(big.size(), QSize(702, 960));
    const QImage shot = mug.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(702, 960));
    const QRect handle(2 * 300, 2 * 160, 2 * 35, 2 * 160);
    int doubledBlocks = 0;
    for (int y = handle.top(); y <= handle.bottom(); ++y)
        for (int x = handle.left(); x <= handle.right(); ++x)
            ASSERT_EQ(shot.pixel(x, y), big.pixel(x, y)) << "at " << x << "," << y;
    for (int y = handle.top(); y < handle.bottom(); y += 2)
        for (int x = handle.left(); x < handle.right(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            doubledBlocks += (shot.pixel(x + 1, y) == p && shot.pixel(x, y + 1) == p && shot.pixel(x + 1, y + 1) == p);
        }
    EXPECT_LT(doubledBlocks, handle.width() * handle.height() / 4 / 2) << "more than half the 2x2 blocks are doubled";
}

TEST_F(HighDensity, TheAboutPageShowsTheIconDrawnAtSixtyFourPixels)
{
    TForm2 advanced(profile, [] {});
    const QPixmap icon = advanced.ProgramIcon->pixmap();
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.devicePixelRatio(), 2.0);
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(32, 32));
    EXPECT_EQ(advanced.ProgramIcon->geometry(), QRect(25, 6, 32, 32));
}

TEST_F(HighDensity, TheWarningShowsThePhotographDrawnAtTwiceTheSize)
{
    TForm4 warning(profile);
    const QPixmap photo = warning.Image1->pixmap();
    EXPECT_EQ(photo.size(), QSize(966, 318));
    EXPECT_EQ(photo.devicePixelRatio(), 2.0);
    EXPECT_EQ(warning.size(), QSize(460, 159));
}

// Made after the first paint, a step at a time, each picture decoded a step
// ahead of its window: the double-size ones, and only those.
TEST_F(HighDensity, TheWindowsMadeAfterTheFirstPaintGetTheDoubleSizePictures)
{
    TForm1 mug(profile);
    vintrel::LaterWindows later;
    vintrel::CreateAfterFirstPaint(mug, later);
    std::vector<QString> decoded;
    QObject::connect(&later.steps, &vintrel::StepByStep::Stepped, &mug, [&](int) {
        if (!later.pictures) return;
        for (const QString& resource :
             {vintrel::ProgramIconResource(64), vintrel::ProgramIconResource(32),
              vintrel::WarningPhotographResource(true), vintrel::WarningPhotographResource(false)})
            if (!later.pictures->Find(resource).isNull()) decoded.push_back(resource);
    });
    mug.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.steps.Finished(); }, 10000));

    ASSERT_FALSE(decoded.empty());
    for (const QString& resource : decoded)
        EXPECT_TRUE(resource.contains(QLatin1String("64")) || resource.contains(QLatin1String("@2x")))
            << qPrintable(resource) << " decoded at scale 2";
    const QPixmap icon = later.form2->ProgramIcon->pixmap();
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.devicePixelRatio(), 2.0);
    const QPixmap photo = later.form4->Image1->pixmap();
    EXPECT_EQ(photo.size(), QSize(966, 318));
    EXPECT_EQ(photo.devicePixelRatio(), 2.0);
}

}  // namespace

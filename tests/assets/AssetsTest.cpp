// The pictures compiled into the program: the mug must carry every control
// of the calculator window and be a clean window shape; the icons must load.

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QResource>
#include <QSvgRenderer>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "assets/MugLayout.h"
#include "assets/MugPicture.h"
#include "tests/RowName.h"

namespace vintrel::assets {
// Test names and messages show the control's name, not its bytes.
void PrintTo(const MugControlRect& control, std::ostream* out)
{
    *out << control.name;
}
}  // namespace vintrel::assets

using vintrel::assets::MugControlMargin;
using vintrel::assets::MugControlRect;
using vintrel::assets::MugControls;
using vintrel::assets::MugHeight;
using vintrel::assets::MugWidth;

namespace {

bool IsWhite(QRgb pixel)
{
    return (pixel & 0xffffff) == 0xffffff;
}

const QImage& Mug()
{
    static const QImage mug(QStringLiteral(":/mug.png"));
    return mug;
}

TEST(MugPicture, IsTrueColourAtTheWindowSizeWithWhiteCorners)
{
    const QImage& mug = Mug();
    ASSERT_FALSE(mug.isNull());
    EXPECT_EQ(mug.size(), QSize(MugWidth, MugHeight));
    EXPECT_FALSE(mug.hasAlphaChannel());
    EXPECT_GE(mug.depth(), 24);
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(MugWidth - 1, 0), QPoint(0, MugHeight - 1), QPoint(MugWidth - 1, MugHeight - 1)})
        EXPECT_TRUE(IsWhite(mug.pixel(corner))) << corner.x() << "," << corner.y();
}

// The window shows the pixels the build decoded from mug.png, read in place
// from the program rather than copied or decoded at start.
TEST(MugPicture, TheWindowsPictureIsThePngDecodedAndCompiledIn)
{
    const QImage shown = vintrel::MugPicture();
    ASSERT_EQ(shown.size(), QSize(MugWidth, MugHeight));
    EXPECT_EQ(shown.format(), QImage::Format_RGB32);
    EXPECT_EQ(shown, Mug().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(shown.constBits(), QResource(QStringLiteral(":/mug.rgb32")).data());
}

// High-density screens show the mug drawn at twice the size inside the
// normal mug's outline: white on exactly the 2x2 blocks of its white pixels.
TEST(MugPicture, TheDoubleSizeMugIsWhiteExactlyWhereTheMugIs)
{
    const QImage& mug = Mug();
    const QImage big = vintrel::MugPictureDoubleSize();
    ASSERT_EQ(big.size(), QSize(2 * MugWidth, 2 * MugHeight));
    EXPECT_FALSE(big.hasAlphaChannel());
    int wrong = 0;
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) wrong += IsWhite(big.pixel(x, y)) != IsWhite(mug.pixel(x / 2, y / 2));
    EXPECT_EQ(wrong, 0);
}

TEST(WarningPhoto, IsCompiledInAtItsSizeAndAtTwiceIt)
{
    for (const auto& [path, size] :
         {std::pair{":/warning.jpg", QSize(483, 159)}, std::pair{":/warning@2x.jpg", QSize(966, 318)}}) {
        const QImage photo(QString::fromLatin1(path));
        EXPECT_EQ(photo.size(), size) << path;
    }
}

// White is the window's transparent colour. A white pixel enclosed by the mug
// would be a pin hole in the window, and a piece cut off from the rest a
// stray island; only the surroundings and the handle's opening may be white.
TEST(MugPicture, IsOneSolidPieceWithOnlyTheHandleOpen)
{
    const QImage& mug = Mug();
    ASSERT_EQ(mug.size(), QSize(MugWidth, MugHeight));
    struct Region {
        bool white;
        int size;
        bool touchesBorder;
    };
    std::vector<Region> regions;
    std::vector<char> seen(MugWidth * MugHeight, 0);
    std::vector<QPoint> stack;
    for (int y0 = 0; y0 < MugHeight; ++y0) {
        for (int x0 = 0; x0 < MugWidth; ++x0) {
            if (seen[y0 * MugWidth + x0]) continue;
            const bool white = IsWhite(mug.pixel(x0, y0));
            Region region{white, 0, false};
            seen[y0 * MugWidth + x0] = 1;
            stack.push_back({x0, y0});
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++region.size;
                region.touchesBorder =
                    region.touchesBorder || p.x() == 0 || p.y() == 0 || p.x() == MugWidth - 1 || p.y() == MugHeight - 1;
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + step;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= MugWidth || q.y() >= MugHeight ||
                        seen[q.y() * MugWidth + q.x()] || IsWhite(mug.pixel(q)) != white)
                        continue;
                    seen[q.y() * MugWidth + q.x()] = 1;
                    stack.push_back(q);
                }
            }
            regions.push_back(region);
        }
    }
    int pieces = 0;
    int openings = 0;
    for (const Region& r : regions) {
        if (!r.white)
            ++pieces;
        else if (!r.touchesBorder) {
            ++openings;
            EXPECT_GT(r.size, 2000) << "a white speck inside the mug";
        }
    }
    EXPECT_EQ(pieces, 1);
    EXPECT_LE(openings, 1);
}

class MugUnderControl : public testing::TestWithParam<MugControlRect> {};

TEST_P(MugUnderControl, IsSolidUnderTheControlAndItsMargin)
{
    const MugControlRect& c = GetParam();
    const QImage& mug = Mug();
    ASSERT_EQ(mug.size(), QSize(MugWidth, MugHeight));
    const QRect area = QRect(c.left, c.top, c.width, c.height)
                           .adjusted(-MugControlMargin, -MugControlMargin, MugControlMargin, MugControlMargin);
    ASSERT_TRUE(mug.rect().contains(area)) << c.name << " reaches out of the picture";
    int white = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) white += IsWhite(mug.pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(white, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(CalculatorWindow, MugUnderControl, testing::ValuesIn(MugControls), vintrel::test::RowName());

// The labels are sized to their texts; the picture check above is only as good
// as those sizes. Arial resolves to its metric twin on Debian.
class LabelText : public testing::TestWithParam<MugControlRect> {};

TEST_P(LabelText, FitsTheLaidOutRectangle)
{
    const MugControlRect& c = GetParam();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(c.fontPixels);
    font.setBold(true);
    font.setUnderline(c.underline);
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    const QFontMetrics metrics(font);
    EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(c.text)), c.width);
    EXPECT_LE(metrics.height(), c.height);
}

std::vector<MugControlRect> Labels()
{
    std::vector<MugControlRect> labels;
    for (const MugControlRect& c : MugControls)
        if (c.text[0] != '\0') labels.push_back(c);
    return labels;
}

INSTANTIATE_TEST_SUITE_P(CalculatorWindow, LabelText, testing::ValuesIn(Labels()), vintrel::test::RowName());

class Icon : public testing::TestWithParam<int> {};

TEST_P(Icon, LoadsAtItsSizeOnATransparentGround)
{
    const int size = GetParam();
    const QImage icon(QStringLiteral(":/icons/vintrel-%1.png").arg(size));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
}

INSTANTIATE_TEST_SUITE_P(ProgramIcon, Icon, testing::Values(16, 32, 48, 64, 128, 256), vintrel::test::RowName());

TEST(ProgramIcon, SvgSourceIsValid)
{
    QSvgRenderer svg(QStringLiteral(":/vintrel.svg"));
    EXPECT_TRUE(svg.isValid());
    EXPECT_EQ(svg.defaultSize(), QSize(256, 256));
}

}  // namespace

int main(int argc, char** argv)
{
    // Fonts and SVG need a GUI application; never a real screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

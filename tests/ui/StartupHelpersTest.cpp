// The start-up helpers: fonts named so the toolkit finds them at once, the
// font configuration loaded on a worker, the session bus connected early.
#include <QFont>
#include <QFontInfo>
#include <gtest/gtest.h>
#include <string>

#include "platform/FontPreload.h"
#include "platform/Fonts.h"
#include "platform/WindowSystem.h"
#include "tests/RowName.h"

namespace {

struct LayoutFontCase {
    const char* family;
    const char* named;  // the family the font asks for
};

void PrintTo(const LayoutFontCase& c, std::ostream* os)
{
    *os << c.family << " as " << c.named;
}

class LayoutFontTest : public testing::TestWithParam<LayoutFontCase> {};

TEST_P(LayoutFontTest, NamesAnInstalledFamily)
{
    const LayoutFontCase& c = GetParam();
    const QFont font = vintrel::LayoutFont(QString::fromLatin1(c.family), 13, true, true);
    EXPECT_EQ(font.family(), QString::fromLatin1(c.named));
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.underline());
}

INSTANTIATE_TEST_SUITE_P(Families, LayoutFontTest,
                         testing::Values(
                             // The laid-out families are missing on Linux; their metric twin is named.
                             LayoutFontCase{"Arial", "Liberation Sans"},
                             LayoutFontCase{"MS Shell Dlg 2", "Liberation Sans"},
                             LayoutFontCase{"MS Sans Serif", "Liberation Sans"},
                             // Installed families and families without a substitute stay as asked.
                             LayoutFontCase{"Liberation Sans", "Liberation Sans"},
                             LayoutFontCase{"Liberation Serif", "Liberation Serif"},
                             LayoutFontCase{"No Such Family", "No Such Family"}),
                         vintrel::test::RowName());

TEST(LayoutFont, KeepsTheFamilyWhenItsSubstituteIsMissingToo)
{
    QFont::insertSubstitution(QStringLiteral("Missing Design Font"), QStringLiteral("Missing Stand-in"));
    EXPECT_EQ(vintrel::LayoutFont(QStringLiteral("Missing Design Font"), 11).family(),
              QStringLiteral("Missing Design Font"));
    QFont::removeSubstitutions(QStringLiteral("Missing Design Font"));
}

TEST(LayoutFont, RendersInTheSameFaceAsTheFamilyItStandsFor)
{
    for (int pixels : {11, 13, 16, 19}) {
        QFont asked(QStringLiteral("Arial"));
        asked.setPixelSize(pixels);
        asked.setBold(true);
        const QFontInfo named(vintrel::LayoutFont(QStringLiteral("Arial"), pixels, true));
        EXPECT_EQ(named.family(), QFontInfo(asked).family()) << pixels;
        EXPECT_EQ(named.pixelSize(), pixels);
        EXPECT_TRUE(named.bold());
    }
}

TEST(FontPreload, WaitingTwiceOrNotAtAllIsSafe)
{
    {
        vintrel::FontPreload preload;
        preload.Wait();
        preload.Wait();
    }
    {
        vintrel::FontPreload unwaited;
    }
    EXPECT_EQ(QFontInfo(vintrel::LayoutFont(QStringLiteral("Arial"), 13)).family(), QStringLiteral("Liberation Sans"));
}

struct PlatformCase {
    const char* name;
    const char* display;
    const char* platforms;
};

void PrintTo(const PlatformCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlatformsToTryTest : public testing::TestWithParam<PlatformCase> {};

// Without a named X display the X11 plugin can only fail, noisily; native
// Wayland goes first then. With one, X11 keeps the exact shape and the place.
TEST_P(PlatformsToTryTest, PutsX11FirstOnlyWhereAnXDisplayIsNamed)
{
    EXPECT_EQ(vintrel::PlatformsToTry(QByteArray(GetParam().display)), QByteArray(GetParam().platforms));
}

INSTANTIATE_TEST_SUITE_P(Displays, PlatformsToTryTest,
                         testing::Values(PlatformCase{"NoDisplay", "", "wayland;xcb"},
                                         PlatformCase{"LocalDisplay", ":0", "xcb;wayland"},
                                         PlatformCase{"XWaylandDisplay", ":1", "xcb;wayland"},
                                         PlatformCase{"RemoteDisplay", "host:10.0", "xcb;wayland"}),
                         vintrel::test::RowName());

}  // namespace

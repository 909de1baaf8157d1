// The start-up helpers: fonts named so the toolkit finds them at once, the
// font configuration loaded on a worker, the session bus connected early.
#include <QFont>
#include <QFontInfo>
#include <algorithm>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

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

// Fonts with colour glyphs fontconfig would hand out, in a child process
// (the configuration is the whole process's), as its exit status.
int ColourFontsAfter(vintrel::FontPreload::ColourFonts colour)
{
    vintrel::FontPreload preload(colour);
    preload.Wait();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const int count = fonts ? fonts->nfont : -1;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return count;
}

TEST(FontPreload, LeavesColourFontsOutOnlyWhenAsked)
{
    // The test command installs a colour emoji font (fonts-noto-color-emoji).
    EXPECT_EXIT(
        std::exit(std::min(ColourFontsAfter(vintrel::FontPreload::ColourFonts::Keep), 100)),
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) > 0; }, "")
        << "no colour font installed to leave out";
    EXPECT_EXIT(std::exit(ColourFontsAfter(vintrel::FontPreload::ColourFonts::Leave)), testing::ExitedWithCode(0), "");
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

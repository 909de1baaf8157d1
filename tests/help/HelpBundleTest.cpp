#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "platform/HelpBundle.h"
#include "tests/RowName.h"

namespace vintrel {
namespace {

HelpBundle Sample()
{
    HelpBundle b;
    b.Title = "Caf\u00e9 Help";
    b.DefaultTopic = "/index.htm";
    b.ContentsTruncated = true;
    b.Contents.push_back(ChmTocEntry{"Top", "/index.htm", "", {ChmTocEntry{"Child", "/a/b.htm", "part", {}}}});
    b.Contents.push_back(ChmTocEntry{"Heading", "", "", {}});
    b.Objects.push_back(HelpObject{"/index.htm", HelpObject::Kind::Page, "<p>Hello</p>", 0, 0, ""});
    b.Objects.push_back(HelpObject{"/notes.txt", HelpObject::Kind::Text, "plain", 0, 0, ""});
    b.Objects.push_back(HelpObject{"/help.css", HelpObject::Kind::StyleSheet, "body {}", 0, 0, ""});
    b.Objects.push_back(HelpObject{"/pic.png", HelpObject::Kind::Picture, "", 2, 1, std::string(8, '\x7f')});
    b.Objects.push_back(HelpObject{"/deep.htm", HelpObject::Kind::Refused, "", 0, 0, ""});
    return b;
}

TEST(HelpBundle, ComesBackAsItWasWritten)
{
    const HelpBundle sample = Sample();
    const auto back = ParseHelpBundle(SerializeHelpBundle(sample));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sample);

    HelpBundle failed;
    failed.Status = ChmError::TimedOut;
    EXPECT_EQ(ParseHelpBundle(SerializeHelpBundle(failed)), failed);
}

// What a reader that broke off or went wrong might have written.
TEST(HelpBundle, AnythingCutOffOrAddedIsRefused)
{
    const std::string bytes = SerializeHelpBundle(Sample());
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(ParseHelpBundle(bytes.substr(0, n)).has_value()) << n;
    EXPECT_FALSE(ParseHelpBundle(bytes + "x").has_value());
    EXPECT_FALSE(ParseHelpBundle("garbage").has_value());
}

TEST(HelpBundle, ChangedBytesNeverBreakTheReading)
{
    const std::string good = SerializeHelpBundle(Sample());
    std::uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i) {
        std::string bad = good;
        for (int k = 0; k < 1 + i % 4; ++k) bad[next() % bad.size()] = static_cast<char>(next() >> 24);
        if (const auto parsed = ParseHelpBundle(bad)) {
            for (const HelpObject& o : parsed->Objects) {
                if (o.Type == HelpObject::Kind::Picture) {
                    EXPECT_EQ(o.Pixels.size(), std::size_t{o.Width} * o.Height * 4);
                }
            }
        }
    }
}

struct BundleCase {
    const char* Name;
    void (*Spoil)(HelpBundle& bundle);
};

void PrintTo(const BundleCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SpoiltHelpBundle : public ::testing::TestWithParam<BundleCase> {};

TEST_P(SpoiltHelpBundle, IsRefusedWhole)
{
    HelpBundle bundle = Sample();
    GetParam().Spoil(bundle);
    EXPECT_FALSE(ParseHelpBundle(SerializeHelpBundle(bundle)).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, SpoiltHelpBundle,
    ::testing::Values(BundleCase{"PixelsShort", [](HelpBundle& b) { b.Objects[3].Pixels.pop_back(); }},
                      BundleCase{"PixelsOverTheBound",
                                 [](HelpBundle& b) {
                                     b.Objects[3].Width = 4096;
                                     b.Objects[3].Height = 1025;
                                     b.Objects[3].Pixels.assign(std::size_t{4096} * 1025 * 4, '\0');
                                 }},
                      BundleCase{"PictureOfNoSize",
                                 [](HelpBundle& b) {
                                     b.Objects[3].Width = 0;
                                     b.Objects[3].Pixels.clear();
                                 }},
                      BundleCase{"PixelsOnAPage", [](HelpBundle& b) { b.Objects[0].Width = 1; }},
                      BundleCase{"UnknownKind",
                                 [](HelpBundle& b) { b.Objects[0].Type = static_cast<HelpObject::Kind>(9); }},
                      BundleCase{"UnknownStatus", [](HelpBundle& b) { b.Status = static_cast<ChmError>(42); }},
                      BundleCase{"ContentsTooDeep",
                                 [](HelpBundle& b) {
                                     ChmTocEntry deep{"x", "", "", {}};
                                     for (int i = 0; i < 40; ++i) deep = ChmTocEntry{"x", "", "", {deep}};
                                     b.Contents.push_back(deep);
                                 }},
                      BundleCase{"TooManyContentsEntries",
                                 [](HelpBundle& b) {
                                     b.Contents.resize(10001, ChmTocEntry{"x", "", "", {}});
                                 }},
                      BundleCase{"TooManyObjects", [](HelpBundle& b) { b.Objects.resize(5001, b.Objects[0]); }}),
    vintrel::test::RowName());

}  // namespace
}  // namespace vintrel

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "TocWalk.h"
#include "helpviewer/ChmSitemap.h"

namespace vintrel {
namespace {
using test::ForEachEntry;
using test::Names;

// ------------------------------------------------------------ contents

SitemapLimits TocLimits(std::size_t entries, int depth)
{
    SitemapLimits limits;
    limits.MaxEntries = entries;
    limits.MaxDepth = depth;
    return limits;
}

std::string Item(const std::string& name, const std::string& local)
{
    return "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"" + name +
           "\"><param name=\"Local\" value=\"" + local + "\"></OBJECT>\n";
}

TEST(ParseSitemap, BuildsTheTreeFromNestedLists)
{
    const std::string text =
        "<html><body><OBJECT type=\"text/site properties\"><param name=\"Name\" value=\"X\">"
        "</OBJECT><UL>" +
        Item("One", "one.htm") + "<UL>" + Item("One.A", "sub/a.htm#top") + Item("One.B", "sub/b.htm") + "<UL>" +
        Item("Deep", "deep.htm") + "</UL></UL>" + Item("Two", "two.htm") + "</UL></body></html>";
    bool truncated = true;
    const auto toc = ParseSitemap(text, "/help/toc.hhc", SitemapLimits{}, &truncated);
    EXPECT_FALSE(truncated);
    ASSERT_EQ(Names(toc), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(toc[0].Local, "/help/one.htm");
    ASSERT_EQ(Names(toc[0].Children), (std::vector<std::string>{"One.A", "One.B"}));
    EXPECT_EQ(toc[0].Children[0].Local, "/help/sub/a.htm");
    EXPECT_EQ(toc[0].Children[0].Fragment, "top");
    ASSERT_EQ(Names(toc[0].Children[1].Children), (std::vector<std::string>{"Deep"}));
    EXPECT_TRUE(toc[1].Children.empty());
}

TEST(ParseSitemap, ReadsValuesAsTheyAreWritten)
{
    const std::string text =
        "<ul><li><object TYPE='TEXT/SITEMAP'><PARAM NAME=name VALUE=\"Fish &amp; Chips &#169; &#x263A; &bogus;\">"
        "<param name=\"Local\" value=\"my%20page.htm\"></object>"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Caf\xe9\"></object>"
        "<li><object type=\"text/sitemap\"><param name=\"Local\" value=\"only-local.htm\"></object>"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Out\"><param name=\"Local\" "
        "value=\"http://example.org/\"></object>"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Up\"><param name=\"Local\" "
        "value=\"../../x.htm#a\"></object></ul>";
    const auto toc = ParseSitemap(text, "/toc.hhc", SitemapLimits{});
    ASSERT_EQ(toc.size(), 5u);
    EXPECT_EQ(toc[0].Name, "Fish & Chips \u00a9 \u263a &bogus;");
    EXPECT_EQ(toc[0].Local, "/my page.htm");
    EXPECT_EQ(toc[1].Name, "Caf\u00e9");  // Windows-1252, as help compilers write it
    EXPECT_EQ(toc[1].Local, "");
    EXPECT_EQ(toc[2].Name, "only-local.htm");
    EXPECT_EQ(toc[2].Local, "/only-local.htm");
    EXPECT_EQ(toc[3].Local, "");  // outside addresses are not pages of the file
    EXPECT_EQ(toc[4].Local, "");
    EXPECT_EQ(toc[4].Fragment, "");
}

TEST(ParseSitemap, StopsAtTheEntryLimit)
{
    std::string text = "<UL>";
    for (int i = 0; i < 50; ++i) text += Item("Entry " + std::to_string(i), "p.htm");
    text += "</UL>";
    bool truncated = false;
    const auto toc = ParseSitemap(text, "/t.hhc", TocLimits(10, 32), &truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(toc.size(), 10u);
    EXPECT_EQ(toc.back().Name, "Entry 9");
}

TEST(ParseSitemap, DeepNestingIsHeldAtTheDepthLimit)
{
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "<UL>" + Item("Level " + std::to_string(i + 1), "p.htm");
    bool truncated = false;
    const auto toc = ParseSitemap(text, "/t.hhc", TocLimits(100000, 8), &truncated);
    EXPECT_TRUE(truncated);
    int depth = 0;
    std::size_t entries = 0;
    const std::vector<ChmTocEntry>* level = &toc;
    while (!level->empty()) {
        ++depth;
        entries += level->size();
        level = &level->back().Children;
    }
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(entries, 5000u);  // nothing lost: the deep ones sit at the last level
}

TEST(ParseSitemap, SurvivesBrokenMarkup)
{
    const std::vector<std::string> texts = {
        "",
        "<",
        "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Unclosed",
        "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A\"><UL>" + Item("B", "b.htm"),
        "</UL></UL></UL>" + Item("After closing", "a.htm"),
        "<!-- <UL>" + Item("Hidden", "h.htm") + " -->" + Item("Shown", "s.htm"),
        "<object type=text/sitemap><param name=Name value=NoQuotes><param name = \"Local\" value = 'q.htm' / "
        "></object>",
        "<<<>>><= = =><param name=\"Name\" value=\"Stray\">",
    };
    const std::vector<std::vector<std::string>> expected = {
        {}, {}, {"Unclosed"}, {"A"}, {"After closing"}, {"Shown"}, {"NoQuotes"}, {},
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(Names(ParseSitemap(texts[i], "/t.hhc", SitemapLimits{})), expected[i]) << texts[i];
    // "B" sits under "A", whose object closed at the list that follows it.
    const auto nested = ParseSitemap(texts[3], "/t.hhc", SitemapLimits{});
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(Names(nested[0].Children), (std::vector<std::string>{"B"}));
}

TEST(ParseSitemap, RandomBytesNeverBreakIt)
{
    std::uint32_t seed = 99;
    const std::string alphabet = "<>/=\"' ULIulOBJECTobjectparamPARAMnamevaluetext/sitemap&#;x0%\xe9\n";
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int i = 0; i < 400; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        bool truncated = false;
        const auto toc = ParseSitemap(text, "/t.hhc", TocLimits(50, 6), &truncated);
        std::size_t count = 0;
        ForEachEntry(toc, [&](const ChmTocEntry&) { ++count; });
        EXPECT_LE(count, 50u);
    }
}

// ------------------------------------------------------------ system information

std::vector<std::uint8_t> SystemRecord(unsigned code, const std::string& data)
{
    std::vector<std::uint8_t> r;
    r.reserve(4 + data.size());
    for (const std::size_t v : {std::size_t{code}, data.size()}) {
        r.push_back(static_cast<std::uint8_t>(v));
        r.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    for (const char c : data) r.push_back(static_cast<std::uint8_t>(c));
    return r;
}

TEST(FirstTopic, IsTheFirstPageNamedLevelByLevel)
{
    std::vector<ChmTocEntry> toc(2);
    toc[0].Name = "Heading";
    toc[0].Children.push_back(ChmTocEntry{"Deep", "/deep.htm", "", {}});
    toc[1].Name = "Second";
    toc[1].Local = "/second.htm";
    EXPECT_EQ(FirstTopic(toc), "/second.htm");
    toc[1].Local.clear();
    EXPECT_EQ(FirstTopic(toc), "/deep.htm");
    EXPECT_EQ(FirstTopic({}), "");
}

TEST(ParseChmSystem, TakesContentsTopicAndTitle)
{
    std::vector<std::uint8_t> bytes{3, 0, 0, 0};
    for (const auto& rec :
         {SystemRecord(9, std::string("HHA\0", 4)), SystemRecord(0, std::string("toc.hhc\0", 8)),
          SystemRecord(2, std::string("start.htm\0", 10)), SystemRecord(3, std::string("Caf\xe9 Help\0junk", 15))})
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    const ChmSystemInfo info = ParseChmSystem(bytes);
    EXPECT_EQ(info.ContentsFile, "toc.hhc");
    EXPECT_EQ(info.DefaultTopic, "start.htm");
    EXPECT_EQ(info.Title, "Caf\u00e9 Help");
}

TEST(ParseChmSystem, StopsAtARecordLongerThanTheData)
{
    std::vector<std::uint8_t> bytes{3, 0, 0, 0};
    const auto title = SystemRecord(3, "Title");
    bytes.insert(bytes.end(), title.begin(), title.end());
    const std::vector<std::uint8_t> overlong{0, 0, 0xFF, 0xFF, 't', 'o', 'c'};
    bytes.insert(bytes.end(), overlong.begin(), overlong.end());
    const ChmSystemInfo info = ParseChmSystem(bytes);
    EXPECT_EQ(info.Title, "Title");
    EXPECT_EQ(info.ContentsFile, "");
    EXPECT_EQ(ParseChmSystem({}).Title, "");
    EXPECT_EQ(ParseChmSystem(std::vector<std::uint8_t>{3, 0, 0, 0, 3}).Title, "");
}

}  // namespace
}  // namespace vintrel

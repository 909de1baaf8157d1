#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpviewer/ChmText.h"
#include "tests/RowName.h"

namespace vintrel {
namespace {

TEST(ChmTextToUtf8, KeepsUtf8AndReadsTheRestAsWindows1252)
{
    EXPECT_EQ(ChmTextToUtf8("plain"), "plain");
    EXPECT_EQ(ChmTextToUtf8("caf\u00e9 \u2014 \U0001F37A"), "caf\u00e9 \u2014 \U0001F37A");
    EXPECT_EQ(ChmTextToUtf8("\x93quoted\x94 \x80 5\xb0 \x81"), "\u201cquoted\u201d \u20ac 5\u00b0 \ufffd");
    EXPECT_EQ(ChmTextToUtf8("\xc3"), "\u00c3");                      // cut-off sequence
    EXPECT_EQ(ChmTextToUtf8("\xed\xa0\x80"), "\u00ed\u00a0\u20ac");  // no surrogates in UTF-8
}

// One reader of character references for pages and sitemaps alike.
struct ReferenceCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const ReferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodeEntitiesTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(DecodeEntitiesTest, ReadsReferencesAsBrowsersDo)
{
    EXPECT_EQ(DecodeEntities(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    References, DecodeEntitiesTest,
    ::testing::Values(
        ReferenceCase{"Markup", "a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;", "a & b <c> \"d\" 'e'"},
        ReferenceCase{"Numbers", "&#233;&#xE9;&#XE9;&#x263A;", "\u00e9\u00e9\u00e9\u263a"},
        ReferenceCase{"NumberWithoutSemicolon", "&#233 x&#x41y", "\u00e9 xAy"},
        ReferenceCase{"ZeroSurrogateAndBeyondUnicode", "&#0;&#xD800;&#99999999;&#x110000;", "\ufffd\ufffd\ufffd\ufffd"},
        ReferenceCase{"HugeNumberStaysBounded", "&#" + std::string(5000, '9') + ";x", "\ufffdx"},
        ReferenceCase{"NamesOfHelpPages", "&copy; &eacute; &hellip; &euro; &frac12;",
                      "\u00a9 \u00e9 \u2026 \u20ac \u00bd"},
        ReferenceCase{"CaseTellsUmlautsApart", "&Auml;&auml;", "\u00c4\u00e4"},
        ReferenceCase{"UpperCaseOfAPlainName", "&AMP; &Nbsp;", "& \u00a0"},
        ReferenceCase{"UnknownOrBrokenStays", "&unknown; &amp &#; &#x; & ; &", "&unknown; &amp &#; &#x; & ; &"},
        ReferenceCase{"LongNameStays", "&amplifierandmore;", "&amplifierandmore;"}),
    vintrel::test::RowName());

TEST(OneLine, NoNameEndsOrStartsALine)
{
    EXPECT_EQ(OneLine("/p\nstatus 0\nidle.html"), "/p\ufffdstatus 0\ufffdidle.html");
    EXPECT_EQ(OneLine(std::string("a\rb\0c\x1b[31md\x7f", 12)), "a\ufffdb\ufffdc\ufffd[31md\ufffd");
    EXPECT_EQ(OneLine("/caf\u00e9 \u202e.htm"), "/caf\u00e9 \u202e.htm");
}

TEST(PercentDecode, DecodesEscapesAndKeepsBrokenOnes)
{
    EXPECT_EQ(PercentDecode("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(PercentDecode("100% %zz %4"), "100% %zz %4");
}

struct TagStartCase {
    const char* name;
    std::string text;
    std::size_t from;
    std::size_t expected;
};

void PrintTo(const TagStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class NextTagStartTest : public ::testing::TestWithParam<TagStartCase> {};

TEST_P(NextTagStartTest, FindsTheNextTagPastComments)
{
    const auto& c = GetParam();
    EXPECT_EQ(NextTagStart(c.text, c.from), c.expected) << ::testing::PrintToString(c.text) << " from " << c.from;
}

constexpr std::size_t None = std::string_view::npos;

INSTANTIATE_TEST_SUITE_P(Markup, NextTagStartTest,
                         ::testing::Values(TagStartCase{"NoTag", "plain text", 0, None},
                                           TagStartCase{"FirstTag", "a<b>", 0, 1},
                                           TagStartCase{"FromInsideATag", "<a><b>", 1, 3},
                                           TagStartCase{"FromTheEnd", "<p>", 3, None},
                                           TagStartCase{"FromBeyondTheEnd", "<p>", 10, None},
                                           TagStartCase{"LoneLessThanAtTheEnd", "text<", 0, 4},
                                           TagStartCase{"CommentPassedOver", "<!-- <x> --><p>", 0, 12},
                                           TagStartCase{"CommentsBackToBack", "<!--a--><!--b--><i>", 0, 16},
                                           TagStartCase{"DashesInsideAComment", "<!-- a -- b ---><p>", 0, 16},
                                           // "<!-->" opens a comment that its own dashes do not close.
                                           TagStartCase{"OpenerIsNotItsOwnCloser", "<!--><p>--><b>", 0, 11},
                                           TagStartCase{"UnclosedComment", "<p><!-- <b>", 3, None},
                                           TagStartCase{"CommentClosedAtTheEnd", "<!-- x -->", 0, None},
                                           TagStartCase{"ShortOpenerIsATag", "<!-x>", 0, 0},
                                           TagStartCase{"Doctype", "<!DOCTYPE html>", 0, 0}),
                         vintrel::test::RowName());

}  // namespace
}  // namespace vintrel

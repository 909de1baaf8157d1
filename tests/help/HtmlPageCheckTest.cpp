#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>

#include "platform/HtmlPageCheck.h"
#include "tests/RowName.h"

namespace vintrel {
namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string NestedTables(int depth)
{
    return Repeat("<table><tr><td>", depth) + "x" + Repeat("</td></tr></table>", depth);
}

std::string NestedLists(int depth)
{
    return Repeat("<ul><li>", depth) + "x" + Repeat("</li></ul>", depth);
}

// Each cell holds `fan` tables, `depth` levels down.
std::string FannedTables(int depth, int fan)
{
    if (depth == 0) return "x";
    std::string inner;
    for (int i = 0; i < fan; ++i) inner += FannedTables(depth - 1, fan);
    return "<table><tr><td>" + inner + "</td></tr></table>";
}

std::string Cells(int rows, int columns)
{
    return "<table>" + Repeat("<tr>" + Repeat("<td>cell</td>", columns) + "</tr>", rows) + "</table>";
}

struct PageCase {
    const char* Name;
    std::string Html;
    HtmlPageVerdict Expected;
};

void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CheckHtmlPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(CheckHtmlPageTest, DrawsOnlyWhatStaysWithinTheBounds)
{
    EXPECT_EQ(CheckHtmlPage(GetParam().Html), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CheckHtmlPageTest,
    ::testing::Values(
        PageCase{"Empty", "", HtmlPageVerdict::Fine},
        PageCase{"SixNestedTables", NestedTables(6), HtmlPageVerdict::Fine},
        PageCase{"SevenNestedTables", NestedTables(7), HtmlPageVerdict::TooDeep},
        PageCase{"SixteenNestedTables", NestedTables(16), HtmlPageVerdict::TooDeep},
        PageCase{"ThreeHundredNestedTables", NestedTables(300), HtmlPageVerdict::TooDeep},
        PageCase{"UnclosedNestedTables", Repeat("<TABLE><TR><TD>", 7), HtmlPageVerdict::TooDeep},
        PageCase{"TablesClosedByTheWrongTag", Repeat("<table><tr><td></div>", 7), HtmlPageVerdict::TooDeep},
        PageCase{"SixteenNestedLists", NestedLists(16), HtmlPageVerdict::Fine},
        PageCase{"SeventeenNestedLists", NestedLists(17), HtmlPageVerdict::TooDeep},
        PageCase{"TwentyThousandNestedLists", Repeat("<ul><li>", 20000), HtmlPageVerdict::TooDeep},
        PageCase{"NestedQuotations", Repeat("<blockquote>", 17), HtmlPageVerdict::TooDeep},
        PageCase{"ManyUnclosedParagraphs", Repeat("<p>Some text", 3000), HtmlPageVerdict::Fine},
        PageCase{"ManyUnclosedItems", "<ul>" + Repeat("<li>item", 3000) + "</ul>", HtmlPageVerdict::Fine},
        PageCase{"UnclosedCellsAndRows", "<table>" + Repeat("<tr><td>a<td>b", 300) + "</table>", HtmlPageVerdict::Fine},
        PageCase{"DeepInlineMarkup", Repeat("<span><b>", 51), HtmlPageVerdict::TooDeep},
        PageCase{"ClosedInlineMarkup", Repeat("<span><b>x</b></span>", 2000), HtmlPageVerdict::Fine},
        PageCase{"FifteenHundredCells", Cells(300, 5), HtmlPageVerdict::Fine},
        PageCase{"FifteenHundredAndOneCells", Cells(300, 5) + "<table><tr><td>x</table>",
                 HtmlPageVerdict::TooMuchTable},
        PageCase{"TablesFannedOutFourLevels", FannedTables(4, 3), HtmlPageVerdict::Fine},
        PageCase{"TablesFannedOutSixLevels", FannedTables(6, 3), HtmlPageVerdict::TooMuchTable},
        PageCase{"TooManyElements", Repeat("<br>", 8001), HtmlPageVerdict::TooManyElements},
        PageCase{"HugePage", std::string(256 * 1024 + 1, 'x'), HtmlPageVerdict::TooLarge},
        PageCase{"TagsInAComment", "<!--" + NestedTables(50) + "-->", HtmlPageVerdict::Fine},
        PageCase{"TagsInAScript", "<script>" + NestedTables(50) + "</script>", HtmlPageVerdict::Fine},
        PageCase{"TagsInAStyleSheet", "<STYLE>" + NestedTables(50) + "</Style><p>x", HtmlPageVerdict::Fine},
        PageCase{"TagsInAnAttribute", "<a title=\"" + NestedTables(50) + "\">x</a>", HtmlPageVerdict::Fine},
        PageCase{"UnendedScriptHidesTheRest", "<script>" + NestedTables(50), HtmlPageVerdict::Fine},
        PageCase{"LoneAngles", Repeat("a < b > c < ", 1000), HtmlPageVerdict::Fine},
        PageCase{"UnclosedAnchors", Repeat("<a href=x>", 101), HtmlPageVerdict::TooDeep},
        PageCase{"UnendedTag", "<table border=\"1" + NestedTables(50), HtmlPageVerdict::Fine}),
    vintrel::test::RowName());

// Every page of our own help passes as it is.
TEST(CheckHtmlPage, PassesOurOwnHelpPages)
{
    const QDir sources(QStringLiteral(VINTREL_HELP_SOURCES));
    const QStringList pages = sources.entryList({QStringLiteral("*.htm")});
    ASSERT_GE(pages.size(), 5);
    for (const QString& page : pages) {
        QFile file(sources.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(CheckHtmlPage(file.readAll().toStdString()), HtmlPageVerdict::Fine) << page.toStdString();
    }
}

}  // namespace
}  // namespace vintrel

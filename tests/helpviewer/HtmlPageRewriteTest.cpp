// A help page read once and written again for Qt: the bounds, and the
// markup Qt's parser reads differently from HTML written so that it cannot.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "helpviewer/DocumentBounds.h"
#include "helpviewer/HtmlPageRewrite.h"
#include "tests/RowName.h"

namespace vintrel {
namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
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

// Style sheets of a made-up help file.
std::map<std::string, std::string>& Sheets()
{
    static std::map<std::string, std::string> sheets = [] {
        std::map<std::string, std::string> made;
        made["help.css"] = "h1 { color: #000080; }";
        std::string loop;
        for (int i = 0; i < 3000; ++i) loop += "@import\"loop.css?" + std::to_string(i) + "\";";
        made["loop.css"] = loop + "p { color: red; }";
        for (int i = 0; i < 10; ++i)
            made["chain" + std::to_string(i) + ".css"] =
                "@import \"chain" + std::to_string(i + 1) + ".css\"; h" + std::to_string(i % 6 + 1) + " { color: red }";
        return made;
    }();
    return sheets;
}

std::size_t Count(const std::string& s, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

int& SheetReads()
{
    static int reads = 0;
    return reads;
}

std::optional<StyleSheetText> FromSheets(std::string_view, std::string_view link)
{
    std::string name(link);
    name = name.substr(0, name.find('?'));
    const auto it = Sheets().find(name);
    if (it == Sheets().end()) return std::nullopt;
    ++SheetReads();
    return StyleSheetText{"/" + name, it->second};
}

RewrittenPage Rewrite(const std::string& html)
{
    return RewriteHtmlPage(html, "/page.htm", &FromSheets);
}

// The page as Qt builds it from the rewrite, checked as the viewer checks it.
HtmlPageVerdict ShownAs(const std::string& html)
{
    const RewrittenPage page = Rewrite(html);
    if (page.Verdict != HtmlPageVerdict::Fine) return page.Verdict;
    QTextDocument document;
    // Pictures the pages below show: one large, one of our own help's size.
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("big.png")),
                         QImage(1500, 1500, QImage::Format_ARGB32_Premultiplied));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("small.png")),
                         QImage(180, 27, QImage::Format_ARGB32_Premultiplied));
    document.setHtml(QString::fromStdString(page.Html));
    return CheckDocument(document);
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

class RewriteBounds : public ::testing::TestWithParam<PageCase> {};

TEST_P(RewriteBounds, ShowsOnlyWhatStaysWithinTheBounds)
{
    EXPECT_EQ(ShownAs(GetParam().Html), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RewriteBounds,
    ::testing::Values(
        PageCase{"Empty", "", HtmlPageVerdict::Fine},
        PageCase{"ThreeUsesOfALargePicture", Repeat("<img src=\"big.png\">", 3), HtmlPageVerdict::Fine},
        PageCase{"FourUsesOfALargePicture", Repeat("<img src=\"big.png\">", 4), HtmlPageVerdict::TooLarge},
        PageCase{"SixtyUsesOfALargePictureInOneRun", Repeat("<img src=big.png>", 60), HtmlPageVerdict::TooLarge},
        PageCase{"LargePictureUsedApart", Repeat("<p><img src=big.png> x</p>", 60), HtmlPageVerdict::TooLarge},
        PageCase{"LargePictureDrawnSmall", Repeat("<img src=big.png width=20 height=20>", 150), HtmlPageVerdict::Fine},
        PageCase{"SmallPictureOftenDrawnLarge", Repeat("<img src=small.png width=2000>", 20),
                 HtmlPageVerdict::TooLarge},
        PageCase{"SmallPictureAThousandTimesInTenParagraphs", Repeat("<p>" + Repeat("<img src=small.png>", 100), 10),
                 HtmlPageVerdict::Fine},
        PageCase{"SmallPictureAThousandTimesInOneParagraph", Repeat("<img src=small.png>", 1000),
                 HtmlPageVerdict::TooLarge},
        PageCase{"PicturesOfEveryKindInOneParagraph",
                 Repeat("<img src=small.png><img src=small.png width=3><img src=missing.png> x ", 70),
                 HtmlPageVerdict::TooLarge},
        PageCase{"MissingPictureAsked2000Square", Repeat("<img src=none.png width=2000 height=2000>", 3),
                 HtmlPageVerdict::TooLarge},
        PageCase{"SixNestedTables", NestedTables(6), HtmlPageVerdict::Fine},
        PageCase{"SevenNestedTables", NestedTables(7), HtmlPageVerdict::TooDeep},
        PageCase{"ThreeHundredNestedTables", NestedTables(300), HtmlPageVerdict::TooDeep},
        PageCase{"UnclosedNestedTables", Repeat("<TABLE><TR><TD>", 7), HtmlPageVerdict::TooDeep},
        PageCase{"TablesClosedByTheWrongTag", Repeat("<table><tr><td></div>", 7), HtmlPageVerdict::TooDeep},
        PageCase{"CellsWithoutRows", Repeat("<table><td>", 7), HtmlPageVerdict::TooDeep},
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
        // Qt makes every row as wide as the widest: one wide row widens all.
        PageCase{"OneWideRowWidensAll", "<table><tr><td colspan=64>w" + Repeat("<tr><td>x", 30) + "</table>",
                 HtmlPageVerdict::TooMuchTable},
        PageCase{"HugeSpans", "<table><tr><td colspan=100000 rowspan=100000>x</table>", HtmlPageVerdict::Fine},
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
        PageCase{"ManyUnclosedAnchors", Repeat("<a href=x>link", 3000), HtmlPageVerdict::Fine},
        PageCase{"UnendedTag", "<table border=\"1" + NestedTables(50), HtmlPageVerdict::Fine},
        // What Qt reads as tags and HTML as text: text here, drawn as such.
        PageCase{"SpaceAfterTheAngle", Repeat("< table>< tr>< td>", 13000), HtmlPageVerdict::TooLarge},
        PageCase{"SpaceAfterTheAngleAFew", Repeat("< table>< tr>< td>", 18), HtmlPageVerdict::Fine},
        PageCase{"SpacedDivs", Repeat("< div>", 4000), HtmlPageVerdict::Fine},
        PageCase{"SpacedLists", Repeat("< ul>< li>", 20000), HtmlPageVerdict::TooLarge},
        // Nesting hidden behind an unbalanced quote or in text-only elements.
        PageCase{"NestingAfterAnUnbalancedQuote", "<p x=a\"b>" + NestedTables(300) + "<p y=c\">x",
                 HtmlPageVerdict::TooDeep},
        PageCase{"NestingInATextArea", "<textarea>" + NestedTables(300) + "</textarea>", HtmlPageVerdict::Fine},
        PageCase{"NestingInXmp", "<xmp>" + NestedTables(300) + "</xmp>", HtmlPageVerdict::Fine},
        PageCase{"NestingInPlaintext", "<plaintext>" + NestedTables(300), HtmlPageVerdict::Fine},
        // Text Qt lays out slowly.
        PageCase{"AWordOf250000Letters", std::string(250000, 'w'), HtmlPageVerdict::TooLarge},
        PageCase{"AWordOf30000Letters", std::string(30000, 'w'), HtmlPageVerdict::Fine},
        PageCase{"APreOf250000Lines", "<pre>" + std::string(250000, '\n') + "</pre>", HtmlPageVerdict::TooLarge},
        PageCase{"APreOf9000Lines", "<pre>" + Repeat("line\n", 9000) + "</pre>", HtmlPageVerdict::Fine},
        PageCase{"AnXmpOf250000Lines", "<xmp>" + std::string(250000, '\n'), HtmlPageVerdict::TooLarge},
        PageCase{"ParagraphSeparators", Repeat("a\u2029", 12000), HtmlPageVerdict::Fine},
        PageCase{"ALongParagraph", Repeat("word ", 7000), HtmlPageVerdict::TooLarge},
        PageCase{"ALongParagraphOfLines", Repeat("word<br>", 7000), HtmlPageVerdict::TooLarge},
        PageCase{"LinesInParagraphs", Repeat("<p>" + Repeat("word<br>", 10) + "</p>", 700), HtmlPageVerdict::Fine}),
    vintrel::test::RowName());

struct TextCase {
    const char* Name;
    std::string Html;
    std::string Present;  // in the rewritten page
    std::string Absent;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RewriteText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RewriteText, WritesOnlyWhatHelpPagesNeed)
{
    const RewrittenPage page = Rewrite(GetParam().Html);
    ASSERT_EQ(page.Verdict, HtmlPageVerdict::Fine);
    if (!GetParam().Present.empty()) {
        EXPECT_NE(page.Html.find(GetParam().Present), std::string::npos) << page.Html;
    }
    if (!GetParam().Absent.empty()) {
        EXPECT_EQ(page.Html.find(GetParam().Absent), std::string::npos) << page.Html;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RewriteText,
    ::testing::Values(
        TextCase{"SpaceAfterTheAngleIsText", "< table>x", "&lt; table&gt;x", "<table"},
        TextCase{"ScriptsGo", "<p>a<script>alert(1)</script>b", "<p>ab</p>", "alert"},
        TextCase{"EventHandlersGo", "<p onclick=\"x()\" class=\"c\">a", "<p class=\"c\">a", "onclick"},
        TextCase{"TextAreaIsText", "<textarea><b>bold</b></textarea>", "&lt;b&gt;bold&lt;/b&gt;", "<b>"},
        TextCase{"AttributesQuoted", "<a href=page.htm title='say \"hi\" & <go>'>x</a>",
                 "<a href=\"page.htm\" title=\"say &quot;hi&quot; &amp; &lt;go&gt;\">x</a>", ""},
        TextCase{"CharacterReferences", "&lt;b&gt; &amp;amp; &#233;&#x10FFFF;&#0;&bogus;",
                 "&lt;b&gt; &amp;amp; \u00e9\U0010FFFF\uFFFD&amp;bogus;", ""},
        TextCase{"LongClustersCut", "a" + Repeat("\u0301", 20000) + " b" + Repeat("\u1100", 20000) + " c\u0301\u0302",
                 "a" + Repeat("\u0301", 16) + " b" + Repeat("\u1100", 16) + " c\u0301\u0302", Repeat("\u0301", 17)},
        TextCase{"FewFontFamilies",
                 Repeat("<font face=Arial>a</font>", 3) + "<font face=\"N1,M1\">b</font><font face=N2>c</font>" +
                     "<font face=N3>d</font><font face=N4>e</font><font face=N5>f</font><font face=N6>g</font>" +
                     "<font face=N7>h</font><span style=\"font-family: N8; color: red\">i</span>",
                 "<font face=\"N7\">h</font><span style=\"color: red;\">i</span>", "N8"},
        TextCase{"QtMarkersGo", "a\uFDD0b\uFFFCc", "abc", "\uFDD0"},
        TextCase{"LongWordsGetBreaks", std::string(250, 'w'),
                 std::string(100, 'w') + "\u200B" + std::string(100, 'w') + "\u200B", ""},
        TextCase{"BaseAndFormsGo", "<base href=\"http://x/\"><form><input value=v>text</form>", "text", "<base"},
        TextCase{"PictureSizesBounded", "<img src=a.png width=100000 height=20>", "<img src=\"a.png\" height=\"20\">",
                 "100000"},
        TextCase{"FontSizesBounded", "<font size=+99 color=red>a</font><font size=3>b</font>",
                 "<font color=\"red\">a</font><font size=\"3\">b</font>", "99"},
        TextCase{"InlineStyleCleaned",
                 "<span style=\"color:#ff0000; font-size: 5000px; background: url(x.png); -qt-block-indent:99\">r",
                 "<span style=\"color: #ff0000;\">r", "url"},
        TextCase{"LinkedSheetInlinedOnce",
                 Repeat("<link rel=\"stylesheet\" href=\"help.css\">", 6000) + "<h1>Title</h1>",
                 "<style>h1 { color: #000080; }\n</style>", "<link"},
        TextCase{"ImportLoopReadOnce", "<link rel=stylesheet href=\"loop.css\"><p>x", "p { color: red; }", "@import"},
        TextCase{"HeavySelectorsGo",
                 "<style>q * { color: red } div div div { color: blue } p.x { color: green }</style>",
                 "<style>p.x { color: green; }\n</style>", "q *"},
        TextCase{"AtRulesGo",
                 "<style>@media print { p { color: red } } @font-face { src: x } h2 { color: blue }</style>",
                 "<style>h2 { color: blue; }\n</style>", "@"}),
    vintrel::test::RowName());

TEST(RewriteStyle, ReadsEachSheetOnceAndBoundsTheImports)
{
    SheetReads() = 0;
    const RewrittenPage links = Rewrite(Repeat("<link rel=\"stylesheet\" href=\"help.css\">", 6000));
    EXPECT_EQ(links.Verdict, HtmlPageVerdict::Fine);
    EXPECT_EQ(Count(links.Html, "h1 {"), 1u);
    EXPECT_LE(SheetReads(), 4 * int(HtmlPageLimits{}.MaxStyleSheets));
    SheetReads() = 0;
    const RewrittenPage loop = Rewrite("<link rel=stylesheet href=\"loop.css\">");
    EXPECT_EQ(Count(loop.Html, "p {"), 1u);
    EXPECT_LE(SheetReads(), 4 * int(HtmlPageLimits{}.MaxStyleSheets));
    SheetReads() = 0;
    const RewrittenPage chain = Rewrite("<link rel=stylesheet href=\"chain0.css\">");
    EXPECT_EQ(SheetReads(), HtmlPageLimits{}.MaxImportDepth + 1);
    EXPECT_NE(chain.Html.find("h5 {"), std::string::npos);
    EXPECT_EQ(chain.Html.find("h6 {"), std::string::npos);
}

// Qt places every floated picture or table against all the others: a page
// floats a few hundred at most, the rest stay in the text, all shown.
TEST(RewriteHtmlPage, FloatsAFewHundredPicturesAndTablesAtMost)
{
    const std::size_t most = HtmlPageLimits{}.MaxFloats;
    const RewrittenPage page = Rewrite(Repeat("<p><img src=a.png align=left><img src=b.png align=RIGHT>", 100) +
                                       Repeat("<table align=right><tr><td>t</table>", 50) +
                                       "<p><img src=c.png align=center><table align=center><tr><td>c</table>");
    ASSERT_EQ(page.Verdict, HtmlPageVerdict::Fine);
    const auto count = [&page](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = page.Html.find(what); at != std::string::npos; at = page.Html.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("align=\"left\"") + count("align=\"right\""), most);
    EXPECT_EQ(count("<img"), 201u);
    EXPECT_EQ(count("<table"), 51u);
    EXPECT_EQ(count("align=\"center\""), 2u);
}

TEST(RewriteStyle, ManyRulesOverManyElementsLeaveThePagePlain)
{
    std::string rules;
    for (int i = 0; i < 400; ++i) rules += ".c" + std::to_string(i) + " { color: red }\n";
    const RewrittenPage small = Rewrite("<style>" + rules + "</style><p>x");
    EXPECT_NE(small.Html.find(".c399"), std::string::npos);
    const RewrittenPage big = Rewrite("<style>" + rules + "</style>" + Repeat("<span>x</span>", 7000));
    ASSERT_EQ(big.Verdict, HtmlPageVerdict::Fine);
    EXPECT_EQ(big.Html.find("<style>"), std::string::npos);
}

// What Qt builds from the rewrite is what the rewrite wrote: a page whose
// bounds hold there holds them in the document too.
TEST(RewriteBoundsInQt, TheDocumentKeepsTheRewrittenStructure)
{
    const RewrittenPage page = Rewrite("<p x=a\"b>" + NestedTables(6) + "<p>after");
    ASSERT_EQ(page.Verdict, HtmlPageVerdict::Fine);
    QTextDocument document;
    document.setHtml(QString::fromStdString(page.Html));
    HtmlPageLimits five;
    five.MaxTableDepth = 5;
    EXPECT_EQ(CheckDocument(document), HtmlPageVerdict::Fine);
    EXPECT_EQ(CheckDocument(document, five), HtmlPageVerdict::TooDeep);
}

// The rewrite counts a paragraph's letters as Qt counts them (in UTF-16
// units, two for an emoji), so the two never disagree on a page.
TEST(RewriteBoundsInQt, CountsLettersAsQtDoes)
{
    for (const int emoji : {16000, 16384, 16385, 17000}) {
        std::string letters;
        for (int i = 0; i < emoji; ++i) letters += "\U0001F37A";
        const RewrittenPage page = Rewrite("<p>" + letters + "</p>");
        HtmlPageVerdict shown = page.Verdict;
        if (page.Verdict == HtmlPageVerdict::Fine) {
            QTextDocument document;
            document.setHtml(QString::fromStdString(page.Html));
            shown = CheckDocument(document);
        }
        EXPECT_EQ(page.Verdict, shown) << emoji << " emoji";
        // With a break opportunity after every 100, the bound falls near 16,300.
        if (emoji == 16000 || emoji == 17000) {
            EXPECT_EQ(page.Verdict, emoji == 16000 ? HtmlPageVerdict::Fine : HtmlPageVerdict::TooLarge)
                << emoji << " emoji";
        }
    }
}

// Pictures are counted per paragraph before Qt imports the page (its import
// pays for each with a walk over the paragraph), where Qt's own document
// has its paragraphs: a page the rewrite passes is passed by the check of
// Qt's document, and the other way round.
TEST(RewriteBoundsInQt, CountsPicturesPerParagraphAsQtDoes)
{
    const std::string over = Repeat("<img src=small.png>", 201);
    const std::string half = Repeat("<img src=small.png>", 101);
    const struct {
        const char* Name;
        std::string Html;
        HtmlPageVerdict Expected;
    } cases[] = {
        {"one paragraph", over, HtmlPageVerdict::TooLarge},
        {"lines of one paragraph", half + "<br>" + half, HtmlPageVerdict::TooLarge},
        {"inside inline elements", "<b>" + half + "</b><a href=x>" + half + "</a>", HtmlPageVerdict::TooLarge},
        {"two paragraphs", "<p>" + half + "<p>" + half, HtmlPageVerdict::Fine},
        {"before and after a div", half + "<div>x</div>" + half, HtmlPageVerdict::Fine},
        {"two list items", "<ul><li>" + half + "<li>" + half + "</ul>", HtmlPageVerdict::Fine},
        {"two cells", "<table><tr><td>" + half + "<td>" + half + "</table>", HtmlPageVerdict::Fine},
        {"two lines of a pre", "<pre>" + half + "\n" + half + "</pre>", HtmlPageVerdict::Fine},
    };
    HtmlPageLimits unbounded;
    unbounded.MaxBlockPictures = 100000;
    for (const auto& c : cases) {
        EXPECT_EQ(Rewrite(c.Html).Verdict, c.Expected) << c.Name;
        const RewrittenPage page = RewriteHtmlPage(c.Html, "/page.htm", &FromSheets, unbounded);
        ASSERT_EQ(page.Verdict, HtmlPageVerdict::Fine) << c.Name;
        QTextDocument document;
        document.setHtml(QString::fromStdString(page.Html));
        EXPECT_EQ(CheckDocument(document), c.Expected) << c.Name;
    }
}

// Every page of our own help passes, and keeps its text.
TEST(RewriteHtmlPage, PassesOurOwnHelpPages)
{
    const QDir sources(QStringLiteral(VINTREL_HELP_SOURCES));
    const QStringList pages = sources.entryList({QStringLiteral("*.htm")});
    ASSERT_GE(pages.size(), 5);
    for (const QString& page : pages) {
        QFile file(sources.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string html = file.readAll().toStdString();
        EXPECT_EQ(ShownAs(html), HtmlPageVerdict::Fine) << page.toStdString();
    }
}

}  // namespace
}  // namespace vintrel

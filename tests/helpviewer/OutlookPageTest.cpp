// The help page on the result's hint: its example is what the program says,
// and it names the sources of its figures.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTextDocument>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "helpviewer/HelpReader.h"
#include "model/DrivingLimit.h"
#include "ui/ResultHint.h"

namespace vintrel {
namespace {

QString Page(const std::string& name)
{
    const HelpBundle help = ReadHelpFile(std::filesystem::path(test::BuiltChm().toStdString()));
    EXPECT_EQ(help.Status, ChmError::None);
    for (const HelpObject& object : help.Objects)
        if (object.Name == name && object.Type == HelpObject::Kind::Page) return QString::fromStdString(object.Text);
    ADD_FAILURE() << "the help file has no page " << name;
    return {};
}

QString OutlookPage()
{
    return Page("/outlook.htm");
}

TEST(OutlookHelpPage, ShowsTheHintAsTheProgramWritesIt)
{
    const QString html = OutlookPage();
    const qsizetype start = html.indexOf(QStringLiteral("<pre>"));
    const qsizetype end = html.indexOf(QStringLiteral("</pre>"));
    ASSERT_GE(start, 0);
    ASSERT_GT(end, start);
    const QString example = html.mid(start + 5, end - start - 5);

    // Four drinks at ten to midnight, as the page says.
    const QDateTime now(QDate(2026, 12, 15), QTime(23, 50), Qt::UTC);
    EXPECT_EQ(example, ResultHint(0.094, 80, now, now, QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_TRUE(html.contains(QStringLiteral("For four drinks (0.094) at 11:50 PM")));
}

TEST(OutlookHelpPage, NamesItsSourcesAndWhatTheEstimateCannotKnow)
{
    QTextDocument doc;
    doc.setHtml(OutlookPage());
    const QString text = doc.toPlainText().simplified();
    for (const char* fact :
         {"Watson, P. E., Watson, I. D., Batt, R. D.", "American Journal of Clinical Nutrition 33 (1980): 27-39",
          "Searle, J. Alcohol calculations and their uncertainty. Medicine, Science and the Law, published online 1 "
          "April 2014, doi:10.1177/0025802414524385",
          "Gullberg, R. G. Estimating the uncertainty associated with Widmark's equation",
          "(error propagation); in his worked example a calculated 0.120 came out with a standard uncertainty of "
          "0.0255, a coefficient of variation of about 21 percent",
          "not a comparison of calculated with measured concentrations",
          "International Journal of Legal Medicine 122 (2008): 129-134", "1,090 drinking drivers", "0.019 per hour",
          "the middle 95 percent of them (from the 2.5th to the 97.5th percentile) lay between 0.011 and 0.033 per "
          "hour",
          "could not check", "count down with the clock", "Food", "Absorption still under way", "Medication",
          "Tolerance", "no proof that you are fit to drive"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(fact))) << fact;
    // What the page said wrongly before.
    for (const char* wrong : {"97.5 percent of them", "Gullberg found", "Science and the Law (2015)"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(wrong))) << wrong;
}

// The page on the driving limit: every limit the menu offers, the places the
// menu names, a dated source each, and that local rules differ and change.
TEST(LimitHelpPage, ListsEachLimitWithItsPlacesAndADatedSource)
{
    QTextDocument doc;
    doc.setHtml(Page("/limit.htm"));
    const QString text = doc.toPlainText();
    for (const DrivingLimitChoice& choice : DrivingLimits) {
        const QString limit = QString::number(choice.Thousandths / 1000.0, 'f', 2);
        // The limit's own paragraph, up to the next one.
        const qsizetype start = text.indexOf(limit + QStringLiteral(": "));
        ASSERT_GE(start, 0) << limit.toStdString();
        const QString item = text.mid(start, text.indexOf(QLatin1Char('\n'), start) - start).simplified();
        for (const QString& place : QString::fromLatin1(choice.Where).split(QStringLiteral(", ")))
            EXPECT_TRUE(item.contains(place)) << limit.toStdString() << ": " << place.toStdString();
        EXPECT_TRUE(item.contains(QStringLiteral("Source"))) << item.toStdString();
        EXPECT_TRUE(item.contains(QStringLiteral("2018"))) << item.toStdString();
    }
    const QString all = text.simplified();
    for (const char* fact : {"Local rules differ and change.", "Novice drivers", "professional drivers",
                             "countries change their limits", "Right-click the mug, or press the Menu key or Shift+F10",
                             "have not checked each one against the law as it stands today"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(fact))) << fact;
}

}  // namespace
}  // namespace vintrel

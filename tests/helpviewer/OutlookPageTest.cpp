// The help page on the result's hint: its example is what the program says,
// and it names the sources of its figures.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTextDocument>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "TestFiles.h"
#include "helpviewer/HelpReader.h"
#include "ui/ResultHint.h"

namespace vintrel {
namespace {

QString OutlookPage()
{
    const HelpBundle help = ReadHelpFile(std::filesystem::path(test::BuiltChm().toStdString()));
    EXPECT_EQ(help.Status, ChmError::None);
    for (const HelpObject& object : help.Objects)
        if (object.Name == "/outlook.htm" && object.Type == HelpObject::Kind::Page)
            return QString::fromStdString(object.Text);
    ADD_FAILURE() << "the help file has no page /outlook.htm";
    return {};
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
    EXPECT_EQ(example, ResultHint(0.094, now, QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_TRUE(html.contains(QStringLiteral("For four drinks (0.094) at 11:50 PM")));
}

TEST(OutlookHelpPage, NamesItsSourcesAndWhatTheEstimateCannotKnow)
{
    QTextDocument doc;
    doc.setHtml(OutlookPage());
    const QString text = doc.toPlainText().simplified();
    for (const char* fact :
         {"Watson, P. E., Watson, I. D., Batt, R. D.", "American Journal of Clinical Nutrition 33 (1980): 27-39",
          "Searle, J. Alcohol calculations and their uncertainty. Medicine, Science and the Law (2015)", "Gullberg",
          "21 percent", "International Journal of Legal Medicine 122 (2008): 129-134", "1,090 drinking drivers",
          "0.019 per hour", "between 0.011 and 0.033 per hour", "Food", "Absorption still under way", "Medication",
          "Tolerance", "no proof that you are fit to drive"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(fact))) << fact;
}

}  // namespace
}  // namespace vintrel

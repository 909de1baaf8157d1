// The built-in help text: every section in order, the fixed lines exactly,
// and the same facts as the compiled help file.
#include <QFile>
#include <QStringList>
#include <QTextDocument>
#include <algorithm>
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "helpviewer/HelpReader.h"

namespace vintrel {
namespace {

QString CompiledHelpText()
{
    QFile file(QStringLiteral(":/help.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

QStringList Lines()
{
    return CompiledHelpText().split(QLatin1Char('\n'));
}

const QStringList Headings{"Summary",
                           "The Basics",
                           "Advanced Features",
                           "The size of \"one drink\"",
                           "Number of calories in drinks",
                           "Women get drunk easier than men",
                           "Big people can drink more",
                           "Install",
                           "Uninstall",
                           "Saved Settings",
                           "Legal Stuff",
                           "References",
                           "Revision History"};

// The lines between a heading and the next one.
QStringList Section(const QString& heading)
{
    const QStringList lines = Lines();
    const qsizetype start = lines.indexOf(heading);
    EXPECT_GE(start, 0) << heading.toStdString();
    QStringList body;
    for (qsizetype i = start + 1; i < lines.size() && !Headings.contains(lines[i]); ++i) body << lines[i];
    return body;
}

QString Joined(const QStringList& lines)
{
    return lines.join(QLatin1Char(' ')).simplified();
}

TEST(HelpText, IsCompiledIntoTheProgramUnchanged)
{
    EXPECT_EQ(CompiledHelpText(), QString::fromUtf8(test::ReadBytes(test::HelpTextFile())));
    EXPECT_FALSE(CompiledHelpText().contains(QLatin1Char('\r')));
}

TEST(HelpText, BeginsWithTheTwoTitleLines)
{
    const QStringList lines = Lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("VINTREL!   Blood Alcohol Calculator"));
    EXPECT_EQ(lines[1], QStringLiteral("Calculate the percentage of alcohol in your blood after drinking"));
    EXPECT_EQ(lines[2], QString());
}

TEST(HelpText, HasEverySectionInOrderEachHeadingOnItsOwnLine)
{
    const QStringList lines = Lines();
    qsizetype previous = 1;
    for (const QString& heading : Headings) {
        const qsizetype at = lines.indexOf(heading);
        ASSERT_GT(at, previous) << heading.toStdString();
        EXPECT_EQ(lines.count(heading), 1) << heading.toStdString();
        EXPECT_TRUE(lines[at - 1].isEmpty()) << heading.toStdString();
        ASSERT_LT(at + 1, lines.size());
        EXPECT_TRUE(lines[at + 1].isEmpty()) << heading.toStdString();
        EXPECT_FALSE(Joined(Section(heading)).isEmpty()) << heading.toStdString();
        previous = at;
    }
}

TEST(HelpText, NumbersTheInputsOneToFourThenFiveToEight)
{
    auto numbers = [](const QStringList& section) {
        QList<int> found;
        for (const QString& line : section) {
            const qsizetype dot = line.indexOf(QStringLiteral(". "));
            bool ok = false;
            const int n = dot > 0 ? line.left(dot).toInt(&ok) : 0;
            if (ok) found << n;
        }
        return found;
    };
    EXPECT_EQ(numbers(Section("The Basics")), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(numbers(Section("Advanced Features")), (QList<int>{5, 6, 7, 8}));
    EXPECT_EQ(numbers(Section("References")), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(HelpText, KeepsTheFixedLinesExactly)
{
    const QStringList legal = Section("Legal Stuff");
    EXPECT_TRUE(legal.contains(QStringLiteral(
        "This software is for educational purposes only. It is not to be used to determine fitness for driving a "
        "motor vehicle, operating machinery, or any other activity.")));
    EXPECT_TRUE(Section("Revision History").contains(QStringLiteral("2.00  Dec 01, 2003  Initial Public Release.")));
}

struct Fact {
    const char* Section;
    const char* Text;
};

// Facts the help must state; each must also be in the compiled help file.
const Fact Facts[] = {
    {"Summary", "The legal limit for driving in most places is 0.08."},
    {"The Basics", "a steady rate of 0.017 per hour"},
    {"The Basics", "At the legal limit of 0.080 and above the text turns red."},
    {"The Basics", "horizontal bar graph"},
    {"The Basics", "The words \"Help\", \"Exit\" and \"Advanced\" on the mug act as buttons"},
    {"The Basics", "Vintrel opens at the same place the next time you start it."},
    {"The Basics", "Rest the mouse on the result, on the bar graph or on the description under it, and a hint"},
    {"The Basics", "while Vintrel stays open its times count down with the clock"},
    {"The Basics",
     "Right-click the mug, or press the Menu key or Shift+F10, to choose the legal limit where you drive"},
    {"Advanced Features", "By Watson's method age affects men only"},
    {"Advanced Features", "One ounce is about 30 millilitres."},
    {"Advanced Features", "so 80 proof liquor is entered as 40.0."},
    {"The size of \"one drink\"", "One drink is taken as 0.6 ounces of pure alcohol."},
    {"The size of \"one drink\"", "14.3 ounces of light beer at 4.2 % alcohol"},
    {"The size of \"one drink\"", "1.2 ounces of 100 proof liquor (50 % alcohol)"},
    {"The size of \"one drink\"", "5.5 ounces of wine at 11 % alcohol"},
    {"The size of \"one drink\"", "= 0.55 ounces, about 8.3 percent less."},
    {"The size of \"one drink\"", "= 0.504 ounces, about 16 percent less."},
    {"Number of calories in drinks", "about 163 calories per ounce"},
    {"Women get drunk easier than men", "a man is estimated at 0.066, a woman at 0.086"},
    {"Big people can drink more", "subtracts 0.017 for every hour"},
    {"Install", "sudo apt install ./vintrel_2.0.0_amd64.deb"},
    {"Install", "./scripts/start.sh"},
    {"Uninstall", "sudo apt remove vintrel"},
    {"Uninstall", "~/.config/Vintrel"},
    {"Saved Settings", "~/.config/Vintrel/vintrel.reg"},
    {"Saved Settings", "$XDG_CONFIG_HOME"},
    {"Legal Stuff",
     "This software is for educational purposes only. It is not to be used to determine fitness for "
     "driving a motor vehicle, operating machinery, or any other activity."},
    {"References", "Widmark, E. M. P."},
    {"References", "Watson, P. E., Watson, I. D., Batt, R. D."},
    {"Revision History", "Initial Public Release."},
};

QString CompiledHelpPagesText()
{
    const HelpBundle help = ReadHelpFile(std::filesystem::path(test::BuiltChm().toStdString()));
    EXPECT_EQ(help.Status, ChmError::None);
    QString all;
    for (const char* page : {"/index.htm", "/basics.htm", "/advanced.htm", "/onedrink.htm", "/body.htm", "/install.htm",
                             "/legal.htm", "/outlook.htm", "/limit.htm"}) {
        const auto found = std::find_if(help.Objects.begin(), help.Objects.end(),
                                        [page](const HelpObject& o) { return o.Name == page; });
        EXPECT_NE(found, help.Objects.end()) << page;
        if (found == help.Objects.end()) continue;
        QTextDocument doc;
        doc.setHtml(QString::fromStdString(found->Text));
        all += doc.toPlainText() + QLatin1Char(' ');
    }
    return all.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x00D7), QLatin1Char('x')).simplified();
}

TEST(HelpText, StatesTheFactsInTheirSectionsAsTheCompiledHelpDoes)
{
    const QString pages = CompiledHelpPagesText();
    for (const Fact& fact : Facts) {
        const QString text = QString::fromUtf8(fact.Text);
        EXPECT_TRUE(Joined(Section(QString::fromUtf8(fact.Section))).contains(text))
            << fact.Section << ": " << fact.Text;
        QString inPages = text;
        inPages.replace(QChar(0x00D7), QLatin1Char('x'));
        EXPECT_TRUE(pages.contains(inPages)) << "compiled help lacks: " << fact.Text;
    }
}

TEST(HelpText, CaloriesFollowTheFiveDrinks)
{
    const QString calories = Joined(Section("Number of calories in drinks"));
    const QStringList expected{"Regular beer, 12.0 ounces: 148 calories", "Light beer, 14.3 ounces: 122 calories",
                               "80 proof liquor, 1.5 ounces: 98 calories", "100 proof liquor, 1.2 ounces: 98 calories",
                               "Wine, 5.5 ounces: 110 calories"};
    qsizetype previous = -1;
    for (const QString& line : expected) {
        const qsizetype at = calories.indexOf(line);
        EXPECT_GT(at, previous) << line.toStdString();
        previous = at;
    }
}

}  // namespace
}  // namespace vintrel

// The result's hint: its text in two locales at fixed times, and on the mug,
// where it follows every recalculation on the number, the gauge and the
// description and is what screen readers read as the result's description.

#include <QAccessible>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <gtest/gtest.h>
#include <ostream>

#include "platform/Meter.h"
#include "platform/SpinEdit.h"
#include "tests/RowName.h"
#include "tests/ui/CalculatorWindowFixture.h"
#include "ui/ResultHint.h"

using uitest::CalculatorWindowTest;

namespace {

const QString Disclaimer = QStringLiteral("This is an estimate, no proof that you are fit to drive.");

struct HintCase {
    const char* name;
    QLocale::Language language;
    QLocale::Territory territory;
    double shown;
    QTime now;
    const char* hint;
};

void PrintTo(const HintCase& c, std::ostream* os)
{
    *os << c.name;
}

class HintText : public ::testing::TestWithParam<HintCase> {};

TEST_P(HintText, TellsTimesInTheLocalesClock)
{
    const HintCase& c = GetParam();
    const QDateTime now(QDate(2026, 12, 15), c.now, Qt::UTC);
    EXPECT_EQ(vintrel::ResultHint(c.shown, now, QLocale(c.language, c.territory)), QString::fromUtf8(c.hint));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HintText,
    ::testing::Values(HintCase{"OverTheLimitAcrossMidnight_enUS", QLocale::English, QLocale::UnitedStates, 0.094,
                               QTime(23, 50),
                               "Under 0.080 in about 55 min, around 12:45 AM tomorrow.\n"
                               "Down to 0.000 in about 5 h 35 min, around 5:25 AM tomorrow.\n"
                               "Most people would measure between about 0.074 and 0.114.\n"
                               "Counted from now at 0.017 per hour, as if you had just stopped drinking.\n"
                               "This is an estimate, no proof that you are fit to drive."},
                      HintCase{"OverTheLimitAcrossMidnight_deDE", QLocale::German, QLocale::Germany, 0.094,
                               QTime(23, 50),
                               "Under 0,080 in about 55 min, around 00:45 tomorrow.\n"
                               "Down to 0,000 in about 5 h 35 min, around 05:25 tomorrow.\n"
                               "Most people would measure between about 0,074 and 0,114.\n"
                               "Counted from now at 0,017 per hour, as if you had just stopped drinking.\n"
                               "This is an estimate, no proof that you are fit to drive."},
                      // The C locale would write seconds; a whole five minutes needs none.
                      HintCase{"UnderTheLimit_C", QLocale::C, QLocale::AnyTerritory, 0.066, QTime(12, 0),
                               "Down to 0.000 in about 3 h 55 min, around 15:55.\n"
                               "Most people would measure between about 0.052 and 0.080.\n"
                               "Counted from now at 0.017 per hour, as if you had just stopped drinking.\n"
                               "This is an estimate, no proof that you are fit to drive."},
                      HintCase{"UnderTheLimit_enUS", QLocale::English, QLocale::UnitedStates, 0.066, QTime(12, 0),
                               "Down to 0.000 in about 3 h 55 min, around 3:55 PM.\n"
                               "Most people would measure between about 0.052 and 0.080.\n"
                               "Counted from now at 0.017 per hour, as if you had just stopped drinking.\n"
                               "This is an estimate, no proof that you are fit to drive."},
                      HintCase{"NothingLeft_deDE", QLocale::German, QLocale::Germany, 0.0, QTime(12, 0),
                               "Nothing left to eliminate: the estimate is 0,000.\n"
                               "This is an estimate, no proof that you are fit to drive."},
                      HintCase{"TheClampTellsTheLeastTimes_deDE", QLocale::German, QLocale::Germany, 0.5, QTime(20, 0),
                               "Under 0,080 in at least 24 h 45 min, not before 20:45 tomorrow.\n"
                               "Down to 0,000 in at least 29 h 25 min, not before 01:25 the day after tomorrow.\n"
                               "The estimate stops at 0,500; the real value may be higher.\n"
                               "Counted from now at 0,017 per hour, as if you had just stopped drinking.\n"
                               "This is an estimate, no proof that you are fit to drive."}),
    vintrel::test::RowName());

// What a pause of the mouse over the widget shows.
QString ToolTipShownOver(QWidget* w)
{
    QToolTip::hideText();
    const QPoint middle = w->rect().center();
    QHelpEvent event(QEvent::ToolTip, middle, w->mapToGlobal(middle));
    QApplication::sendEvent(w, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QString AccessibleDescription(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Description) : QString();
}

TEST_F(CalculatorWindowTest, TheHintComesRightAfterTheFirstPaint)
{
    // A recalculation before the mug is on screen, as loading the settings
    // makes, leaves the clock unread.
    form = std::make_unique<TForm1>(profile);
    form->CalcBloodAlcohol();
    EXPECT_EQ(Panel(), "0.066");
    EXPECT_TRUE(form->BloodAlcoholPanel->toolTip().isEmpty());
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !profile.FirstPaintPending; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->BloodAlcoholPanel->toolTip().isEmpty(); }, 5000));
    EXPECT_TRUE(form->BloodAlcoholPanel->toolTip().startsWith("Down to 0.000 in about 3 h 55 min, around "));
    EXPECT_EQ(AccessibleDescription(form->BloodAlcoholPanel), form->BloodAlcoholPanel->toolTip());
}

TEST_F(CalculatorWindowTest, TheHintFollowsEveryRecalculation)
{
    Start();
    const auto hint = [this] { return form->BloodAlcoholPanel->toolTip(); };
    const auto lines = [&] { return hint().split(QLatin1Char('\n')); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hint().isEmpty(); }, 5000));

    // The first result: under the limit, so only the way down to 0.000.
    ASSERT_EQ(Panel(), "0.066");
    ASSERT_EQ(lines().size(), 4) << hint().toStdString();
    EXPECT_TRUE(lines()[0].startsWith("Down to 0.000 in about 3 h 55 min, around ")) << hint().toStdString();
    EXPECT_EQ(lines()[1], "Most people would measure between about 0.052 and 0.080.");
    EXPECT_EQ(lines().last(), Disclaimer);

    Type(form->NumDrinksSpinEd, "4");
    ASSERT_EQ(Panel(), "0.094");
    ASSERT_EQ(lines().size(), 5) << hint().toStdString();
    EXPECT_TRUE(lines()[0].startsWith("Under 0.080 in about 55 min, around ")) << hint().toStdString();
    EXPECT_TRUE(lines()[1].startsWith("Down to 0.000 in about 5 h 35 min, around ")) << hint().toStdString();
    EXPECT_EQ(lines()[2], "Most people would measure between about 0.074 and 0.114.");
    EXPECT_FALSE(Qt::mightBeRichText(hint()));
    EXPECT_EQ(form->Meter1->toolTip(), hint());
    EXPECT_EQ(form->Memo1->toolTip(), hint());
    EXPECT_EQ(AccessibleDescription(form->BloodAlcoholPanel), hint());

    // The pause of the mouse shows it over each of the three, the description
    // box through its text area.
    for (QWidget* w : std::initializer_list<QWidget*>{form->BloodAlcoholPanel, form->Meter1, form->Memo1->viewport()})
        EXPECT_EQ(ToolTipShownOver(w), hint()) << w->objectName().toStdString();
    QToolTip::hideText();

    // An empty box gives no result: the hint stays with the display.
    const QString before = hint();
    Type(form->NumDrinksSpinEd, "");
    EXPECT_EQ(Panel(), "0.094");
    EXPECT_EQ(hint(), before);

    Type(form->NumDrinksSpinEd, "0");
    ASSERT_EQ(Panel(), "0.000");
    EXPECT_EQ(hint(), "Nothing left to eliminate: the estimate is 0.000.\n" + Disclaimer);
    EXPECT_EQ(AccessibleDescription(form->BloodAlcoholPanel), hint());
    EXPECT_EQ(form->Memo1->toolTip(), hint());
}

}  // namespace

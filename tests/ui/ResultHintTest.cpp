// The result's hint: its text in two locales at fixed times, and on the mug,
// where it follows every recalculation on the number, the gauge and the
// description and is what screen readers read as the result's description.

#include <QAccessible>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimeZone>
#include <QTimer>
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

const QTimeZone Berlin("Europe/Berlin");

QDateTime Utc(int day, int hours, int minutes, int seconds = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hours, minutes, seconds), Qt::UTC);
}

// Europe changes to summer time on 29 March 2026, at 02:00 that is 03:00.
QDateTime InBerlin(int month, int day, int hours, int minutes)
{
    return QDateTime(QDate(2026, month, day), QTime(hours, minutes), Berlin);
}

struct HintCase {
    const char* name;
    QLocale::Language language;
    QLocale::Territory territory;
    double shown;
    int limit;
    QDateTime taken;
    QDateTime now;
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
    ASSERT_TRUE(Berlin.isValid());
    EXPECT_EQ(vintrel::ResultHint(c.shown, c.limit, c.taken, c.now, QLocale(c.language, c.territory)),
              QString::fromUtf8(c.hint));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HintText,
    ::testing::Values(
        HintCase{"OverTheLimitAcrossMidnight_enUS", QLocale::English, QLocale::UnitedStates, 0.094, 80, Utc(15, 23, 50),
                 Utc(15, 23, 50),
                 "Under 0.080 in about 55 min, around 12:45 AM tomorrow.\n"
                 "Down to 0.000 in about 5 h 35 min, around 5:25 AM tomorrow.\n"
                 "Most people would measure between about 0.074 and 0.114.\n"
                 "Counted from 11:50 PM at 0.017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"OverTheLimitAcrossMidnight_deDE", QLocale::German, QLocale::Germany, 0.094, 80, Utc(15, 23, 50),
                 Utc(15, 23, 50),
                 "Under 0,080 in about 55 min, around 00:45 tomorrow.\n"
                 "Down to 0,000 in about 5 h 35 min, around 05:25 tomorrow.\n"
                 "Most people would measure between about 0,074 and 0,114.\n"
                 "Counted from 23:50 at 0,017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        // Half an hour on and past midnight: the same moment,
        // half an hour nearer, and no longer tomorrow.
        HintCase{"HalfAnHourLaterPastMidnight_deDE", QLocale::German, QLocale::Germany, 0.066, 80, Utc(15, 23, 40),
                 Utc(16, 0, 10),
                 "Down to 0,000 in about 3 h 25 min, around 03:35.\n"
                 "Most people would measure between about 0,052 and 0,080.\n"
                 "Counted from 23:40 yesterday at 0,017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"UnderTheLimitSinceAround_enUS", QLocale::English, QLocale::UnitedStates, 0.094, 80, Utc(15, 23, 50),
                 Utc(16, 0, 50),
                 "Under 0.080 since around 12:45 AM.\n"
                 "Down to 0.000 in about 4 h 35 min, around 5:25 AM.\n"
                 "Most people would measure between about 0.074 and 0.114.\n"
                 "Counted from 11:50 PM yesterday at 0.017 per hour, as if you had stopped drinking "
                 "then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        // The C locale would write seconds; a whole five minutes needs none.
        HintCase{"UnderTheLimit_C", QLocale::C, QLocale::AnyTerritory, 0.066, 80, Utc(15, 12, 0), Utc(15, 12, 0),
                 "Down to 0.000 in about 3 h 55 min, around 15:55.\n"
                 "Most people would measure between about 0.052 and 0.080.\n"
                 "Counted from 12:00 at 0.017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"UnderTheLimit_enUS", QLocale::English, QLocale::UnitedStates, 0.066, 80, Utc(15, 12, 0),
                 Utc(15, 12, 0),
                 "Down to 0.000 in about 3 h 55 min, around 3:55 PM.\n"
                 "Most people would measure between about 0.052 and 0.080.\n"
                 "Counted from 12:00 PM at 0.017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"OneThousandthHasARange_C", QLocale::C, QLocale::AnyTerritory, 0.001, 80, Utc(15, 12, 0),
                 Utc(15, 12, 0),
                 "Down to 0.000 in about 5 min, around 12:05.\n"
                 "Most people would measure between about 0.000 and 0.002.\n"
                 "Counted from 12:00 at 0.017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"NothingLeft_deDE", QLocale::German, QLocale::Germany, 0.0, 80, Utc(15, 12, 0), Utc(16, 12, 0),
                 "Nothing left to eliminate: the estimate is 0,000.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"TheClampTellsTheLeastTimes_deDE", QLocale::German, QLocale::Germany, 0.5, 80, Utc(15, 20, 0),
                 Utc(15, 20, 0),
                 "Under 0,080 in at least 24 h 45 min, not before 20:45 tomorrow.\n"
                 "Down to 0,000 in at least 29 h 25 min, not before 01:25 the day after tomorrow.\n"
                 "The estimate stops at 0,500; the real value may be higher.\n"
                 "Counted from 20:00 at 0,017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"TheClampTwoDaysOn_deDE", QLocale::German, QLocale::Germany, 0.5, 80, Utc(15, 20, 0), Utc(17, 3, 0),
                 "Under 0,080 not before 20:45 yesterday.\n"
                 "Down to 0,000 not before 01:25.\n"
                 "The estimate stops at 0,500; the real value may be higher.\n"
                 "Counted from 20:00 on 15.12.26 at 0,017 per hour, as if you had stopped drinking "
                 "then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        // 5 h 30 min after 01:00 winter time is 07:30 summer time.
        HintCase{"AcrossTheChangeToSummerTime_deDE", QLocale::German, QLocale::Germany, 0.094, 80,
                 InBerlin(3, 29, 1, 0), InBerlin(3, 29, 1, 0),
                 "Under 0,080 in about 55 min, around 01:55.\n"
                 "Down to 0,000 in about 5 h 35 min, around 07:35.\n"
                 "Most people would measure between about 0,074 and 0,114.\n"
                 "Counted from 01:00 at 0,017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        // At 04:00 summer time two hours have gone, not three.
        HintCase{"AfterTheChangeToSummerTime_deDE", QLocale::German, QLocale::Germany, 0.094, 80, InBerlin(3, 29, 1, 0),
                 InBerlin(3, 29, 4, 0),
                 "Under 0,080 since around 01:55.\n"
                 "Down to 0,000 in about 3 h 35 min, around 07:35.\n"
                 "Most people would measure between about 0,074 and 0,114.\n"
                 "Counted from 01:00 at 0,017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"UnderTheChosenLimit_enUS", QLocale::English, QLocale::UnitedStates, 0.066, 50, Utc(15, 12, 0),
                 Utc(15, 12, 0),
                 "Under 0.050 in about 1 h, around 1:00 PM.\n"
                 "Down to 0.000 in about 3 h 55 min, around 3:55 PM.\n"
                 "Most people would measure between about 0.052 and 0.080.\n"
                 "Counted from 12:00 PM at 0.017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"AtTheChosenLimit_C", QLocale::C, QLocale::AnyTerritory, 0.020, 20, Utc(15, 12, 0), Utc(15, 12, 0),
                 "Under 0.020 in about 5 min, around 12:05.\n"
                 "Down to 0.000 in about 1 h 10 min, around 13:10.\n"
                 "Most people would measure between about 0.016 and 0.024.\n"
                 "Counted from 12:00 at 0.017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"JustUnderTheChosenLimit_C", QLocale::C, QLocale::AnyTerritory, 0.019, 20, Utc(15, 12, 0),
                 Utc(15, 12, 0),
                 "Down to 0.000 in about 1 h 10 min, around 13:10.\n"
                 "Most people would measure between about 0.015 and 0.023.\n"
                 "Counted from 12:00 at 0.017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"NoTimeUnderALimitOfNothingButZero_C", QLocale::C, QLocale::AnyTerritory, 0.066, 0, Utc(15, 12, 0),
                 Utc(15, 12, 0),
                 "Under a limit of 0.000 only at 0.000.\n"
                 "Down to 0.000 in about 3 h 55 min, around 15:55.\n"
                 "Most people would measure between about 0.052 and 0.080.\n"
                 "Counted from 12:00 at 0.017 per hour, as if you had stopped drinking then.\n"
                 "This is an estimate, no proof that you are fit to drive."},
        HintCase{"NothingLeftUnderALimitOfZero_C", QLocale::C, QLocale::AnyTerritory, 0.0, 0, Utc(15, 12, 0),
                 Utc(15, 12, 0),
                 "Nothing left to eliminate: the estimate is 0.000.\n"
                 "This is an estimate, no proof that you are fit to drive."}),
    vintrel::test::RowName());

struct ChangeCase {
    const char* name;
    double shown;
    QDateTime taken;
    QDateTime now;
    QDateTime next;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HintChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(HintChange, IsTheNextStepOrMidnight)
{
    const ChangeCase& c = GetParam();
    const QDateTime next = vintrel::NextHintChange(c.shown, 80, c.taken, c.now);
    EXPECT_EQ(next, c.next) << next.toString(Qt::ISODateWithMs).toStdString();
    // The text holds until then, and changes then.
    if (!c.next.isValid()) return;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(vintrel::ResultHint(c.shown, 80, c.taken, c.next.addMSecs(-1), locale),
              vintrel::ResultHint(c.shown, 80, c.taken, c.now, locale));
    EXPECT_NE(vintrel::ResultHint(c.shown, 80, c.taken, c.next, locale),
              vintrel::ResultHint(c.shown, 80, c.taken, c.now, locale));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HintChange,
    ::testing::Values(
        // 0.066 reaches 0.000 13,870,588.2 ms after 12:00: 46 whole steps and 70,588.2 ms.
        ChangeCase{"FirstStepOfTheWayDown", 0.066, Utc(15, 12, 0), Utc(15, 12, 0), Utc(15, 12, 1, 10).addMSecs(590)},
        ChangeCase{"MidnightComesFirst", 0.066, Utc(15, 23, 40), Utc(15, 23, 59, 59), Utc(16, 0, 0)},
        ChangeCase{"OnlyMidnightOnceAllHaveRunOut", 0.017, Utc(15, 12, 0), Utc(15, 15, 0), Utc(16, 0, 0)},
        ChangeCase{"NothingAtZero", 0.0, Utc(15, 12, 0), Utc(15, 12, 0), QDateTime()},
        // Ten seconds into summer time, counted as elapsed time.
        ChangeCase{"AcrossTheChangeToSummerTime", 0.066, InBerlin(3, 29, 1, 59), InBerlin(3, 29, 1, 59),
                   InBerlin(3, 29, 3, 0).addMSecs(10'590)}),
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
    // 0.094 reaches 0.000 exactly on a step: a millisecond on, its count is
    // a step shorter. The clock stands still here.
    const QDateTime now = QDateTime::currentDateTime();
    form->SetClock([now] { return now; });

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
    for (QWidget* w : std::initializer_list<QWidget*>{form->BloodAlcoholPanel, form->Meter1, form->Memo1->viewport()}) {
        const QString shown = ToolTipShownOver(w);
        EXPECT_EQ(shown, hint()) << w->objectName().toStdString();
    }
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

// The mug's clock is the test's: the hint counts down as it moves, wakes
// only when its text changes or a minute has gone, and catches up with a
// jump of the clock when it is next shown.
TEST_F(CalculatorWindowTest, TheHintCountsDownWithTheClock)
{
    QDateTime now = Utc(15, 23, 40);
    form = std::make_unique<TForm1>(profile);
    form->SetClock([&now] { return now; });
    warning = std::make_unique<TForm4>(profile);
    form->SetWarningWindow(warning.get());
    form->show();
    const auto hint = [this] { return form->BloodAlcoholPanel->toolTip(); };
    const auto firstLine = [&] { return hint().split(QLatin1Char('\n')).first(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hint().isEmpty(); }, 5000));
    QTimer* timer = form->HintTimer();
    const auto tick = [timer] {
        ASSERT_TRUE(timer->isActive());
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    };

    EXPECT_EQ(firstLine(), "Down to 0.000 in about 3 h 55 min, around 3:35 AM tomorrow.");
    EXPECT_TRUE(hint().contains("Counted from 11:40 PM at 0.017 per hour"));
    // The text next changes 70.59 s on; the timer wakes after a minute.
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 60'000);

    now = now.addSecs(60);
    tick();
    EXPECT_EQ(firstLine(), "Down to 0.000 in about 3 h 55 min, around 3:35 AM tomorrow.");
    EXPECT_EQ(timer->interval(), 10'590);

    // The half hour: past midnight, half an hour nearer.
    now = Utc(16, 0, 10);
    tick();
    EXPECT_EQ(firstLine(), "Down to 0.000 in about 3 h 25 min, around 3:35 AM.");
    EXPECT_TRUE(hint().contains("Counted from 11:40 PM yesterday at 0.017 per hour"));
    EXPECT_EQ(AccessibleDescription(form->BloodAlcoholPanel), hint());
    EXPECT_EQ(form->Memo1->toolTip(), hint());
    EXPECT_EQ(timer->interval(), 60'000);

    // The machine slept five hours: the timer has not come, the pause of the
    // mouse reads the clock.
    now = Utc(16, 5, 10);
    EXPECT_EQ(ToolTipShownOver(form->BloodAlcoholPanel).split(QLatin1Char('\n')).first(),
              "Down to 0.000 since around 3:35 AM.");
    QToolTip::hideText();
    EXPECT_EQ(AccessibleDescription(form->BloodAlcoholPanel), hint());

    // Nothing to count at 0.000: no timer.
    Type(form->NumDrinksSpinEd, "0");
    EXPECT_EQ(hint(), "Nothing left to eliminate: the estimate is 0.000.\n" + Disclaimer);
    EXPECT_FALSE(timer->isActive());

    // A new value counts from now; the same value again keeps counting.
    Type(form->NumDrinksSpinEd, "3");
    EXPECT_EQ(firstLine(), "Down to 0.000 in about 3 h 55 min, around 9:05 AM.");
    now = now.addSecs(10 * 60);
    form->CalcBloodAlcohol();
    EXPECT_EQ(firstLine(), "Down to 0.000 in about 3 h 45 min, around 9:05 AM.");
    EXPECT_TRUE(hint().contains("Counted from 5:10 AM at 0.017 per hour"));
}

}  // namespace

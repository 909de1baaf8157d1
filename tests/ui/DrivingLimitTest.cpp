// The driving limit on the mug: chosen from its menu by the keyboard and the
// mouse, it moves where the result turns red and the warning opens, the mark
// on the gauge and the hint's times, and it is remembered.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <ostream>

#include "model/DrivingLimit.h"
#include "platform/Meter.h"
#include "platform/SpinEdit.h"
#include "tests/RowName.h"
#include "tests/ui/CalculatorWindowFixture.h"
#include "ui/Unit1.h"
#include "ui/Unit4.h"

using uitest::CalculatorWindowTest;

namespace {

const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

QMenu* OpenMenu(TForm1& form)
{
    return QTest::qWaitFor([&] { return form.LimitMenu()->isVisible(); }, 5000) ? form.LimitMenu() : nullptr;
}

QStringList Items(QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions()) items << (action->isChecked() ? "* " : "  ") + action->text();
    return items;
}

TEST_F(CalculatorWindowTest, TheLimitMenuOpensFromTheKeyboardAndTheMouse)
{
    Start();
    // Shift+F10 and the Menu key, with the focus in the drinks box.
    for (const auto& [key, modifiers] : {std::pair(Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)),
                                         std::pair(Qt::Key_Menu, Qt::KeyboardModifiers())}) {
        ASSERT_TRUE(form->NumDrinksSpinEd->hasFocus());
        QTest::keyClick(form->NumDrinksSpinEd, key, modifiers);
        QMenu* menu = OpenMenu(*form);
        ASSERT_NE(menu, nullptr) << key;
        EXPECT_EQ(menu->accessibleName(), "Driving limit");
        EXPECT_EQ(Items(menu), (QStringList{"* Limit 0.08: United States, Canada's criminal code, England",
                                            "  Limit 0.05: most of Europe, Australia, Scotland",
                                            "  Limit 0.03: Japan, India", "  Limit 0.02: Sweden, Norway, Poland",
                                            "  Limit 0.00: novice or professional drivers in many countries"}));
        // Under the result, with the current limit ready for Enter.
        EXPECT_EQ(menu->activeAction(), menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000));
        form->activateWindow();
        form->NumDrinksSpinEd->setFocus();
    }
    // A right click on the mug, through the window as the window system sends it.
    const QPoint onGlass = form->Bevel2->geometry().topLeft() + QPoint(5, 5);
    QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, onGlass);
    QMenu* menu = OpenMenu(*form);
    ASSERT_NE(menu, nullptr);
    // Choosing by keyboard: down to 0.05, then Enter.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(profile.DrivingLimit, 50);
    EXPECT_TRUE(profile.DrivingLimitChosen);
}

// Values at and around each limit, on the mug: red, the warning, the
// description, the mark on the gauge and the hint's first line.
struct MugLimitCase {
    const char* name;
    int limit;
    int weight;  // pounds, 3 drinks in 1 hour
    const char* shown;
    bool red;
    const char* hintStart;
};

void PrintTo(const MugLimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LimitOnTheMug : public CalculatorWindowTest, public ::testing::WithParamInterface<MugLimitCase> {};

TEST_P(LimitOnTheMug, GovernsRedTheWarningTheGaugeAndTheHint)
{
    const MugLimitCase& c = GetParam();
    Start();
    // Set as a whole, as a load does: typed, its first digits would be
    // results of their own. Then the limit is chosen, which judges the
    // value shown anew.
    form->BodyWeightSpinEd->SetValue(c.weight);
    form->ChooseDrivingLimit(c.limit);
    ASSERT_EQ(Panel(), c.shown);
    EXPECT_EQ(uitest::TextColour(form->BloodAlcoholPanel), c.red ? Red : Black);
    EXPECT_EQ(uitest::TextColour(form->Memo1, QPalette::Text), c.red ? Red : Black);
    EXPECT_EQ(warning->isVisible(), c.red);
    EXPECT_EQ(profile.WarningShown, c.red);
    if (c.red) {
        EXPECT_EQ(warning->Label1->text(), c.shown);
    }
    const bool belowTheDefault = c.red && QString(c.shown) < "0.080";
    if (belowTheDefault) {
        EXPECT_EQ(form->Memo1->toPlainText(), "Over legal limit. DO NOT DRIVE.");
    }
    // The scale's .08 is red only while it is the limit; the gauge marks any other.
    EXPECT_EQ(uitest::TextColour(form->Label3), c.limit == 80 ? Red : Black);
    EXPECT_EQ(form->Meter1->Mark(), c.limit == 80 ? -1 : c.limit / 2);
    EXPECT_EQ(form->Meter1->accessibleName(),
              c.limit == 80 ? QString("Blood alcohol gauge")
                            : QString("Blood alcohol gauge, limit at 0.0%1").arg(c.limit, 2, 10, QChar('0')));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->BloodAlcoholPanel->toolTip().isEmpty(); }, 5000));
    EXPECT_TRUE(form->BloodAlcoholPanel->toolTip().startsWith(c.hintStart))
        << form->BloodAlcoholPanel->toolTip().toStdString();

    // Under the limit again: the warning closes, and comes no more.
    if (c.red) {
        form->NumDrinksSpinEd->SetValue(0);
        EXPECT_FALSE(warning->isVisible());
        form->NumDrinksSpinEd->SetValue(3);
        EXPECT_EQ(Panel(), c.shown);
        EXPECT_FALSE(warning->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LimitOnTheMug,
    ::testing::Values(MugLimitCase{"Default_0_066", 80, 150, "0.066", false, "Down to 0.000 in about 3 h 55 min"},
                      MugLimitCase{"Default_0_080", 80, 111, "0.080", true, "Under 0.080 in about 5 min"},
                      MugLimitCase{"Fifty_0_049", 50, 216, "0.049", false, "Down to 0.000"},
                      MugLimitCase{"Fifty_0_050", 50, 213, "0.050", true, "Under 0.050 in about 5 min"},
                      MugLimitCase{"Fifty_0_066", 50, 150, "0.066", true, "Under 0.050 in about 1 h"},
                      MugLimitCase{"Thirty_0_029", 30, 362, "0.029", false, "Down to 0.000"},
                      MugLimitCase{"Twenty_0_029", 20, 362, "0.029", true, "Under 0.020 in about 35 min"},
                      MugLimitCase{"Zero_0_029", 0, 362, "0.029", true, "Under a limit of 0.000 only at 0.000."}),
    vintrel::test::RowName());

TEST_F(CalculatorWindowTest, AChosenLimitIsSavedAndComesBack)
{
    Start();
    form->ChooseDrivingLimit(30);
    form->close();
    const uitest::StoredSettings stored = uitest::ReadStoredSettings();
    EXPECT_EQ(stored.profile.DrivingLimit, 30);

    profile = vintrel::DrinkerProfile{};
    Start();
    EXPECT_EQ(profile.DrivingLimit, 30);
    EXPECT_FALSE(profile.DrivingLimitChosen);
    EXPECT_EQ(form->Meter1->Mark(), 15);
    EXPECT_EQ(uitest::TextColour(form->Label3), Black);
    EXPECT_EQ(uitest::TextColour(form->BloodAlcoholPanel), Red);  // 0.066
}

}  // namespace

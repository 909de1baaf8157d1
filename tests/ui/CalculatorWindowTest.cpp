// The mug as a user meets it: what shows at start, what each input does to
// the display, and what is saved and restored.

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTextEdit>
#include <csignal>
#include <gtest/gtest.h>
#include <utility>

#include "model/Effects.h"
#include "platform/CircleMark.h"
#include "platform/EventLabel.h"
#include "platform/Meter.h"
#include "platform/SpinEdit.h"
#include "platform/TerminationSignals.h"
#include "tests/RowName.h"
#include "tests/ui/CalculatorWindowFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Application.h"

using uitest::CalculatorWindowTest;
using uitest::ModelText;
using uitest::TextColour;
using vintrel::SpinEdit;

namespace uitest {

void CalculatorWindowTest::Type(SpinEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
}

QString CalculatorWindowTest::Panel() const
{
    return form->BloodAlcoholPanel->text();
}

}  // namespace uitest

namespace {

const QColor Black(0, 0, 0);
const QColor Red(255, 0, 0);

// A drinker of `weight` pounds after the default 3 drinks in 1 hour.
vintrel::DrinkerProfile Drinker(int weight, int drinks = 3)
{
    vintrel::DrinkerProfile p;
    p.BodyWeight = {true, weight};
    p.NumDrinks = {true, drinks};
    return p;
}

TEST_F(CalculatorWindowTest, FirstRunShowsTheDefaultDrinker)
{
    Start();
    EXPECT_TRUE(form->MaleShape->IsFilled());
    EXPECT_FALSE(form->FemaleShape->IsFilled());
    EXPECT_TRUE(form->PoundShape->IsFilled());
    EXPECT_FALSE(form->KiloShape->IsFilled());
    EXPECT_EQ(form->BodyWeightSpinEd->Text(), "150");
    EXPECT_EQ(form->NumDrinksSpinEd->Text(), "3");
    EXPECT_EQ(form->NumHoursSpinEd->Text(), "1");
    EXPECT_EQ(Panel(), "0.066");
    EXPECT_EQ(TextColour(form->BloodAlcoholPanel), Black);
    EXPECT_EQ(TextColour(form->BloodAlcoholLab), Black);
    EXPECT_EQ(TextColour(form->Memo1, QPalette::Text), Black);
    EXPECT_EQ(form->Memo1->toPlainText().toStdString(), vintrel::EffectDescription(0.066));
    EXPECT_EQ(form->Meter1->Position(), 33);
    EXPECT_TRUE(form->NumDrinksSpinEd->hasFocus());
    EXPECT_EQ(form->pos(), QPoint(100, 100));
    EXPECT_EQ(form->windowTitle(), "Vintrel");
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(CalculatorWindowTest, DrawsTheResultAndTheGaugeOnTheMug)
{
    Start();
    const QImage shot = uitest::Snapshot(form.get());
    // Panel: white inside its sunken border; gauge: 33 % of 176 pixels red.
    EXPECT_EQ(uitest::PixelAt(shot, 152, 272), QColor(Qt::white)) << "panel";
    EXPECT_EQ(uitest::PixelAt(shot, 37 + 10, 350), Red);
    EXPECT_EQ(uitest::PixelAt(shot, 37 + 60, 350), QColor(160, 160, 164));
    // The picture itself outside the controls.
    EXPECT_EQ(uitest::PixelAt(shot, 300, 200), QColor(form->Picture().pixel(300, 200)));
}

// ---- toggles ----

struct ToggleCase {
    const char* control;
    Qt::MouseButton button;
};

void PrintTo(const ToggleCase& c, std::ostream* os)
{
    *os << c.control << (c.button == Qt::LeftButton ? " left" : " right");
}

class ToggleTest : public CalculatorWindowTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTest, AnyControlOfAPairFlipsThePair)
{
    Start();
    auto* control = form->findChild<QWidget*>(GetParam().control);
    ASSERT_NE(control, nullptr);
    const bool sexPair = QString(GetParam().control).contains("ale");
    auto flag = [&] { return sexPair ? profile.IsMale : profile.UsePounds; };
    vintrel::CircleMark* first = sexPair ? form->MaleShape : form->PoundShape;
    vintrel::CircleMark* second = sexPair ? form->FemaleShape : form->KiloShape;

    QTest::mousePress(control, GetParam().button, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(control, GetParam().button, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(flag());
    EXPECT_FALSE(first->IsFilled());
    EXPECT_TRUE(second->IsFilled());
    vintrel::DrinkerProfile expected;
    (sexPair ? expected.IsMale : expected.UsePounds) = false;
    EXPECT_EQ(Panel(), ModelText(expected));
    EXPECT_EQ(form->BodyWeightSpinEd->Text(), "150");  // a unit switch keeps the number

    QTest::mousePress(control, GetParam().button, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(control, GetParam().button, Qt::NoModifier, QPoint(3, 3));
    EXPECT_TRUE(flag());
    EXPECT_TRUE(first->IsFilled());
    EXPECT_FALSE(second->IsFilled());
    EXPECT_EQ(Panel(), "0.066");
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ToggleTest,
    ::testing::Values(ToggleCase{"MaleShape", Qt::LeftButton}, ToggleCase{"MaleLab", Qt::LeftButton},
                      ToggleCase{"FemaleShape", Qt::RightButton}, ToggleCase{"FemaleLab", Qt::LeftButton},
                      ToggleCase{"PoundShape", Qt::LeftButton}, ToggleCase{"PoundLab", Qt::RightButton},
                      ToggleCase{"KiloShape", Qt::LeftButton}, ToggleCase{"KiloLab", Qt::LeftButton}),
    vintrel::test::RowName());

// ---- the boxes ----

TEST_F(CalculatorWindowTest, AnOutOfRangeWeightWaitsForFocusLoss)
{
    Start();
    Type(form->BodyWeightSpinEd, "1000");
    EXPECT_EQ(form->BodyWeightSpinEd->Text(), "1000");
    EXPECT_EQ(Panel(), ModelText(Drinker(100)));  // the last usable text, "100"
    const QString before = Panel();
    const int gauge = form->Meter1->Position();

    QTest::keyClick(form->BodyWeightSpinEd, Qt::Key_Tab);
    EXPECT_TRUE(form->PoundShape->hasFocus());
    EXPECT_EQ(form->BodyWeightSpinEd->Text(), "999");
    EXPECT_EQ(Panel(), ModelText(Drinker(999)));
    EXPECT_NE(Panel(), before);
    EXPECT_NE(form->Meter1->Position(), gauge);
}

TEST_F(CalculatorWindowTest, AWeightTooLongForThirtyTwoBitsIsOutOfRangeNotTheMinimum)
{
    Start();
    Type(form->BodyWeightSpinEd, "9999999999");
    EXPECT_EQ(Panel(), ModelText(Drinker(999)));  // the last usable text, "999"
    EXPECT_NE(Panel(), ModelText(Drinker(1)));
    QTest::keyClick(form->BodyWeightSpinEd, Qt::Key_Tab);
    EXPECT_EQ(form->BodyWeightSpinEd->Text(), "999");
    EXPECT_EQ(profile.BodyWeight, (vintrel::BoxValue{true, 999}));
}

TEST_F(CalculatorWindowTest, ALoneMinusReadsAsTheMinimum)
{
    Start();
    Type(form->BodyWeightSpinEd, "-");
    EXPECT_EQ(form->BodyWeightSpinEd->Text(), "-");
    EXPECT_EQ(Panel(), "0.172");
    EXPECT_EQ(profile.BodyWeight, (vintrel::BoxValue{true, 1}));
}

TEST_F(CalculatorWindowTest, AnEmptyBoxFreezesTheDisplay)
{
    Start();
    Type(form->NumDrinksSpinEd, "7");
    const QString text = Panel();
    const int gauge = form->Meter1->Position();
    const QString description = form->Memo1->toPlainText();
    Type(form->NumDrinksSpinEd, "");
    EXPECT_EQ(form->NumDrinksSpinEd->Text(), "");
    EXPECT_FALSE(profile.NumDrinks.Present);
    form->SelectFemale();
    EXPECT_EQ(Panel(), text);
    EXPECT_EQ(form->Meter1->Position(), gauge);
    EXPECT_EQ(form->Memo1->toPlainText(), description);
}

TEST_F(CalculatorWindowTest, ArrowKeysAndTypingRecalculateAtOnce)
{
    Start();
    QTest::keyClick(form->NumDrinksSpinEd, Qt::Key_Up);
    EXPECT_EQ(form->NumDrinksSpinEd->Text(), "4");
    EXPECT_EQ(Panel(), "0.094");
    Type(form->NumHoursSpinEd, "3");
    EXPECT_EQ(Panel(), ModelText([] {
                  auto p = Drinker(150, 4);
                  p.NumHours = {true, 3};
                  return p;
              }()));
}

TEST_F(CalculatorWindowTest, AtTheLimitResultLabelAndDescriptionTurnRed)
{
    int weight = 0;
    for (int w = 1; w <= 999 && weight == 0; ++w)
        if (ModelText(Drinker(w)) == "0.080") weight = w;
    ASSERT_NE(weight, 0) << "no weight gives 0.080";
    Start();
    Type(form->BodyWeightSpinEd, QString::number(weight));
    EXPECT_EQ(Panel(), "0.080");
    EXPECT_EQ(TextColour(form->BloodAlcoholPanel), Red);
    EXPECT_EQ(TextColour(form->BloodAlcoholLab), Red);
    EXPECT_EQ(TextColour(form->Memo1, QPalette::Text), Red);
    EXPECT_EQ(form->Meter1->Position(), 40);
    EXPECT_EQ(form->Memo1->toPlainText().toStdString(), vintrel::EffectDescription(0.080));

    Type(form->BodyWeightSpinEd, "150");
    EXPECT_EQ(TextColour(form->BloodAlcoholPanel), Black);
    EXPECT_EQ(TextColour(form->BloodAlcoholLab), Black);
    EXPECT_EQ(TextColour(form->Memo1, QPalette::Text), Black);
}

TEST_F(CalculatorWindowTest, PastTheScaleTheGaugeIsFull)
{
    Start();
    Type(form->NumDrinksSpinEd, "13");
    ASSERT_GE(Panel().toDouble(), 0.3);
    EXPECT_GE(form->Meter1->Position(), 150);
    EXPECT_EQ(form->Meter1->FilledPercent(), 100);
    const QImage shot = uitest::Snapshot(form->Meter1);
    EXPECT_EQ(uitest::PixelAt(shot, 177, 10), Red);
}

// ---- links ----

TEST_F(CalculatorWindowTest, LinksTurnRedUnderTheMouse)
{
    Start();
    for (vintrel::EventLabel* link : {form->HelpLab, form->AdvancedLab, form->ExitLab}) {
        EXPECT_EQ(TextColour(link), QApplication::palette().color(QPalette::WindowText)) << link->text().toStdString();
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(link, &enter);
        EXPECT_EQ(TextColour(link), Red);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(TextColour(link), Black);
    }
}

TEST_F(CalculatorWindowTest, AdvancedShowsTheAdvancedWindowAndHelpAsksForHelp)
{
    Start();
    QWidget advanced;
    int helpRequests = 0;
    QTest::mouseClick(form->AdvancedLab, Qt::LeftButton);  // not there yet: nothing happens
    form->SetAdvancedWindow(&advanced);
    form->SetShowHelp([&] { ++helpRequests; });
    QTest::mouseClick(form->AdvancedLab, Qt::LeftButton);
    EXPECT_TRUE(advanced.isVisible());
    QTest::mouseClick(form->HelpLab, Qt::LeftButton);
    EXPECT_EQ(helpRequests, 1);
    EXPECT_TRUE(form->isVisible());
}

// ---- start, exit, restart ----

TEST_F(CalculatorWindowTest, ExitSavesInputsAndPositionAndEndsTheWindow)
{
    Start();
    QSignalSpy closed(form.get(), &TForm1::Closed);
    form->move(230, 140);
    Type(form->NumDrinksSpinEd, "5");
    Type(form->NumHoursSpinEd, "2");
    QTest::mousePress(form->FemaleLab, Qt::LeftButton);
    QTest::mousePress(form->KiloShape, Qt::LeftButton);
    QTest::mouseClick(form->ExitLab, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(closed.count(), 1);

    const uitest::StoredSettings saved = uitest::ReadStoredSettings();
    EXPECT_EQ(saved.window.left, 230);
    EXPECT_EQ(saved.window.top, 140);
    EXPECT_EQ(saved.window.boxes[0], (vintrel::BoxValue{true, 150}));
    EXPECT_EQ(saved.window.boxes[1], (vintrel::BoxValue{true, 5}));
    EXPECT_EQ(saved.window.boxes[2], (vintrel::BoxValue{true, 2}));
    EXPECT_FALSE(saved.profile.IsMale);
    EXPECT_FALSE(saved.profile.UsePounds);
}

TEST_F(CalculatorWindowTest, TheNextStartRestoresWhatTheLastOneLeft)
{
    {
        vintrel::DrinkerProfile stored;
        stored.IsMale = false;
        stored.UsePounds = false;
        uitest::StoredWindow window;
        window.left = 321;
        window.top = 54;
        window.boxes[0] = {true, 70};
        window.boxes[1] = {true, 2};
        window.boxes[2] = {true, 4};
        vintrel::SaveIniFile(stored, window);
    }
    Start();
    EXPECT_EQ(form->pos(), QPoint(321, 54));
    EXPECT_EQ(form->BodyWeightSpinEd->Text(), "70");
    EXPECT_EQ(form->NumDrinksSpinEd->Text(), "2");
    EXPECT_EQ(form->NumHoursSpinEd->Text(), "4");
    EXPECT_TRUE(form->FemaleShape->IsFilled());
    EXPECT_FALSE(form->MaleShape->IsFilled());
    EXPECT_TRUE(form->KiloShape->IsFilled());
    EXPECT_FALSE(form->PoundShape->IsFilled());
    vintrel::DrinkerProfile expected = Drinker(70, 2);
    expected.NumHours = {true, 4};
    expected.IsMale = false;
    expected.UsePounds = false;
    EXPECT_EQ(Panel(), ModelText(expected));
}

TEST_F(CalculatorWindowTest, AStartOverTheLimitIsRedWithoutAWarningUntilTheNextChange)
{
    {
        uitest::StoredWindow window;
        window.boxes[1] = {true, 5};
        vintrel::SaveIniFile(vintrel::DrinkerProfile{}, window);
    }
    Start();
    EXPECT_EQ(Panel(), "0.121");
    EXPECT_EQ(TextColour(form->BloodAlcoholPanel), Red);
    QApplication::processEvents();
    EXPECT_FALSE(warning->isVisible());
    EXPECT_FALSE(profile.WarningShown);

    QTest::keyClick(form->NumDrinksSpinEd, Qt::Key_Up);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->Label1->text(), form->BloodAlcoholPanel->text());
}

TEST_F(CalculatorWindowTest, AWindowSavedWhereNoScreenShowsItOpensOnThePrimaryScreen)
{
    {
        uitest::StoredWindow window;
        window.left = -5000;
        window.top = 3000;
        vintrel::SaveIniFile(vintrel::DrinkerProfile{}, window);
    }
    Start();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(form->geometry())) << form->x() << "," << form->y();
    // Only the next save writes the new place.
    EXPECT_EQ(uitest::ReadStoredSettings().window.left, -5000);
    form->close();
    EXPECT_EQ(uitest::ReadStoredSettings().window.left, form->x());
}

TEST_F(CalculatorWindowTest, AWindowPartlyOffScreenStaysWhereItWas)
{
    {
        uitest::StoredWindow window;
        window.left = -150;
        window.top = -100;
        vintrel::SaveIniFile(vintrel::DrinkerProfile{}, window);
    }
    Start();
    EXPECT_EQ(form->pos(), QPoint(-150, -100));
}

TEST_F(CalculatorWindowTest, SavesOnceHoweverManyWaysTheRunEnds)
{
    Start();
    Type(form->NumDrinksSpinEd, "6");
    form->close();
    ASSERT_TRUE(form->SettingsSaved());
    EXPECT_EQ(uitest::ReadStoredSettings().window.boxes[1], (vintrel::BoxValue{true, 6}));

    // Someone else writes the store after the save; a second close or the
    // event loop's end must not overwrite it.
    {
        uitest::StoredWindow window;
        window.boxes[1] = {true, 9};
        vintrel::SaveIniFile(vintrel::DrinkerProfile{}, window);
    }
    form->close();
    form->SaveSettingsOnce();
    EXPECT_EQ(uitest::ReadStoredSettings().window.boxes[1], (vintrel::BoxValue{true, 9}));
}

TEST_F(CalculatorWindowTest, ALogoutSaveWritesOnlyWhatTheRunChanged)
{
    const auto anotherCopySaves = [](int drinks) {
        uitest::StoredWindow window;
        window.boxes[1] = {true, drinks};
        vintrel::SaveIniFile(vintrel::DrinkerProfile{}, window);
    };
    anotherCopySaves(7);
    Start();
    anotherCopySaves(8);
    form->SaveSettings();  // the session manager's save, before a logout
    EXPECT_EQ(uitest::ReadStoredSettings().window.boxes[1], (vintrel::BoxValue{true, 8}));

    Type(form->NumHoursSpinEd, "4");
    form->SaveSettings();
    EXPECT_EQ(uitest::ReadStoredSettings().window.boxes[2], (vintrel::BoxValue{true, 4}));
    // What was saved then is no change of this run's any more: the other
    // copy's later save stands.
    anotherCopySaves(9);
    form->close();
    const uitest::StoredSettings saved = uitest::ReadStoredSettings();
    EXPECT_EQ(saved.window.boxes[1], (vintrel::BoxValue{true, 9}));
    EXPECT_EQ(saved.window.boxes[2], (vintrel::BoxValue{true, 1}));
}

TEST_F(CalculatorWindowTest, APoliteTerminationSignalClosesTheWindowAndSavesOnce)
{
    Start();
    vintrel::TerminationSignals termination;
    vintrel::TieShutdownTo(*qApp, *form, termination);
    QSignalSpy closed(form.get(), &TForm1::Closed);
    QSignalSpy requested(&termination, &vintrel::TerminationSignals::Requested);
    Type(form->NumDrinksSpinEd, "8");
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 5000));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(uitest::ReadStoredSettings().window.boxes[1], (vintrel::BoxValue{true, 8}));

    {
        uitest::StoredWindow window;
        window.boxes[1] = {true, 9};
        vintrel::SaveIniFile(vintrel::DrinkerProfile{}, window);
    }
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested.count() == 2; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(uitest::ReadStoredSettings().window.boxes[1], (vintrel::BoxValue{true, 9}));
}

TEST_F(CalculatorWindowTest, AnEmptyBoxIsNotSaved)
{
    {
        uitest::StoredWindow window;
        window.boxes[2] = {true, 7};
        vintrel::SaveIniFile(vintrel::DrinkerProfile{}, window);
    }
    Start();
    Type(form->NumHoursSpinEd, "");
    Type(form->NumDrinksSpinEd, "4");
    form->close();
    const uitest::StoredSettings saved = uitest::ReadStoredSettings();
    EXPECT_EQ(saved.window.boxes[2], (vintrel::BoxValue{true, 7}));
    EXPECT_EQ(saved.window.boxes[1], (vintrel::BoxValue{true, 4}));
}

// ---- the keyboard ----

TEST_F(CalculatorWindowTest, TabGoesRoundEveryControlButTheEffectText)
{
    Start();
    ASSERT_TRUE(form->NumDrinksSpinEd->hasFocus());
    const QList<QWidget*> order = {form->NumHoursSpinEd, form->HelpLab,        form->AdvancedLab,
                                   form->ExitLab,        form->MaleShape,      form->BodyWeightSpinEd,
                                   form->PoundShape,     form->NumDrinksSpinEd};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    EXPECT_EQ(form->Memo1->focusPolicy(), Qt::NoFocus);

    // The other mark of a pair takes the stop once it is the chosen one.
    form->SelectFemale();
    form->SelectKilos();
    form->NumHoursSpinEd->setFocus();
    for (QWidget* next : {static_cast<QWidget*>(form->HelpLab), static_cast<QWidget*>(form->AdvancedLab),
                          static_cast<QWidget*>(form->ExitLab), static_cast<QWidget*>(form->FemaleShape),
                          static_cast<QWidget*>(form->BodyWeightSpinEd), static_cast<QWidget*>(form->KiloShape)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(CalculatorWindowTest, ArrowsAndSpaceWorkTheTogglesAsClicksDo)
{
    Start();
    form->MaleShape->setFocus();
    QTest::keyClick(form->MaleShape, Qt::Key_Space);
    EXPECT_TRUE(profile.IsMale);
    QTest::keyClick(form->MaleShape, Qt::Key_Right);
    EXPECT_FALSE(profile.IsMale);
    EXPECT_TRUE(form->FemaleShape->hasFocus());
    EXPECT_EQ(Panel(), ModelText([] {
                  auto p = Drinker(150);
                  p.IsMale = false;
                  return p;
              }()));

    form->PoundShape->setFocus();
    QTest::keyClick(form->PoundShape, Qt::Key_Down);
    EXPECT_FALSE(profile.UsePounds);
    EXPECT_TRUE(form->KiloShape->IsFilled());
    QTest::keyClick(form->KiloShape, Qt::Key_Up);
    EXPECT_TRUE(profile.UsePounds);
}

TEST_F(CalculatorWindowTest, EnterOnALinkDoesWhatItsClickDoes)
{
    Start();
    int helpAsked = 0;
    form->SetShowHelp([&] { ++helpAsked; });
    QWidget advanced;
    form->SetAdvancedWindow(&advanced);
    QSignalSpy closed(form.get(), &TForm1::Closed);

    form->HelpLab->setFocus();
    QTest::keyClick(form->HelpLab, Qt::Key_Return);
    EXPECT_EQ(helpAsked, 1);
    form->AdvancedLab->setFocus();
    QTest::keyClick(form->AdvancedLab, Qt::Key_Enter);
    EXPECT_TRUE(advanced.isVisible());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->ExitLab->setFocus();
    QTest::keyClick(form->ExitLab, Qt::Key_Return);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(form->SettingsSaved());
}

// The focus frame belongs to the control with the focus and goes with it;
// with nothing focused the mug is drawn as it always was.
TEST_F(CalculatorWindowTest, TheFocusFrameShowsOnlyWhereTheFocusIs)
{
    Start();
    form->NumDrinksSpinEd->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    const QImage unfocused = uitest::Snapshot(form.get());
    for (auto [control, label] : {std::pair<QWidget*, QWidget*>{form->MaleShape, form->MaleLab},
                                  {form->PoundShape, form->PoundLab},
                                  {form->HelpLab, form->HelpLab},
                                  {form->AdvancedLab, form->AdvancedLab},
                                  {form->ExitLab, form->ExitLab}}) {
        control->setFocus();
        const QImage focused = uitest::Snapshot(form.get());
        EXPECT_NE(focused, unfocused) << control->objectName().toStdString();
        const QRect frame = label->geometry();
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                if (!frame.contains(x, y) && focused.pixel(x, y) != unfocused.pixel(x, y)) {
                    FAIL() << control->objectName().toStdString() << " changed " << x << "," << y;
                }
            }
        }
        control->clearFocus();
        EXPECT_EQ(uitest::Snapshot(form.get()), unfocused) << control->objectName().toStdString();
    }
}

// ---- the shaped window ----

TEST_F(CalculatorWindowTest, DraggingTheMugMovesItButNotFromTheResultFrame)
{
    Start();
    const QPoint grip(300, 240);  // on the handle, away from every control
    ASSERT_TRUE(form->IsDragPoint(grip));
    const QPoint start = form->Bevel1->mapToGlobal(grip);
    QTest::mousePress(form->Bevel1, Qt::LeftButton, Qt::NoModifier, grip);
    uitest::MouseMoveTo(form->Bevel1, start + QPoint(40, 25));
    uitest::MouseReleaseAt(form->Bevel1, Qt::LeftButton, start + QPoint(40, 25));
    EXPECT_EQ(form->pos(), QPoint(140, 125));

    const QPoint inFrame(30, 300);  // inside Bevel2, on no other control
    EXPECT_FALSE(form->IsDragPoint(inFrame));
    EXPECT_FALSE(form->IsDragPoint(QPoint(0, 0)));  // white corner
    const QPoint frameStart = form->Bevel2->mapToGlobal(inFrame - form->Bevel2->pos());
    QTest::mousePress(form->Bevel2, Qt::LeftButton, Qt::NoModifier, inFrame - form->Bevel2->pos());
    uitest::MouseMoveTo(form->Bevel2, frameStart + QPoint(40, 25));
    uitest::MouseReleaseAt(form->Bevel2, Qt::LeftButton, frameStart + QPoint(40, 25));
    EXPECT_EQ(form->pos(), QPoint(140, 125));
}

TEST_F(CalculatorWindowTest, WorksWithACommaLocale)
{
    struct RestoreLocale {
        QLocale saved;
        ~RestoreLocale() { QLocale::setDefault(saved); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Start();
    EXPECT_EQ(form->DecimalSeparator(), ",");
    EXPECT_EQ(Panel(), "0,066");
    Type(form->NumDrinksSpinEd, "1,5");
    EXPECT_EQ(form->NumDrinksSpinEd->Text(), "1,5");
    EXPECT_EQ(profile.NumDrinks, (vintrel::BoxValue{true, 0}));  // not a whole number: the minimum
}

}  // namespace

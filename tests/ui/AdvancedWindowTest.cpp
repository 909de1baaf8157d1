#include <QClipboard>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

#include "model/Estimate.h"
#include "platform/CircleMark.h"
#include "platform/EntryEdit.h"
#include "platform/EventLabel.h"
#include "platform/SpinEdit.h"
#include "settings/SettingsStore.h"
#include "tests/RowName.h"
#include "tests/ui/CalculatorWindowFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ContactEndpoints.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

using vintrel::DrinkerProfile;

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The advanced window as the program has it: the mug started first from the
// test's (empty) settings, the advanced and warning windows handed to it, and
// "Advanced" clicked to open it. The mug's result panel shows what every
// change here did.
class AdvancedWindowTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::ClearStoredSettings(); }
    void TearDown() override
    {
        form.reset();
        warning.reset();
        mug.reset();
    }

    void Start()
    {
        mug = std::make_unique<TForm1>(profile);
        form = std::make_unique<TForm2>(profile, [this] { mug->CalcBloodAlcohol(); });
        form->SetOneChoice([this](const std::function<void()>& change) { mug->AsOneChoice(change); });
        mug->SetAdvancedWindow(form.get());
        warning = std::make_unique<TForm4>(profile);
        mug->SetWarningWindow(warning.get());
        mug->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !profile.FirstPaintPending; }, 5000));
    }
    // Clicks "Advanced" on the mug, starting the program first if need be.
    void Open()
    {
        if (!mug) {
            ASSERT_NO_FATAL_FAILURE(Start());
        }
        QTest::mouseClick(mug->AdvancedLab, Qt::LeftButton);
        ASSERT_TRUE(form->isVisible());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void Reopen()
    {
        form->close();
        ASSERT_TRUE(form->isHidden());
        Open();
    }

    // What the user does in a drink box: select everything, then type.
    void TypeInto(QLineEdit* box, const QString& keys)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, keys);
    }
    void PasteInto(QLineEdit* box, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        box->setFocus();
        box->selectAll();
        box->paste();
    }

    QString Ounces() const { return form->OuncesPerDrinkEd->text(); }
    QString Percent() const { return form->PercentAlcoholEd->text(); }
    QString Shown() const { return mug->BloodAlcoholPanel->text(); }

    // Changes the profile behind the mug's back, so that the panel shows
    // whether the next step recalculated.
    void MakeThePanelStale()
    {
        profile.IsMale = !profile.IsMale;
        ASSERT_NE(Shown(), uitest::ModelText(profile));
    }
    bool Recalculated() const { return Shown() == uitest::ModelText(profile); }

    DrinkerProfile profile;
    std::unique_ptr<TForm1> mug;
    std::unique_ptr<TForm2> form;
    std::unique_ptr<TForm4> warning;
};

TEST_F(AdvancedWindowTest, OpensWithTheSavedInputsAndOnlyMarksTheSavedRow)
{
    DrinkerProfile saved;
    saved.UseInches = false;
    saved.BodyHeight = 180;
    saved.AgeYears = 45;
    saved.DrinkIndex = 3;
    saved.OuncesPerDrink = 2.0f;  // typed after picking row 3, not the row's 1.5
    saved.PercentAlcohol = 13.5f;
    uitest::StoredWindow window;
    vintrel::SaveIniFile(saved, window);
    Open();

    EXPECT_EQ(form->HeightSpinEd->Text(), "180");
    EXPECT_EQ(form->AgeSpinEd->Text(), "45");
    EXPECT_TRUE(form->CentimetersShape->IsFilled());
    EXPECT_FALSE(form->InchesShape->IsFilled());
    EXPECT_EQ(form->DrinkRadGroupItemIndex(), 3);
    EXPECT_EQ(Ounces(), "2.0");
    EXPECT_EQ(Percent(), "13.5");
    EXPECT_EQ(profile.DrinkIndex, 3);
    EXPECT_EQ(profile.OuncesPerDrink, 2.0f);
    EXPECT_EQ(profile.PercentAlcohol, 13.5f);
    EXPECT_EQ(Shown(), uitest::ModelText(profile));

    // Picking the marked row is a pick: now the preset applies.
    QTest::mouseClick(form->DrinkRadButtons[3], Qt::LeftButton);
    EXPECT_EQ(Ounces(), "1.5");
    EXPECT_EQ(Percent(), "40.0");
    EXPECT_EQ(profile.OuncesPerDrink, 1.5f);
    EXPECT_EQ(Shown(), uitest::ModelText(profile));
}

TEST_F(AdvancedWindowTest, AdvancedOnAShowingWindowOnlyBringsItForward)
{
    Open();
    TypeInto(form->OuncesPerDrinkEd, "2.25");
    QTest::mouseClick(mug->AdvancedLab, Qt::LeftButton);
    // Showing it again would have rewritten the amount as "2.3".
    EXPECT_EQ(Ounces(), "2.25");
    EXPECT_TRUE(form->isVisible());
}

TEST_F(AdvancedWindowTest, EveryShowStartsOnTheAdvancedPageWithTheProfileAgain)
{
    Open();
    form->PageControl1->setCurrentWidget(form->Sheet2);
    form->close();
    // As a settings load would leave them.
    profile.BodyHeight = 70;
    profile.DrinkIndex = 5;
    Open();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->AdvancedSheet);
    EXPECT_EQ(form->PageControl1->tabText(1), "About");
    EXPECT_EQ(form->HeightSpinEd->Text(), "70");
    EXPECT_EQ(form->DrinkRadGroupItemIndex(), 5);
}

TEST_F(AdvancedWindowTest, CentimetresMakeTheDefaultDrinkerShorterAndDrunker)
{
    Open();
    EXPECT_EQ(Shown(), "0.066");
    DrinkerProfile expected = profile;
    QTest::mouseClick(form->CentimetersShape, Qt::LeftButton);
    EXPECT_EQ(Shown(), "0.097");
    // Over the limit for the first time: the warning opens.
    EXPECT_TRUE(warning->isVisible());
    expected.UseInches = false;
    expected.WarningShown = true;
    EXPECT_EQ(profile, expected);
    EXPECT_EQ(form->HeightSpinEd->Text(), "66");
    EXPECT_TRUE(form->CentimetersShape->IsFilled());

    // Any button on any of the four controls flips the pair.
    QTest::mouseClick(form->CentimeterLab, Qt::RightButton);
    EXPECT_TRUE(profile.UseInches);
    EXPECT_EQ(Shown(), "0.066");
    QTest::mouseClick(form->InchLab, Qt::LeftButton);
    EXPECT_FALSE(profile.UseInches);
    QTest::mouseClick(form->InchesShape, Qt::MiddleButton);
    EXPECT_TRUE(profile.UseInches);
    EXPECT_TRUE(form->InchesShape->IsFilled());
    EXPECT_FALSE(form->CentimetersShape->IsFilled());
}

TEST_F(AdvancedWindowTest, HeightAndAgeAreTakenOnlyWhenInRange)
{
    Open();
    form->HeightSpinEd->setFocus();
    form->HeightSpinEd->selectAll();
    MakeThePanelStale();
    QTest::keyClicks(form->HeightSpinEd, "7");  // 7 inches is no height
    EXPECT_EQ(profile.BodyHeight, 66);
    EXPECT_FALSE(Recalculated());
    QTest::keyClicks(form->HeightSpinEd, "2");
    EXPECT_EQ(profile.BodyHeight, 72);
    EXPECT_TRUE(Recalculated());
    QTest::keyClick(form->HeightSpinEd, Qt::Key_Backspace);
    QTest::keyClick(form->HeightSpinEd, Qt::Key_Backspace);
    EXPECT_EQ(profile.BodyHeight, 72);

    form->AgeSpinEd->setFocus();
    form->AgeSpinEd->selectAll();
    QTest::keyClicks(form->AgeSpinEd, "121");
    EXPECT_EQ(profile.AgeYears, 12);
    QTest::keyClick(form->AgeSpinEd, Qt::Key_Up);
    EXPECT_EQ(form->AgeSpinEd->Text(), "120");
    EXPECT_EQ(profile.AgeYears, 120);
}

// A number too long for 32 bits pasted into any box is out of range: the
// display keeps what it showed, and when the program ends with it in the box
// nothing of it is saved, least of all the box's minimum.
struct HugeInBox {
    const char* name;
    vintrel::SpinEdit* TForm1::*mugBox;
    vintrel::SpinEdit* TForm2::*advancedBox;
    const char* text;
};

void PrintTo(const HugeInBox& c, std::ostream* os)
{
    *os << c.name;
}

class HugeNumberSaveTest : public AdvancedWindowTest, public ::testing::WithParamInterface<HugeInBox> {};

TEST_P(HugeNumberSaveTest, IsNeitherShownNorSaved)
{
    const HugeInBox& c = GetParam();
    {
        DrinkerProfile stored;
        stored.BodyHeight = 70;
        stored.AgeYears = 40;
        uitest::StoredWindow window;
        window.boxes[0] = {true, 180};
        window.boxes[1] = {true, 4};
        window.boxes[2] = {true, 2};
        vintrel::SaveIniFile(stored, window);
    }
    Open();
    const QString shown = Shown();
    vintrel::SpinEdit* box = c.mugBox ? mug.get()->*c.mugBox : form.get()->*c.advancedBox;
    QGuiApplication::clipboard()->setText(QString::fromLatin1(c.text));
    box->activateWindow();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(box->Text(), QString::fromLatin1(c.text));
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(profile.BodyHeight, 70);
    EXPECT_EQ(profile.AgeYears, 40);

    QTest::mouseClick(mug->ExitLab, Qt::LeftButton);
    ASSERT_TRUE(mug->SettingsSaved());
    const uitest::StoredSettings saved = uitest::ReadStoredSettings();
    EXPECT_EQ(saved.window.boxes[0], (vintrel::BoxValue{true, 180}));
    EXPECT_EQ(saved.window.boxes[1], (vintrel::BoxValue{true, 4}));
    EXPECT_EQ(saved.window.boxes[2], (vintrel::BoxValue{true, 2}));
    EXPECT_EQ(saved.profile.BodyHeight, 70);
    EXPECT_EQ(saved.profile.AgeYears, 40);
}

INSTANTIATE_TEST_SUITE_P(EveryBox, HugeNumberSaveTest,
                         ::testing::Values(HugeInBox{"WeightAbove", &TForm1::BodyWeightSpinEd, nullptr, "9999999999"},
                                           HugeInBox{"WeightBelow", &TForm1::BodyWeightSpinEd, nullptr, "-2147483649"},
                                           HugeInBox{"DrinksAbove", &TForm1::NumDrinksSpinEd, nullptr, "2147483648"},
                                           HugeInBox{"DrinksBelow", &TForm1::NumDrinksSpinEd, nullptr, "-9999999999"},
                                           HugeInBox{"HoursAbove", &TForm1::NumHoursSpinEd, nullptr,
                                                     "99999999999999999999"},
                                           HugeInBox{"HoursBelow", &TForm1::NumHoursSpinEd, nullptr, "-2147483649"},
                                           HugeInBox{"HeightAbove", nullptr, &TForm2::HeightSpinEd, "9999999999"},
                                           HugeInBox{"HeightBelow", nullptr, &TForm2::HeightSpinEd, "-9999999999"},
                                           HugeInBox{"AgeAbove", nullptr, &TForm2::AgeSpinEd, "2147483648"},
                                           HugeInBox{"AgeBelow", nullptr, &TForm2::AgeSpinEd, "-2147483649"}),
                         vintrel::test::RowName());

TEST_F(AdvancedWindowTest, TheKeyboardWorksTheHeightUnitAndEscapeCloses)
{
    Open();
    form->HeightSpinEd->setFocus();
    QTest::keyClick(form->HeightSpinEd, Qt::Key_Tab);
    ASSERT_TRUE(form->InchesShape->hasFocus());
    QTest::keyClick(form->InchesShape, Qt::Key_Down);
    EXPECT_FALSE(profile.UseInches);
    EXPECT_TRUE(form->CentimetersShape->hasFocus());
    QTest::keyClick(form->CentimetersShape, Qt::Key_Tab);
    EXPECT_TRUE(form->AgeSpinEd->hasFocus());

    QTest::keyClick(form->AgeSpinEd, Qt::Key_Escape);
    EXPECT_TRUE(form->isHidden());
    EXPECT_FALSE(profile.UseInches);
}

TEST_F(AdvancedWindowTest, EmptiedPercentComesBackAsTheMinimum)
{
    Open();
    form->PercentAlcoholEd->setFocus();
    form->PercentAlcoholEd->selectAll();
    QTest::keyClick(form->PercentAlcoholEd, Qt::Key_Backspace);
    EXPECT_EQ(Percent(), "");
    EXPECT_EQ(profile.PercentAlcohol, 0.0f);
    EXPECT_EQ(Shown(), "0.000");
    Reopen();
    EXPECT_EQ(Percent(), "1.0");
    EXPECT_EQ(profile.PercentAlcohol, 1.0f);
}

TEST_F(AdvancedWindowTest, FourCharactersCanBeTypedAndShowRoundedNextTime)
{
    Open();
    TypeInto(form->OuncesPerDrinkEd, "12.25");
    EXPECT_EQ(Ounces(), "12.2");
    EXPECT_EQ(profile.OuncesPerDrink, 12.2f);
    TypeInto(form->OuncesPerDrinkEd, "2.25");
    EXPECT_EQ(Ounces(), "2.25");
    EXPECT_EQ(profile.OuncesPerDrink, 2.25f);
    Reopen();
    EXPECT_EQ(Ounces(), "2.3");
    EXPECT_EQ(profile.OuncesPerDrink, 2.3f);
}

TEST_F(AdvancedWindowTest, PercentIsClampedKeystrokeByKeystroke)
{
    Open();
    TypeInto(form->PercentAlcoholEd, "0");
    EXPECT_EQ(Percent(), "1.0");
    EXPECT_EQ(profile.PercentAlcohol, 1.0f);

    form->PercentAlcoholEd->selectAll();
    QTest::keyClick(form->PercentAlcoholEd, Qt::Key_1);
    QTest::keyClick(form->PercentAlcoholEd, Qt::Key_5);
    EXPECT_EQ(Percent(), "15");
    EXPECT_EQ(profile.PercentAlcohol, 15.0f);
    QTest::keyClick(form->PercentAlcoholEd, Qt::Key_0);
    EXPECT_EQ(Percent(), "100");
    EXPECT_EQ(profile.PercentAlcohol, 100.0f);

    // 100 comes back as five characters, in full, and the user can only
    // take from it.
    Reopen();
    EXPECT_EQ(Percent(), "100.0");
    form->PercentAlcoholEd->setFocus();
    form->PercentAlcoholEd->end(false);
    QTest::keyClicks(form->PercentAlcoholEd, "5");
    EXPECT_EQ(Percent(), "100.0");
    QTest::keyClick(form->PercentAlcoholEd, Qt::Key_Backspace);
    QTest::keyClick(form->PercentAlcoholEd, Qt::Key_Backspace);
    QTest::keyClick(form->PercentAlcoholEd, Qt::Key_Backspace);
    EXPECT_EQ(Percent(), "10");
    EXPECT_EQ(profile.PercentAlcohol, 10.0f);
}

TEST_F(AdvancedWindowTest, OuncesAreCappedAtTheMaximum)
{
    Open();
    TypeInto(form->OuncesPerDrinkEd, "150");
    EXPECT_EQ(Ounces(), "99.9");
    EXPECT_EQ(profile.OuncesPerDrink, vintrel::MaxOuncesPerDrink);
}

TEST_F(AdvancedWindowTest, PastedTextIsNotFilteredButCutToFourCharacters)
{
    Open();
    TypeInto(form->OuncesPerDrinkEd, "2.5");
    MakeThePanelStale();
    PasteInto(form->OuncesPerDrinkEd, "1.2.3");
    EXPECT_EQ(Ounces(), "1.2.");
    EXPECT_EQ(profile.OuncesPerDrink, 2.5f);
    EXPECT_TRUE(Recalculated());

    // A negative amount is stored as pasted, clamps the estimate to zero and
    // comes back in full, however long it is written.
    PasteInto(form->OuncesPerDrinkEd, "-9e9");
    EXPECT_EQ(profile.OuncesPerDrink, -9e9f);
    EXPECT_EQ(Shown(), "0.000");
    Reopen();
    EXPECT_EQ(Ounces(), "-8999999488.0");  // the 32-bit value nearest -9e9
    EXPECT_EQ(profile.OuncesPerDrink, -9e9f);
}

class TypedCharacters : public AdvancedWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TypedCharacters, OnlyDigitsAndTheSeparatorReachEitherBox)
{
    Open();
    MakeThePanelStale();
    for (vintrel::EntryEdit* box : {form->OuncesPerDrinkEd, form->PercentAlcoholEd}) {
        const QString before = box->text();
        box->setFocus();
        box->end(false);
        QTest::keyClicks(box, GetParam());
        EXPECT_EQ(box->text(), before) << box->objectName().toStdString();
    }
    EXPECT_FALSE(Recalculated());
}

INSTANTIATE_TEST_SUITE_P(Rejected, TypedCharacters, ::testing::Values("a", "Z", "-", ",", "+", " ", "e"),
                         vintrel::test::RowName());

TEST_F(AdvancedWindowTest, PresetRowsShowTheirAmounts)
{
    Open();
    QTest::mouseClick(form->DrinkRadButtons[1], Qt::LeftButton);
    EXPECT_EQ(profile.DrinkIndex, 1);
    EXPECT_EQ(Ounces(), "12.0");
    EXPECT_EQ(Percent(), "4.2");
    EXPECT_EQ(profile.PercentAlcohol, 4.2f);
    EXPECT_EQ(Shown(), "0.053");

    QTest::mouseClick(form->DrinkRadButtons[6], Qt::LeftButton);
    EXPECT_EQ(profile.DrinkIndex, 6);
    EXPECT_EQ(Ounces(), "5.0");
    EXPECT_EQ(Percent(), "11.0");
    EXPECT_EQ(profile.OuncesPerDrink, 5.0f);
    EXPECT_EQ(profile.PercentAlcohol, 11.0f);
}

TEST_F(AdvancedWindowTest, WhereTheSeparatorIsACommaAFullStopTypesOne)
{
    Start();
    // The window takes the separator when it is created.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    form = std::make_unique<TForm2>(profile, [this] { mug->CalcBloodAlcohol(); });
    mug->SetAdvancedWindow(form.get());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Open();
    EXPECT_EQ(Ounces(), "12,0");
    TypeInto(form->OuncesPerDrinkEd, "2.5");
    EXPECT_EQ(Ounces(), "2,5");
    EXPECT_EQ(profile.OuncesPerDrink, 2.5f);
    TypeInto(form->PercentAlcoholEd, "4,5");
    EXPECT_EQ(Percent(), "4,5");
    EXPECT_EQ(profile.PercentAlcohol, 4.5f);
    TypeInto(form->PercentAlcoholEd, "0");
    EXPECT_EQ(Percent(), "1,0");
}

TEST_F(AdvancedWindowTest, IsAFixedAlwaysOnTopWindowThatClosingOnlyHides)
{
    Open();
    EXPECT_EQ(form->windowTitle(), "Vintrel Blood Alcohol Calculator");
    EXPECT_EQ(form->size(), QSize(320, 453));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(form->testAttribute(Qt::WA_QuitOnClose));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((form->frameGeometry().center() - screen.center()).manhattanLength(), 2);

    // Moved by the user, it reopens where it was left.
    form->move(form->pos() + QPoint(40, 30));
    const QPoint moved = form->pos();
    Reopen();
    EXPECT_EQ(form->pos(), moved);
}

TEST_F(AdvancedWindowTest, EveryControlIsThereByName)
{
    Open();
    const char* names[] = {
        "PageControl1",     "AdvancedSheet", "Sheet2",           "AdvancedBox",        "HeightLab",
        "HeightSpinEd",     "InchesShape",   "InchLab",          "CentimetersShape",   "CentimeterLab",
        "AgeLab",           "AgeSpinEd",     "YearsLab",         "DrinksBox",          "DrinkRadGroup",
        "OuncesLab1",       "OuncesLab2",    "OuncesPerDrinkEd", "PercentAlcoholLab1", "PercentAlcoholLab2",
        "PercentAlcoholEd", "Label4",        "Panel1",           "ProgramIcon",        "ProductName",
        "Label1",           "email",         "webaddress",       "SendEmailButton",    "GoToHomePageButton"};
    for (const char* name : names) EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;

    const auto items = form->DrinkRadGroup->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 7);
    for (int row = 0; row < 7; ++row) EXPECT_EQ(items[row]->text(), vintrel::DrinkPresets[row].ItemText);
    // At scale 1 the icon drawn at 32 pixels, shown pixel for pixel.
    EXPECT_EQ(form->ProgramIcon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(form->ProgramIcon->pixmap().devicePixelRatio(), 1.0);
}

TEST_F(AdvancedWindowTest, EveryControlAndItsWholeTextFitInsideItsFrame)
{
    Open();
    for (QWidget* page : {form->AdvancedSheet, form->Sheet2}) {
        form->PageControl1->setCurrentWidget(page);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const std::string name = w->objectName().toStdString();
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << name;
            // Labels take their text's size; the preset rows get the group's.
            if (qobject_cast<QRadioButton*>(w)) {
                EXPECT_GE(w->width(), w->sizeHint().width()) << name;
            }
        }
    }
    EXPECT_TRUE(form->AdvancedSheet->rect().contains(form->AdvancedBox->geometry()));
    EXPECT_TRUE(form->Sheet2->rect().contains(form->AboutBox->geometry()));
}

// Takes the addresses the window hands to the desktop, instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void Open(const QUrl& url) { urls.append(url); }
};

class AboutPageTest : public AdvancedWindowTest {
protected:
    void SetUp() override
    {
        AdvancedWindowTest::SetUp();
        for (const char* scheme : {"mailto", "https"}) QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
        Open();
        form->PageControl1->setCurrentWidget(form->Sheet2);
    }
    void TearDown() override
    {
        for (const char* scheme : {"mailto", "https"}) QDesktopServices::unsetUrlHandler(scheme);
        AdvancedWindowTest::TearDown();
    }

    UrlCatcher catcher;
};

TEST_F(AboutPageTest, MailGoesToSupportWithTheSubjectEncoded)
{
    EXPECT_EQ(form->email->text(), "support@vintrel.org");
    QTest::mouseClick(form->SendEmailButton, Qt::LeftButton);
    QTest::mouseClick(form->email, Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 2);
    for (const QUrl& url : catcher.urls) {
        EXPECT_EQ(url.toEncoded(), "mailto:support@vintrel.org?subject=Vintrel%20Program");
        EXPECT_EQ(url.path(), "support@vintrel.org");
    }
}

TEST_F(AboutPageTest, HomePageOpensInTheBrowser)
{
    EXPECT_EQ(form->webaddress->text(), "https://vintrel.org/");
    QTest::mouseClick(form->GoToHomePageButton, Qt::LeftButton);
    QTest::mouseClick(form->webaddress, Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 2);
    for (const QUrl& url : catcher.urls) EXPECT_EQ(url, QUrl("https://vintrel.org/"));
}

TEST_F(AboutPageTest, ButtonMnemonicsAndHints)
{
    // A mnemonic presses the button and releases it a moment later.
    QTest::keyClick(form.get(), Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.urls.size() == 1; }));
    QTest::keyClick(form.get(), Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.urls.size() == 2; }));
    EXPECT_EQ(catcher.urls[0].scheme(), "mailto");
    EXPECT_EQ(catcher.urls[1].scheme(), "https");
    EXPECT_EQ(form->SendEmailButton->toolTip(), "Send Email");
    EXPECT_EQ(form->GoToHomePageButton->toolTip(), "Go To Home Page");
    EXPECT_EQ(form->email->toolTip(), "Send Email");
    EXPECT_EQ(form->webaddress->toolTip(), "Go to Home Page");
}

TEST_F(AboutPageTest, LinksTurnRedUnderTheMouse)
{
    const QColor navy(0, 0, 128);
    for (vintrel::EventLabel* link : {form->email, form->webaddress}) {
        EXPECT_EQ(uitest::TextColour(link), navy);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(link, &enter);
        EXPECT_EQ(uitest::TextColour(link), QColor(Qt::red));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(uitest::TextColour(link), navy);
    }
}

// Every widget of a window with its name, class, place and text, in order.
QStringList Anatomy(const QWidget& window)
{
    QStringList lines;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        const QRect g = w->geometry();
        lines << QStringLiteral("%1 %2 %3,%4 %5x%6 %7")
                     .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(w->property("text").toString());
    }
    return lines;
}

TEST(AdvancedWindowInTwoSteps, IsTheWholeWindowOnceTheAboutPageIsBuilt)
{
    DrinkerProfile profile;
    TForm2 whole(profile, [] {});
    TForm2 inSteps(
        profile, [] {}, TForm2::Pages::AdvancedOnly);
    EXPECT_EQ(inSteps.AboutBox, nullptr);
    EXPECT_NE(inSteps.HeightSpinEd, nullptr);
    inSteps.BuildAboutPage();
    const QStringList built = Anatomy(inSteps);
    EXPECT_EQ(built, Anatomy(whole));
    inSteps.BuildAboutPage();
    EXPECT_EQ(Anatomy(inSteps), built) << "a second call adds nothing";
}

// A preset writes the ounces while the old strength still holds, then the
// strength: two recalculations, one choice. The warning rules see the value
// it ends at; the values between may show on the mug, and warn nothing.
struct PresetWarningCase {
    const char* name;
    int drinks;
    int before;  // a row picked first, or -1
    int row;
    const char* shown;
    bool warningShowing;
    const char* warningText;  // what the warning last showed; nullptr if it never opened
};

void PrintTo(const PresetWarningCase& c, std::ostream* os)
{
    *os << c.name;
}

class PresetAndWarning : public AdvancedWindowTest, public ::testing::WithParamInterface<PresetWarningCase> {};

TEST_P(PresetAndWarning, WarnsOnTheValueThePresetEndsAt)
{
    const PresetWarningCase& c = GetParam();
    Open();
    if (c.before >= 0) QTest::mouseClick(form->DrinkRadButtons[c.before], Qt::LeftButton);
    mug->NumDrinksSpinEd->SetValue(c.drinks);
    QTest::mouseClick(form->DrinkRadButtons[c.row], Qt::LeftButton);

    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Shown(), uitest::ModelText(profile));
    EXPECT_EQ(warning->isVisible(), c.warningShowing);
    EXPECT_EQ(warning->Timer1->isActive(), c.warningShowing);
    EXPECT_EQ(profile.WarningShown, c.warningText != nullptr);
    if (c.warningText) {
        EXPECT_EQ(warning->Label1->text(), c.warningText);
    }
    // Every other rule stands: over the limit a warning that never opened
    // opens, an open one stays, a closed one comes no more.
    mug->NumDrinksSpinEd->SetValue(9);
    EXPECT_EQ(warning->isVisible(), c.warningText == nullptr || c.warningShowing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresetAndWarning,
    ::testing::Values(
        // The issue: 1.5 ounces at 40 percent is the beer's alcohol; the
        // ounces alone, at the beer's 5 percent, would be under the limit.
        PresetWarningCase{"TheSameAlcoholKeepsTheWarningOpen", 4, -1, 3, "0.094", true, "0.094"},
        PresetWarningCase{"LessAlcoholStillClosesIt", 4, -1, 2, "0.057", false, "0.057"},
        PresetWarningCase{"MoreAlcoholOpensItOnTheValueItEndsAt", 3, -1, 5, "0.087", true, "0.087"},
        // From wine back to beer the ounces first meet the wine's 11 percent:
        // over the limit for a moment, which must not spend the warning.
        PresetWarningCase{"AMomentOverTheLimitOnTheWaySpendsNothing", 3, 6, 0, "0.066", false, nullptr}),
    vintrel::test::RowName());

TEST(AboutPageWithoutHandlers, NothingBreaksWhenNoProgramIsSetUp)
{
    DrinkerProfile profile;
    TForm2 form(profile, [] {});
    form.SendEmail1Execute();
    form.GoToHomePage1Execute();
    EXPECT_TRUE(form.isHidden());
}

}  // namespace

#include "AdvancedWindowTest.moc"

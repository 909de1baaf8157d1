// The windows made after the mug's first paint: one per turn of the event
// loop, in their fixed order, with input that arrives meanwhile served first.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <string>
#include <vector>

#include "CalculatorWindowFixture.h"
#include "model/DrinkerProfile.h"
#include "platform/JpegDecoder.h"
#include "platform/SpinEdit.h"
#include "tests/RowName.h"
#include "ui/Application.h"
#include "ui/Pictures.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

namespace {

// A key as the window system hands it over: queued, delivered by the event
// loop when it gets round to it, like a key from the X server.
void KeyArrives(QWidget* window, Qt::Key key)
{
    QWindow* handle = window->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(handle, QEvent::KeyPress, key,
                                                                                         Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(handle, QEvent::KeyRelease,
                                                                                         key, Qt::NoModifier);
}

class KeyLog : public QWidget {
public:
    explicit KeyLog(std::vector<std::string>& log) : log_(log) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent*) override { log_.push_back("key"); }

private:
    std::vector<std::string>& log_;
};

TEST(StepByStep, AKeyThatArrivesDuringAStepIsServedBeforeTheNextStep)
{
    std::vector<std::string> log;
    KeyLog window(log);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    vintrel::StepByStep steps;
    steps.Add([&] {
        log.push_back("first");
        KeyArrives(&window, Qt::Key_A);
    });
    steps.Add([&] { log.push_back("second"); });
    steps.Add([&] { log.push_back("third"); });
    steps.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.Finished(); }, 5000));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "key", "second", "third"}));
}

TEST(StepByStep, RunsEachStepOnItsOwnTurnOfTheEventLoopAndOnlyOnce)
{
    std::vector<int> ran;
    vintrel::StepByStep steps;
    for (int i = 0; i < 3; ++i) steps.Add([&ran, i] { ran.push_back(i); });
    steps.Start();
    steps.Start();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the event loop turns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.Finished(); }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// The later windows' pictures, decoded ahead or on the spot: the same pixels
// as the picture read straight from the program, at the sizes asked for.
struct PictureCase {
    const char* name;
    std::function<QPixmap()> shown;
    QString resource;
    QSize size;
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

QImage StraightFromTheProgram(const QString& resource)
{
    if (resource.endsWith(QLatin1String(".jpg"))) {
        QFile file(resource);
        return file.open(QIODevice::ReadOnly) ? vintrel::DecodeJpeg(file.readAll()) : QImage();
    }
    return QImage(resource, "png");
}

class PictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, DecodedAheadOrOnTheSpotItIsThePictureOfTheProgram)
{
    const PictureCase& c = GetParam();
    const QImage expected = StraightFromTheProgram(c.resource).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(expected.size(), c.size);

    const QPixmap onTheSpot = c.shown();
    EXPECT_EQ(onTheSpot.toImage().convertToFormat(QImage::Format_ARGB32), expected);

    vintrel::DecodedPictures ahead;
    EXPECT_TRUE(ahead.Find(c.resource).isNull());
    ahead.Decode(c.resource);
    const QImage held = ahead.Find(c.resource);
    EXPECT_EQ(held.convertToFormat(QImage::Format_ARGB32), expected);
    const QPixmap fromAhead = c.shown();
    EXPECT_EQ(fromAhead.toImage().convertToFormat(QImage::Format_ARGB32), expected);
    EXPECT_EQ(fromAhead.devicePixelRatio(), onTheSpot.devicePixelRatio());
}

INSTANTIATE_TEST_SUITE_P(
    Startup, PictureTest,
    testing::Values(
        PictureCase{"Icon16", [] { return vintrel::ProgramIcon(16); }, vintrel::ProgramIconResource(16), QSize(16, 16)},
        PictureCase{"Icon32", [] { return vintrel::ProgramIcon(32); }, vintrel::ProgramIconResource(32), QSize(32, 32)},
        PictureCase{"Icon64", [] { return vintrel::ProgramIcon(64); }, vintrel::ProgramIconResource(64), QSize(64, 64)},
        PictureCase{"Photograph", [] { return vintrel::WarningPhotograph(false); },
                    vintrel::WarningPhotographResource(false), QSize(483, 159)},
        PictureCase{"PhotographAtTwiceTheSize", [] { return vintrel::WarningPhotograph(true); },
                    vintrel::WarningPhotographResource(true), QSize(966, 318)}),
    vintrel::test::RowName());

// Which of the later windows exist, as the mug knows them.
struct Made {
    bool advanced;
    bool help;
    bool warning;
    bool icon;
    bool operator==(const Made&) const = default;
};

void PrintTo(const Made& m, std::ostream* os)
{
    *os << "{advanced " << m.advanced << ", help " << m.help << ", warning " << m.warning << ", icon " << m.icon << "}";
}

class StartupSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::ClearStoredSettings();
        QApplication::setWindowIcon(QIcon());
    }

    void TearDown() override
    {
        later.reset();
        form.reset();
    }

    void Start()
    {
        form = std::make_unique<TForm1>(profile);
        later = std::make_unique<vintrel::LaterWindows>();
        vintrel::CreateAfterFirstPaint(*form, *later);
        form->show();
        form->activateWindow();
    }

    void WaitUntilAllMade()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return later->steps.Finished(); }, 10000));
    }

    Made Now() const
    {
        return {form->AdvancedWindow() != nullptr, form->HelpWindow() != nullptr, form->WarningWindow() != nullptr,
                !QApplication::windowIcon().isNull()};
    }

    vintrel::DrinkerProfile profile;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<vintrel::LaterWindows> later;
};

TEST_F(StartupSequenceTest, TheOtherWindowsAreMadeAfterTheFirstPaintInTheirOrder)
{
    std::vector<Made> afterEachStep;
    form = std::make_unique<TForm1>(profile);
    later = std::make_unique<vintrel::LaterWindows>();
    vintrel::CreateAfterFirstPaint(*form, *later);
    QObject::connect(&later->steps, &vintrel::StepByStep::Stepped, form.get(), [&](int) {
        EXPECT_FALSE(profile.FirstPaintPending);
        afterEachStep.push_back(Now());
    });
    EXPECT_EQ(Now(), (Made{false, false, false, false}));
    form->show();
    WaitUntilAllMade();
    // The advanced window's two pages, with the About page's icon decoded
    // between them; the photograph decoded before the warning window.
    EXPECT_EQ(afterEachStep, (std::vector<Made>{{false, false, false, false},
                                                {false, false, false, false},
                                                {true, false, false, false},
                                                {true, true, false, false},
                                                {true, true, false, false},
                                                {true, true, true, false},
                                                {true, true, true, true}}));
    EXPECT_EQ(later->pictures, nullptr) << "the decoded pictures are let go once every window has them";
    EXPECT_EQ(static_cast<QWidget*>(later->form2.get()), form->AdvancedWindow());
    EXPECT_EQ(static_cast<QWidget*>(later->form3.get()), form->HelpWindow());
    EXPECT_EQ(later->form4.get(), form->WarningWindow());
}

TEST_F(StartupSequenceTest, MakingTheWindowsLoadsNoImageFormatPlugin)
{
    // Pictures are read with their format named; guessing it would load
    // every image format plugin the toolkit has.
    Start();
    WaitUntilAllMade();
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/imageformats/"));
}

struct BetweenStepsCase {
    const char* name;
    int afterStep;  // the key arrives as this step ends
    Made madeWhenServed;
};

void PrintTo(const BetweenStepsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Calls back whenever the watched widget paints.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* watched, std::function<void()> painted) : painted_(std::move(painted))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) painted_();
        return false;
    }

private:
    std::function<void()> painted_;
};

class KeyBetweenStepsTest : public StartupSequenceTest, public testing::WithParamInterface<BetweenStepsCase> {};

TEST_P(KeyBetweenStepsTest, IsAnsweredOnScreenBeforeTheNextWindowIsMade)
{
    const BetweenStepsCase& c = GetParam();
    Start();
    std::vector<std::string> log;
    std::vector<Made> servedWhen;
    QObject::connect(form->NumDrinksSpinEd, &vintrel::SpinEdit::Changed, form.get(), [&] {
        log.push_back("key");
        servedWhen.push_back(Now());
    });
    PaintWatch panel(form->BloodAlcoholPanel, [&] {
        if (!servedWhen.empty() && log.back() == "key") log.push_back("result painted");
    });
    QObject::connect(&later->steps, &vintrel::StepByStep::Stepped, form.get(), [&](int index) {
        log.push_back("step " + std::to_string(index));
        if (index == c.afterStep) KeyArrives(form.get(), Qt::Key_Down);
    });
    WaitUntilAllMade();
    const std::string after = "step " + std::to_string(c.afterStep);
    const std::string next = "step " + std::to_string(c.afterStep + 1);
    const auto at = std::find(log.begin(), log.end(), after);
    ASSERT_NE(at, log.end());
    EXPECT_EQ(std::vector<std::string>(at, std::min(at + 4, log.end())),
              (std::vector<std::string>{after, "key", "result painted", next}));
    ASSERT_EQ(servedWhen.size(), 1u);
    EXPECT_EQ(servedWhen.front(), c.madeWhenServed);
    EXPECT_EQ(form->NumDrinksSpinEd->Value(), 2);
    EXPECT_EQ(form->BloodAlcoholPanel->text(), uitest::ModelText(profile));
}

INSTANTIATE_TEST_SUITE_P(Startup, KeyBetweenStepsTest,
                         testing::Values(BetweenStepsCase{"AfterTheAdvancedPage", 0, {false, false, false, false}},
                                         BetweenStepsCase{"AfterTheAboutIcon", 1, {false, false, false, false}},
                                         BetweenStepsCase{"AfterTheAdvancedWindow", 2, {true, false, false, false}},
                                         BetweenStepsCase{"AfterTheHelpTextWindow", 3, {true, true, false, false}},
                                         BetweenStepsCase{"AfterThePhotograph", 4, {true, true, false, false}},
                                         BetweenStepsCase{"AfterTheWarningWindow", 5, {true, true, true, false}}),
                         vintrel::test::RowName());

// Keys pressed after the first paint while the warning window is still to
// come (3 drinks is under the limit, 4 over).
struct HeldCase {
    const char* name;
    std::vector<Qt::Key> keys;
    bool showing;
    bool warningShown;
    int drinksShownInWarning;  // 0: whatever it was made with
};

void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.name;
}

class WarningHeldTest : public StartupSequenceTest, public testing::WithParamInterface<HeldCase> {};

// As if the window had been there all along: it opens at the first crossing
// of the limit, closes at the first fall below it, and opens once a run.
TEST_P(WarningHeldTest, TheWarningWindowActsOnThemWhenItComes)
{
    const HeldCase& c = GetParam();
    Start();
    QObject::connect(&later->steps, &vintrel::StepByStep::Stepped, form.get(), [&](int index) {
        if (index == 0)
            for (Qt::Key key : c.keys) KeyArrives(form.get(), key);
    });
    WaitUntilAllMade();
    ASSERT_NE(later->form4, nullptr);
    EXPECT_EQ(later->form4->isVisible(), c.showing);
    EXPECT_EQ(profile.WarningShown, c.warningShown);
    if (c.drinksShownInWarning) {
        vintrel::DrinkerProfile then = profile;
        then.NumDrinks = vintrel::BoxValue{true, c.drinksShownInWarning};
        EXPECT_EQ(later->form4->Label1->text(), uitest::ModelText(then));
    }
    EXPECT_EQ(form->BloodAlcoholPanel->text(), uitest::ModelText(profile));
}

INSTANTIATE_TEST_SUITE_P(
    Startup, WarningHeldTest,
    testing::Values(HeldCase{"OverTheLimitOpensIt", {Qt::Key_Up}, true, true, 4},
                    HeldCase{"OverAndFurtherKeepsTheFirstValue", {Qt::Key_Up, Qt::Key_Up}, true, true, 4},
                    HeldCase{"OverThenUnderOpensAndClosesIt", {Qt::Key_Up, Qt::Key_Down}, false, true, 3},
                    HeldCase{"OverUnderOverOpensItOnlyOnce", {Qt::Key_Up, Qt::Key_Down, Qt::Key_Up}, false, true, 3},
                    HeldCase{"UnderTheLimitLeavesItUnopened", {Qt::Key_Down}, false, false, 0}),
    vintrel::test::RowName());

TEST_F(StartupSequenceTest, AStartAlreadyOverTheLimitStillOpensNoWarning)
{
    profile.NumDrinks = vintrel::BoxValue{true, 6};
    form = std::make_unique<TForm1>(profile);
    form->NumDrinksSpinEd->SetValue(6);
    later = std::make_unique<vintrel::LaterWindows>();
    vintrel::CreateAfterFirstPaint(*form, *later);
    form->show();
    WaitUntilAllMade();
    ASSERT_TRUE(vintrel::Recalculate(profile, ".")->OverLimit);
    EXPECT_EQ(uitest::TextColour(form->BloodAlcoholPanel), QColor(255, 0, 0));
    EXPECT_FALSE(later->form4->isVisible());
    EXPECT_FALSE(profile.WarningShown);
}

}  // namespace

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "platform/KeyForwarding.h"
#include "platform/RunAtExit.h"
#include "tests/RowName.h"

using vintrel::ForwardKeysElsewhere;
using vintrel::RunAtExit;

namespace {

// ---- the action run when the process ends through exit() ----------------

// The action ends the process with its own code, so the code tells whether it ran.
constexpr int RanCode = 7;
constexpr int EndCode = 3;

struct ExitCase {
    const char* name;
    void (*end)();
    int expectedCode;
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunAtExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(RunAtExitTest, RunsOnlyForAnExitWhileItLivesOnItsOwnThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(GetParam().end(), ::testing::ExitedWithCode(GetParam().expectedCode), "");
}

INSTANTIATE_TEST_SUITE_P(Ends, RunAtExitTest,
                         ::testing::Values(ExitCase{"ExitWhileAlive",
                                                    [] {
                                                        RunAtExit run([] { std::_Exit(RanCode); });
                                                        std::exit(EndCode);
                                                    },
                                                    RanCode},
                                           ExitCase{"ExitAfterANormalEnd",
                                                    [] {
                                                        {
                                                            RunAtExit run([] { std::_Exit(RanCode); });
                                                        }
                                                        std::exit(EndCode);
                                                    },
                                                    EndCode},
                                           ExitCase{"ExitFromAnotherThread",
                                                    [] {
                                                        RunAtExit run([] { std::_Exit(RanCode); });
                                                        std::thread([] { std::exit(EndCode); }).join();
                                                    },
                                                    EndCode},
                                           ExitCase{"TheLastOneMadeRuns",
                                                    [] {
                                                        {
                                                            RunAtExit first([] { std::_Exit(RanCode + 1); });
                                                        }
                                                        RunAtExit second([] { std::_Exit(RanCode); });
                                                        std::exit(EndCode);
                                                    },
                                                    RanCode}),
                         vintrel::test::RowName());

// ---- keys that reach a window that only shows something ------------------

// A window with a box the user types in, and a window of the program that
// opens over it and, on some desktops, gets the keyboard.
class ForwardKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        typing.setLayout(new QVBoxLayout);
        box = new QLineEdit(&typing);
        other = new QLineEdit(&typing);
        typing.layout()->addWidget(box);
        typing.layout()->addWidget(other);
        typing.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));
        box->setFocus();
        QApplication::processEvents();
        forwarder = new ForwardKeysElsewhere(&shown);
        shown.resize(100, 50);
    }

    void TypeAtTheShownWindow(const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&shown, &press);
            QApplication::sendEvent(&shown, &release);
        }
    }

    QWidget typing;
    QLineEdit* box = nullptr;
    QLineEdit* other = nullptr;
    QWidget shown;
    ForwardKeysElsewhere* forwarder = nullptr;
};

TEST_F(ForwardKeysTest, KeysGoToTheBoxThatHadTheKeyboard)
{
    shown.show();
    shown.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    EXPECT_EQ(forwarder->Target(), box);
    TypeAtTheShownWindow(QStringLiteral("12.5"));
    EXPECT_EQ(box->text(), QStringLiteral("12.5"));
    EXPECT_TRUE(other->text().isEmpty());
}

TEST_F(ForwardKeysTest, FollowsTheFocusAndArrowKeysToo)
{
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(forwarder->Target(), other);
    other->setText(QStringLiteral("ab"));
    other->setCursorPosition(2);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&shown, &left);
    TypeAtTheShownWindow(QStringLiteral("x"));
    EXPECT_EQ(other->text(), QStringLiteral("axb"));
}

TEST_F(ForwardKeysTest, AHiddenBoxGetsNothing)
{
    typing.hide();
    EXPECT_EQ(forwarder->Target(), nullptr);
    TypeAtTheShownWindow(QStringLiteral("1"));
    EXPECT_TRUE(box->text().isEmpty());
}

// The keys a window answers with shortcuts of its own: they must work on
// the box's window when they reach the shown one, as if typed in the box.
struct ForwardedShortcutCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Checked once the key has gone: whether it did what it does there.
    bool (*done)(QSignalSpy& escapes, QSignalSpy& clicks, QSignalSpy& returns, QLineEdit* labelled);
};

void PrintTo(const ForwardedShortcutCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForwardedShortcutTest : public ForwardKeysTest, public ::testing::WithParamInterface<ForwardedShortcutCase> {};

TEST_P(ForwardedShortcutTest, ActsAsInTheBoxWindow)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &typing);
    auto* button = new QPushButton(QStringLiteral("&Go"), &typing);
    auto* label = new QLabel(QStringLiteral("&Name"), &typing);
    label->setBuddy(other);
    typing.layout()->addWidget(button);
    typing.layout()->addWidget(label);
    QSignalSpy escapes(escape, &QShortcut::activated);
    QSignalSpy clicks(button, &QPushButton::clicked);
    QSignalSpy returns(box, &QLineEdit::returnPressed);
    shown.show();
    shown.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    ASSERT_EQ(forwarder->Target(), box);

    QTest::keyClick(&shown, GetParam().key, GetParam().modifiers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return GetParam().done(escapes, clicks, returns, other); }, 2000));
}

INSTANTIATE_TEST_SUITE_P(Keys, ForwardedShortcutTest,
                         ::testing::Values(ForwardedShortcutCase{"EscapeOfTheWindow", Qt::Key_Escape, Qt::NoModifier,
                                                                 [](QSignalSpy& escapes, QSignalSpy&, QSignalSpy&,
                                                                    QLineEdit*) { return escapes.count() == 1; }},
                                           ForwardedShortcutCase{"ButtonLetter", Qt::Key_G, Qt::AltModifier,
                                                                 [](QSignalSpy&, QSignalSpy& clicks, QSignalSpy&,
                                                                    QLineEdit*) { return clicks.count() == 1; }},
                                           ForwardedShortcutCase{
                                               "LabelLetterMovesTheFocus", Qt::Key_N, Qt::AltModifier,
                                               [](QSignalSpy&, QSignalSpy&, QSignalSpy&, QLineEdit* labelled) {
                                                   return QApplication::focusWidget() == labelled;
                                               }},
                                           ForwardedShortcutCase{"EnterInTheBox", Qt::Key_Return, Qt::NoModifier,
                                                                 [](QSignalSpy&, QSignalSpy&, QSignalSpy& returns,
                                                                    QLineEdit*) { return returns.count() == 1; }}),
                         vintrel::test::RowName());

}  // namespace

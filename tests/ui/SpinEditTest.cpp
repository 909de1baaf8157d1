#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>

#include "model/DrinkerProfile.h"
#include "platform/SpinEdit.h"
#include "tests/RowName.h"
#include "tests/ui/UiTestSupport.h"

using vintrel::SpinEdit;

namespace {

class TestableSpinEdit : public SpinEdit {
public:
    using SpinEdit::lineEdit;
    using SpinEdit::SpinEdit;
    QRect ButtonRect(QStyle::SubControl button)
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, button, this);
    }
};

// Records every key event that reaches the window, to see what the box lets
// through to its parent.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.append(e->key()); }
};

// A weight box (1..999, 150) beside a second focusable control, in an active
// window so that focus moves as it does for a user.
class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<KeyRecorder>();
        window->resize(240, 120);
        box = new TestableSpinEdit(window.get());
        box->setGeometry(10, 10, 60, 32);
        box->SetRange(1, 999);
        box->SetValue(150);
        other = new QLineEdit(window.get());
        other->setGeometry(10, 60, 100, 24);
        QObject::connect(box, &SpinEdit::Changed, [this] { texts.append(box->Text()); });
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        box->setFocus();
        ASSERT_TRUE(box->hasFocus());
    }

    void Type(const QString& text)
    {
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    QStringList texts;  // the text at each change event; outlives the box
    std::unique_ptr<KeyRecorder> window;
    TestableSpinEdit* box = nullptr;
    QLineEdit* other = nullptr;
};

struct TextCase {
    const char* text;
    bool hasValue;
    int value;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" reads ";
    if (c.hasValue)
        *os << c.value;
    else
        *os << "nothing";
}

class SpinEditValueTest : public SpinEditTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SpinEditValueTest, ReadsTextByTheBoxRule)
{
    const TextCase& c = GetParam();
    box->lineEdit()->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(box->HasValue(), c.hasValue);
    EXPECT_EQ(box->Value(), c.value);
}

INSTANTIATE_TEST_SUITE_P(Texts, SpinEditValueTest,
                         ::testing::Values(TextCase{"150", true, 150}, TextCase{"", false, 1}, TextCase{"-", true, 1},
                                           TextCase{"+", true, 1}, TextCase{"1.5", true, 1}, TextCase{"+7", true, 7},
                                           TextCase{"-3", true, -3}, TextCase{"1000", true, 1000},
                                           TextCase{"0", true, 0}, TextCase{"2147483647", true, 2147483647},
                                           TextCase{"2147483648", true, 2147483647}, TextCase{"--5", true, 1},
                                           TextCase{"5-", true, 1}, TextCase{" 5", true, 1},
                                           TextCase{"-2147483649", true, -2147483647 - 1},
                                           TextCase{"99999999999999999999", true, 2147483647},
                                           TextCase{"99999999999999999999.5", true, 1}),
                         vintrel::test::RowName());

// Every box of the program, with a whole number past the 32-bit range typed
// into it: out of range like any other, never read as the minimum.
struct BoxRange {
    const char* name;
    vintrel::IntRange range;
};

struct HugeText {
    const char* name;
    const char* text;
    bool aboveRange;
};

const BoxRange Boxes[] = {{"Weight", vintrel::BodyWeightRange},
                          {"Drinks", vintrel::NumDrinksRange},
                          {"Hours", vintrel::NumHoursRange},
                          {"Height", vintrel::BodyHeightRange},
                          {"Age", vintrel::AgeYearsRange}};

const HugeText HugeTexts[] = {{"JustPastTheTop", "2147483648", true},
                              {"TenNines", "9999999999", true},
                              {"FortyDigits", "+9999999999999999999999999999999999999999", true},
                              {"JustPastTheBottom", "-2147483649", false},
                              {"MinusTenNines", "-9999999999", false}};

void PrintTo(const BoxRange& b, std::ostream* os)
{
    *os << b.name;
}

void PrintTo(const HugeText& h, std::ostream* os)
{
    *os << h.name;
}

class SpinEditHugeNumberTest : public SpinEditTest,
                               public ::testing::WithParamInterface<std::tuple<BoxRange, HugeText>> {};

TEST_P(SpinEditHugeNumberTest, IsOutOfRangeUntilLeavingClampsItToTheNearestBound)
{
    const auto& [boxRange, huge] = GetParam();
    const vintrel::IntRange range = boxRange.range;
    box->SetRange(range.Min, range.Max);
    box->SetValue((range.Min + range.Max) / 2);
    texts.clear();

    box->lineEdit()->setText(QString::fromLatin1(huge.text));
    EXPECT_EQ(texts, QStringList{QString::fromLatin1(huge.text)});
    EXPECT_TRUE(box->HasValue());
    EXPECT_FALSE(range.Contains(box->Value())) << box->Value();
    EXPECT_EQ(box->Value() > range.Max, huge.aboveRange);

    other->setFocus();
    EXPECT_EQ(box->Text(), QString::number(huge.aboveRange ? range.Max : range.Min));
}

INSTANTIATE_TEST_SUITE_P(EveryBox, SpinEditHugeNumberTest,
                         ::testing::Combine(::testing::ValuesIn(Boxes), ::testing::ValuesIn(HugeTexts)),
                         vintrel::test::RowName());

TEST_F(SpinEditTest, ProgramValuesAreClampedThenWritten)
{
    box->SetValue(1000);
    EXPECT_EQ(box->Text(), "999");
    box->SetValue(0);
    EXPECT_EQ(box->Text(), "1");
    box->SetValue(-2147483647 - 1);
    EXPECT_EQ(box->Text(), "1");
    box->SetValue(42);
    EXPECT_EQ(box->Text(), "42");
    EXPECT_EQ(texts, (QStringList{"999", "1", "42"}));
}

TEST_F(SpinEditTest, ChangeFiresOnRealTextChangesOnly)
{
    box->SetValue(150);
    box->SetValue(1500);  // clamps to 999: a change
    box->SetValue(999);   // same text: none
    box->lineEdit()->setText("999");
    EXPECT_EQ(texts, (QStringList{"999"}));
    Type("12");
    EXPECT_EQ(texts, (QStringList{"999", "1", "12"}));
}

TEST_F(SpinEditTest, OutOfRangeTextStandsWhileTypingAndIsClampedOnFocusLoss)
{
    Type("1000");
    EXPECT_EQ(box->Text(), "1000");
    EXPECT_EQ(box->Value(), 1000);
    other->setFocus();
    EXPECT_FALSE(box->hasFocus());
    EXPECT_EQ(box->Text(), "999");
    EXPECT_EQ(texts, (QStringList{"1", "10", "100", "1000", "999"}));
}

TEST_F(SpinEditTest, LeavingTheWindowIsNotLeavingTheBox)
{
    Type("1000");
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(box, &out);
        EXPECT_EQ(box->Text(), "1000");
    }
}

TEST_F(SpinEditTest, FocusLossKeepsTextsWhoseValueIsInRange)
{
    for (const QString& text : {QString("-"), QString(""), QString("1.5"), QString("12")}) {
        box->setFocus();
        box->lineEdit()->setText(text);
        other->setFocus();
        EXPECT_EQ(box->Text(), text);
    }
    box->setFocus();
    box->lineEdit()->setText("-7");
    other->setFocus();
    EXPECT_EQ(box->Text(), "1");
}

TEST_F(SpinEditTest, TypingKeepsOnlyDigitsSignsAndTheDecimalSeparator)
{
    Type("a1b,2.x+-3 ");
    EXPECT_EQ(box->Text(), "12.+-3");
    box->SetDecimalSeparator(QLatin1Char(','));
    Type("4,5.6");
    EXPECT_EQ(box->Text(), "4,56");
}

TEST_F(SpinEditTest, BackspaceAndShortcutsStillWork)
{
    Type("123");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->Text(), "12");
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->Text(), "");
    EXPECT_FALSE(box->HasValue());
}

TEST_F(SpinEditTest, EnterIsSwallowed)
{
    Type("1000");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(box->Text(), "1000");
    EXPECT_TRUE(window->keys.isEmpty());
}

TEST_F(SpinEditTest, UpAndDownKeysStepByOneWithinTheRange)
{
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->Text(), "151");
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->Text(), "149");
    QTest::keyClick(box, Qt::Key_PageUp);
    EXPECT_EQ(box->Text(), "149");

    box->SetValue(999);
    texts.clear();
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->Text(), "999");
    EXPECT_TRUE(texts.isEmpty());

    box->SetValue(1);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->Text(), "1");
}

TEST_F(SpinEditTest, SteppingFromOutOfRangeOrOddTextLandsInRange)
{
    Type("1000");
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->Text(), "999");
    Type("-");
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->Text(), "2");
    box->lineEdit()->clear();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->Text(), "1");
}

TEST_F(SpinEditTest, ArrowButtonsStepByOne)
{
    const QRect up = box->ButtonRect(QStyle::SC_SpinBoxUp);
    const QRect down = box->ButtonRect(QStyle::SC_SpinBoxDown);
    ASSERT_FALSE(up.isEmpty());
    ASSERT_FALSE(down.isEmpty());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, up.center());
    EXPECT_EQ(box->Text(), "151");
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, down.center());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, down.center());
    EXPECT_EQ(box->Text(), "149");
}

}  // namespace

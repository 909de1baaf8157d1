// Where the mug's controls are, how they look, and what assistive technology
// makes of them.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "assets/MugLayout.h"
#include "model/Effects.h"
#include "platform/CircleMark.h"
#include "platform/EventLabel.h"
#include "platform/Fonts.h"
#include "platform/Meter.h"
#include "platform/SpinEdit.h"
#include "tests/RowName.h"
#include "tests/ui/CalculatorWindowFixture.h"
#include "tests/ui/UiTestSupport.h"

using uitest::CalculatorWindowTest;
using uitest::TextColour;

namespace {

struct ControlCase {
    const char* name;
    int left;
    int top;
    int width;   // 0: sized to its text
    int height;  // 0: sized to its text
    const char* text;
    int fontPixels;  // 0: not checked
    bool underline;
};

void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

// The designed numbers, written out here on purpose: the window is built from
// the layout table, and a check that only read that table back could not
// catch a wrong number in it.
class ControlLayoutTest : public CalculatorWindowTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlLayoutTest, SitsWhereTheDesignPutsItWithItsTextAndFont)
{
    const ControlCase& c = GetParam();
    Start();
    auto* w = form->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), form.get());
    EXPECT_EQ(w->pos(), QPoint(c.left, c.top));
    if (c.width) {
        EXPECT_EQ(w->width(), c.width);
    }
    if (c.height) {
        EXPECT_EQ(w->height(), c.height);
    }
    if (auto* label = qobject_cast<QLabel*>(w); label && *c.text) {
        EXPECT_EQ(label->text(), c.text);
        if (!c.width) {
            EXPECT_EQ(label->size(), label->sizeHint()) << "sized to its text";
        }
    }
    if (c.fontPixels) {
        EXPECT_EQ(w->font().pixelSize(), c.fontPixels);
        EXPECT_TRUE(w->font().bold());
        EXPECT_EQ(w->font().underline(), c.underline);
        EXPECT_EQ(w->font(), vintrel::LayoutFont(QStringLiteral("Arial"), c.fontPixels, true, c.underline));
        // Arial itself is not installed: its metric twin stands in.
        EXPECT_EQ(QFontInfo(w->font()).family(), "Liberation Sans");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlLayoutTest,
    ::testing::Values(
        ControlCase{"Bevel1", 0, 0, 351, 480, "", 0, false}, ControlCase{"Bevel2", 25, 260, 200, 170, "", 0, false},
        ControlCase{"MaleShape", 45, 90, 13, 13, "", 0, false}, ControlCase{"MaleLab", 65, 88, 0, 0, "Male", 13, false},
        ControlCase{"FemaleShape", 115, 90, 13, 13, "", 0, false},
        ControlCase{"FemaleLab", 135, 88, 0, 0, "Female", 13, false},
        ControlCase{"BodyWeightLab", 45, 129, 0, 0, "Body Weight:", 13, false},
        ControlCase{"BodyWeightSpinEd", 45, 147, 60, 32, "", 19, false},
        ControlCase{"PoundShape", 115, 148, 13, 13, "", 0, false},
        ControlCase{"PoundLab", 135, 146, 0, 0, "Pounds", 13, false},
        ControlCase{"KiloShape", 115, 165, 13, 13, "", 0, false},
        ControlCase{"KiloLab", 135, 163, 0, 0, "Kilograms", 13, false},
        ControlCase{"NumDrinksLab", 45, 197, 0, 0, "Drinks:", 13, false},
        ControlCase{"NumDrinksSpinEd", 45, 215, 60, 32, "", 19, false},
        ControlCase{"NumHoursLab", 150, 197, 0, 0, "Hours:", 13, false},
        ControlCase{"NumHoursSpinEd", 150, 215, 60, 32, "", 19, false},
        ControlCase{"BloodAlcoholLab", 40, 278, 0, 0, "Blood Alcohol:", 13, false},
        ControlCase{"BloodAlcoholPanel", 150, 270, 60, 30, "", 19, false},
        ControlCase{"Label1", 31, 315, 0, 0, " 0 ", 13, false}, ControlCase{"Label2", 62, 315, 0, 0, ".04", 13, false},
        ControlCase{"Label3", 96, 315, 0, 0, ".08", 13, false}, ControlCase{"Label4", 130, 315, 0, 0, ".12", 13, false},
        ControlCase{"Label5", 167, 315, 0, 0, ".16", 13, false},
        ControlCase{"Label6", 203, 315, 0, 0, ".20", 13, false}, ControlCase{"Shape1", 36, 333, 2, 7, "", 0, false},
        ControlCase{"Shape2", 53, 333, 2, 7, "", 0, false}, ControlCase{"Shape3", 71, 333, 2, 7, "", 0, false},
        ControlCase{"Shape4", 89, 333, 2, 7, "", 0, false}, ControlCase{"Shape5", 106, 333, 2, 7, "", 0, false},
        ControlCase{"Shape6", 123, 333, 2, 7, "", 0, false}, ControlCase{"Shape7", 141, 333, 2, 7, "", 0, false},
        ControlCase{"Shape8", 158, 333, 2, 7, "", 0, false}, ControlCase{"Shape9", 176, 333, 2, 7, "", 0, false},
        ControlCase{"Shape10", 194, 333, 2, 7, "", 0, false}, ControlCase{"Shape11", 212, 333, 2, 7, "", 0, false},
        ControlCase{"Meter1", 35, 340, 180, 20, "", 0, false}, ControlCase{"Memo1", 30, 370, 190, 50, "", 11, false},
        ControlCase{"HelpLab", 257, 114, 0, 0, "Help", 16, true},
        ControlCase{"AdvancedLab", 90, 443, 0, 0, "Advanced", 16, true},
        ControlCase{"ExitLab", 254, 346, 0, 0, "Exit", 16, true}),
    vintrel::test::RowName());

// The artwork is drawn around the layout table, so every control must be where
// the table says, and a label no larger than the rectangle its text was
// measured for.
TEST_F(CalculatorWindowTest, BuildsEveryControlOfTheLayoutTableWhereItSays)
{
    using vintrel::assets::MugControls;
    Start();
    QSet<QString> inTable;
    for (const vintrel::assets::MugControlRect& c : MugControls) {
        SCOPED_TRACE(c.name);
        inTable.insert(QString::fromLatin1(c.name));
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(c.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        const QRect place(c.left, c.top, c.width, c.height);
        if (*c.text) {
            auto* label = qobject_cast<QLabel*>(w);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QString::fromLatin1(c.text));
            EXPECT_EQ(label->pos(), place.topLeft());
            EXPECT_TRUE(place.contains(label->geometry())) << "needs " << label->width() << " x " << label->height();
            EXPECT_EQ(label->font(), vintrel::LayoutFont(QStringLiteral("Arial"), c.fontPixels, true, c.underline));
        } else {
            EXPECT_EQ(w->geometry(), place);
        }
    }
    for (QWidget* w : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w != form->Bevel1) {
            EXPECT_TRUE(inTable.contains(w->objectName())) << w->objectName().toStdString();
        }
    }
}

TEST_F(CalculatorWindowTest, IsABorderlessMugOfTheDesignedSize)
{
    Start();
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->size(), QSize(351, 480));
    EXPECT_EQ(form->Picture().size(), QSize(351, 480));
    EXPECT_EQ(form->font(), vintrel::LayoutFont(QStringLiteral("MS Shell Dlg 2"), 11));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(QFontInfo(form->font()).family(), "Liberation Sans");
    // The window is the mug's outline: the corners are not part of it.
    for (QPoint corner : {QPoint(0, 0), QPoint(350, 0), QPoint(0, 479), QPoint(350, 479)})
        EXPECT_FALSE(form->mask().contains(corner));
    EXPECT_TRUE(form->mask().contains(QPoint(175, 300)));
    EXPECT_EQ(form->mask(), vintrel::ImageForm::NonWhiteRegion(form->Picture()));
}

// A control over a white pixel would be cut off by the window's shape or let
// clicks through to whatever lies behind.
TEST_F(CalculatorWindowTest, EveryControlLiesOnTheMug)
{
    Start();
    const QImage picture = form->Picture().convertToFormat(QImage::Format_RGB32);
    int controls = 0;
    for (QWidget* w : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == form->Bevel1) continue;  // the background itself
        ++controls;
        const QRect r = w->geometry();
        int white = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (picture.pixel(x, y) == qRgb(255, 255, 255)) ++white;
        EXPECT_EQ(white, 0) << w->objectName().toStdString() << " covers white pixels";
    }
    EXPECT_EQ(controls, 39);
}

TEST_F(CalculatorWindowTest, ColoursAreTheDesignedOnes)
{
    Start();
    const QColor grey(160, 160, 164);
    for (QLabel* label : {form->Label1, form->Label2, form->Label3, form->Label4, form->Label5, form->Label6}) {
        EXPECT_TRUE(label->autoFillBackground()) << label->objectName().toStdString();
        EXPECT_EQ(TextColour(label, QPalette::Window), grey);
        EXPECT_EQ(TextColour(label), label == form->Label3 ? QColor(255, 0, 0) : QColor(0, 0, 0));
    }
    for (QWidget* label : {static_cast<QWidget*>(form->MaleLab), static_cast<QWidget*>(form->BodyWeightLab),
                           static_cast<QWidget*>(form->KiloLab), static_cast<QWidget*>(form->NumHoursLab)}) {
        EXPECT_EQ(TextColour(label), QColor(0, 0, 0));
        EXPECT_FALSE(label->autoFillBackground());
    }
    EXPECT_EQ(TextColour(form->BloodAlcoholPanel, QPalette::Window), QColor(255, 255, 255));
    EXPECT_TRUE(form->BloodAlcoholPanel->autoFillBackground());
    EXPECT_EQ(form->BloodAlcoholPanel->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(form->BloodAlcoholPanel->alignment(), Qt::AlignCenter);
    EXPECT_EQ(form->Meter1->UsedColor(), QColor(255, 0, 0));
    EXPECT_EQ(form->Meter1->UnusedColor(), grey);
    const QImage ticks = uitest::Snapshot(form.get());
    for (QFrame* tick : form->Shapes) EXPECT_EQ(uitest::PixelAt(ticks, tick->x(), tick->y() + 3), QColor(0, 0, 0));
    EXPECT_TRUE(form->Memo1->isReadOnly());
    EXPECT_EQ(form->Memo1->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// ---- assistive technology ----

QAccessibleInterface* Accessible(QObject* o)
{
    return QAccessible::queryAccessibleInterface(o);
}

TEST_F(CalculatorWindowTest, MarksAreRadioButtonsNamedByTheirLabels)
{
    Start();
    struct {
        vintrel::CircleMark* mark;
        const char* name;
        bool checked;
    } marks[] = {{form->MaleShape, "Male", true},
                 {form->FemaleShape, "Female", false},
                 {form->PoundShape, "Pounds", true},
                 {form->KiloShape, "Kilograms", false}};
    for (const auto& m : marks) {
        QAccessibleInterface* a = Accessible(m.mark);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::RadioButton) << m.name;
        EXPECT_EQ(a->text(QAccessible::Name), m.name);
        EXPECT_EQ(a->state().checked, m.checked) << m.name;
    }
    // Pressing a mark through the accessibility layer is a press with the mouse.
    Accessible(form->FemaleShape)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(profile.IsMale);
    EXPECT_TRUE(Accessible(form->FemaleShape)->state().checked);
    EXPECT_FALSE(Accessible(form->MaleShape)->state().checked);
}

TEST_F(CalculatorWindowTest, BoxesAreSpinBoxesWithTheirLabelsAndValues)
{
    Start();
    struct {
        vintrel::SpinEdit* box;
        QLabel* label;
        const char* name;
        int value;
    } boxes[] = {{form->BodyWeightSpinEd, form->BodyWeightLab, "Body Weight", 150},
                 {form->NumDrinksSpinEd, form->NumDrinksLab, "Drinks", 3},
                 {form->NumHoursSpinEd, form->NumHoursLab, "Hours", 1}};
    for (const auto& b : boxes) {
        QAccessibleInterface* a = Accessible(b.box);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::SpinBox) << b.name;
        EXPECT_EQ(a->text(QAccessible::Name), b.name);
        ASSERT_NE(a->valueInterface(), nullptr);
        EXPECT_EQ(a->valueInterface()->currentValue().toInt(), b.value);
        EXPECT_EQ(b.label->buddy(), b.box);
        bool labelled = false;
        for (const auto& relation : a->relations(QAccessible::Label))
            labelled = labelled || relation.first->object() == b.label;
        EXPECT_TRUE(labelled) << b.name;
    }
}

TEST_F(CalculatorWindowTest, ResultGaugeDescriptionAndLinksReadAsWhatTheyAre)
{
    Start();
    QAccessibleInterface* panel = Accessible(form->BloodAlcoholPanel);
    EXPECT_EQ(panel->role(), QAccessible::StaticText);
    EXPECT_EQ(panel->text(QAccessible::Name), "0.066");

    QAccessibleInterface* gauge = Accessible(form->Meter1);
    EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
    ASSERT_NE(gauge->valueInterface(), nullptr);
    EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), 33);

    QAccessibleInterface* memo = Accessible(form->Memo1);
    EXPECT_EQ(memo->role(), QAccessible::EditableText);
    EXPECT_TRUE(memo->state().readOnly);
    ASSERT_NE(memo->textInterface(), nullptr);
    EXPECT_EQ(memo->textInterface()->text(0, memo->textInterface()->characterCount()).toStdString(),
              vintrel::EffectDescription(0.066));

    for (vintrel::EventLabel* link : {form->HelpLab, form->AdvancedLab, form->ExitLab}) {
        QAccessibleInterface* a = Accessible(link);
        EXPECT_EQ(a->role(), QAccessible::Link) << link->text().toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), link->text());
    }
    QSignalSpy closed(form.get(), &TForm1::Closed);
    Accessible(form->ExitLab)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(CalculatorWindowTest, TheWindowListsEveryControlForAssistiveTechnology)
{
    Start();
    QAccessibleInterface* window = Accessible(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Vintrel");
    // Bevels and ticks are drawn for the eye only.
    EXPECT_EQ(Accessible(form->Bevel1)->role(), QAccessible::Whitespace);
    EXPECT_EQ(Accessible(form->Bevel2)->role(), QAccessible::Whitespace);
    for (QFrame* tick : form->Shapes) EXPECT_EQ(Accessible(tick)->role(), QAccessible::Whitespace);
    QSet<QObject*> children;
    for (int i = 0; i < window->childCount(); ++i) children.insert(window->child(i)->object());
    for (QWidget* w : {static_cast<QWidget*>(form->MaleShape), static_cast<QWidget*>(form->NumDrinksSpinEd),
                       static_cast<QWidget*>(form->Meter1), static_cast<QWidget*>(form->Memo1),
                       static_cast<QWidget*>(form->ExitLab), static_cast<QWidget*>(form->BloodAlcoholPanel)})
        EXPECT_TRUE(children.contains(w)) << w->objectName().toStdString();
}

}  // namespace

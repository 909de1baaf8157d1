#include "ui/Unit2.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "model/NumberPattern.h"
#include "platform/CircleMark.h"
#include "platform/EntryEdit.h"
#include "platform/EventLabel.h"
#include "platform/Fonts.h"
#include "platform/SpinEdit.h"
#include "platform/WindowSystem.h"
#include "ui/ContactEndpoints.h"
#include "ui/Pictures.h"
#include "ui/WindowHelpers.h"

using vintrel::Black;
using vintrel::CircleMark;
using vintrel::EntryEdit;
using vintrel::EventLabel;
using vintrel::Navy;
using vintrel::Red;
using vintrel::SetColour;
using vintrel::SpinEdit;
using vintrel::White;

namespace {

template <typename Label>
Label* PlaceLabel(Label* label, const char* name, QPoint pos, const QFont& font)
{
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->move(pos);
    label->adjustSize();
    return label;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QPoint pos, const QFont& font)
{
    return PlaceLabel(new QLabel(QString::fromUtf8(text), parent), name, pos, font);
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const char* title, QRect geometry)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    return box;
}

}  // namespace

std::string TForm2::DrinkBox::Text() const
{
    return edit_->text().toStdString();
}

void TForm2::DrinkBox::SetText(const std::string& text)
{
    edit_->SetProgramText(QString::fromStdString(text));
}

TForm2::TForm2(vintrel::DrinkerProfile& profile, std::function<void()> calcBloodAlcohol, Pages pages, QWidget* parent)
    : QWidget(parent, Qt::Window), profile_(profile), calcBloodAlcohol_(std::move(calcBloodAlcohol))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Vintrel Blood Alcohol Calculator"));
    // A fixed dialog frame with the close box only, above other windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(320, 453);
    // Closing only hides it; it must never keep the program alive on its own.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(vintrel::LayoutFont(QStringLiteral("MS Shell Dlg 2"), 11));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 320, 453);
    AdvancedSheet = new QWidget;
    AdvancedSheet->setObjectName(QStringLiteral("AdvancedSheet"));
    Sheet2 = new QWidget;
    Sheet2->setObjectName(QStringLiteral("Sheet2"));
    PageControl1->addTab(AdvancedSheet, QStringLiteral("Advanced"));
    PageControl1->addTab(Sheet2, QStringLiteral("About"));

    BuildAdvancedPage();
    if (pages == Pages::Both) BuildAboutPage();

    // Escape closes it as it does any dialog; closing only hides it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

TForm2::~TForm2() = default;

void TForm2::BuildAdvancedPage()
{
    const QFont labelFont = vintrel::LayoutFont(QStringLiteral("Arial"), 13, true);
    const QFont numberFont = vintrel::LayoutFont(QStringLiteral("Arial"), 19, true);
    const QChar separator = vintrel::LocaleDecimalSeparator().front();

    AdvancedBox = MakeGroupBox(AdvancedSheet, "AdvancedBox", " Advanced ", QRect(15, 5, 280, 415));

    HeightLab = MakeLabel(AdvancedBox, "HeightLab", "Height:", {20, 23}, labelFont);
    HeightSpinEd = new SpinEdit(AdvancedBox);
    HeightSpinEd->setObjectName(QStringLiteral("HeightSpinEd"));
    HeightSpinEd->setGeometry(20, 41, 60, 32);
    HeightSpinEd->setFont(numberFont);
    HeightSpinEd->SetRange(vintrel::BodyHeightRange.Min, vintrel::BodyHeightRange.Max);
    HeightSpinEd->SetDecimalSeparator(separator);
    HeightSpinEd->SetValue(66);
    HeightLab->setBuddy(HeightSpinEd);

    InchesShape = new CircleMark(AdvancedBox);
    InchesShape->setObjectName(QStringLiteral("InchesShape"));
    InchesShape->setGeometry(90, 42, 13, 13);
    InchesShape->setAccessibleName(QStringLiteral("Inches"));
    InchesShape->SetFilled(true);
    InchLab = PlaceLabel(new EventLabel(QStringLiteral("Inches"), AdvancedBox), "InchLab", {110, 40}, labelFont);
    CentimetersShape = new CircleMark(AdvancedBox);
    CentimetersShape->setObjectName(QStringLiteral("CentimetersShape"));
    CentimetersShape->setGeometry(90, 59, 13, 13);
    CentimetersShape->setAccessibleName(QStringLiteral("Centimeters"));
    CentimeterLab =
        PlaceLabel(new EventLabel(QStringLiteral("Centimeters"), AdvancedBox), "CentimeterLab", {110, 57}, labelFont);

    AgeLab = MakeLabel(AdvancedBox, "AgeLab", "Age:", {20, 88}, labelFont);
    AgeSpinEd = new SpinEdit(AdvancedBox);
    AgeSpinEd->setObjectName(QStringLiteral("AgeSpinEd"));
    AgeSpinEd->setGeometry(20, 106, 60, 32);
    AgeSpinEd->setFont(numberFont);
    AgeSpinEd->SetRange(vintrel::AgeYearsRange.Min, vintrel::AgeYearsRange.Max);
    AgeSpinEd->SetDecimalSeparator(separator);
    AgeSpinEd->SetValue(30);
    AgeLab->setBuddy(AgeSpinEd);
    YearsLab = MakeLabel(AdvancedBox, "YearsLab", "Years", {90, 112}, labelFont);

    CircleMark::Pair(InchesShape, CentimetersShape);
    InchLab->ShowFocusOf(InchesShape);
    CentimeterLab->ShowFocusOf(CentimetersShape);

    for (QLabel* label :
         {HeightLab, static_cast<QLabel*>(InchLab), static_cast<QLabel*>(CentimeterLab), AgeLab, YearsLab})
        SetColour(label, Black);
    // The mug's white ring vanishes on a light dialog page; here the ring
    // takes the text colour so the unmarked choice can be seen.
    for (CircleMark* mark : {InchesShape, CentimetersShape}) {
        mark->SetOutlineColor(Black);
        mark->SetFillColor(Black);
    }

    DrinksBox = MakeGroupBox(AdvancedBox, "DrinksBox", " Alcohol in Each Drink ", QRect(10, 155, 260, 235));
    DrinkRadGroup = MakeGroupBox(DrinksBox, "DrinkRadGroup", "", QRect(10, 15, 240, 130));
    auto* rows = new QVBoxLayout(DrinkRadGroup);
    rows->setContentsMargins(8, 4, 8, 4);
    rows->setSpacing(0);
    drinkButtons_ = new QButtonGroup(this);
    for (int row = 0; row < static_cast<int>(vintrel::DrinkPresets.size()); ++row) {
        auto* button = new QRadioButton(QString::fromUtf8(vintrel::DrinkPresets[row].ItemText), DrinkRadGroup);
        button->setObjectName(QStringLiteral("DrinkRadGroupItem%1").arg(row));
        rows->addWidget(button);
        drinkButtons_->addButton(button, row);
        DrinkRadButtons[row] = button;
    }
    DrinkRadButtons[0]->setChecked(true);

    OuncesLab1 = MakeLabel(DrinksBox, "OuncesLab1", "Ounces", {15, 154}, labelFont);
    OuncesLab2 = MakeLabel(DrinksBox, "OuncesLab2", "Per Drink:", {15, 170}, labelFont);
    PercentAlcoholLab1 = MakeLabel(DrinksBox, "PercentAlcoholLab1", "Percent", {120, 154}, labelFont);
    PercentAlcoholLab2 = MakeLabel(DrinksBox, "PercentAlcoholLab2", "Alcohol:", {120, 170}, labelFont);

    const auto makeEntry = [&](const char* name, int left, float initial) {
        auto* edit = new EntryEdit(DrinksBox);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(left, 188, 50, 30);
        edit->setFont(numberFont);
        edit->SetInputLimit(vintrel::DrinkEntryMaxLength);
        edit->SetKeyFilter([this](QChar& key) { CheckKey(key); });
        edit->SetProgramText(
            QString::fromStdString(vintrel::FormatFixed(initial, 1, QString(separator).toStdString())));
        return edit;
    };
    OuncesPerDrinkEd = makeEntry("OuncesPerDrinkEd", 15, vintrel::DrinkPresets[0].OuncesPerDrink);
    PercentAlcoholEd = makeEntry("PercentAlcoholEd", 120, vintrel::DrinkPresets[0].PercentAlcohol);
    OuncesLab2->setBuddy(OuncesPerDrinkEd);
    PercentAlcoholLab2->setBuddy(PercentAlcoholEd);
    Label4 = MakeLabel(DrinksBox, "Label4", "%", {175, 190}, numberFont);

    ouncesBox_ = std::make_unique<DrinkBox>(OuncesPerDrinkEd);
    percentBox_ = std::make_unique<DrinkBox>(PercentAlcoholEd);
    drinkEntry_ = std::make_unique<vintrel::DrinkEntry>(
        profile_, *ouncesBox_, *percentBox_, [this] { CalcBloodAlcohol(); }, QString(separator).toStdString());

    // Wired after the initial values are in place: building the window
    // changes nothing.
    connect(HeightSpinEd, &SpinEdit::Changed, this, &TForm2::HeightSpinEdChange);
    connect(AgeSpinEd, &SpinEdit::Changed, this, &TForm2::AgeSpinEdChange);
    connect(InchesShape, &CircleMark::Pressed, this, &TForm2::InchesCentimetersMouseDown);
    connect(CentimetersShape, &CircleMark::Pressed, this, &TForm2::InchesCentimetersMouseDown);
    connect(InchLab, &EventLabel::Pressed, this, &TForm2::InchesCentimetersMouseDown);
    connect(CentimeterLab, &EventLabel::Pressed, this, &TForm2::InchesCentimetersMouseDown);
    // Only a user's pick applies a preset; marking a row from code does not.
    connect(drinkButtons_, &QButtonGroup::idClicked, this, [this] { DrinkRadGroupClick(); });
    connect(OuncesPerDrinkEd, &QLineEdit::textChanged, this, &TForm2::OuncesPerDrinkEdChange);
    connect(PercentAlcoholEd, &QLineEdit::textChanged, this, &TForm2::PercentAlcoholEdChange);
}

void TForm2::BuildAboutPage()
{
    if (AboutBox) return;
    const QFont nameFont = vintrel::LayoutFont(QStringLiteral("MS Sans Serif"), 15, true);
    const QFont linkFont = vintrel::LayoutFont(QStringLiteral("MS Sans Serif"), 12, true, true);

    AboutBox = MakeGroupBox(Sheet2, "AboutBox", "", QRect(15, 5, 280, 415));

    Panel1 = new QFrame(AboutBox);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(11, 20, 257, 117);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    SetColour(Panel1, White, QPalette::Window);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(25, 6, 32, 32);
    // A screen of high density gets the icon drawn at twice the size, not the
    // normal one stretched.
    const bool dense = ProgramIcon->devicePixelRatioF() >= vintrel::DoubleSizeFromScale;
    QPixmap icon = vintrel::ProgramIcon(dense ? 64 : 32);
    icon.setDevicePixelRatio(dense ? 2 : 1);
    ProgramIcon->setPixmap(icon);

    ProductName = MakeLabel(Panel1, "ProductName", "Vintrel v2.0", {70, 5}, nameFont);
    Label1 = MakeLabel(Panel1, "Label1", "Blood Alcohol Calculator", {70, 21}, nameFont);
    SetColour(ProductName, Navy);
    SetColour(Label1, Navy);

    const auto makeLink = [&](const char* name, const char* text, QPoint pos, const char* hint) {
        auto* link = PlaceLabel(new EventLabel(QString::fromLatin1(text), Panel1), name, pos, linkFont);
        link->SetLink(true);
        SetColour(link, Navy);
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QString::fromLatin1(hint));
        connect(link, &EventLabel::Entered, this, [this, link] { LabelGoRedExecute(link); });
        connect(link, &EventLabel::Left, this, [this, link] { LabelGoNavyExecute(link); });
        return link;
    };
    email = makeLink("email", vintrel::ContactEndpoints::SupportAddress, {56, 59}, "Send Email");
    webaddress = makeLink("webaddress", vintrel::ContactEndpoints::HomePage, {69, 79}, "Go to Home Page");
    connect(email, &EventLabel::Clicked, this, &TForm2::SendEmail1Execute);
    connect(webaddress, &EventLabel::Clicked, this, &TForm2::GoToHomePage1Execute);

    const auto makeButton = [&](const char* name, const char* text, int left, const char* hint) {
        auto* button = new QPushButton(QString::fromLatin1(text), AboutBox);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(left, 332, 60, 21);
        button->setToolTip(QString::fromLatin1(hint));
        return button;
    };
    SendEmailButton = makeButton("SendEmailButton", "Send &Email", 11, "Send Email");
    GoToHomePageButton = makeButton("GoToHomePageButton", "&Home Page", 100, "Go To Home Page");
    connect(SendEmailButton, &QPushButton::clicked, this, &TForm2::SendEmail1Execute);
    connect(GoToHomePageButton, &QPushButton::clicked, this, &TForm2::GoToHomePage1Execute);
}

void TForm2::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system (restoring the window),
    // not from the program opening it.
    if (!event->spontaneous()) {
        if (!placed_) {
            placed_ = true;
            vintrel::CentreOnScreen(this);
        }
        FormShow();
    }
    QWidget::showEvent(event);
}

void TForm2::FormShow()
{
    if (profile_.UseInches)
        SelectInches();
    else
        SelectCentimeters();

    HeightSpinEd->SetValue(profile_.BodyHeight);
    AgeSpinEd->SetValue(profile_.AgeYears);

    // Marks the saved row only: the amounts may have been typed, not picked.
    if (vintrel::DrinkIndexRange.Contains(profile_.DrinkIndex)) {
        DrinkRadButtons[profile_.DrinkIndex]->setChecked(true);
    } else if (QAbstractButton* marked = drinkButtons_->checkedButton()) {
        drinkButtons_->setExclusive(false);
        marked->setChecked(false);
        drinkButtons_->setExclusive(true);
    }

    drinkEntry_->ShowAmounts();

    PageControl1->setTabText(PageControl1->indexOf(Sheet2), QStringLiteral("About"));
    PageControl1->setCurrentWidget(AdvancedSheet);
}

void TForm2::CalcBloodAlcohol()
{
    if (calcBloodAlcohol_) calcBloodAlcohol_();
}

void TForm2::SelectInches()
{
    InchesShape->SetFilled(true);
    CentimetersShape->SetFilled(false);
    profile_.UseInches = true;
    CalcBloodAlcohol();
}

void TForm2::SelectCentimeters()
{
    CentimetersShape->SetFilled(true);
    InchesShape->SetFilled(false);
    profile_.UseInches = false;
    CalcBloodAlcohol();
}

void TForm2::HeightSpinEdChange()
{
    if (!HeightSpinEd->HasValue()) return;
    const int value = HeightSpinEd->Value();
    if (!vintrel::BodyHeightRange.Contains(value)) return;
    profile_.BodyHeight = value;
    CalcBloodAlcohol();
}

void TForm2::AgeSpinEdChange()
{
    if (!AgeSpinEd->HasValue()) return;
    const int value = AgeSpinEd->Value();
    if (!vintrel::AgeYearsRange.Contains(value)) return;
    profile_.AgeYears = value;
    CalcBloodAlcohol();
}

void TForm2::InchesCentimetersMouseDown(Qt::MouseButton)
{
    if (profile_.UseInches)
        SelectCentimeters();
    else
        SelectInches();
}

int TForm2::DrinkRadGroupItemIndex() const
{
    return drinkButtons_->checkedId();
}

void TForm2::DrinkRadGroupClick()
{
    const int row = drinkButtons_->checkedId();
    if (row < 0) return;
    // The preset writes the ounces while the old strength still holds: the
    // value between is no choice of the user's and must not warn or close
    // the warning.
    const auto apply = [this, row] { drinkEntry_->ApplyPreset(row); };
    if (oneChoice_)
        oneChoice_(apply);
    else
        apply();
}

void TForm2::OuncesPerDrinkEdChange()
{
    drinkEntry_->OuncesTextChanged(OuncesPerDrinkEd->text().toStdString());
}

void TForm2::PercentAlcoholEdChange()
{
    drinkEntry_->PercentTextChanged(PercentAlcoholEd->text().toStdString());
}

void TForm2::CheckKey(QChar& key)
{
    const QString separator = QString::fromStdString(drinkEntry_->DecimalSeparator());
    const auto kept = vintrel::DrinkKeyFilter(key.unicode(), separator.at(0).unicode());
    key = kept ? QChar(static_cast<char16_t>(*kept)) : QChar();
}

void TForm2::SendEmail1Execute()
{
    GoBrowser(vintrel::ContactEndpoints::SupportMail());
}

void TForm2::GoToHomePage1Execute()
{
    GoBrowser(vintrel::ContactEndpoints::HomePageUrl());
}

void TForm2::LabelGoRedExecute(EventLabel* label)
{
    SetColour(label, Red);
}

void TForm2::LabelGoNavyExecute(EventLabel* label)
{
    SetColour(label, Navy);
}

void TForm2::GoBrowser(const QUrl& address)
{
    // With no mail program or browser set up nothing happens, as intended.
    QDesktopServices::openUrl(address);
}

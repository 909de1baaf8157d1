#include "ui/Unit1.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <string>
#include <string_view>

#include "assets/MugLayout.h"
#include "assets/MugPicture.h"
#include "model/DrivingLimit.h"
#include "model/NumberPattern.h"
#include "platform/CircleMark.h"
#include "platform/Decoration.h"
#include "platform/EventLabel.h"
#include "platform/Fonts.h"
#include "platform/Meter.h"
#include "platform/ScreenPlacement.h"
#include "platform/SpinEdit.h"
#include "platform/WindowManagerMove.h"
#include "platform/WindowSystem.h"
#include "ui/HelpSystem.h"
#include "ui/ResultHint.h"
#include "ui/Unit4.h"
#include "ui/WindowHelpers.h"

using vintrel::Black;
using vintrel::CircleMark;
using vintrel::EventLabel;
using vintrel::MediumGrey;
using vintrel::Meter;
using vintrel::Red;
using vintrel::SetColour;
using vintrel::SpinEdit;
using vintrel::White;

namespace {

// Where the window opens when its saved place is on no screen: where a first
// run opens it, on the primary screen.
const QPoint DefaultOffset(100, 100);

QFont ArialBold(int pixels, bool underline = false)
{
    return vintrel::LayoutFont(QStringLiteral("Arial"), pixels, true, underline);
}

using vintrel::assets::MugControlRect;

// Looked up while compiling: a control the layout table lacks does not build.
consteval const MugControlRect& Layout(std::string_view name)
{
    return vintrel::assets::MugControl(name);
}

QRect Rect(const MugControlRect& c)
{
    return QRect(c.left, c.top, c.width, c.height);
}

template <typename T>
T* Named(T* w, const MugControlRect& c)
{
    w->setObjectName(QString::fromLatin1(c.name));
    return w;
}

// A label of the mug in its bold Arial, black, transparent, sized to its text.
template <typename T>
T* TextLabel(T* label, const MugControlRect& c)
{
    Named(label, c);
    label->setFont(ArialBold(c.fontPixels, c.underline));
    label->move(c.left, c.top);
    label->adjustSize();
    return label;
}

QLabel* MugLabel(QWidget* parent, const MugControlRect& c)
{
    auto* label = TextLabel(new QLabel(QString::fromLatin1(c.text), parent), c);
    SetColour(label, Black);
    return label;
}

EventLabel* ChoiceLabel(QWidget* parent, const MugControlRect& c)
{
    auto* label = TextLabel(new EventLabel(QString::fromLatin1(c.text), parent), c);
    SetColour(label, Black);
    return label;
}

CircleMark* Mark(QWidget* parent, const MugControlRect& c, const QString& accessibleName)
{
    auto* mark = Named(new CircleMark(parent), c);
    mark->setGeometry(Rect(c));
    mark->setAccessibleName(accessibleName);
    return mark;
}

SpinEdit* NumberBox(QWidget* parent, const MugControlRect& c, vintrel::IntRange range, int initial, QChar separator)
{
    auto* box = Named(new SpinEdit(parent), c);
    box->setGeometry(Rect(c));
    box->setFont(ArialBold(19));
    box->SetRange(range.Min, range.Max);
    box->SetDecimalSeparator(separator);
    box->SetValue(initial);
    return box;
}

EventLabel* Link(QWidget* parent, const MugControlRect& c)
{
    auto* link = TextLabel(new EventLabel(QString::fromLatin1(c.text), parent), c);
    link->SetLink(true);
    return link;
}

QLabel* ScaleLabel(QWidget* parent, const MugControlRect& c, const QColor& colour)
{
    QLabel* label = MugLabel(parent, c);
    label->setAutoFillBackground(true);
    SetColour(label, MediumGrey, QPalette::Window);
    SetColour(label, colour);
    return label;
}

// Every text of the mug is in one of these fonts. Loading a font raises no
// accessibility event, so loaded before anything gets a text or a name, the
// fonts load while the session bus, which the first such event waits for,
// is still answering.
void LoadFonts(const QFont& formFont)
{
    for (const QFont& font : {formFont, ArialBold(11), ArialBold(13), ArialBold(16), ArialBold(19)})
        QFontMetrics(font).boundingRect(QLatin1Char('0'));
}

// Raises `front` over `behind`; where the manager refuses the raise of a
// window without the keyboard, `behind` goes under it instead.
void KeepInFront(QWidget* front, QWindow* behind)
{
    front->raise();
    if (behind && front->windowHandle()) vintrel::RestackBelow(behind, front->windowHandle());
}

// Raises a window once another has reached the screen, then goes.
class RaiseWhenExposed : public QObject {
public:
    RaiseWhenExposed(QWindow* watched, QWidget* toRaise) : QObject(watched), toRaise_(toRaise)
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            if (toRaise_ && toRaise_->isVisible()) KeepInFront(toRaise_, static_cast<QWindow*>(watched));
            deleteLater();
        } else if (event->type() == QEvent::Hide) {
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> toRaise_;
};

// Calls back when a tooltip is about to show over the watched widget.
class BeforeToolTip : public QObject {
public:
    BeforeToolTip(QObject* parent, std::function<void()> call) : QObject(parent), call_(std::move(call)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) call_();
        return false;
    }

private:
    std::function<void()> call_;
};

// The longest the hint sleeps: the timer runs on a clock that stands still
// while the machine sleeps and does not follow a clock that is set.
constexpr int HintWakeMs = 60'000;

}  // namespace

TForm1::TForm1(vintrel::DrinkerProfile& profile, QWidget* parent)
    : ImageForm(parent), profile_(profile), decimalSeparator_(vintrel::LocaleDecimalSeparator().toStdString())
{
    const QFont formFont = vintrel::LayoutFont(QStringLiteral("MS Shell Dlg 2"), 11);
    LoadFonts(formFont);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vintrel"));
    setFont(formFont);
    SetPicture(vintrel::MugPicture(), &vintrel::MugPictureDoubleSize);
    CreateControls();
    // The picture may be missing; the window keeps its designed size.
    setFixedSize(vintrel::assets::MugWidth, vintrel::assets::MugHeight);

    SetDragControl(Bevel1);
    ConnectHandlers();
    FormCreate();
}

TForm1::~TForm1()
{
    // Children outlive this part of the object; none may call back into it.
    for (QObject* child : children()) disconnect(child, nullptr, this, nullptr);
}

void TForm1::CreateControls()
{
    const QChar separator = vintrel::LocaleDecimalSeparator().front();

    // Created bottom to top: the background first, the result frame above it.
    Bevel1 = new vintrel::Decoration(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(0, 0, vintrel::assets::MugWidth, vintrel::assets::MugHeight);
    Bevel1->setFrameShape(QFrame::NoFrame);
    Bevel2 = Named(new vintrel::Decoration(this), Layout("Bevel2"));
    Bevel2->setGeometry(Rect(Layout("Bevel2")));
    Bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);

    MaleShape = Mark(this, Layout("MaleShape"), QStringLiteral("Male"));
    MaleLab = ChoiceLabel(this, Layout("MaleLab"));
    FemaleShape = Mark(this, Layout("FemaleShape"), QStringLiteral("Female"));
    FemaleLab = ChoiceLabel(this, Layout("FemaleLab"));

    BodyWeightLab = MugLabel(this, Layout("BodyWeightLab"));
    BodyWeightSpinEd = NumberBox(this, Layout("BodyWeightSpinEd"), vintrel::BodyWeightRange, 150, separator);
    PoundShape = Mark(this, Layout("PoundShape"), QStringLiteral("Pounds"));
    PoundLab = ChoiceLabel(this, Layout("PoundLab"));
    KiloShape = Mark(this, Layout("KiloShape"), QStringLiteral("Kilograms"));
    KiloLab = ChoiceLabel(this, Layout("KiloLab"));

    NumDrinksLab = MugLabel(this, Layout("NumDrinksLab"));
    NumDrinksSpinEd = NumberBox(this, Layout("NumDrinksSpinEd"), vintrel::NumDrinksRange, 3, separator);
    NumHoursLab = MugLabel(this, Layout("NumHoursLab"));
    NumHoursSpinEd = NumberBox(this, Layout("NumHoursSpinEd"), vintrel::NumHoursRange, 1, separator);
    BodyWeightLab->setBuddy(BodyWeightSpinEd);
    NumDrinksLab->setBuddy(NumDrinksSpinEd);
    NumHoursLab->setBuddy(NumHoursSpinEd);
    BodyWeightSpinEd->setAccessibleName(QStringLiteral("Body Weight"));
    NumDrinksSpinEd->setAccessibleName(QStringLiteral("Drinks"));
    NumHoursSpinEd->setAccessibleName(QStringLiteral("Hours"));

    BloodAlcoholLab = MugLabel(this, Layout("BloodAlcoholLab"));
    BloodAlcoholPanel = Named(new QLabel(this), Layout("BloodAlcoholPanel"));
    BloodAlcoholPanel->setGeometry(Rect(Layout("BloodAlcoholPanel")));
    BloodAlcoholPanel->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    BloodAlcoholPanel->setAlignment(Qt::AlignCenter);
    BloodAlcoholPanel->setFont(ArialBold(19));
    BloodAlcoholPanel->setAutoFillBackground(true);
    SetColour(BloodAlcoholPanel, White, QPalette::Window);
    SetColour(BloodAlcoholPanel, Black);
    BloodAlcoholLab->setBuddy(BloodAlcoholPanel);

    Label1 = ScaleLabel(this, Layout("Label1"), Black);
    Label2 = ScaleLabel(this, Layout("Label2"), Black);
    Label3 = ScaleLabel(this, Layout("Label3"), Red);
    Label4 = ScaleLabel(this, Layout("Label4"), Black);
    Label5 = ScaleLabel(this, Layout("Label5"), Black);
    Label6 = ScaleLabel(this, Layout("Label6"), Black);

    for (std::size_t i = 0; i < Shapes.size(); ++i) {
        const MugControlRect& place = vintrel::assets::MugControl("Shape" + std::to_string(i + 1));
        auto* tick = Named(new vintrel::Decoration(this), place);
        tick->setGeometry(Rect(place));
        tick->setAutoFillBackground(true);
        SetColour(tick, Black, QPalette::Window);
        Shapes[i] = tick;
    }

    Meter1 = Named(new Meter(this), Layout("Meter1"));
    Meter1->setGeometry(Rect(Layout("Meter1")));
    Meter1->SetUsedColor(Red);
    Meter1->SetUnusedColor(MediumGrey);
    Meter1->setAccessibleName(QStringLiteral("Blood alcohol gauge"));

    Memo1 = Named(new QTextEdit(this), Layout("Memo1"));
    Memo1->setGeometry(Rect(Layout("Memo1")));
    Memo1->setReadOnly(true);
    Memo1->setAcceptRichText(false);
    Memo1->setFont(ArialBold(11));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->document()->setDocumentMargin(2);
    QTextOption centred = Memo1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    Memo1->document()->setDefaultTextOption(centred);
    SetColour(Memo1, White, QPalette::Base);
    SetColour(Memo1, Black, QPalette::Text);
    Memo1->setAccessibleName(QStringLiteral("Effect"));
    // Nothing to type there; a screen reader still reads it.
    Memo1->setFocusPolicy(Qt::NoFocus);

    HelpLab = Link(this, Layout("HelpLab"));
    AdvancedLab = Link(this, Layout("AdvancedLab"));
    ExitLab = Link(this, Layout("ExitLab"));

    // Each pair of marks is one keyboard stop, shown on the word beside the
    // mark that has the focus.
    CircleMark::Pair(MaleShape, FemaleShape);
    CircleMark::Pair(PoundShape, KiloShape);
    MaleLab->ShowFocusOf(MaleShape);
    FemaleLab->ShowFocusOf(FemaleShape);
    PoundLab->ShowFocusOf(PoundShape);
    KiloLab->ShowFocusOf(KiloShape);

    // Keyboard order: the inputs top to bottom as they are read, then the links.
    const QList<QWidget*> order = {MaleShape,       FemaleShape,    BodyWeightSpinEd, PoundShape,  KiloShape,
                                   NumDrinksSpinEd, NumHoursSpinEd, HelpLab,          AdvancedLab, ExitLab};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::ConnectHandlers()
{
    for (SpinEdit* box : {BodyWeightSpinEd, NumDrinksSpinEd, NumHoursSpinEd})
        connect(box, &SpinEdit::Changed, this, &TForm1::CalcBloodAlcohol);
    for (CircleMark* mark : {MaleShape, FemaleShape})
        connect(mark, &CircleMark::Pressed, this, &TForm1::MaleFemaleMouseDown);
    for (EventLabel* label : {MaleLab, FemaleLab})
        connect(label, &EventLabel::Pressed, this, &TForm1::MaleFemaleMouseDown);
    for (CircleMark* mark : {PoundShape, KiloShape})
        connect(mark, &CircleMark::Pressed, this, &TForm1::PoundsKilosMouseDown);
    for (EventLabel* label : {PoundLab, KiloLab})
        connect(label, &EventLabel::Pressed, this, &TForm1::PoundsKilosMouseDown);
    for (EventLabel* link : {HelpLab, AdvancedLab, ExitLab}) {
        connect(link, &EventLabel::Entered, this, [this, link] { LabelGoRed(link); });
        connect(link, &EventLabel::Left, this, [this, link] { LabelGoBlack(link); });
    }
    connect(HelpLab, &EventLabel::Clicked, this, &TForm1::ShowHelp);
    connect(AdvancedLab, &EventLabel::Clicked, this, &TForm1::ShowAbout);
    connect(ExitLab, &EventLabel::Clicked, this, &TForm1::ExitLabClick);

    hintTimer_ = new QTimer(this);
    hintTimer_->setObjectName(QStringLiteral("HintTimer"));
    hintTimer_->setSingleShot(true);
    // Aimed at the moment the text changes; a coarse timer may come early
    // and wake once more for nothing.
    hintTimer_->setTimerType(Qt::PreciseTimer);
    connect(hintTimer_, &QTimer::timeout, this, &TForm1::RefreshHint);
    // The limit menu from the keyboard, wherever the focus is on the mug; a
    // right click reaches it through contextMenuEvent.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { ShowLimitMenu(QPoint()); });
    auto* beforeToolTip = new BeforeToolTip(this, [this] { RefreshHint(); });
    for (QWidget* w : std::initializer_list<QWidget*>{BloodAlcoholPanel, Meter1, Memo1, Memo1->viewport()})
        w->installEventFilter(beforeToolTip);
}

void TForm1::SetWarningWindow(TForm4* window)
{
    warningWindow_ = window;
    if (!window) return;
    for (const std::optional<vintrel::EstimateResult>& held : {heldOpening_, heldClosing_})
        if (held) window->ApplyWarningRules(*held);
    heldOpening_.reset();
    heldClosing_.reset();
}

TForm4* TForm1::WarningWindow() const
{
    return static_cast<TForm4*>(warningWindow_.data());
}

void TForm1::CalcBloodAlcohol()
{
    profile_.BodyWeight = Box(vintrel::SpinBoxField::BodyWeight);
    profile_.NumDrinks = Box(vintrel::SpinBoxField::NumDrinks);
    profile_.NumHours = Box(vintrel::SpinBoxField::NumHours);
    const std::optional<vintrel::EstimateResult> result = vintrel::Recalculate(profile_, decimalSeparator_);
    if (!result) return;
    ShowResult(*result);
    if (choiceDepth_ > 0)
        choiceResult_ = *result;
    else
        ApplyWarningRules(*result);
}

void TForm1::AsOneChoice(const std::function<void()>& change)
{
    ++choiceDepth_;
    change();
    if (--choiceDepth_ > 0 || !choiceResult_) return;
    const vintrel::EstimateResult last = *choiceResult_;
    choiceResult_.reset();
    ApplyWarningRules(last);
}

void TForm1::ApplyWarningRules(const vintrel::EstimateResult& result)
{
    if (TForm4* warning = WarningWindow()) {
        warning->ApplyWarningRules(result);
    } else if (!profile_.FirstPaintPending) {
        if (!heldOpening_) {
            if (result.OverLimit) heldOpening_ = result;
        } else if (!heldClosing_ && !result.OverLimit) {
            heldClosing_ = result;
        }
    }
}

void TForm1::ShowResult(const vintrel::EstimateResult& result)
{
    BloodAlcoholPanel->setText(QString::fromStdString(result.Text));
    const QColor colour = vintrel::ToQColor(result.ResultColour);
    SetColour(BloodAlcoholPanel, colour);
    SetColour(Memo1, colour, QPalette::Text);
    SetColour(BloodAlcoholLab, colour);
    Meter1->SetPosition(result.MeterPercent);
    const QString description = QString::fromStdString(result.Description);
    if (Memo1->toPlainText() != description) Memo1->setPlainText(description);
    if (hintShown_) ShowHint(result.Shown);
}

void TForm1::ShowHint(double shown)
{
    // The times count from when the display took its value; the same value
    // again changes nothing on screen, so it keeps counting.
    if (hintValue_ != shown) {
        hintValue_ = shown;
        hintTaken_ = clock_();
    }
    RefreshHint();
}

void TForm1::RefreshHint()
{
    if (!hintValue_) return;
    // The hint reads the same on the number, the gauge and the description;
    // screen readers get it as the result's description.
    const QDateTime now = clock_();
    const QString hint = vintrel::ResultHint(*hintValue_, profile_.DrivingLimit, hintTaken_, now, QLocale());
    for (QWidget* w : std::initializer_list<QWidget*>{BloodAlcoholPanel, Meter1, Memo1})
        if (w->toolTip() != hint) w->setToolTip(hint);
    if (BloodAlcoholPanel->accessibleDescription() != hint) BloodAlcoholPanel->setAccessibleDescription(hint);

    const QDateTime next = vintrel::NextHintChange(*hintValue_, profile_.DrivingLimit, hintTaken_, now);
    if (next.isValid())
        hintTimer_->start(static_cast<int>(std::clamp<qint64>(now.msecsTo(next), 0, HintWakeMs)));
    else
        hintTimer_->stop();
}

void TForm1::ShowFirstHint()
{
    hintShown_ = true;
    if (const auto shown = vintrel::ParseNumber(BloodAlcoholPanel->text().toStdString(), decimalSeparator_))
        ShowHint(*shown);
}

void TForm1::MaleFemaleMouseDown()
{
    if (profile_.IsMale)
        SelectFemale();
    else
        SelectMale();
}

void TForm1::PoundsKilosMouseDown()
{
    if (profile_.UsePounds)
        SelectKilos();
    else
        SelectPounds();
}

void TForm1::SelectMale()
{
    MaleShape->SetFilled(true);
    FemaleShape->SetFilled(false);
    profile_.IsMale = true;
    CalcBloodAlcohol();
}

void TForm1::SelectFemale()
{
    FemaleShape->SetFilled(true);
    MaleShape->SetFilled(false);
    profile_.IsMale = false;
    CalcBloodAlcohol();
}

void TForm1::SelectPounds()
{
    PoundShape->SetFilled(true);
    KiloShape->SetFilled(false);
    profile_.UsePounds = true;
    CalcBloodAlcohol();
}

void TForm1::SelectKilos()
{
    KiloShape->SetFilled(true);
    PoundShape->SetFilled(false);
    profile_.UsePounds = false;
    CalcBloodAlcohol();
}

void TForm1::LabelGoRed(EventLabel* label)
{
    SetColour(label, Red);
}

void TForm1::LabelGoBlack(EventLabel* label)
{
    SetColour(label, Black);
}

QMenu* TForm1::LimitMenu()
{
    if (limitMenu_) return limitMenu_;
    limitMenu_ = new QMenu(this);
    limitMenu_->setObjectName(QStringLiteral("LimitMenu"));
    limitMenu_->setTitle(QStringLiteral("Driving limit"));
    limitMenu_->setAccessibleName(limitMenu_->title());
    auto* group = new QActionGroup(limitMenu_);
    for (const vintrel::DrivingLimitChoice& choice : vintrel::DrivingLimits) {
        const QString limit =
            QString::fromStdString(vintrel::FormatFixed(choice.Thousandths / 1000.0, 2, decimalSeparator_));
        QAction* action =
            limitMenu_->addAction(QStringLiteral("Limit %1: %2").arg(limit, QString::fromLatin1(choice.Where)));
        action->setCheckable(true);
        action->setActionGroup(group);
        action->setData(choice.Thousandths);
        const int thousandths = choice.Thousandths;
        connect(action, &QAction::triggered, this, [this, thousandths] { ChooseDrivingLimit(thousandths); });
    }
    return limitMenu_;
}

void TForm1::ShowLimitMenu(const QPoint& globalPos)
{
    QMenu* menu = LimitMenu();
    for (QAction* action : menu->actions()) {
        action->setChecked(action->data().toInt() == profile_.DrivingLimit);
        if (action->isChecked()) menu->setActiveAction(action);
    }
    const QPoint at =
        globalPos.isNull() ? BloodAlcoholPanel->mapToGlobal(BloodAlcoholPanel->rect().bottomLeft()) : globalPos;
    menu->popup(at, menu->activeAction());
}

void TForm1::ChooseDrivingLimit(int thousandths)
{
    if (!vintrel::OfferedDrivingLimit(thousandths)) return;
    profile_.DrivingLimit = thousandths;
    profile_.DrivingLimitChosen = true;
    ShowDrivingLimit();
    CalcBloodAlcohol();
    // An empty box gives no result; the hint still counts to the new limit.
    RefreshHint();
}

void TForm1::ShowDrivingLimit()
{
    const bool atDefault = profile_.DrivingLimit == vintrel::DefaultDrivingLimit;
    // The scale's ".08" is red while it is the limit.
    SetColour(Label3, atDefault ? Red : Black);
    // The gauge's full length is 0.20: a thousandth is half a percent of it.
    Meter1->SetMark(atDefault ? -1 : profile_.DrivingLimit / 2);
    const QString limit =
        QString::fromStdString(vintrel::FormatFixed(profile_.DrivingLimit / 1000.0, 3, decimalSeparator_));
    Meter1->setAccessibleName(atDefault ? QStringLiteral("Blood alcohol gauge")
                                        : QStringLiteral("Blood alcohol gauge, limit at %1").arg(limit));
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    ShowLimitMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : QPoint());
    event->accept();
}

void TForm1::ShowAbout()
{
    // The link also answers the keyboard and screen readers, which reach it
    // while the mug is minimised: it comes back with the window it opens.
    if (isMinimized() || vintrel::IsIconic(windowHandle())) {
        showNormal();
        // Some managers (fluxbox, kwin) raise a window on a program's own
        // request only while it has the keyboard.
        vintrel::ActivateAsUser(windowHandle());
    }
    raise();
    QWidget* warning = warningWindow_;
    if (QWidget* advanced = advancedWindow_) {
        const bool wasOnScreen =
            advanced->isVisible() && advanced->windowHandle() && advanced->windowHandle()->isExposed();
        // A minimised window is already shown: only a change of state
        // brings it back where the manager ignores the activation below.
        const bool mappedBefore = advanced->isVisible();
        if (advanced->isMinimized())
            advanced->showNormal();
        else
            advanced->show();
        advanced->raise();
        // Once mapped, the manager may have put it anywhere (minimised, in a
        // scratchpad, on another desktop); the click on "Advanced" is the
        // user asking for it here, wherever it is.
        if (mappedBefore) vintrel::BringToDesktopOf(advanced->windowHandle(), windowHandle());
        if (!mappedBefore || !vintrel::ActivateAsUser(advanced->windowHandle())) advanced->activateWindow();
        // A window manager maps a new window, and activates it, on top of
        // its layer only after the requests made here, so the warning goes
        // back in front once the window is on the screen.
        if (!wasOnScreen && warning && warning->isVisible() && advanced->windowHandle())
            new RaiseWhenExposed(advanced->windowHandle(), warning);
    }
    if (warning && warning->isVisible()) {
        QWidget* advanced = advancedWindow_;
        KeepInFront(warning, advanced && advanced->isVisible() ? advanced->windowHandle() : nullptr);
    }
}

void TForm1::ShowHelp()
{
    if (showHelp_) showHelp_();
}

void TForm1::ExitLabClick()
{
    close();
}

void TForm1::FormCreate()
{
    vintrel::InstallHelpHandler(&vintrel::HH);
    // The help viewer belongs to the mug, as it would to the application's window.
    vintrel::SetHelpOwner(this);
    vintrel::ReadIniFile(profile_, *this, loadedSettings_);
    // As made, the mug shows the default limit.
    if (profile_.DrivingLimit != vintrel::DefaultDrivingLimit) ShowDrivingLimit();
    KeepReachable();
}

void TForm1::KeepReachable()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->geometry());
    const QRegion shape = Shape().isEmpty() ? QRegion(rect()) : Shape();
    const QPoint place = vintrel::ReachablePosition(shape, pos(), screens, primary->availableGeometry(), DefaultOffset);
    OpenAt(place);
}

void TForm1::FormPaint()
{
    if (firstPaintDone_) return;
    firstPaintDone_ = true;
    if (profile_.IsMale)
        SelectMale();
    else
        SelectFemale();
    if (profile_.UsePounds)
        SelectPounds();
    else
        SelectKilos();
    CalcBloodAlcohol();
    NumDrinksSpinEd->setFocus();
    profile_.FirstPaintPending = false;
    Q_EMIT FirstPainted();
    // No one sees the hint before the mug: the clock and the locale's time
    // format are first read once it is on screen, for the value it shows.
    QMetaObject::invokeMethod(this, &TForm1::ShowFirstHint, Qt::QueuedConnection);
}

void TForm1::FormClose()
{
    SaveSettingsOnce();
}

void TForm1::SaveSettingsOnce()
{
    SaveSettings();
    settingsSaved_ = true;
}

void TForm1::SaveSettings()
{
    // After the run's own save nothing more is written: what the store
    // holds then is the run's last word. Each save writes only what changed
    // since the load or the save before, so a logout's save never undoes
    // what another copy saved meanwhile.
    if (!settingsSaved_) vintrel::SaveIniFile(profile_, *this, loadedSettings_);
}

void TForm1::paintEvent(QPaintEvent* event)
{
    FormPaint();
    ImageForm::paintEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
    Q_EMIT Closed();
}

bool TForm1::PositionKnown() const
{
    // Native Wayland tells no window where it is; x() and y() would read 0.
    return !vintrel::IsNativeWayland();
}

QPoint TForm1::Place() const
{
    // The server's word where there is one: a move the window manager
    // refused is not where the mug is.
    if (isVisible())
        if (const std::optional<QPoint> place = vintrel::ServerPlace(windowHandle())) return *place;
    return pos();
}

int TForm1::Left() const
{
    return Place().x();
}

int TForm1::Top() const
{
    return Place().y();
}

void TForm1::SetLeft(int left)
{
    move(left, y());
}

void TForm1::SetTop(int top)
{
    move(x(), top);
}

SpinEdit* TForm1::BoxFor(vintrel::SpinBoxField field) const
{
    switch (field) {
        case vintrel::SpinBoxField::BodyWeight:
            return BodyWeightSpinEd;
        case vintrel::SpinBoxField::NumDrinks:
            return NumDrinksSpinEd;
        case vintrel::SpinBoxField::NumHours:
            return NumHoursSpinEd;
    }
    return NumDrinksSpinEd;
}

vintrel::BoxValue TForm1::Box(vintrel::SpinBoxField field) const
{
    const SpinEdit* box = BoxFor(field);
    return vintrel::BoxValue{box->HasValue(), box->Value()};
}

void TForm1::SetBox(vintrel::SpinBoxField field, int value)
{
    BoxFor(field)->SetValue(value);
}

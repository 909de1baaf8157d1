#include "ui/Application.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QtGlobal>
#include <functional>

#include "platform/Fonts.h"
#include "platform/TerminationSignals.h"
#include "platform/WindowManagerMove.h"
#include "platform/WindowSystem.h"
#include "ui/HelpSystem.h"
#include "ui/Pictures.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

namespace vintrel {

namespace {

// From the end of the mug's start to the help program's start ahead.
constexpr int HelpAheadAfterMs = 250;

}  // namespace

void ChooseWindowSystem()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", PlatformsToTry(qgetenv("DISPLAY")));
#endif
}

void SetUpApplication(QApplication& app)
{
    SetHelpFile(QString::fromLatin1(ApplicationHelpFile));
    // The name only: a display name would be appended by Qt to every window's
    // caption ("Vintrel Help — Vintrel"), and the captions are fixed texts.
    QApplication::setApplicationName(QStringLiteral("Vintrel"));
    QApplication::setDesktopFileName(QStringLiteral("org.vintrel.Vintrel"));
    InstallFontSubstitutes();
    // Every window is laid out in the Windows dialog font; as the program's
    // own default nothing falls back to the desktop's font, which would be
    // one more font file to load before the mug can paint.
    QApplication::setFont(LayoutFont(QStringLiteral("MS Shell Dlg 2"), 11));
    // The mug decides when the program ends, not whichever window closes last.
    app.setQuitOnLastWindowClosed(false);
    TakeKeyboardOnPressWithoutManager(&app);
    ShowEveryWindowEvenIfManagerMissedIt(&app);
}

void SetProgramIcon()
{
    // The window system shows a window's icon at most at this size; the
    // larger ones are for the desktop entry.
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        const QPixmap pixmap = ProgramIcon(size);
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    QApplication::setWindowIcon(icon);
}

void StepByStep::Start()
{
    if (started_) return;
    started_ = true;
    QTimer::singleShot(0, this, &StepByStep::RunNext);
}

void StepByStep::RunNext()
{
    if (Finished()) return;
    // Input that arrived during the last step, and the repaints it asks for,
    // go before this one: the event loop may find this timer due first.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    const size_t index = next_++;
    steps_[index]();
    Q_EMIT Stepped(int(index));
    if (!Finished()) QTimer::singleShot(0, this, &StepByStep::RunNext);
}

LaterWindows::LaterWindows() = default;
LaterWindows::~LaterWindows() = default;

void CreateAfterFirstPaint(TForm1& form1, LaterWindows& windows)
{
    // Whether the windows will want the pictures drawn at twice the size:
    // they are not shown yet, and go where the mug is.
    const auto dense = [&form1] {
        const QScreen* screen = form1.screen();
        return screen && screen->devicePixelRatio() >= DoubleSizeFromScale;
    };
    StepByStep& steps = windows.steps;
    steps.Add([&] {
        windows.form2 = std::make_unique<TForm2>(
            form1.Profile(), [&form1] { form1.CalcBloodAlcohol(); }, TForm2::Pages::AdvancedOnly);
        windows.form2->SetOneChoice([&form1](const std::function<void()>& change) { form1.AsOneChoice(change); });
    });
    steps.Add([&windows, dense] {
        windows.pictures = std::make_unique<DecodedPictures>();
        windows.pictures->Decode(ProgramIconResource(dense() ? 64 : 32));
    });
    steps.Add([&] {
        windows.form2->BuildAboutPage();
        form1.SetAdvancedWindow(windows.form2.get());
    });
    steps.Add([&] {
        windows.form3 = std::make_unique<TForm3>();
        ConnectHelp(form1, *windows.form3);
    });
    steps.Add([&windows, dense] { windows.pictures->Decode(WarningPhotographResource(dense())); });
    steps.Add([&] {
        windows.form4 = std::make_unique<TForm4>(form1.Profile());
        form1.SetWarningWindow(windows.form4.get());
    });
    steps.Add([&] {
        SetProgramIcon();
        windows.pictures.reset();
        // The help program sets itself up meanwhile, a moment after the
        // mug is done with its own start, so that "Help" costs no process
        // start; until then a click starts one.
        QTimer::singleShot(HelpAheadAfterMs, &form1, [] { StartHelpAhead(); });
    });
    QObject::connect(&form1, &TForm1::FirstPainted, &steps, &StepByStep::Start, Qt::QueuedConnection);
}

void TieShutdownTo(QApplication& app, TForm1& form, TerminationSignals& termination)
{
    QObject::connect(&form, &TForm1::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&termination, &TerminationSignals::Requested, &form, [&form](int) { form.close(); });
    // The session manager asks for the data before the logout, which the user
    // may still cancel: save now and run on. If the session does end, it says
    // so by quitting the program, which is the ending below.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.SaveSettings(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.SaveSettingsOnce(); });
}

}  // namespace vintrel

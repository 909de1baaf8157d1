#include "ui/HelpSystem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>

#include "helpviewer/HelpProcess.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace vintrel {

namespace {

struct HelpState {
    QString File = QString::fromLatin1(ApplicationHelpFile);
    QPointer<QWidget> Owner;
    HelpRequestHandler Handler = nullptr;
};

HelpState& State()
{
    static HelpState state;
    return state;
}

// F1 anywhere in the application becomes a help request, as the platform's
// own key handling does.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        // The same key press climbs from the focus widget to its parents:
        // count it once, where it starts.
        QWidget* focus = QApplication::focusWidget();
        if (focus && watched != focus) return false;
        RaiseHelpRequest(HelpCommandContext, 0);
        return true;
    }
};

void EnsureKeyFilter()
{
    static QPointer<HelpKeyFilter> filter;
    if (filter || !qApp) return;
    filter = new HelpKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace

void SetHelpFile(const QString& name)
{
    State().File = name;
}

QString HelpFile()
{
    return State().File;
}

void SetHelpOwner(QWidget* window)
{
    State().Owner = window;
}

QWidget* HelpOwner()
{
    return State().Owner.data();
}

void InstallHelpHandler(HelpRequestHandler handler)
{
    State().Handler = handler;
    if (handler) EnsureKeyFilter();
}

HelpRequestHandler InstalledHelpHandler()
{
    return State().Handler;
}

bool RaiseHelpRequest(unsigned command, std::uintptr_t data)
{
    bool callHelp = true;
    const HelpRequestHandler handler = State().Handler;
    return handler ? handler(command, data, callHelp) : false;
}

bool HH(unsigned command, std::uintptr_t data, bool& callHelp)
{
    if (command == 0 && data == 0) HtmlHelpDisplayToc(HelpOwner(), HelpFile());
    callHelp = false;
    return false;
}

void ShowHelp(TForm3* helpTextWindow)
{
    // Whether the help file is there is for the help program to find out:
    // a look at it from here could hang the mug on a dead network mount.
    // Without it, the built-in text shows.
    bool callHelp = true;
    HH(0, 0, callHelp);
    HelpProcess* help = HelpProcessOf(HelpOwner());
    if (!help) return;
    QPointer<TForm3> window(helpTextWindow);
    QObject::disconnect(help, &HelpProcess::Absent, nullptr, nullptr);
    QObject::connect(help, &HelpProcess::Absent, help, [window] {
        if (!window) return;
        window->Show();
        window->Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    });
}

void StartHelpAhead()
{
    HtmlHelpStartAhead(HelpOwner());
}

void ConnectHelp(TForm1& form1, TForm3& form3)
{
    form1.SetHelpWindow(&form3);
    QPointer<TForm3> window(&form3);
    form1.SetShowHelp([window] { ShowHelp(window.data()); });
}

}  // namespace vintrel

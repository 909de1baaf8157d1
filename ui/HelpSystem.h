#pragma once

// How the program's help is reached: the application's help file name, its
// help-request handler, and the two handlers that show help.

#include <QString>
#include <cstdint>

class QWidget;
class TForm1;
class TForm3;

namespace vintrel {

// The application's help file: a bare name, looked for in the current folder.
inline constexpr const char* ApplicationHelpFile = "vintrel.chm";

void SetHelpFile(const QString& name);
QString HelpFile();

// The window the help viewer belongs to, as the application's own window
// owns it on Windows. Without one the viewer stands alone.
void SetHelpOwner(QWidget* window);
QWidget* HelpOwner();

// Help commands as the platform numbers them. F1 in any window asks for
// help on that window (HelpCommandContext, with the window's help context,
// which is 0 everywhere in this program).
inline constexpr unsigned HelpCommandContext = 0x0001;

// The application's help-request handler: the command, the command's
// argument, and a flag telling the platform whether to run its own help
// system afterwards.
using HelpRequestHandler = bool (*)(unsigned command, std::uintptr_t data, bool& callHelp);

// Installs the handler for every help request of the application (nullptr
// removes it). Installing one also makes F1 raise help requests.
void InstallHelpHandler(HelpRequestHandler handler);
HelpRequestHandler InstalledHelpHandler();

// What the platform does with a help request: asks the installed handler
// and returns its answer. There is no help system of the platform's own to
// fall back on here, so a handler that leaves the flag set changes nothing.
bool RaiseHelpRequest(unsigned command, std::uintptr_t data);

// The help-request handler: command 0 with argument 0 opens the help file at
// its table of contents; every request leaves the flag false and answers
// false, so the platform never runs help of its own.
bool HH(unsigned command, std::uintptr_t data, bool& callHelp);

// The "Help" link: the compiled help file when it is in the current folder,
// otherwise the help text window, word-wrapped and in front.
void ShowHelp(TForm3* helpTextWindow);

// Hands the help text window to the mug and makes its "Help" link run ShowHelp.
void ConnectHelp(TForm1& form1, TForm3& form3);

// Starts the help program ahead of the first "Help", to wait for it set up.
void StartHelpAhead();

}  // namespace vintrel

#pragma once

#include <QPoint>
#include <optional>

class QCoreApplication;
class QWidget;
class QWindow;

namespace vintrel {

// Asks the X11 window manager to move `window` with the pointer, as if its
// title bar had been pressed where the pointer is now. Only while the left
// button is still held: a manager that takes the pointer after the button
// is up would keep the window stuck to it. False where no X11 window manager
// offers this (a bare X server, another window system) or the button is up.
bool StartWindowManagerMove(QWindow* window);

// Tells the window manager that the move asked for above is over: the
// program saw the button come up, so the manager never took the pointer.
void CancelWindowManagerMove(QWindow* window);

// Ends a move the window manager carries on with the button up after a
// cancel, as some do (icewm takes up a request that comes after the
// release and does not take the cancel): the release it waits for is sent
// to the frame around `window`. Only while the button is up.
void ReleaseWindowManagerMove(QWindow* window);

// What the pointer does while a move asked for above may be under way, as
// the X server says now.
enum class PointerDuringMove {
    ButtonHeld,     // the left button is still down
    Free,           // the button is up and nobody holds the pointer
    HeldElsewhere,  // the button is up, but another client holds the pointer
    Unknown,        // no X11 connection, or the server would not say
};
// With `probeHold` false a button that is up reads Free without asking who
// holds the pointer: asking means taking the pointer for a moment.
PointerDuringMove ProbePointerDuringMove(QWindow* window, bool probeHold);

// Where `window` (its client area) is on the screen as the X server has it,
// in Qt's pixels; nothing where that cannot be asked (not X11, no window).
// Qt's own record can be wrong: it takes a move the program asked for as
// done, and a manager that refused it (kept the window on the screen) need
// not say so.
std::optional<QPoint> ServerPlace(QWindow* window);

// Asks the X11 window manager to put `window` (its client area) at this
// point of the screen, in the screen's own pixels, as the user's own choice:
// the place is one the user dragged the window to. Managers keep a window a
// program places fully on the screen (kwin), but not one the user places.
// False where no X11 window manager takes such requests.
bool RequestUserPlace(QWindow* window, int x, int y);

// Asks the X11 window manager to bring `window` to the front with the
// keyboard, from wherever the manager has put it (minimised, a scratchpad,
// another desktop), as a direct user action: for a click that asks for
// that window. False where no X11 window manager takes such requests; the
// window must have been mapped once for the manager to know it.
bool ActivateAsUser(QWindow* window);

// With no X11 window manager running: gives the mapped `window` the
// keyboard as of now. For a program asked by another one (the help program,
// by the mug's click): Qt would date the request at the last event this
// program saw, older than the click and than any focus change since, and
// the server ignores a request older than the last change. False where a
// manager runs or this is not X11.
bool TakeKeyboardWithoutManager(QWindow* window);

// Asks the X11 window manager to stack `window` directly below `sibling`,
// as the user's request: for a window that must stay in front of another
// where the manager refuses a program's own raise of a window without the
// keyboard (fluxbox). False where no X11 window manager takes such requests.
bool RestackBelow(QWindow* window, QWindow* sibling);

// Whether the X11 window manager has `window` minimised, as the X server
// says now (WM_STATE): the toolkit learns it from events it may not have
// handled yet when a request (a screen reader's press) comes first.
bool IsIconic(QWindow* window);

// Asks the X11 window manager to put `window` on the desktop `companion` is
// on, where the two differ: the window the user asks for comes to where the
// user is. False where nothing was asked.
bool BringToDesktopOf(QWindow* window, QWindow* companion);

// The same for a window whose companion lives in another program: `window`
// goes to the desktop the user is on now (the companion, just clicked, is
// there). A window on every desktop stays so.
bool BringToCurrentDesktop(QWindow* window);

// Shows `widget`, a window kept between showings, as the user's click asks
// for it: in front, with the keyboard, on the desktop the user is on,
// wherever the window manager had put it (minimised, on another desktop).
void ShowAsAskedFor(QWidget* widget);

// Whether the top-level `window` refuses the keyboard (a window that opened
// on its own, not for a click, until the user clicks into it), shown or not:
// QWidget::setWindowFlag would hide a shown window, so the widget's flags
// change without telling the window system and the window's own tell it;
// the widget's are what the next show hands the window.
void SetRefusesKeyboard(QWidget* window, bool refuses);

// Makes `window` (created, not yet shown) one that never takes the keyboard
// in the X11 sense: no input (Qt::WindowDoesNotAcceptFocus) and no offer of
// the focus either (no WM_TAKE_FOCUS, which Qt always lists and ignores),
// so a window manager looking for a window to give the keyboard to after
// another closes passes over it. Nothing happens off X11.
void DeclineFocusOffers(QWindow* window);

// Gives a window of the program the keyboard when the user presses a button
// in it and no X11 window manager runs to do that: one that ended or crashed
// leaves its hints on the root window, and the toolkit then asks the missing
// manager for the focus instead of taking it. Installed once on `app`;
// nothing happens while a manager runs or off X11.
void TakeKeyboardOnPressWithoutManager(QCoreApplication* app);

// Keeps asking for `window` (just shown) to be shown while it is neither on
// the screen nor taken up by an X11 window manager: openbox, still setting
// itself up after it has named itself, drops a window mapped in that
// moment, and a manager that dies holding the request never answers it.
// Every few moments for a while, until the window is on the screen or a
// manager has it; nothing happens off X11.
void ShowEvenIfManagerMissedIt(QWindow* window);
// The same for every window of the program each time it is shown (the mug,
// Advanced, the warning, messages). Installed once on `app`.
void ShowEveryWindowEvenIfManagerMissedIt(QCoreApplication* app);

}  // namespace vintrel

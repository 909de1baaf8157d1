#pragma once

// The click on "Help" and the help window that opens for it are one user
// action: the mug hands the X server time of the user's last input to the
// help program. If by the time its window comes up the window with the
// keyboard has seen input since (the user clicked into the mug and went on
// typing while the help program started), the help window opens in front
// but without the keyboard; otherwise it takes it, as a window opened by a
// click does.

#include <QProcessEnvironment>
#include <QtGlobal>

namespace vintrel {

// A request of the user's as the X server saw it: the time of the user's
// last input and the window that had the keyboard then (0: not known).
struct UserRequest {
    quint32 Time = 0;
    quint32 FromWindow = 0;
};

// Mug: the user's request now (X11 only; elsewhere nothing is known).
UserRequest CurrentUserRequest();

// Whether the user has given input to the window with the keyboard, or gone
// to another window, since `request`; false where that cannot be told. A
// window that opens later for that request opens without the keyboard.
bool UserWentOnSince(const UserRequest& request);

// Mug: puts the time of the user's last input into the help program's
// environment (X11 only; elsewhere it adds nothing).
void GiveUserTime(QProcessEnvironment& environment);

// Help program: the click on "Help" as the mug gave it (nothing where it
// gave none). Read once: the program's own children do not inherit it.
UserRequest GivenUserRequest();

}  // namespace vintrel

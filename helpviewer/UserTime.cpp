#include "helpviewer/UserTime.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/private/qtx11extras_p.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace vintrel {

namespace {

constexpr auto Variable = "VINTREL_HELP_USER_TIME";
// The window that had the keyboard when the user asked for help.
constexpr auto FromVariable = "VINTREL_HELP_FROM_WINDOW";

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// One 32-bit value of a property, or nothing.
bool Cardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t& value)
{
    if (window == XCB_NONE || property == XCB_ATOM_NONE) return false;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    const bool found = reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4;
    if (found) std::memcpy(&value, xcb_get_property_value(reply), 4);
    std::free(reply);
    return found;
}

}  // namespace

UserRequest CurrentUserRequest()
{
    UserRequest request;
    if (!QX11Info::isPlatformX11()) return request;
    request.Time = QX11Info::appUserTime();
    if (const QWindow* window = QGuiApplication::focusWindow()) request.FromWindow = quint32(window->winId());
    return request;
}

void GiveUserTime(QProcessEnvironment& environment)
{
    environment.remove(QString::fromLatin1(Variable));
    environment.remove(QString::fromLatin1(FromVariable));
    const UserRequest request = CurrentUserRequest();
    if (request.Time != 0) environment.insert(QString::fromLatin1(Variable), QString::number(request.Time));
    if (request.FromWindow != 0)
        environment.insert(QString::fromLatin1(FromVariable), QString::number(request.FromWindow));
}

UserRequest GivenUserRequest()
{
    UserRequest request;
    request.Time = qEnvironmentVariable(Variable).toUInt();
    request.FromWindow = qEnvironmentVariable(FromVariable).toUInt();
    qunsetenv(Variable);
    qunsetenv(FromVariable);
    return request;
}

bool UserWentOnSince(const UserRequest& request)
{
    const quint32 clicked = request.Time;
    const quint32 from = request.FromWindow;
    if (clicked == 0 || !QX11Info::isPlatformX11()) return false;
    xcb_connection_t* connection = QX11Info::connection();
    if (!connection) return false;

    // The window with the keyboard: the manager's active window, or (with
    // no manager) the server's input focus.
    uint32_t focused = XCB_NONE;
    if (!Cardinal(connection, QX11Info::appRootWindow(), Atom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                  focused) ||
        focused == XCB_NONE) {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        focused = reply ? reply->focus : XCB_NONE;
        std::free(reply);
    }
    // Another window has the keyboard now: the user went there (not every
    // program records the time of its input, xterm does not).
    if (from != 0 && focused != XCB_NONE && focused != XCB_INPUT_FOCUS_POINTER_ROOT && focused != from) return true;
    // Toolkits may keep the time on a window of its own.
    uint32_t timeWindow = focused;
    Cardinal(connection, focused, Atom(connection, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW, timeWindow);
    uint32_t last = 0;
    if (!Cardinal(connection, timeWindow, Atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, last)) return false;
    // Server times wrap around after 49 days.
    return static_cast<int32_t>(last - clicked) > 0;
}

}  // namespace vintrel

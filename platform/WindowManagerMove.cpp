#include "platform/WindowManagerMove.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace vintrel {

namespace {

// _NET_WM_MOVERESIZE's actions, and where the request comes from.
constexpr uint32_t MoveAction = 8;
constexpr uint32_t CancelAction = 11;
constexpr uint32_t FromApplication = 1;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* Connection()
{
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct Target {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_window_t root = 0;
    xcb_atom_t moveResize = XCB_ATOM_NONE;
};

Target TargetOf(QWindow* window)
{
    Target target;
    target.connection = Connection();
    if (!target.connection || !window || xcb_connection_has_error(target.connection)) return {};
    target.window = xcb_window_t(window->winId());
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(target.connection, xcb_get_geometry(target.connection, target.window), nullptr));
    if (!geometry) return {};
    target.root = geometry->root;
    target.moveResize = Atom(target.connection, "_NET_WM_MOVERESIZE");
    return target;
}

std::optional<xcb_window_t> CheckWindowOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t check)
{
    // The error, for a window that is gone, is taken here: left to the
    // event queue it would reach Qt as a fault of its own.
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1), &error));
    std::free(error);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A manager that ended or crashed leaves its list of what it offers on the
// root window; only its check window, naming itself, shows it still runs.
bool ManagerRunning(const Target& target)
{
    const xcb_atom_t check = Atom(target.connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) return false;
    const std::optional<xcb_window_t> named = CheckWindowOf(target.connection, target.root, check);
    return named && *named != XCB_WINDOW_NONE && CheckWindowOf(target.connection, *named, check) == named;
}

bool ManagerOffers(const Target& target, xcb_atom_t request)
{
    if (!ManagerRunning(target)) return false;
    const xcb_atom_t supported = Atom(target.connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE) return false;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        target.connection, xcb_get_property(target.connection, 0, target.root, supported, XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i)
        if (atoms[i] == request) return true;
    return false;
}

void Send(const Target& target, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target.window;
    message.type = type;
    for (std::size_t i = 0; i < data.size(); ++i) message.data.data32[i] = data[i];
    xcb_send_event(target.connection, 0, target.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(target.connection);
}

}  // namespace

bool StartWindowManagerMove(QWindow* window)
{
    const Target target = TargetOf(window);
    if (!target.connection || !ManagerOffers(target, target.moveResize)) return false;
    // The server's word on the pointer, not the last event's: in device
    // pixels, and with the button state as it is now.
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(target.connection, xcb_query_pointer(target.connection, target.root), nullptr));
    if (!pointer || !pointer->same_screen || !(pointer->mask & XCB_BUTTON_MASK_1)) return false;
    // The press gave this program the pointer; the manager needs it now.
    xcb_ungrab_pointer(target.connection, XCB_CURRENT_TIME);
    Send(target, target.moveResize,
         {uint32_t(pointer->root_x), uint32_t(pointer->root_y), MoveAction, XCB_BUTTON_INDEX_1, FromApplication});
    return true;
}

void CancelWindowManagerMove(QWindow* window)
{
    const Target target = TargetOf(window);
    if (target.connection && target.moveResize != XCB_ATOM_NONE)
        Send(target, target.moveResize, {0, 0, CancelAction, XCB_BUTTON_INDEX_1, FromApplication});
}

std::optional<QPoint> ServerPlace(QWindow* window)
{
    const Target target = TargetOf(window);
    if (!target.connection) return std::nullopt;
    const Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        target.connection, xcb_translate_coordinates(target.connection, target.window, target.root, 0, 0), nullptr));
    if (!place || !place->same_screen) return std::nullopt;
    const qreal ratio = window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1.0;
    return QPoint(qRound(place->dst_x / ratio), qRound(place->dst_y / ratio));
}

void ReleaseWindowManagerMove(QWindow* window)
{
    const Target target = TargetOf(window);
    if (!target.connection) return;
    // The manager's frame is the window the root holds ours in.
    xcb_window_t frame = target.window;
    for (int depth = 0; depth < 32; ++depth) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(target.connection, xcb_query_tree(target.connection, frame), nullptr));
        if (!tree) return;
        if (tree->parent == target.root || tree->parent == XCB_WINDOW_NONE) break;
        frame = tree->parent;
    }
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(target.connection, xcb_query_pointer(target.connection, target.root), nullptr));
    if (!pointer || !pointer->same_screen || (pointer->mask & XCB_BUTTON_MASK_1)) return;
    const Reply<xcb_translate_coordinates_reply_t> local(xcb_translate_coordinates_reply(
        target.connection,
        xcb_translate_coordinates(target.connection, target.root, frame, pointer->root_x, pointer->root_y), nullptr));
    xcb_button_release_event_t release = {};
    release.response_type = XCB_BUTTON_RELEASE;
    release.detail = XCB_BUTTON_INDEX_1;
    release.time = XCB_CURRENT_TIME;
    release.root = target.root;
    release.event = frame;
    release.child = XCB_WINDOW_NONE;
    release.root_x = pointer->root_x;
    release.root_y = pointer->root_y;
    release.event_x = local ? local->dst_x : 0;
    release.event_y = local ? local->dst_y : 0;
    release.state = XCB_BUTTON_MASK_1;  // as it was just before the release
    release.same_screen = 1;
    xcb_send_event(target.connection, 0, frame, XCB_EVENT_MASK_BUTTON_RELEASE, reinterpret_cast<const char*>(&release));
    xcb_flush(target.connection);
}

PointerDuringMove ProbePointerDuringMove(QWindow* window, bool probeHold)
{
    const Target target = TargetOf(window);
    if (!target.connection) return PointerDuringMove::Unknown;
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(target.connection, xcb_query_pointer(target.connection, target.root), nullptr));
    if (!pointer) return PointerDuringMove::Unknown;
    if (pointer->mask & XCB_BUTTON_MASK_1) return PointerDuringMove::ButtonHeld;
    if (!probeHold) return PointerDuringMove::Free;
    // A manager moving a window holds the pointer until the release it
    // waits for; one that began after the release waits for ever. Only a
    // grab of our own shows whether anyone holds it: given back at once.
    const Reply<xcb_grab_pointer_reply_t> grab(
        xcb_grab_pointer_reply(target.connection,
                               xcb_grab_pointer(target.connection, 1, target.window, 0, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr));
    if (!grab) return PointerDuringMove::Unknown;
    if (grab->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(target.connection, XCB_CURRENT_TIME);
        xcb_flush(target.connection);
        return PointerDuringMove::Free;
    }
    return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED ? PointerDuringMove::HeldElsewhere
                                                           : PointerDuringMove::Unknown;
}

namespace {

// A window rolled up (shaded) shows its title bar only. Activation leaves
// it so under some managers (xfwm4): a window asked for is unrolled too.
void Unroll(const Target& target)
{
    const xcb_atom_t state = Atom(target.connection, "_NET_WM_STATE");
    const xcb_atom_t shaded = Atom(target.connection, "_NET_WM_STATE_SHADED");
    if (state == XCB_ATOM_NONE || shaded == XCB_ATOM_NONE) return;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        target.connection, xcb_get_property(target.connection, 0, target.window, state, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    if (!reply || reply->format != 32) return;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    if (std::find(atoms, atoms + count, shaded) == atoms + count) return;
    constexpr uint32_t remove = 0;
    constexpr uint32_t fromUser = 2;
    Send(target, state, {remove, shaded, 0, fromUser, 0});
}

}  // namespace

bool ActivateAsUser(QWindow* window)
{
    const Target target = TargetOf(window);
    if (!target.connection) return false;
    const xcb_atom_t activeWindow = Atom(target.connection, "_NET_ACTIVE_WINDOW");
    if (!ManagerOffers(target, activeWindow)) return false;
    Unroll(target);
    constexpr uint32_t fromUser = 2;
    Send(target, activeWindow, {fromUser, XCB_CURRENT_TIME, 0, 0, 0});
    return true;
}

bool TakeKeyboardWithoutManager(QWindow* window)
{
    const Target target = TargetOf(window);
    if (!target.connection || ManagerRunning(target)) return false;
    xcb_set_input_focus(target.connection, XCB_INPUT_FOCUS_POINTER_ROOT, target.window, XCB_CURRENT_TIME);
    xcb_flush(target.connection);
    return true;
}

bool RestackBelow(QWindow* window, QWindow* sibling)
{
    const Target target = TargetOf(window);
    const Target other = TargetOf(sibling);
    if (!target.connection || !other.connection) return false;
    const xcb_atom_t restack = Atom(target.connection, "_NET_RESTACK_WINDOW");
    if (!ManagerOffers(target, restack)) return false;
    constexpr uint32_t fromUser = 2;
    Send(target, restack, {fromUser, other.window, XCB_STACK_MODE_BELOW, 0, 0});
    return true;
}

bool IsIconic(QWindow* window)
{
    const Target target = TargetOf(window);
    if (!target.connection) return false;
    const xcb_atom_t state = Atom(target.connection, "WM_STATE");
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        target.connection, xcb_get_property(target.connection, 0, target.window, state, state, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return false;
    constexpr uint32_t iconicState = 3;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == iconicState;
}

std::optional<uint32_t> DesktopOf(const Target& target, xcb_atom_t desktop)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        target.connection, xcb_get_property(target.connection, 0, target.window, desktop, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// Asks for `target` on the desktop `here` (as `reference` names its own or
// the current one), where it is on another.
bool MoveToDesktop(const Target& target, const Target& reference, const char* referenceProperty)
{
    if (!target.connection || !reference.connection) return false;
    const xcb_atom_t desktop = Atom(target.connection, "_NET_WM_DESKTOP");
    if (!ManagerOffers(target, desktop)) return false;
    const std::optional<uint32_t> here = DesktopOf(reference, Atom(target.connection, referenceProperty));
    const std::optional<uint32_t> there = DesktopOf(target, desktop);
    constexpr uint32_t everyDesktop = 0xFFFFFFFF;
    if (!here || !there || *here == *there || *there == everyDesktop || *here == everyDesktop) return false;
    constexpr uint32_t fromUser = 2;
    Send(target, desktop, {*here, fromUser, 0, 0, 0});
    return true;
}

bool BringToDesktopOf(QWindow* window, QWindow* companion)
{
    // A companion on every desktop is on the one the user is on.
    return MoveToDesktop(TargetOf(window), TargetOf(companion), "_NET_WM_DESKTOP") || BringToCurrentDesktop(window);
}

bool BringToCurrentDesktop(QWindow* window)
{
    const Target target = TargetOf(window);
    Target root = target;
    root.window = target.root;
    return MoveToDesktop(target, root, "_NET_CURRENT_DESKTOP");
}

void DeclineFocusOffers(QWindow* window)
{
    const Target target = TargetOf(window);
    if (!target.connection) return;
    const xcb_atom_t protocols = Atom(target.connection, "WM_PROTOCOLS");
    const xcb_atom_t takeFocus = Atom(target.connection, "WM_TAKE_FOCUS");
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        target.connection, xcb_get_property(target.connection, 0, target.window, protocols, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    if (!reply || reply->format != 32) return;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    std::vector<xcb_atom_t> kept;
    for (int i = 0; i < count; ++i)
        if (atoms[i] != takeFocus) kept.push_back(atoms[i]);
    if (int(kept.size()) == count) return;
    xcb_change_property(target.connection, XCB_PROP_MODE_REPLACE, target.window, protocols, XCB_ATOM_ATOM, 32,
                        uint32_t(kept.size()), kept.data());
    xcb_flush(target.connection);
}

bool RequestUserPlace(QWindow* window, int x, int y)
{
    const Target target = TargetOf(window);
    if (!target.connection) return false;
    const xcb_atom_t moveResizeWindow = Atom(target.connection, "_NET_MOVERESIZE_WINDOW");
    if (!ManagerOffers(target, moveResizeWindow)) return false;
    // Static gravity: x and y are the client area's, whatever frame there is.
    constexpr uint32_t staticGravity = 10, setX = 1u << 8, setY = 1u << 9, fromUser = 2u << 12;
    Send(target, moveResizeWindow, {staticGravity | setX | setY | fromUser, uint32_t(x), uint32_t(y), 0, 0});
    return true;
}

namespace {

class PressTakesKeyboard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window->windowType() == Qt::Popup || window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) ||
            !window->windowHandle())
            return false;
        const Target target = TargetOf(window->windowHandle());
        if (!target.connection || ManagerRunning(target)) return false;
        // Asked of the server: Qt takes a window that just lost the keyboard
        // (to the help window, say) for the active one for a moment longer.
        const Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(target.connection, xcb_get_input_focus(target.connection), nullptr));
        if (focus && focus->focus == target.window) return false;
        TakeKeyboardWithoutManager(window->windowHandle());
        return false;
    }
};

}  // namespace

void TakeKeyboardOnPressWithoutManager(QCoreApplication* app)
{
    if (app && Connection()) app->installEventFilter(new PressTakesKeyboard(app));
}

namespace {

// Shown by the program, yet neither on the screen nor ever taken up by the
// manager (which puts WM_STATE on every window it manages, iconic or on
// another desktop too): the map request it was sent is lost.
bool NeverTakenUp(const Target& target)
{
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        target.connection, xcb_get_window_attributes(target.connection, target.window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED) return false;
    const xcb_atom_t state = Atom(target.connection, "WM_STATE");
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        target.connection, xcb_get_property(target.connection, 0, target.window, state, state, 0, 1), nullptr));
    return reply && reply->type == XCB_ATOM_NONE;
}

constexpr int AskAgainEvery = 1500;
constexpr int AskAgainTimes = 6;

}  // namespace

namespace {

// Every window of the program as it is shown, whichever way it is shown.
class WatchShownWindows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip &&
                widget->windowHandle())
                ShowEvenIfManagerMissedIt(widget->windowHandle());
        }
        return false;
    }
};

}  // namespace

void ShowAsAskedFor(QWidget* widget)
{
    if (!widget) return;
    const bool mappedBefore = widget->isVisible();
    // A minimised window is already shown: only a change of state brings it
    // back where the manager ignores the activation below.
    if (widget->isMinimized() || (mappedBefore && IsIconic(widget->windowHandle())))
        widget->showNormal();
    else
        widget->show();
    widget->raise();
    if (mappedBefore) BringToCurrentDesktop(widget->windowHandle());
    if (!mappedBefore || !ActivateAsUser(widget->windowHandle())) widget->activateWindow();
}

void SetRefusesKeyboard(QWidget* window, bool refuses)
{
    if (!window) return;
    const Qt::WindowFlags flags = window->windowFlags();
    window->overrideWindowFlags(refuses ? flags | Qt::WindowDoesNotAcceptFocus : flags & ~Qt::WindowDoesNotAcceptFocus);
    if (QWindow* handle = window->windowHandle();
        handle && handle->flags().testFlag(Qt::WindowDoesNotAcceptFocus) != refuses)
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, refuses);
}

void ShowEveryWindowEvenIfManagerMissedIt(QCoreApplication* app)
{
    if (app && Connection()) app->installEventFilter(new WatchShownWindows(app));
}

void ShowEvenIfManagerMissedIt(QWindow* window)
{
    if (!window || !Connection()) return;
    auto* timer = new QTimer(window);
    timer->setInterval(AskAgainEvery);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, asked = 0]() mutable {
        if (++asked >= AskAgainTimes || window->isExposed() || !window->isVisible()) timer->deleteLater();
        if (window->isExposed() || !window->isVisible()) return;
        const Target target = TargetOf(window);
        if (!target.connection || !NeverTakenUp(target)) return;
        // A window the manager never saw mapped has nothing to undo: asking
        // again is the same request it missed; where the manager that was
        // asked has ended meanwhile, the server maps it itself.
        xcb_map_window(target.connection, target.window);
        xcb_flush(target.connection);
    });
    timer->start();
}

}  // namespace vintrel

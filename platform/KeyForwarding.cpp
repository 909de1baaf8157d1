#include "platform/KeyForwarding.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>

namespace vintrel {

ForwardKeysElsewhere::ForwardKeysElsewhere(QWidget* window) : QObject(window), window_(window)
{
    Remember(QApplication::focusWidget());
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        Remember(old);
        Remember(now);
    });
    window_->installEventFilter(this);
}

void ForwardKeysElsewhere::Remember(QWidget* focused)
{
    if (focused && focused->window() != window_) target_ = focused;
}

QWidget* ForwardKeysElsewhere::Target() const
{
    QWidget* target = target_;
    if (!target || !target->isVisible() || !target->isEnabled() || target->window()->isMinimized()) return nullptr;
    return target;
}

bool ForwardKeysElsewhere::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return QObject::eventFilter(watched, event);
    QWidget* target = Target();
    if (!target) return false;
    // Qt matches shortcuts (a window's Escape, a label's Alt+letter, the
    // menu key) only in the window it takes for active; a key for the box
    // must find its window's, as if typed there. The box keeps the
    // keyboard from here on, as it does when the user types into it.
    if (event->type() == QEvent::KeyPress && QApplication::activeWindow() != target->window())
        QApplication::setActiveWindow(target->window());
    // A copy: the original is the window system's and is answered here.
    const std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(target, copy.get());
    return true;
}

}  // namespace vintrel

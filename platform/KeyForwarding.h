#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace vintrel {

// Keys that reach `window` go on to the control that last had the keyboard
// in another window of the program. For a window that only shows something
// and opens while the user types elsewhere: where the desktop, not the
// program, decides which window gets the keyboard (a Wayland compositor, an
// X11 window manager that gives every new window the focus), the keys still
// land where the user was typing, and act there as if typed there: the
// shortcuts of that control's window included. Lives as long as the window.
class ForwardKeysElsewhere : public QObject {
public:
    explicit ForwardKeysElsewhere(QWidget* window);

    // Where the next key would go; null when no other window has had the
    // keyboard yet, and then the key stays with the window.
    QWidget* Target() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Remember(QWidget* focused);

    QWidget* window_;
    QPointer<QWidget> target_;
};

}  // namespace vintrel

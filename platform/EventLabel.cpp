#include "platform/EventLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/AccessibleWidgets.h"

namespace vintrel {

EventLabel::EventLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    InstallAccessibleWidgets();
}

void EventLabel::SetLink(bool link)
{
    link_ = link;
    setFocusPolicy(link ? Qt::TabFocus : Qt::NoFocus);
    ShowFocusOf(link ? this : nullptr);
}

void EventLabel::ShowFocusOf(QWidget* control)
{
    if (focusControl_ && focusControl_ != this) focusControl_->removeEventFilter(this);
    focusControl_ = control;
    if (focusControl_ && focusControl_ != this) focusControl_->installEventFilter(this);
    update();
}

bool EventLabel::ShowsFocus() const
{
    return focusControl_ && focusControl_->hasFocus();
}

bool EventLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == focusControl_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QLabel::eventFilter(watched, event);
}

void EventLabel::keyPressEvent(QKeyEvent* event)
{
    if (link_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        Q_EMIT Clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

// QLabel's own focus handling is for selectable text: it would switch the
// label to laying its text out as a document, one pixel off from the plain
// text drawn before the first focus. The text here is never selectable.
void EventLabel::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    update();
}

void EventLabel::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    update();
}

void EventLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!ShowsFocus()) return;
    // The classic dotted focus frame, in the text's colour, on the label's
    // own edge: nothing outside the label changes.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void EventLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) leftDown_ = true;
    Q_EMIT Pressed(event->button());
}

void EventLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !leftDown_) return;
    leftDown_ = false;
    if (rect().contains(event->position().toPoint())) Q_EMIT Clicked();
}

void EventLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    Q_EMIT Entered();
}

void EventLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    Q_EMIT Left();
}

}  // namespace vintrel

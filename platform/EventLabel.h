#pragma once

#include <QLabel>
#include <QPointer>

namespace vintrel {

// A label that reports mouse presses, clicks and the mouse entering and
// leaving it. Marked as a link it is a link to assistive technology, whose
// "press" is a click, and a Tab stop that Enter clicks. While the control
// it speaks for has the keyboard focus (the link itself, or the mark it
// names) a dotted frame shows around it; without the focus it looks as it
// always did.
class EventLabel : public QLabel {
    Q_OBJECT

public:
    explicit EventLabel(const QString& text, QWidget* parent = nullptr);

    void SetLink(bool link);
    bool IsLink() const { return link_; }

    // What an assistive technology's "press" does on a link.
    void Activate() { Q_EMIT Clicked(); }

    // Shows the keyboard focus of another control, the one this label names.
    void ShowFocusOf(QWidget* control);
    // Whether the focus frame is drawn now.
    bool ShowsFocus() const;

Q_SIGNALS:
    void Pressed(Qt::MouseButton button);
    // A left press and release on the label.
    void Clicked();
    void Entered();
    void Left();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> focusControl_;
    bool link_ = false;
    bool leftDown_ = false;
};

}  // namespace vintrel

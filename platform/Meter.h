#pragma once

#include <QColor>
#include <QWidget>

namespace vintrel {

// A horizontal bar gauge in a sunken frame, without text. Positions past 100
// are kept but draw a full bar. It is a progress bar to assistive technology.
// (QProgressBar repaints at once when its value changes, which must not
// happen while the window is painting.)
class Meter : public QWidget {
    Q_OBJECT

public:
    explicit Meter(QWidget* parent = nullptr);

    void SetPosition(int position);
    int Position() const { return position_; }

    // The part of the bar that is filled, in percent (0..100).
    int FilledPercent() const;

    // A thin upright line at `percent` of the bar's length, or none at -1.
    void SetMark(int percent);
    int Mark() const { return mark_; }

    void SetUsedColor(const QColor& color);
    void SetUnusedColor(const QColor& color);
    QColor UsedColor() const { return used_; }
    QColor UnusedColor() const { return unused_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int position_ = 0;
    int mark_ = -1;
    QColor used_{Qt::red};
    QColor unused_{Qt::gray};
};

}  // namespace vintrel

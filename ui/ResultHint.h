#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vintrel {

// The hint of the result: when the displayed estimate (an EstimateResult's
// Shown), which the display took at `taken`, will be under the driving limit
// (in thousandths, as DrinkerProfile::DrivingLimit) and at 0.000, counted down to `now`, with clock times in the locale's format; the
// spread around it; and that it is only an estimate. Plain text, one
// statement a line.
QString ResultHint(double shown, int limit, const QDateTime& taken, const QDateTime& now, const QLocale& locale);

// The first moment after `now` at which the hint reads differently: a
// countdown steps on, or a day word ("tomorrow") changes at midnight. Not
// valid when it will never change.
QDateTime NextHintChange(double shown, int limit, const QDateTime& taken, const QDateTime& now);

}  // namespace vintrel

#include "ui/ResultHint.h"

#include <QStringList>
#include <QTimeZone>
#include <optional>

#include "model/DrinkerProfile.h"
#include "model/Estimate.h"
#include "model/NumberPattern.h"
#include "model/Outlook.h"

namespace vintrel {

namespace {

QString Number(double value, const std::string& separator)
{
    return QString::fromStdString(FormatFixed(value, 3, separator));
}

long long MsSinceMidnight(const QDateTime& at)
{
    return at.time().msecsSinceStartOfDay();
}

// "11:40 PM tomorrow": a moment as the local clock shows it, with its day
// told from today's.
QString ClockTime(const QDateTime& at, const QDateTime& now, const QLocale& locale)
{
    // The C locale's short form carries seconds, which say nothing here.
    const QString clock = locale.language() == QLocale::C ? at.time().toString(u"HH:mm")
                                                          : locale.toString(at.time(), QLocale::ShortFormat);
    switch (now.date().daysTo(at.date())) {
        case 0:
            return clock;
        case 1:
            return clock + QStringLiteral(" tomorrow");
        case 2:
            return clock + QStringLiteral(" the day after tomorrow");
        case -1:
            return clock + QStringLiteral(" yesterday");
        default:
            return clock + QStringLiteral(" on ") + locale.toString(at.date(), QLocale::ShortFormat);
    }
}

// The step mark of a countdown as a moment, added to `taken` as elapsed time
// so that a change of daylight saving time on the way moves the clock time
// with it.
QDateTime MarkOf(const Countdown& c, const QDateTime& taken)
{
    return taken.addMSecs(c.ClockSecond * 1000 - MsSinceMidnight(taken));
}

QDateTime NextMidnight(const QDateTime& now)
{
    const QDate tomorrow = now.date().addDays(1);
    return now.timeSpec() == Qt::TimeZone ? tomorrow.startOfDay(now.timeZone())
                                          : tomorrow.startOfDay(now.timeSpec(), now.offsetFromUtc());
}

}  // namespace

QString ResultHint(double shown, int limit, const QDateTime& taken, const QDateTime& now, const QLocale& locale)
{
    const std::string separator = locale.decimalPoint().toStdString();
    const Outlook outlook = ForecastOutlook(shown, limit, MsSinceMidnight(taken), taken.msecsTo(now), separator);

    QStringList lines;
    if (!outlook.Zero) {
        lines << QStringLiteral("Nothing left to eliminate: the estimate is %1.").arg(Number(0.0, separator));
    } else {
        const auto when = [&](const Countdown& c) {
            const QString clock = ClockTime(MarkOf(c, taken), now, locale);
            // At the clamp the real value may be higher, so the times are the least they can be.
            if (c.Minutes == 0)
                return (outlook.AtClamp ? QStringLiteral("not before %1.") : QStringLiteral("since around %1."))
                    .arg(clock);
            return QStringLiteral("in %1 %2, %3 %4.")
                .arg(outlook.AtClamp ? QStringLiteral("at least") : QStringLiteral("about"),
                     QString::fromStdString(FormatDuration(c.Minutes)),
                     outlook.AtClamp ? QStringLiteral("not before") : QStringLiteral("around"), clock);
        };
        const QString limitText = Number(limit / 1000.0, separator);
        if (outlook.UnderLimit) lines << QStringLiteral("Under %1 %2").arg(limitText, when(*outlook.UnderLimit));
        // No time under a limit of 0.00 comes before 0.000 itself.
        if (limit == 0) lines << QStringLiteral("Under a limit of %1 only at %1.").arg(limitText);
        lines << QStringLiteral("Down to %1 %2").arg(Number(0.0, separator), when(*outlook.Zero));
        if (outlook.AtClamp)
            lines << QStringLiteral("The estimate stops at %1; the real value may be higher.")
                         .arg(Number(MaxEstimate, separator));
        else
            lines << QStringLiteral("Most people would measure between about %1 and %2.")
                         .arg(QString::fromStdString(outlook.RangeLow), QString::fromStdString(outlook.RangeHigh));
        lines << QStringLiteral("Counted from %1 at %2 per hour, as if you had stopped drinking then.")
                     .arg(ClockTime(taken, now, locale),
                          Number(static_cast<double>(DrinkerProfile::EliminationPerHour), separator));
    }
    lines << QStringLiteral("This is an estimate, no proof that you are fit to drive.");
    return lines.join(QLatin1Char('\n'));
}

QDateTime NextHintChange(double shown, int limit, const QDateTime& taken, const QDateTime& now)
{
    // Only a hint with times in it changes with the clock.
    if (!ForecastOutlook(shown, limit, 0, 0, ".").Zero) return {};
    QDateTime next = NextMidnight(now);
    if (const std::optional<long long> step = NextCountdownChange(shown, limit, taken.msecsTo(now))) {
        const QDateTime stepAt = taken.addMSecs(*step);
        if (stepAt < next) next = stepAt;
    }
    return next;
}

}  // namespace vintrel

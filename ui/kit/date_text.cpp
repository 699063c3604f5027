#include "ui/kit/date_text.h"

#include "ui/kit/strings.h"

#include <QStringList>

namespace {

bool english() { return Strings::lang().value() == QLatin1String("en"); }

QString two(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

qint64 wholeSeconds(std::chrono::milliseconds d) {
    return std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

// The n-th name of a comma-separated list text ("" when the list is short).
QString nth(const QString& key, int n) {
    const QStringList names = kit::tr(key).split(QLatin1Char(','));
    return n >= 0 && n < names.size() ? names[n] : QString();
}

}  // namespace

QString DateText::time(const QDateTime& at) {
    const QTime t = at.time();
    if (!english()) return two(t.hour()) + QLatin1Char(':') + two(t.minute());
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QString::number(h12) + QLatin1Char(':') + two(t.minute()) +
           (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString DateText::clock(std::chrono::milliseconds d) {
    const qint64 s = wholeSeconds(d);
    const qint64 h = s / 3600, m = s / 60 % 60, sec = s % 60;
    if (h == 0) return QString::number(m) + QLatin1Char(':') + two(sec);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(sec);
}

QString DateText::shortDate(const QDateTime& at) {
    const QDate date = at.date();
    const QString weekday = nth(QStringLiteral("weekday_short"), date.dayOfWeek() % 7);  // Sunday first
    const QString month = nth(QStringLiteral("month_short"), date.month() - 1);
    const QString day = QString::number(date.day());
    if (english()) return weekday + QStringLiteral(", ") + month + QLatin1Char(' ') + day;
    return weekday + QStringLiteral(", ") + day + QLatin1Char(' ') + month;
}

QString DateText::duration(std::chrono::milliseconds d) {
    const qint64 minutes = wholeSeconds(d) / 60;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
    return QString::number(minutes / 60) + QStringLiteral("h ") + two(minutes % 60) + QStringLiteral("min");
}

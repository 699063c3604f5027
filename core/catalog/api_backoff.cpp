/*
 * Remembers, per provider host, the moment until which requests should hold off, and turns
 * Retry-After texts into that moment. note() gets a key from hostOf(), reads the clock and stores
 * that time plus the seconds from secondsFor(); left() gets the same key and subtracts the clock
 * from the stored time. secondsFor() tries a plain number first and parseHttpDate() second. The
 * map is static, so a hold noted for one URL applies to other URLs with the same key.
 */
#include "core/catalog/api_backoff.h"

#include "platform/clock/clock.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <cmath>

std::map<QString, QDateTime> ApiBackoff::_until;
std::function<QDateTime()> ApiBackoff::now = [] { return Clock::current().now(); };

namespace {

// Months count from 1; an unknown name gives 0, which QDate rejects, so makeUtc() then returns
// nothing.
int monthOf(const QString& name) {
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString n = name.toLower();
    for (int i = 0; i < 12; ++i)
        if (n == QLatin1String(months[i])) return i + 1;
    return 0;
}

std::optional<QDateTime> makeUtc(int year, int month, int day, int h, int m, int s) {
    const QDate date(year, month, day);
    const QTime time(h, m, s);
    // Out-of-range parts such as 31 February, month 0 or second 60 end here, and the text then
    // counts as no date.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

}  // namespace

std::optional<QDateTime> ApiBackoff::parseHttpDate(const QString& raw) {
    const QString text = raw.trimmed();
    // RFC 1123: Sun, 06 Nov 1994 08:49:37 GMT
    static const QRegularExpression rfc1123(
        QStringLiteral("^[A-Za-z]{3},\\s+(\\d{1,2})\\s+([A-Za-z]{3})\\s+(\\d{4})\\s+(\\d{2}):(\\d{2}):(\\d{2})\\s+GMT$"),
        QRegularExpression::CaseInsensitiveOption);
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    static const QRegularExpression rfc850(
        QStringLiteral("^[A-Za-z]+,\\s+(\\d{1,2})-([A-Za-z]{3})-(\\d{2,4})\\s+(\\d{2}):(\\d{2}):(\\d{2})\\s+GMT$"),
        QRegularExpression::CaseInsensitiveOption);
    // asctime: Sun Nov  6 08:49:37 1994
    static const QRegularExpression asctime(
        QStringLiteral("^[A-Za-z]{3}\\s+([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d{2}):(\\d{2}):(\\d{2})\\s+(\\d{4})$"));
    if (auto m = rfc1123.match(text); m.hasMatch()) {
        return makeUtc(m.captured(3).toInt(), monthOf(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(),
                       m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (auto m = rfc850.match(text); m.hasMatch()) {
        int year = m.captured(3).toInt();
        // Two-digit years pivot at 70: 94 becomes 1994 and 26 becomes 2026. Longer years are taken
        // as written.
        if (m.captured(3).size() == 2) year += year < 70 ? 2000 : 1900;
        return makeUtc(year, monthOf(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(),
                       m.captured(5).toInt(), m.captured(6).toInt());
    }
    if (auto m = asctime.match(text); m.hasMatch()) {
        return makeUtc(m.captured(6).toInt(), monthOf(m.captured(1)), m.captured(2).toInt(), m.captured(3).toInt(),
                       m.captured(4).toInt(), m.captured(5).toInt());
    }
    return std::nullopt;
}

int ApiBackoff::secondsFor(const std::optional<QString>& retryAfter, const QDateTime& current) {
    const QString text = retryAfter ? retryAfter->trimmed() : QString();
    qint64 n = 0;
    {
        // An optional sign and decimal digits; anything else is not a number of seconds.
        static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
        if (integer.match(text).hasMatch()) {
            bool ok = false;
            n = text.toLongLong(&ok);
            // The pattern has matched, so only overflow fails here: a huge positive number takes
            // the cap, a huge negative one goes on as a value below 1.
            if (!ok) n = text.startsWith(QLatin1Char('-')) ? -1 : 900;
        }
    }
    if (n < 1 && !text.isEmpty()) {
        if (const auto date = parseHttpDate(text)) {
            const qint64 ms = current.msecsTo(*date);
            // Rounded up so that the hold does not end before the date: 1500 ms ahead gives 2. A
            // date already past gives 0 or less and ends at the default of 60.
            n = static_cast<qint64>(std::ceil(static_cast<double>(ms) / 1000.0));
        } else {
            n = 0;
        }
    }
    if (n >= 1) return static_cast<int>(std::min<qint64>(n, 900));
    return 60;
}

QString ApiBackoff::hostOf(const QString& url) {
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty()) return QString();
    QString key = u.host().toLower();
    const QString scheme = u.scheme().toLower();
    const int port = u.port();
    const int standard = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    // port() is -1 when the URL names none. With https, 443 is dropped and 8443 is kept; a scheme
    // other than http and https keeps any explicit port.
    if (port >= 0 && port != standard) key += QLatin1Char(':') + QString::number(port);
    return key;
}

void ApiBackoff::note(const QString& url, const std::optional<QString>& retryAfter) {
    const QString key = hostOf(url);
    if (key.isEmpty()) return;
    const QDateTime t = now();
    // One clock reading serves both the date difference and the end time. A newer answer replaces
    // the earlier hold even when it ends sooner.
    _until[key] = t.addSecs(secondsFor(retryAfter, t));
}

std::chrono::milliseconds ApiBackoff::left(const QString& url) {
    // A URL without a host gives an empty key, which note() does not store, so it reads as not
    // held.
    const auto it = _until.find(hostOf(url));
    if (it == _until.end()) return std::chrono::milliseconds(0);
    const qint64 ms = now().msecsTo(it->second);
    return std::chrono::milliseconds(ms > 0 ? ms : 0);
}

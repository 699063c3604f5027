#pragma once
// The process-wide hold of provider hosts that answered HTTP 429: every provider request
// checks it first and fails at once while its host is held.
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

class ApiBackoff {
public:
    ApiBackoff() = delete;

    // Holds the URL's host for the time the Retry-After text asks (60 s when it names none).
    static void note(const QString& url, const std::optional<QString>& retryAfter);
    // Seconds to hold for a Retry-After text (seconds or an HTTP date), 1 to 900; 60 when
    // the text gives neither.
    static int secondsFor(const std::optional<QString>& retryAfter, const QDateTime& now);
    // Host key of a URL: lower-case host, plus ":port" when it is not the scheme's default.
    static QString hostOf(const QString& url);
    // Time left on the URL's host hold; zero when none.
    static std::chrono::milliseconds left(const QString& url);
    static bool held(const QString& url) { return left(url).count() > 0; }

    // The clock the back-off reads (the process clock by default); tests may replace it.
    static std::function<QDateTime()> now;

    // An HTTP date in any of the three HTTP/1.1 forms (RFC 1123, RFC 850, asctime), in UTC.
    static std::optional<QDateTime> parseHttpDate(const QString& text);

    // Forgets every hold (tests).
    static void clearForTests() { _until.clear(); }

private:
    static std::map<QString, QDateTime> _until;
};

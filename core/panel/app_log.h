#pragma once
// The process-wide error log: events with a kind, a scrubbed text and a where-tag, counted
// when repeated, at most 30 kept in memory and in the preference queue, handed out in
// batches for upload. Also the hooks that route uncaught errors into it.
#include "platform/json/json.h"

#include <QString>
#include <QStringList>
#include <QRegularExpression>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

struct AppLogEvent {
    QString kind;
    QString msg;    // scrubbed, at most 300 UTF-16 code units
    QString where;  // scrubbed, at most 160 UTF-16 code units
    qint64 count = 1;
    qint64 at = 0;  // seconds since the epoch of the first occurrence

    bool sameAs(const AppLogEvent& o) const { return kind == o.kind && msg == o.msg && where == o.where; }
    Json toJson() const;
    static std::optional<AppLogEvent> _fromJson(const Json& v);
};

// What the log must scrub from every text: the device MAC, the open list's credentials and
// the device key.
struct AppLogIdentity {
    QString mac;
    QString password;
    QString username;
    QString deviceKey;
    bool operator==(const AppLogIdentity&) const = default;
};

class AppLog {
public:
    static inline const QString programError = QStringLiteral("app_error");
    static inline const QString nativeError = QStringLiteral("native_error");
    static inline const QString playerError = QStringLiteral("player_error");
    static inline const QString loadError = QStringLiteral("load_error");
    static const QStringList& kinds();

    static constexpr int maxEvents = 30;
    static constexpr int batchSize = 10;
    static constexpr int msgLimit = 300;
    static constexpr int whereLimit = 160;

    using Writer = std::function<void(const QString& queueText)>;

    AppLog();

    // The one log of the program.
    static AppLog& instance();

    // Adds or counts one event. Never throws.
    void add(const QString& kind, const QString& text, const std::optional<QString>& stack = std::nullopt,
             const QString& where = QString());
    // An uncaught error: the kind is "native_error" when it comes from the platform side.
    void addError(const QString& text, const std::optional<QString>& stack = std::nullopt, bool platformSide = false);
    void addError(std::exception_ptr error, const std::optional<QString>& stack = std::nullopt);

    // A line worth seeing where the program runs but not worth sending (the media engine's own
    // messages): scrubbed like an event's text and handed to localPrinter, never queued, so
    // it takes none of the 30 places and never reaches the upload. Never throws.
    void local(const QString& text);

    // Loads the stored queue, merges what was logged before, keeps the writer.
    void attach(Writer writer, const QString& stored);
    // Writes the queue when a count changed since the last write.
    void persist();
    // The oldest events (at most 10), removed; empty within gap of the last take.
    std::vector<AppLogEvent> take(std::chrono::milliseconds gap);

    QString clean(const QString& text);
    static QString whereFrom(const std::optional<QString>& stack);
    static QString _clip(const QString& text, int n);

    const std::vector<AppLogEvent>& events() const { return _events; }
    bool dirty() const { return _dirty; }
    // The queue text as it is written ("" with no events).
    QString queueText() const;

    // Time source in milliseconds since the epoch (the replaceable clock by default).
    std::function<qint64()> clock;
    std::optional<qint64> lastTake;  // ms since the epoch
    Writer writer;
    std::function<AppLogIdentity()> identity;
    // Where local lines go: the standard error output by default.
    std::function<void(const QString&)> localPrinter;

    // Built from the last identity answer; none without one.
    const std::optional<QRegularExpression>& macPattern() const { return _macPattern; }
    const std::optional<QRegularExpression>& credPattern() const { return _credPattern; }
    // The forms of one credential that credPattern matches (longest first).
    static QStringList credentialForms(const QString& value);

private:
    void _write();
    void _merge(const AppLogEvent& e);
    void _rebuildPatterns(const AppLogIdentity& id);

    std::vector<AppLogEvent> _events;
    bool _dirty = false;
    std::optional<AppLogIdentity> _lastIdentity;
    std::optional<QRegularExpression> _macPattern;
    std::optional<QRegularExpression> _credPattern;
};

namespace app_log {

// Runs body so that every uncaught error inside it is logged: failures of tasks started
// without awaiting (async::start) reach the log through the async error handler, and an
// exception escaping body is logged and ends it with code 1.
int guardErrors(AppLog& log, const std::function<int()>& body);

// Chains the platform's error reports into the log: Qt's critical and fatal messages
// (kind "native_error") and the terminate handler of an exception nothing caught.
void installErrorHooks(AppLog& log);
// Puts the handlers that were installed before back (a log that goes away before the program).
void removeErrorHooks();

// Prints what the guarded zone caught; start-up may make it silent.
void setDebugPrinter(std::function<void(const QString&)> printer);

// The text of a playback failure: "play_error <state> (<reason>)[: <detail>]".
QString playErrorLog(const QString& detail, std::optional<bool> online, const QString& reason);

}  // namespace app_log

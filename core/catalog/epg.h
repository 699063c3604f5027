#pragma once
// Programme guide items: the provider's guide objects read on the device's clock, what is on
// now and next, how far a programme has run, the catch-up address of a past programme, and
// the one way a channel's guide is asked of the provider.
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class XtreamClient;

struct EpgItem {
    QString title;        // Base64-decoded when it is Base64 of UTF-8 text, else as sent; trimmed
    QString description;  // the same treatment
    QDateTime start;      // local wall-clock time, held at its local offset (read as an instant cheaply)
    QDateTime stop;       // the same; always after start
    QString startText;    // the object's "start" as sent (trimmed), for catch-up addresses

    // None when a time is missing or unreadable, or the stop is not after the start.
    // skewSeconds: server clock minus device clock.
    static std::optional<EpgItem> tryParse(const Json& obj, int skewSeconds);
    // The valid items of a guide list, sorted by start (stable).
    static std::vector<EpgItem> parseList(const std::vector<Json>& objects, int skewSeconds);

    // Started at or before t and not yet ended.
    bool isLive(const QDateTime& t) const;
    // Elapsed share at t in whole seconds, clamped to 0..1; 0 for a programme under 1 s.
    double progress(const QDateTime& t) const;
    // Length in whole minutes, truncated.
    qint64 minutes() const;
};

struct NowNext {
    std::optional<EpgItem> now;
    std::vector<EpgItem> next;  // up to three upcoming programmes
};

// Which guide of a channel is asked: the short one (the next few programmes) or the full one
// (the days around now).
enum class EpgRequest { shortEpg, fullEpg };

// What asking a channel's guide gave. Callers differ on a failure: some show what came before
// it, others count the whole fetch as failed.
struct GuideFetch {
    std::vector<EpgItem> items;  // of the last answer that came; empty when none came
    bool failed = false;         // a request failed (the second one too), or there was no client
};

namespace epg {

// items sorted by start: the running programme (the last one running, when several overlap)
// and up to three that start after t.
NowNext nowAndNext(const std::vector<EpgItem>& items, const QDateTime& t);

// base (one trailing "/" dropped) "/streaming/timeshift.php?username=" user "&password="
// password "&stream=" id "&start=" YYYY-MM-DD:hh-mm "&duration=" minutes. The start is the
// server's own wall-clock time from startText when it has one, else the local start.
QString catchUpUrl(const EpgItem& item, const QString& password, const QString& base, const QString& streamId,
                   const QString& username);

// Asks the guide of streamId and reads each answer with skew() (server clock minus device
// clock) taken when it arrives. Providers that lag behind answer with programmes that have all
// ended: when the programmes are not empty and every one has ended at the clock's now, the
// provider is asked once more at once and its second answer replaces them, an empty one too;
// never a third time. A failed request ends the fetch: failed, with the programmes of the
// answer before it. Without a client nothing is asked: no programmes, failed.
QCoro::Task<GuideFetch> fetchGuide(std::shared_ptr<const XtreamClient> client, EpgRequest request, QString streamId,
                                   std::function<int()> skew);

namespace detail {
// A guide text field: "" for none; Base64 (standard or URL-safe alphabet, padding optional)
// of strict UTF-8 is decoded and trimmed; anything else is the trimmed text itself.
QString decodeField(const Json* value);
}  // namespace detail

}  // namespace epg

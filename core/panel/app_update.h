#pragma once
// The update offer: reading the panel's "/app_update" answer into a validated offer, the
// version comparison with the running version, the postponement and due rules, and the
// Windows rules on where an offer may come from and what file it may name.
#include "platform/json/json.h"

#include <QString>
#include <QStringList>
#include <optional>

// A validated update offer; built only by fromJson.
struct AppUpdate {
    QString version;  // one to four dot-separated decimal numbers
    bool required = false;
    QString notes;
    QString url;   // absolute "https://" or "http://" address, or ""
    QString path;  // beginning with "/", fetched from the panel's own origins, or ""
    QString sha256;  // lower-case hex, 64 characters
    qint64 size = 0;  // bytes, above 0
    QString abi;
    QString minOs;

    // None unless the value is an object that passes every rule.
    static std::optional<AppUpdate> fromJson(const Json& value);
    bool operator==(const AppUpdate&) const = default;
};

enum class UpdateCheckResult { available, noOffer, failed, unsupported, disabled, deferred, busy };
QString updateCheckResultName(UpdateCheckResult r);  // "UpdateCheckResult.available"

namespace app_update {

// The running version ("2.0.9" unless configured otherwise).
QString runningVersion();

// The numeric parts of a version text; none when it does not match the version form or a
// part does not fit 64 bits.
std::optional<std::vector<qint64>> parts(const QString& version);
// -1, 0 or 1: the version against the running one (a text without parts counts as 0).
int compareVersions(const QString& version);
// Against an explicit other version (tests and callers that know both).
int compareVersions(const QString& version, const QString& against);
bool isNewerVersion(const QString& version);

// The offer when the body is an "ok" answer whose "update" is valid and newer; else none.
std::optional<AppUpdate> offerFrom(const std::optional<Json>& body);

// The offered version was postponed less than 24 h ago (and the clock was not set back).
bool snoozed(const QString& offered, const QString& snoozedVersion, qint64 snoozedAtMs, qint64 nowMs);
// A check is due at least 6 h after the last one, or at once when the clock went back.
bool dueCheck(qint64 nowMs, qint64 lastCheckMs);
bool autoUpdateFor(const QString& appType);

// Windows: the answering base must be https. Other app types: always true.
bool updateSourceTrusted(const QString& appType, const std::optional<QString>& base);
// Windows: the named file must be an ".exe". Other app types: always true.
bool updateFileFits(const QString& appType, const AppUpdate& update);

}  // namespace app_update

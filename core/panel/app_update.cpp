#include "core/panel/app_update.h"

#include "platform/config/config.h"

#include <QRegularExpression>
#include <QUrl>
#include <limits>

namespace {

const qint64 kHour = 3600LL * 1000;

const QRegularExpression& versionForm() {
    static const QRegularExpression re(QStringLiteral("^\\d+(\\.\\d+){0,3}$"));
    return re;
}

// A missing or null value is "", anything else its text.
QString textOf(const Json& obj, std::string_view key) {
    const Json* v = json::member(obj, key);
    if (!v || v->is_null()) return QString();
    if (v->is_boolean()) return v->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return json::text(*v);
}

// A JSON integer, a number without fraction, or a text that parses as an integer.
std::optional<qint64> strictInteger(const Json* v) {
    if (!v) return std::nullopt;
    if (v->is_number_integer()) {
        if (v->is_number_unsigned() && v->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return v->get<qint64>();
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (d != d || d != static_cast<double>(static_cast<qint64>(d))) return std::nullopt;
        if (d > 9.2e18 || d < -9.2e18) return std::nullopt;
        return static_cast<qint64>(d);
    }
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

}  // namespace

QString updateCheckResultName(UpdateCheckResult r) {
    switch (r) {
    case UpdateCheckResult::available: return QStringLiteral("UpdateCheckResult.available");
    case UpdateCheckResult::noOffer: return QStringLiteral("UpdateCheckResult.noOffer");
    case UpdateCheckResult::failed: return QStringLiteral("UpdateCheckResult.failed");
    case UpdateCheckResult::unsupported: return QStringLiteral("UpdateCheckResult.unsupported");
    case UpdateCheckResult::disabled: return QStringLiteral("UpdateCheckResult.disabled");
    case UpdateCheckResult::deferred: return QStringLiteral("UpdateCheckResult.deferred");
    case UpdateCheckResult::busy: return QStringLiteral("UpdateCheckResult.busy");
    }
    return QString();
}

std::optional<AppUpdate> AppUpdate::fromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    AppUpdate u;
    u.version = textOf(value, "version").trimmed();
    if (!versionForm().match(u.version).hasMatch()) return std::nullopt;
    if (!strictInteger(json::member(value, "build"))) return std::nullopt;
    const auto size = strictInteger(json::member(value, "size"));
    if (!size || *size <= 0) return std::nullopt;
    u.size = *size;
    u.sha256 = textOf(value, "sha256").trimmed().toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(u.sha256).hasMatch()) return std::nullopt;
    u.url = textOf(value, "url").trimmed();
    if (!u.url.startsWith(QLatin1String("https://")) && !u.url.startsWith(QLatin1String("http://"))) u.url.clear();
    u.path = textOf(value, "path").trimmed();
    if (!u.path.startsWith(QLatin1Char('/'))) u.path.clear();
    if (u.url.isEmpty() && u.path.isEmpty()) return std::nullopt;
    const Json* required = json::member(value, "required");
    u.required = required && required->is_boolean() && required->get<bool>();
    u.notes = textOf(value, "notes");
    u.minOs = textOf(value, "min_os").trimmed();
    u.abi = textOf(value, "abi").trimmed();
    return u;
}

namespace app_update {

QString runningVersion() { return config::programVersion(); }

std::optional<std::vector<qint64>> parts(const QString& version) {
    const QString v = version.trimmed();
    if (!versionForm().match(v).hasMatch()) return std::nullopt;
    std::vector<qint64> out;
    for (const QString& p : v.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 n = p.toLongLong(&ok);
        if (!ok) return std::nullopt;
        out.push_back(n);
    }
    return out;
}

int compareVersions(const QString& version, const QString& against) {
    const std::vector<qint64> a = parts(version).value_or(std::vector<qint64>{0});
    const std::vector<qint64> b = parts(against).value_or(std::vector<qint64>{0});
    for (std::size_t i = 0; i < 4; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

int compareVersions(const QString& version) { return compareVersions(version, runningVersion()); }

bool isNewerVersion(const QString& version) { return parts(version).has_value() && compareVersions(version) == 1; }

std::optional<AppUpdate> offerFrom(const std::optional<Json>& body) {
    if (!body || !body->is_object()) return std::nullopt;
    if (textOf(*body, "status") != QLatin1String("ok")) return std::nullopt;
    const Json* update = json::member(*body, "update");
    if (!update || update->is_null()) return std::nullopt;
    auto offer = AppUpdate::fromJson(*update);
    if (!offer || !isNewerVersion(offer->version)) return std::nullopt;
    return offer;
}

bool snoozed(const QString& offered, const QString& snoozedVersion, qint64 snoozedAtMs, qint64 nowMs) {
    return !snoozedVersion.isEmpty() && snoozedVersion == offered && nowMs >= snoozedAtMs &&
           nowMs - snoozedAtMs < 24 * kHour;
}

bool dueCheck(qint64 nowMs, qint64 lastCheckMs) { return nowMs < lastCheckMs || nowMs - lastCheckMs >= 6 * kHour; }

bool autoUpdateFor(const QString& appType) {
    return appType == QLatin1String("android") || appType == QLatin1String("androidtv") ||
           appType == QLatin1String("firetv") || appType == QLatin1String("windows");
}

bool updateSourceTrusted(const QString& appType, const std::optional<QString>& base) {
    if (appType != QLatin1String("windows")) return true;
    return base.value_or(QString()).trimmed().toLower().startsWith(QLatin1String("https://"));
}

bool updateFileFits(const QString& appType, const AppUpdate& update) {
    if (appType != QLatin1String("windows")) return true;
    if (update.path.isEmpty() && update.url.isEmpty()) return false;
    if (!update.path.isEmpty() && !update.path.toLower().endsWith(QLatin1String(".exe"))) return false;
    if (!update.url.isEmpty()) {
        const QUrl u(update.url);
        const QString p = u.isValid() ? u.path() : QString();
        if (!p.toLower().endsWith(QLatin1String(".exe"))) return false;
    }
    return true;
}

}  // namespace app_update

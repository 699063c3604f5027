#include "core/panel/panel_data.h"

#include "core/catalog/live_groups.h"
#include "core/catalog/peer_text.h"
#include "platform/config/config.h"

#include <QRegularExpression>
#include <QSet>

namespace {

bool isNone(const Json* v) { return v == nullptr || v->is_null(); }

// Every text of the answer that is shown comes through here: its text form without what would
// steer how it and the texts around it are drawn.
QString shownText(const Json& v) { return peer_text::clean(json::text(v)); }

QString collapse(const QString& s) {
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    return s.trimmed().replace(ws, QStringLiteral(" "));
}

QString trimmedText(const Json* v) { return v && v->is_string() ? shownText(*v).trimmed() : QString(); }

bool isText(const Json* v, const char* value) { return v && v->is_string() && json::text(*v) == QLatin1String(value); }

// Integer read strictly from a value's text form; none when it does not parse.
std::optional<qint64> strictInt(const Json& v) {
    bool ok = false;
    const qint64 n = json::text(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QDateTime> parseIsoDate(const QString& raw) {
    QString t = raw.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid()) dt = d.startOfDay();
    }
    if (!dt.isValid()) return std::nullopt;
    return dt;
}

}  // namespace

QString loginSourceName(LoginSource s) { return s == LoginSource::partner ? QStringLiteral("partner") : QStringLiteral("mac"); }

// ---- PanelList

std::optional<PanelList> PanelList::fromJson(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    const Json* url = json::member(v, "url");
    if (!url || !url->is_string()) return std::nullopt;
    PanelList l;
    l.url = json::text(*url).trimmed();
    if (l.url.isEmpty()) return std::nullopt;
    l.id = json::text(v, "id");
    const Json* name = json::member(v, "playlist_name");
    if (isNone(name)) name = json::member(v, "name");
    l.name = trimmedText(isNone(name) ? nullptr : name);
    return l;
}

Json PanelList::toJson() const {
    Json o = Json::object();
    o["id"] = id.toStdString();
    o["url"] = url.toStdString();
    o["name"] = name.toStdString();
    return o;
}

// ---- PanelMessage

QString PanelMessage::_cut(const Json& v, int n) {
    if (!v.is_string()) return QString();
    const QString t = shownText(v);
    return t.size() > n ? t.left(n) : t;
}

QString PanelMessage::_lines(QString text) {
    static const QRegularExpression cr(QStringLiteral("\\r\\n?"));
    static const QRegularExpression many(QStringLiteral("\\n{3,}"));
    text.replace(cr, QStringLiteral("\n"));
    text.replace(many, QStringLiteral("\n\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 10) return lines.mid(0, 10).join(QLatin1Char('\n'));
    return text;
}

QString PanelMessage::_body(const Json& v) {
    if (!v.is_string()) return QString();
    return _cut(Json(_lines(json::text(v)).toStdString()), 400);
}

std::optional<PanelMessage> PanelMessage::fromJson(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    PanelMessage m;
    m.id = json::text(v, "id");
    if (m.id.isEmpty()) return std::nullopt;
    static const Json none;
    auto get = [&](const char* key) -> const Json& {
        const Json* p = json::member(v, key);
        return p ? *p : none;
    };
    m.title = _cut(get("title"), 60);
    m.body = _body(get("body"));
    if (m.title.isEmpty() && m.body.isEmpty()) return std::nullopt;
    m.titleEn = _cut(get("title_en"), 60);
    m.bodyEn = _body(get("body_en"));
    m.warning = isText(json::member(v, "level"), "warning");
    m.once = isText(json::member(v, "frequency"), "once");
    const Json& until = get("until");
    if (until.is_string()) m.until = parseIsoDate(json::text(until));
    return m;
}

QString PanelMessage::titleFor(const QString& lang) const {
    return lang == QLatin1String("en") && !titleEn.isEmpty() ? titleEn : title;
}

QString PanelMessage::bodyFor(const QString& lang) const {
    return lang == QLatin1String("en") && !bodyEn.isEmpty() ? bodyEn : body;
}

// ---- LoginOptions

LoginOptions LoginOptions::fromJson(const Json& v) {
    LoginOptions o;
    if (!v.is_object()) return o;
    const Json* p = json::member(v, "partner");
    const Json* m = json::member(v, "mac");
    o.partner = p && p->is_boolean() && p->get<bool>();
    o.mac = (m && m->is_boolean() && m->get<bool>()) || !o.partner;
    return o;
}

QString LoginOptions::toString() const {
    return QStringLiteral("LoginOptions(mac: %1, partner: %2)")
        .arg(mac ? QStringLiteral("true") : QStringLiteral("false"), partner ? QStringLiteral("true") : QStringLiteral("false"));
}

QString panelOutcomeName(PanelOutcome o) {
    switch (o) {
    case PanelOutcome::pending:
        return QStringLiteral("PanelOutcome.pending");
    case PanelOutcome::approved:
        return QStringLiteral("PanelOutcome.approved");
    case PanelOutcome::noList:
        return QStringLiteral("PanelOutcome.noList");
    }
    return QString();
}

// ---- PanelData

QStringList PanelData::_homeLive(const Json* v) {
    QStringList out;
    if (!v || !v->is_array()) return out;
    QSet<QString> seen;
    for (const Json& e : *v) {
        if (out.size() >= 30) break;
        if (e.is_null()) continue;
        QString name = collapse(shownText(e));
        if (name.size() > 60) name = name.left(60).trimmed();
        if (name.isEmpty()) continue;
        const QString upper = name.toUpper();
        if (seen.contains(upper)) continue;
        seen.insert(upper);
        out << name;
    }
    return out;
}

PanelData PanelData::fromJson(const Json& data) {
    PanelData d;
    if (!data.is_object()) {
        d.siteUrl = config::panelSite();
        return d;
    }
    d.deviceKey = json::text(data, "device_key");
    const Json* own = json::member(data, "has_own_playlist");
    d.hasOwnPlaylist = own && ((own->is_boolean() && own->get<bool>()) ||
                               (own->is_number() && own->get<double>() == 1.0) || isText(own, "1"));
    if (const Json* urls = json::member(data, "urls"); urls && urls->is_array()) {
        for (const Json& e : *urls)
            if (auto l = PanelList::fromJson(e)) d.lists.push_back(std::move(*l));
    }
    const Json* opts = json::member(data, "login_options");
    d.loginOptions = LoginOptions::fromJson(opts ? *opts : Json());
    d.siteUrl = trimmedText(json::member(data, "activation_url"));
    if (d.siteUrl.isEmpty()) d.siteUrl = config::panelSite();
    d.loginSource = isText(json::member(data, "login_source"), "partner") ? LoginSource::partner : LoginSource::mac;
    if (d.loginSource == LoginSource::partner) d.partnerName = trimmedText(json::member(data, "partner_name"));
    const Json* tags = json::member(data, "quality_tags");
    d.qualityTags = LiveGroups::parseTags(tags ? *tags : Json());
    if (const Json* msgs = json::member(data, "messages"); msgs && msgs->is_array()) {
        for (const Json& e : *msgs) {
            if (d.messages.size() >= 3) break;
            if (auto m = PanelMessage::fromJson(e)) d.messages.push_back(std::move(*m));
        }
    }
    d.homeLiveChannels = _homeLive(json::member(data, "home_live_channels"));
    return d;
}

PanelDecision PanelData::decide(const QString& rememberedId, const QDateTime& /*now*/) const {
    if (!hasOwnPlaylist) return {PanelOutcome::pending, std::nullopt};
    if (lists.empty()) return {PanelOutcome::noList, std::nullopt};
    if (loginSource != LoginSource::partner && !rememberedId.isEmpty()) {
        for (const PanelList& l : lists)
            if (l.id == rememberedId) return {PanelOutcome::approved, l};
    }
    return {PanelOutcome::approved, lists.front()};
}

bool PanelData::isAccessData(const Json* data) {
    if (!data || !data->is_object()) return false;
    const Json* key = json::member(*data, "device_key");
    if (!key || !(key->is_string() || key->is_number())) return false;
    const Json* urls = json::member(*data, "urls");
    if (!urls || !urls->is_array()) return false;
    const Json* own = json::member(*data, "has_own_playlist");
    if (!own) return false;
    if (own->is_boolean()) return true;
    if (own->is_number()) {
        const double n = own->get<double>();
        return n == 0.0 || n == 1.0;
    }
    return isText(own, "0") || isText(own, "1");
}

const QStringList& PanelData::knownCodes() {
    static const QStringList codes = {
        QStringLiteral("partner_not_found"),   QStringLiteral("invalid_credentials"), QStringLiteral("line_expired"),
        QStringLiteral("partner_unreachable"), QStringLiteral("too_many_attempts"),   QStringLiteral("device_blocked"),
        QStringLiteral("login_disabled"),      QStringLiteral("invalid_device_key"),  QStringLiteral("bad_request"),
        QStringLiteral("server_error"),
    };
    return codes;
}

std::optional<QString> PanelData::accessError(const Json* body) {
    if (!body || body->is_null()) return std::nullopt;
    static const Json emptyObject = Json::object();
    const Json* dataMember = json::member(*body, "data");
    const Json& data = dataMember && dataMember->is_object() ? *dataMember : emptyObject;
    const Json* raw = json::member(*body, "code");
    if (isNone(raw) || isText(raw, "ok") || isText(raw, "success")) {
        const Json* inner = json::member(data, "code");
        if (!isNone(inner)) raw = inner;
    }
    const QString code = raw && raw->is_string() ? json::text(*raw) : QString();
    const bool error = isText(json::member(*body, "status"), "error") || isText(json::member(data, "status"), "error");
    if (code == QLatin1String("ok") || code == QLatin1String("success"))
        return error ? std::optional<QString>(QStringLiteral("generic")) : std::nullopt;
    if (code.isEmpty() && !error && isNone(raw)) return std::nullopt;
    return knownCodes().contains(code) ? code : QStringLiteral("generic");
}

std::optional<QString> PanelData::errorCode(const Json* body) {
    if (!body || !isText(json::member(*body, "status"), "error")) return std::nullopt;
    const Json* code = json::member(*body, "code");
    if (code && code->is_string() && !json::text(*code).isEmpty()) return json::text(*code);
    return QStringLiteral("generic");
}

QString PanelData::removeErrKey(const QString& code) {
    if (code == QLatin1String("invalid_device_key")) return QStringLiteral("remove_err_device");
    if (code == QLatin1String("too_many_attempts")) return QStringLiteral("remove_err_many");
    if (code == QLatin1String("partner_list")) return QStringLiteral("fl_remove_err_partner");
    return QStringLiteral("remove_err");
}

QString loginErrKey(const QString& code) { return QStringLiteral("login_err_") + code; }

// ---- featured titles

std::optional<TmdbPick> TmdbPick::fromJson(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    TmdbPick p;
    if (const Json* id = json::member(v, "id")) {
        if (id->is_number_integer() || id->is_number_unsigned())
            p.id = json::integer(*id);
        else
            p.id = strictInt(*id).value_or(0);
    }
    p.title = trimmedText(json::member(v, "title"));
    p.originalTitle = trimmedText(json::member(v, "original_title"));
    if (const Json* y = json::member(v, "year")) p.year = strictInt(*y).value_or(0);
    if (p.id <= 0 || p.title.isEmpty()) return std::nullopt;
    return p;
}

Json TmdbPick::toJson() const {
    Json o = Json::object();
    o["id"] = id;
    o["title"] = title.toStdString();
    o["original_title"] = originalTitle.toStdString();
    o["year"] = year;
    return o;
}

TmdbFeatured TmdbFeatured::fromJson(const Json& v) {
    TmdbFeatured f;
    auto read = [&](const char* key, std::vector<TmdbPick>& out) {
        const Json* list = json::member(v, key);
        if (!list || !list->is_array()) return;
        for (const Json& e : *list)
            if (auto p = TmdbPick::fromJson(e)) out.push_back(std::move(*p));
    };
    read("movies", f.movies);
    read("series", f.series);
    return f;
}

Json TmdbFeatured::toJson() const {
    Json o = Json::object();
    o["movies"] = Json::array();
    o["series"] = Json::array();
    for (const auto& p : movies) o["movies"].push_back(p.toJson());
    for (const auto& p : series) o["series"].push_back(p.toJson());
    return o;
}

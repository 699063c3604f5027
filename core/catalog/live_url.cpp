#include "core/catalog/live_url.h"

#include <algorithm>

QString name(StreamFormat format) {
    switch (format) {
    case StreamFormat::auto_: return QStringLiteral("auto");
    case StreamFormat::hls: return QStringLiteral("hls");
    case StreamFormat::ts: return QStringLiteral("ts");
    }
    return QStringLiteral("auto");
}

StreamFormat StreamFormatX::parse(const std::optional<QString>& stored) {
    if (!stored) return StreamFormat::auto_;
    if (stored->compare(QLatin1String("hls"), Qt::CaseInsensitive) == 0) return StreamFormat::hls;
    if (stored->compare(QLatin1String("ts"), Qt::CaseInsensitive) == 0) return StreamFormat::ts;
    return StreamFormat::auto_;
}

namespace LiveUrl {

const std::vector<LiveUrlForm>& forms() {
    static const std::vector<LiveUrlForm> table{
        {"live_m3u8", ".m3u8", true, "/live"}, {"root_m3u8", ".m3u8", true, ""}, {"live_ts", ".ts", false, "/live"},
        {"root_ts", ".ts", false, ""},         {"live_none", "", false, "/live"}, {"root_none", "", false, ""},
    };
    return table;
}

namespace {
const LiveUrlForm* formNamed(const QString& form) {
    for (const LiveUrlForm& f : forms())
        if (form == QLatin1String(f.name)) return &f;
    return nullptr;
}

// The remembered form of the list's server (of the routed base when there is no server),
// when the memory's format allows it; "" otherwise.
QString rememberedAllowed(const LiveUrlMemory& memory, const QString& server, const QString& base) {
    const QString form = memory.remembered(server.isEmpty() ? base : server);
    if (form.isEmpty()) return form;
    for (const QString& allowed : allowedForms(memory.pref))
        if (allowed == form) return form;
    return QString();
}
}  // namespace

std::vector<QString> allowedForms(StreamFormat format) {
    switch (format) {
    case StreamFormat::hls: return {QStringLiteral("live_m3u8"), QStringLiteral("root_m3u8")};
    case StreamFormat::ts:
        return {QStringLiteral("live_ts"), QStringLiteral("root_ts"), QStringLiteral("live_none"),
                QStringLiteral("root_none")};
    case StreamFormat::auto_: break;
    }
    std::vector<QString> all;
    for (const LiveUrlForm& f : forms()) all.push_back(QLatin1String(f.name));
    return all;
}

bool isFormName(const QString& form) { return formNamed(form) != nullptr; }

namespace detail {
QString trimSlash(const QString& url) {
    qsizetype end = url.size();
    while (end > 0 && url.at(end - 1) == u'/') --end;
    return url.left(end);
}
}  // namespace detail

QString serverKey(const QString& server) { return detail::trimSlash(server.toLower()); }

std::vector<LiveCandidate> candidates(const LiveUrlMemory& memory, const QString& streamId, const QString& server,
                                      const QString& password, const QString& base, const QString& user) {
    const QString first = rememberedAllowed(memory, server, base);
    std::vector<QString> order;
    if (!first.isEmpty()) order.push_back(first);
    for (const QString& form : allowedForms(memory.pref))
        if (form != first) order.push_back(form);

    const QString root = detail::trimSlash(base);
    std::vector<LiveCandidate> out;
    out.reserve(order.size());
    for (const QString& formName : order) {
        const LiveUrlForm* f = formNamed(formName);
        out.push_back(LiveCandidate{formName,
                                    root + QLatin1String(f->prefix) + u'/' + user + u'/' + password + u'/' + streamId +
                                        QLatin1String(f->ext),
                                    f->hls});
    }
    return out;
}

std::vector<PlanStep> plan(const LiveUrlMemory& memory, const std::vector<QString>& streamIds, const QString& server,
                           const QString& password, const QString& base, const QString& user) {
    std::vector<PlanStep> steps;
    if (streamIds.empty()) return steps;
    std::vector<std::vector<LiveCandidate>> all;
    all.reserve(streamIds.size());
    for (const QString& id : streamIds) all.push_back(candidates(memory, id, server, password, base, user));

    QString chosen = rememberedAllowed(memory, server, base);
    const auto& firstCands = all.front();
    const bool firstHas = std::any_of(firstCands.begin(), firstCands.end(),
                                      [&](const LiveCandidate& c) { return !chosen.isEmpty() && c.form == chosen; });
    if (!firstHas) chosen = firstCands.empty() ? QString() : firstCands.front().form;

    for (std::size_t v = 0; v < all.size(); ++v)
        for (const LiveCandidate& c : all[v])
            if (c.form == chosen) steps.push_back(PlanStep{c, int(v)});
    for (std::size_t v = 0; v < all.size(); ++v)
        for (const LiveCandidate& c : all[v])
            if (c.form != chosen) steps.push_back(PlanStep{c, int(v)});
    return steps;
}

}  // namespace LiveUrl

LiveUrlMemory LiveUrlMemory::fromJson(const Json& value, StreamFormat format) {
    LiveUrlMemory memory;
    memory.pref = format;
    if (!value.is_object()) return memory;
    const Json* pref = json::member(value, "pref");
    const Json* servers = json::member(value, "servers");
    if (!pref || !pref->is_string() || !servers || !servers->is_object()) return memory;
    if (QString::fromStdString(pref->get<std::string>()) != name(format)) return memory;
    for (auto it = servers->begin(); it != servers->end(); ++it) {
        if (!it.value().is_string()) continue;
        const QString form = QString::fromStdString(it.value().get<std::string>());
        if (!LiveUrl::isFormName(form)) continue;
        memory.servers.emplace_back(QString::fromStdString(it.key()), form);
    }
    return memory;
}

Json LiveUrlMemory::toJson() const {
    Json servs = Json::object();
    for (const auto& [key, form] : servers) servs[key.toStdString()] = form.toStdString();
    Json out = Json::object();
    out["pref"] = name(pref).toStdString();
    out["servers"] = std::move(servs);
    return out;
}

QString LiveUrlMemory::remembered(const QString& server) const {
    const QString key = LiveUrl::serverKey(server);
    for (const auto& [k, form] : servers)
        if (k == key) return form;
    return QString();
}

bool LiveUrlMemory::remember(const QString& server, const QString& form) {
    if (!LiveUrl::isFormName(form)) return false;
    const QString key = LiveUrl::serverKey(server);
    for (auto& [k, f] : servers) {
        if (k != key) continue;
        if (f == form) return false;
        f = form;
        return true;
    }
    servers.emplace_back(key, form);
    return true;
}

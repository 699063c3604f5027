#include "core/panel/panel_client.h"

#include "core/panel/panel_data.h"
#include "platform/config/config.h"
#include "platform/net/http.h"

#include <QUrl>
#include <cmath>

struct PanelClient::State {
    QStringList bases;
    PanelBasesOrigin origin = PanelBasesOrigin::builtIn;
    std::shared_ptr<PanelEnvelope> envelope;
    std::shared_ptr<PanelIdentity> identity;
    QSet<QString> v1Bases;
    std::optional<int> lastGood;
};

namespace {

using State = PanelClient::State;

// The panel's answers are small JSON objects; a longer body is no answer.
constexpr qint64 kAnswerLimit = 4ll << 20;

enum class Outcome { noAnswer, access, final };

struct Attempt {
    Outcome outcome = Outcome::noAnswer;
    PanelResponse response;

    static Attempt none() { return {}; }
    static Attempt finalResponse(PanelResponse r) { return {Outcome::final, std::move(r)}; }
    static Attempt answer(Json body) {
        PanelResponse r;
        r.body = std::move(body);
        return finalResponse(std::move(r));
    }
    static Attempt access(const QString& code) { return {Outcome::access, PanelResponse::_accessServerError(code)}; }
};

QString normalBase(const QString& base) { return base.trimmed().toLower(); }
bool isHttps(const QString& base) { return normalBase(base).startsWith(QLatin1String("https://")); }

std::optional<Json> plainObject(const QString& text) {
    auto v = json::parse(text.toUtf8());
    if (!v || !v->is_object()) return std::nullopt;
    return v;
}

// A known access code (not "generic") of a server error's body.
std::optional<QString> access5xx(const std::optional<Json>& body) {
    if (!body) return std::nullopt;
    auto code = PanelData::accessError(&*body);
    if (!code || *code == QLatin1String("generic")) return std::nullopt;
    return code;
}

Json wrap(const Json& payload) {
    Json o = Json::object();
    o["data"] = payload;
    return o;
}

QCoro::Task<Attempt> sendV1(QString url, Json payload, PanelOptions options) {
    Json body = wrap(payload);
    body["non_encrypted"] = 1;
    http::Request req;
    req.url = url;
    req.trace = QUrl(url).path();
    req.method = "POST";
    req.headers = {{"Content-Type", "application/json"}};
    req.body = json::dump(body);
    req.timeout = options.timeout;
    req.maxBody = kAnswerLimit;
    auto sending = http::send(std::move(req));
    const http::Response resp = co_await std::move(sending);
    if (resp.failure != http::Failure::none) co_return Attempt::none();
    if (resp.status == 404) co_return Attempt::finalResponse(PanelResponse::unsupportedResponse());
    const auto obj = plainObject(resp.text());
    if (resp.status < 400) co_return obj ? Attempt::answer(*obj) : Attempt::none();
    if (options.answer4xx && resp.status < 500 && obj) co_return Attempt::answer(*obj);
    if (options.stop5xx && resp.status >= 500) co_return Attempt::finalResponse(PanelResponse::transportResponse());
    if (options.accessErrors && resp.status >= 500) {
        if (auto code = access5xx(obj)) co_return Attempt::access(*code);
    }
    co_return Attempt::none();
}

QCoro::Task<Attempt> tryBase(std::shared_ptr<State> s, QString base, QString path, Json payload, PanelOptions options,
                             bool v2required) {
    if (s->v1Bases.contains(base)) {
        if (v2required) co_return Attempt::finalResponse(PanelResponse::unsupportedResponse());
        auto v1 = sendV1(base + path, payload, options);
        co_return co_await std::move(v1);
    }
    bool skewSeen = false;
    while (true) {
        const Json envelope = s->envelope->encrypt(wrap(payload));
        http::Request req;
        req.url = base + QStringLiteral("/v2") + path;
        req.trace = path;
        req.method = "POST";
        req.headers = {{"Content-Type", "application/json; charset=utf-8"}};
        req.body = json::dump(envelope);
        req.timeout = options.timeout;
        req.followRedirects = !options.httpsOnly;
        req.maxBody = kAnswerLimit;
        auto sending = http::send(std::move(req));
        const http::Response resp = co_await std::move(sending);
        if (resp.failure != http::Failure::none) co_return Attempt::none();
        if (options.httpsOnly && resp.status >= 300 && resp.status < 400) co_return Attempt::none();

        if (resp.status == 404) {
            if (v2required) co_return Attempt::finalResponse(PanelResponse::unsupportedResponse());
            // The plain form travels unencrypted: only over TLS.
            if (!isHttps(base)) co_return Attempt::none();
            auto plain = sendV1(base + path, payload, options);
            Attempt v1 = co_await std::move(plain);
            // Only a base whose plain form really answered is remembered as plain-only, so
            // one missing v2 path does not switch the base for the whole run.
            if (v1.outcome == Outcome::final && v1.response.body) s->v1Bases.insert(base);
            co_return v1;
        }

        const QString text = resp.text();
        const auto opened = s->envelope->openAnswer(text);
        if (opened && opened->serverTime) {
            if (skewSeen) co_return Attempt::none();
            skewSeen = true;
            s->envelope->offset = static_cast<qint64>(std::llround(*opened->serverTime)) - PanelEnvelope::nowSeconds();
            continue;
        }
        if (opened && opened->data && (resp.status < 400 || (options.answer4xx && resp.status < 500)))
            co_return Attempt::answer(*opened->data);
        if (options.stop5xx && resp.status >= 500)
            co_return Attempt::finalResponse(PanelResponse::transportResponse());
        if (options.accessErrors && resp.status >= 500) {
            const std::optional<Json> obj = opened && opened->data ? opened->data : plainObject(text);
            if (auto code = access5xx(obj)) co_return Attempt::access(*code);
        }
        co_return Attempt::none();
    }
}

Json buildPayload(const State& s, const Json& extra) {
    Json p = Json::object();
    QString mac;
    QString appType;
    if (s.identity) {
        try {
            mac = s.identity->macAddress().toLower();
            appType = s.identity->appType();
        } catch (...) {
        }
    }
    p["mac_address"] = mac.toStdString();
    p["app_type"] = appType.toStdString();
    p["version"] = config::programVersion().toStdString();
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    p.erase("device_info");
    if (s.identity) {
        try {
            Json info = s.identity->deviceInfo();
            p["device_info"] = std::move(info);
        } catch (...) {
            // Left out; the request goes on.
        }
    }
    return p;
}

QCoro::Task<PanelResponse> postOn(std::shared_ptr<State> s, QString path, PanelOptions options) {
    try {
        if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
        const Json payload = buildPayload(*s, options.extra);
        const int n = static_cast<int>(s->bases.size());
        std::vector<int> order;
        if (options.pin && *options.pin >= 0 && *options.pin < n) {
            order.push_back(*options.pin);
        } else {
            for (int i = 0; i < n; ++i) order.push_back(i);
        }
        if (options.single && order.size() > 1) order.resize(1);
        const bool v2required = options.v2only || options.httpsOnly;
        // A request with the user's secrets skips the built-in http bases, so a failed https
        // base is never followed by a downgrade: with no https base answering, the result is
        // the transport response.
        const bool tlsOnly = options.httpsOnly ||
                             (s->origin == PanelBasesOrigin::builtIn && panel_client::carriesSecrets(path));

        std::optional<PanelResponse> accessFailure;
        for (int index : order) {
            const QString base = s->bases.at(index);
            if (tlsOnly && !isHttps(base)) continue;
            auto trying = tryBase(s, base, path, payload, options, v2required);
            Attempt a = co_await std::move(trying);
            if (a.outcome == Outcome::noAnswer) continue;
            if (a.outcome == Outcome::access) {
                a.response.baseIndex = index;
                accessFailure = a.response;
                continue;
            }
            a.response.baseIndex = index;
            if (a.response.body) s->lastGood = index;
            co_return a.response;
        }
        if (accessFailure) {
            s->lastGood = accessFailure->baseIndex;
            co_return *accessFailure;
        }
        co_return PanelResponse::transportResponse();
    } catch (...) {
        co_return PanelResponse::transportResponse();
    }
}

}  // namespace

// ---- PanelResponse

std::optional<Json> PanelResponse::data() const {
    if (!body) return std::nullopt;
    const Json* d = json::member(*body, "data");
    if (!d || !d->is_object()) return std::nullopt;
    return *d;
}

PanelResponse PanelResponse::transportResponse() {
    PanelResponse r;
    r.transport = true;
    return r;
}

PanelResponse PanelResponse::unsupportedResponse() {
    PanelResponse r;
    r.unsupported = true;
    return r;
}

PanelResponse PanelResponse::_accessServerError(const QString& code) {
    PanelResponse r;
    Json b = Json::object();
    b["status"] = "error";
    b["code"] = code.toStdString();
    r.body = std::move(b);
    r.accessServerError = true;
    return r;
}

// ---- PanelClient

PanelClient::PanelClient(QStringList bases, std::shared_ptr<PanelEnvelope> envelope, std::shared_ptr<PanelIdentity> identity,
                         PanelBasesOrigin origin)
    : _state(std::make_shared<State>()) {
    _state->bases = std::move(bases);
    _state->origin = origin;
    _state->envelope = envelope ? std::move(envelope) : std::make_shared<PanelEnvelope>();
    _state->identity = std::move(identity);
}

PanelClient::~PanelClient() = default;

QCoro::Task<PanelResponse> PanelClient::post(QString path) {
    PanelOptions options;
    QCoro::Task<PanelResponse> task = post(std::move(path), std::move(options));
    co_return co_await std::move(task);
}

QCoro::Task<PanelResponse> PanelClient::post(QString path, PanelOptions options) {
    // The request keeps the shared state alive on its own, so it may outlive the client.
    return postOn(_state, std::move(path), std::move(options));
}

const QStringList& PanelClient::bases() const { return _state->bases; }
PanelBasesOrigin PanelClient::basesOrigin() const { return _state->origin; }
std::optional<int> PanelClient::lastGood() const { return _state->lastGood; }
QSet<QString> PanelClient::v1Bases() const { return _state->v1Bases; }
PanelEnvelope& PanelClient::envelope() { return *_state->envelope; }
Json PanelClient::_payload(const Json& extra) const { return buildPayload(*_state, extra); }

QStringList panel_client::defaultPanelBases() { return config::panelBases(); }

PanelBasesOrigin panel_client::defaultBasesOrigin() {
    return config::panelBasesGiven() ? PanelBasesOrigin::given : PanelBasesOrigin::builtIn;
}

bool panel_client::carriesSecrets(const QString& path) {
    // The featured titles, the update offer, person search, the ping and the error upload (its
    // events scrubbed of the MAC, the key and the list's account) carry none.
    static const QSet<QString> withoutSecrets = {
        QStringLiteral("/home_featured"), QStringLiteral("/app_update"), QStringLiteral("/person_search"),
        QStringLiteral("/ping"),          QStringLiteral("/app_log"),
    };
    return !withoutSecrets.contains(path);
}

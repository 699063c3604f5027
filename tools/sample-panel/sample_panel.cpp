#include "tools/sample-panel/sample_panel.h"

#include "core/panel/panel_envelope.h"
#include "platform/crypto/crypto.h"
#include "tools/sample-provider/answer_encoding.h"

#include <QDateTime>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>

namespace sample_panel {

// ---- answers

Answer Answer::json(Json body, int status) {
    Answer a;
    a.body = std::move(body);
    a.status = status;
    return a;
}

Answer Answer::ok(Json data) {
    Json b = Json::object();
    b["status"] = "ok";
    b["data"] = std::move(data);
    return json(std::move(b));
}

Answer Answer::error(const QString& code, int status) {
    Json b = Json::object();
    b["status"] = "error";
    b["code"] = code.toStdString();
    return json(std::move(b), status);
}

Answer Answer::clockSkew(qint64 serverTime, int status) {
    Json b = Json::object();
    b["status"] = "error";
    b["code"] = "clock_skew";
    b["server_time"] = serverTime;
    Answer a = json(std::move(b), status);
    a.form = Form::plain;
    return a;
}

Answer Answer::notFound() {
    Answer a;
    a.status = 404;
    a.form = Form::raw;
    a.raw = "not found";
    a.contentType = "text/plain";
    return a;
}

Answer Answer::status5xx(int status) {
    Answer a;
    a.status = status;
    a.form = Form::raw;
    a.raw = "server error";
    a.contentType = "text/plain";
    return a;
}

Answer Answer::redirect(const QString& location, int status) {
    Answer a;
    a.status = status;
    a.form = Form::raw;
    a.contentType = "text/plain";
    a.headers.emplace_back("Location", location.toStdString());
    return a;
}

// ---- the server

struct SamplePanel::Impl {
    Options options;
    PanelEnvelope envelope;
    httplib::Server server;
    std::thread thread;

    mutable std::mutex mutex;
    std::map<std::pair<QString, QString>, std::deque<Answer>> scripted;
    std::map<std::pair<QString, QString>, Answer> persistent;
    std::map<std::pair<QString, QString>, bool> formEnabled;  // (prefix, form)
    Json device;
    Json update;  // null: no offer
    Json route;
    std::map<QString, QByteArray> files;
    std::vector<Hit> hits;
    std::vector<Json> events;
    std::vector<std::pair<QString, QString>> fileRequests;
    std::condition_variable stopping;
    bool stopped = false;

    explicit Impl(Options o)
        : options(std::move(o)),
          envelope(options.cipherPhrase.isEmpty() ? PanelEnvelope() : PanelEnvelope(options.cipherPhrase, options.signPhrase)) {
        device = sampleDeviceAnswer(options);
        update = nullptr;
        route = Json::object();
        route["status"] = "success";
        route["url"] = options.provider.toStdString();
        route["ttl"] = 3600;
    }

    // The panel's clock: the process's clock (a test's manual clock, where one is in force,
    // so that the device and its panel agree), or the wall clock, and the panel's offset.
    // Called under the mutex.
    qint64 panelNow() const { return baseNow() + options.clockOffset; }
    qint64 baseNow() const {
        return options.wallClock ? QDateTime::currentSecsSinceEpoch() : PanelEnvelope::nowSeconds();
    }

    // The built-in answers.
    Answer builtIn(const QString& path, const Json& payload) {
        auto okBody = [](Json data) { return Answer::ok(std::move(data)); };
        if (path == QLatin1String("/playlist_information")) return okBody(device);
        if (path == QLatin1String("/partner_login")) {
            const QString code = json::text(payload, "partner_code");
            const QString user = json::text(payload, "username");
            const QString pass = json::text(payload, "password");
            if (code.isEmpty() || user.isEmpty() || pass.isEmpty()) return Answer::error(QStringLiteral("bad_request"), 400);
            if (code.compare(options.partnerCode, Qt::CaseInsensitive) != 0)
                return Answer::error(QStringLiteral("partner_not_found"), 400);
            if (user != options.user || pass != options.pass)
                return Answer::error(QStringLiteral("invalid_credentials"), 401);
            Json d = device;
            d["login_source"] = "partner";
            d["partner_name"] = "Sample Partner";
            d["has_own_playlist"] = true;
            return okBody(d);
        }
        if (path == QLatin1String("/partner_logout")) {
            Json d = device;
            d["login_source"] = "mac";
            d["has_own_playlist"] = false;
            d["urls"] = Json::array();
            return okBody(d);
        }
        if (path == QLatin1String("/playlist_remove")) {
            const QString id = json::text(payload, "playlist_id");
            Json urls = Json::array();
            bool found = false;
            if (const Json* u = json::member(device, "urls"); u && u->is_array()) {
                for (const Json& e : *u) {
                    if (json::text(e, "id") == id) {
                        found = true;
                        continue;
                    }
                    urls.push_back(e);
                }
            }
            if (!found) return Answer::error(QStringLiteral("not_found"));
            device["urls"] = urls;
            if (urls.empty()) device["has_own_playlist"] = false;
            return okBody(device);
        }
        if (path == QLatin1String("/playlist_route")) return Answer::json(route);
        if (path == QLatin1String("/home_featured")) return okBody(sampleFeatured());
        if (path == QLatin1String("/ping")) {
            Json b = Json::object();
            b["status"] = "ok";
            return Answer::json(b);
        }
        if (path == QLatin1String("/app_log")) {
            if (const Json* ev = json::member(payload, "events"); ev && ev->is_array())
                for (const Json& e : *ev) events.push_back(e);
            Json b = Json::object();
            b["status"] = "ok";
            return Answer::json(b);
        }
        if (path == QLatin1String("/app_update")) {
            Json b = Json::object();
            b["status"] = "ok";
            b["update"] = update;
            return Answer::json(b);
        }
        if (path == QLatin1String("/person_search")) return okBody(samplePerson(json::text(payload, "query")));
        return Answer::notFound();
    }

    static Json pick(int id, const char* title, const char* original, int year) {
        Json p = Json::object();
        p["id"] = id;
        p["title"] = title;
        p["original_title"] = original;
        p["year"] = year;
        return p;
    }

    static Json sampleFeatured() {
        Json d = Json::object();
        d["movies"] = Json::array({pick(603, "Matrix", "The Matrix", 1999), pick(27205, "A Origem", "Inception", 2010)});
        d["series"] = Json::array({pick(1396, "Breaking Bad", "Breaking Bad", 2008)});
        return d;
    }

    static Json samplePerson(const QString& query) {
        Json d = Json::object();
        const bool known = query.trimmed().compare(QLatin1String("keanu reeves"), Qt::CaseInsensitive) == 0;
        d["available"] = known;
        d["movies"] = known ? Json::array({pick(603, "Matrix", "The Matrix", 1999)}) : Json::array();
        d["series"] = Json::array();
        return d;
    }

    std::optional<Answer> scriptedFor(const QString& prefix, const QString& path, const QString& form) {
        auto matches = [&](const Answer& a) {
            return a.only == Answer::For::any || (a.only == Answer::For::v2 && form == QLatin1String("v2")) ||
                   (a.only == Answer::For::v1 && form == QLatin1String("v1"));
        };
        auto it = scripted.find({prefix, path});
        if (it != scripted.end()) {
            for (auto q = it->second.begin(); q != it->second.end(); ++q) {
                if (!matches(*q)) continue;
                Answer a = *q;
                it->second.erase(q);
                return a;
            }
        }
        auto p = persistent.find({prefix, path});
        if (p != persistent.end() && matches(p->second)) return p->second;
        return std::nullopt;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        QString full = QString::fromStdString(req.path);
        QString prefix;
        for (const QString& p : options.prefixes) {
            if (!p.isEmpty() && full.startsWith(p + QLatin1Char('/')) && p.size() > prefix.size()) prefix = p;
        }
        QString rest = full.mid(prefix.size());
        QString form = QStringLiteral("v1");
        if (rest.startsWith(QLatin1String("/v2/"))) {
            form = QStringLiteral("v2");
            rest = rest.mid(3);
        }
        const QByteArray bodyBytes = QByteArray::fromStdString(req.body);

        Hit hit;
        hit.prefix = prefix;
        hit.path = rest;
        hit.form = form;
        hit.payload = Json::object();
        bool opened = false;
        if (form == QLatin1String("v2")) {
            if (auto env = json::parse(bodyBytes); env && env->is_object()) hit.t = json::integer(*env, "t");
            if (auto o = envelope.decrypt(bodyBytes); o && o->data) {
                if (const Json* d = json::member(*o->data, "data"); d && d->is_object()) {
                    hit.payload = *d;
                    opened = true;
                }
            }
        } else if (auto v = json::parse(bodyBytes); v && v->is_object()) {
            if (const Json* d = json::member(*v, "data"); d && d->is_object()) {
                hit.payload = *d;
                opened = json::integer(*v, "non_encrypted") == 1;
            }
        }

        Answer answer;
        qint64 clockOffset = 0;
        {
            std::lock_guard lock(mutex);
            auto enabled = formEnabled.find({prefix, form});
            if (enabled != formEnabled.end() && !enabled->second) {
                answer = Answer::notFound();
            } else if (auto s = scriptedFor(prefix, rest, form)) {
                answer = *s;
            } else if (!opened) {
                answer = Answer::error(QStringLiteral("bad_request"), 400);
                answer.form = Answer::Form::plain;
            } else if (form == QLatin1String("v2") && options.checkClock &&
                       std::llabs(hit.t - panelNow()) > 300) {
                answer = Answer::clockSkew(panelNow(), options.clockSkewStatus);
            } else {
                answer = builtIn(rest, hit.payload);
            }
            hit.status = answer.status;
            hits.push_back(hit);
            // The sealer stamps by the process's clock: the offset takes it to the panel's.
            clockOffset = panelNow() - PanelEnvelope::nowSeconds();
        }
        if (options.verbose)
            std::fprintf(stderr, "sample-panel: %s %s%s -> %d\n", qPrintable(form), qPrintable(prefix), qPrintable(rest),
                         answer.status);
        send(answer, form, clockOffset, res);
    }

    // A sealed answer carries the panel's time (the process's clock and the panel's offset)
    // when it is sealed, as a panel answers by its own clock.
    void send(const Answer& a, const QString& form, qint64 clockOffset, httplib::Response& res) {
        if (a.delayMs > 0) {
            // Stopping the server ends the wait at once.
            std::unique_lock lock(mutex);
            stopping.wait_for(lock, std::chrono::milliseconds(a.delayMs), [this] { return stopped; });
        }
        res.status = a.status;
        for (const auto& [k, v] : a.headers) res.set_header(k, v);
        QByteArray bytes;
        switch (a.form) {
        case Answer::Form::raw:
            bytes = a.raw;
            break;
        case Answer::Form::plain:
            bytes = json::dump(a.body);
            break;
        case Answer::Form::sealed:
            if (form == QLatin1String("v2")) {
                PanelEnvelope sealer = envelope;
                sealer.offset = clockOffset;
                Json env = sealer.encrypt(a.body);
                if (a.tamper) {
                    std::string s = env["s"].get<std::string>();
                    s[5] = s[5] == '0' ? '1' : '0';
                    env["s"] = s;
                }
                bytes = json::dump(env);
            } else {
                bytes = json::dump(a.body);
            }
            break;
        }
        res.set_content(bytes.toStdString(), a.contentType.toStdString());
    }

    void handleFile(const httplib::Request& req, httplib::Response& res) {
        const QString name = QString::fromStdString(req.matches[1]);
        const QString range = QString::fromStdString(req.get_header_value("Range"));
        const QString ifRange = QString::fromStdString(req.get_header_value("If-Range"));
        QByteArray bytes;
        {
            std::lock_guard lock(mutex);
            fileRequests.emplace_back(range, ifRange);
            auto it = files.find(name);
            if (it == files.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            bytes = it->second;
        }
        const std::string etag = "\"" + crypto::sha256(bytes).toHex().toStdString() + "\"";
        res.set_header("ETag", etag);
        res.set_header("Accept-Ranges", "bytes");
        // The server cuts the body to the requested range (206, "Content-Range") itself; an
        // "If-Range" naming another entity asks for the whole file instead.
        if (!ifRange.isEmpty() && ifRange.toStdString() != etag) const_cast<httplib::Request&>(req).ranges.clear();
        res.set_content(bytes.toStdString(), "application/octet-stream");
    }
};

Json SamplePanel::sampleDeviceAnswer(const Options& o) {
    Json d = Json::object();
    d["device_key"] = "K7Q2M9";
    d["has_own_playlist"] = true;
    Json list = Json::object();
    list["id"] = "1";
    list["url"] = (o.provider + QStringLiteral("/get.php?username=") + o.user + QStringLiteral("&password=") + o.pass +
                   QStringLiteral("&type=m3u_plus&output=ts"))
                      .toStdString();
    list["playlist_name"] = "Sample list";
    d["urls"] = Json::array({list});
    Json login = Json::object();
    login["mac"] = true;
    login["partner"] = true;
    d["login_options"] = login;
    d["activation_url"] = "http://127.0.0.1/activate";
    d["login_source"] = "mac";
    d["quality_tags"] = "4K,UHD,FHD,HD,SD";
    Json m1 = Json::object();
    m1["id"] = "welcome";
    m1["title"] = "Bem-vindo";
    m1["body"] = "Este é o painel de exemplo.";
    m1["title_en"] = "Welcome";
    m1["body_en"] = "This is the sample panel.";
    m1["level"] = "info";
    m1["frequency"] = "once";
    Json m2 = Json::object();
    m2["id"] = "maintenance";
    m2["title"] = "Manutenção";
    m2["body"] = "Manutenção programada no domingo.";
    m2["title_en"] = "Maintenance";
    m2["body_en"] = "Planned maintenance on Sunday.";
    m2["level"] = "warning";
    m2["frequency"] = "always";
    d["messages"] = Json::array({m1, m2});
    d["home_live_channels"] = Json::array({"News", "Sports", "Movies"});
    return d;
}

Json SamplePanel::hostileDeviceAnswer(const Options& o) {
    Json d = sampleDeviceAnswer(o);
    const std::string markup = "<b>Lista</b> &amp; <script>alert(1)</script> <img src=x onerror=alert(2)>";
    const std::string controls = "Tab\tNova\nlinha\r\x01\x1b[31m\x7f";
    const std::string rtl = "\u05e8\u05e9\u05d9\u05de\u05d4 \u0642\u0627\u0626\u0645\u0629 \u202e\u200f";
    std::string big;
    while (big.size() < 100 * 1024) big += markup + " " + rtl + " " + controls + " ";
    d["urls"][0]["playlist_name"] = big;
    Json& messages = d["messages"];
    messages[0]["title"] = markup;
    messages[0]["title_en"] = rtl;
    messages[0]["body"] = big;
    messages[0]["body_en"] = controls;
    messages[1]["title"] = controls;
    messages[1]["body"] = rtl + " " + markup;
    d["home_live_channels"] = Json::array({markup, rtl, controls});
    return d;
}

SamplePanel::SamplePanel(Options options) : _impl(std::make_unique<Impl>(std::move(options))) {
    auto* impl = _impl.get();
    // One request per connection, so stopping never waits for idle keep-alive connections.
    impl->server.set_keep_alive_max_count(1);
    sample_provider::setCompression(impl->server, impl->options.compress);
    impl->server.Post(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); });
    impl->server.Get("/updates/([^/]+)",
                     [impl](const httplib::Request& req, httplib::Response& res) { impl->handleFile(req, res); });
}

SamplePanel::~SamplePanel() { stop(); }

bool SamplePanel::start() {
    if (_impl->thread.joinable()) return true;
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopped = false;
    }
    const std::string host = _impl->options.host.toStdString();
    // A panel started before comes back on the port it had (its bases stay the same).
    const int port = _port > 0 ? _port : _impl->options.port;
    if (port > 0) {
        if (!_impl->server.bind_to_port(host.c_str(), port)) return false;
        _port = port;
    } else {
        _port = _impl->server.bind_to_any_port(host.c_str());
        if (_port <= 0) return false;
    }
    _impl->thread = std::thread([impl = _impl.get()] { impl->server.listen_after_bind(); });
    // Serving before it returns, so that a stop right after it is not lost.
    while (!_impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void SamplePanel::stop() {
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopped = true;
    }
    _impl->stopping.notify_all();
    if (_impl->thread.joinable()) {
        _impl->server.stop();
        _impl->thread.join();
    }
}

void SamplePanel::wait() {
    if (_impl->thread.joinable()) _impl->thread.join();
}

QString SamplePanel::base(const QString& prefix) const {
    return QStringLiteral("http://%1:%2").arg(_impl->options.host).arg(_port) + prefix;
}

void SamplePanel::script(const QString& path, Answer answer, const QString& prefix) {
    std::lock_guard lock(_impl->mutex);
    _impl->scripted[{prefix, path}].push_back(std::move(answer));
}

void SamplePanel::setPersistent(const QString& path, Answer answer, const QString& prefix) {
    std::lock_guard lock(_impl->mutex);
    _impl->persistent[{prefix, path}] = std::move(answer);
}

void SamplePanel::clearScripts() {
    std::lock_guard lock(_impl->mutex);
    _impl->scripted.clear();
    _impl->persistent.clear();
}

void SamplePanel::setFormEnabled(const QString& prefix, const QString& form, bool enabled) {
    std::lock_guard lock(_impl->mutex);
    _impl->formEnabled[{prefix, form}] = enabled;
}

Json SamplePanel::deviceAnswer() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->device;
}

void SamplePanel::setDeviceAnswer(Json data) {
    std::lock_guard lock(_impl->mutex);
    _impl->device = std::move(data);
}

void SamplePanel::setUpdateOffer(Json update) {
    std::lock_guard lock(_impl->mutex);
    _impl->update = std::move(update);
}

QString SamplePanel::serveFile(const QString& name, const QByteArray& bytes) {
    std::lock_guard lock(_impl->mutex);
    _impl->files[name] = bytes;
    return QStringLiteral("/updates/") + name;
}

void SamplePanel::setRouteAnswer(Json body) {
    std::lock_guard lock(_impl->mutex);
    _impl->route = std::move(body);
}

void SamplePanel::setClockOffset(qint64 seconds, bool check) {
    std::lock_guard lock(_impl->mutex);
    _impl->options.clockOffset = seconds;
    _impl->options.checkClock = check;
}

std::vector<Hit> SamplePanel::hits() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->hits;
}

std::vector<Hit> SamplePanel::hits(const QString& path) const {
    std::lock_guard lock(_impl->mutex);
    std::vector<Hit> out;
    for (const auto& h : _impl->hits)
        if (h.path == path) out.push_back(h);
    return out;
}

void SamplePanel::clearHits() {
    std::lock_guard lock(_impl->mutex);
    _impl->hits.clear();
}

std::vector<Json> SamplePanel::uploadedEvents() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->events;
}

std::vector<std::pair<QString, QString>> SamplePanel::fileRequests() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->fileRequests;
}

}  // namespace sample_panel

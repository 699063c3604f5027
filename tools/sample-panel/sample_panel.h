#pragma once
// A local panel for the demo and for tests: speaks the sealed v2 form ("/v2" + path, with the
// project's own PanelEnvelope) and the plain form, answers every panel path with built-in
// sample answers, and lets a test script answers per path. Runs on 127.0.0.1 in a thread.
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sample_panel {

// One scripted answer.
struct Answer {
    enum class Form {
        sealed,  // the body in an envelope on v2, plain on v1
        plain,   // the body as plain JSON on both forms
        raw,     // the raw bytes as they stand
    };
    // Which request form takes the answer.
    enum class For { any, v2, v1 };

    int status = 200;
    Json body = Json::object();
    Form form = Form::sealed;
    For only = For::any;
    QByteArray raw;
    QByteArray contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;       // wait before answering (time-outs)
    bool tamper = false;   // alter one digit of the envelope's signature

    static Answer json(Json body, int status = 200);
    static Answer ok(Json data);                            // {"status":"ok","data":data}
    static Answer error(const QString& code, int status = 200);  // {"status":"error","code":code}
    // The plain clock-skew notice, with the status a panel chooses for it.
    static Answer clockSkew(qint64 serverTime, int status = 400);
    static Answer notFound();
    static Answer status5xx(int status = 503);
    static Answer redirect(const QString& location, int status = 302);
    Answer& onlyFor(For f) {
        only = f;
        return *this;
    }
};

// One request the panel received.
struct Hit {
    QString prefix;  // the base prefix it came under ("" or "/b1"...)
    QString path;    // the panel path ("/ping")
    QString form;    // "v2" or "v1"
    Json payload;    // the request's "data" (empty when it did not open)
    qint64 t = 0;    // the envelope's time (v2)
    int status = 0;  // the status answered
};

struct Options {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;  // 0: a free port
    // Base prefixes served side by side (one server can stand for several bases).
    QStringList prefixes = {QString()};
    // The envelope's pass phrases; empty: the configured ones.
    QString cipherPhrase;
    QString signPhrase;
    // The sample provider the device's list points at, and its account.
    QString provider = QStringLiteral("http://127.0.0.1:18080");
    QString user = QStringLiteral("demo");
    QString pass = QStringLiteral("demo");
    // Partner sign-in accepted by "/partner_login".
    QString partnerCode = QStringLiteral("DEMO");
    // The panel's clock minus the process's clock (the real one, or a test's manual clock);
    // sealed answers carry the panel's time. With checkClock, a v2 request whose time is more
    // than 300 s off gets the clock-skew notice.
    qint64 clockOffset = 0;
    bool checkClock = false;
    // The panel of a program in another process: its clock is the wall clock, never a manual
    // clock the test process installs for a while (the headless tester drawing a picture).
    bool wallClock = false;
    int clockSkewStatus = 400;  // the status of that notice
    bool verbose = false;
    // Compress text and JSON answers when the client offers it; off by default.
    bool compress = false;
};

class SamplePanel {
public:
    explicit SamplePanel(Options options = {});
    ~SamplePanel();
    SamplePanel(const SamplePanel&) = delete;
    SamplePanel& operator=(const SamplePanel&) = delete;

    // Binds and starts serving in a thread; false when the port could not be bound. A stopped
    // panel starts again on the port it had, with its answers, scripts and hits.
    bool start();
    void stop();
    // Blocks until the server stops.
    void wait();
    int port() const { return _port; }
    // "http://127.0.0.1:<port>" + prefix.
    QString base(const QString& prefix = QString()) const;

    // Scripted answers for a path under a prefix: each is used once, in order, before the
    // built-in answer. A persistent answer is used for every later request.
    void script(const QString& path, Answer answer, const QString& prefix = QString());
    void setPersistent(const QString& path, Answer answer, const QString& prefix = QString());
    void clearScripts();
    // Turns a form off under a prefix: its requests get 404.
    void setFormEnabled(const QString& prefix, const QString& form, bool enabled);

    // The data object of the device answer.
    Json deviceAnswer() const;
    void setDeviceAnswer(Json data);
    // The "update" member of "/app_update" (null: no offer).
    void setUpdateOffer(Json update);
    // A file served at "/updates/<name>" with "Range" and "If-Range" (entity tag: the
    // SHA-256 of the bytes in double quotes). Returns the path.
    QString serveFile(const QString& name, const QByteArray& bytes);
    // The route answer of "/playlist_route".
    void setRouteAnswer(Json body);
    void setClockOffset(qint64 seconds, bool check);

    std::vector<Hit> hits() const;
    std::vector<Hit> hits(const QString& path) const;
    void clearHits();
    // The events uploaded to "/app_log", in order.
    std::vector<Json> uploadedEvents() const;
    // The "Range" and "If-Range" headers of each file request ("" when absent).
    std::vector<std::pair<QString, QString>> fileRequests() const;

    // The built-in device answer for a provider and account.
    static Json sampleDeviceAnswer(const Options& options);
    // The same answer with hostile texts: a list name and messages with markup, control
    // characters and right-to-left text, the list's name and one message body of 100 KB.
    static Json hostileDeviceAnswer(const Options& options);

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
    int _port = 0;
};

}  // namespace sample_panel

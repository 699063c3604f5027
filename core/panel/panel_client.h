#pragma once
// The only way to the panel: a request is a path and a JSON payload, posted to the panel's
// bases in order, sealed in the envelope ("/v2" + path) or, for an https base that offers
// only the older form, plain. A request that carries the user's secrets goes to no built-in
// http base. Every outcome is a PanelResponse; nothing throws.
#include "core/panel/panel_envelope.h"
#include "platform/json/json.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct PanelOptions {
    Json extra = Json::object();                  // request members added to the standard payload
    std::chrono::milliseconds timeout{15000};     // each single exchange
    std::optional<int> pin;                       // try only this base (when a valid index)
    bool single = false;                          // try only the first base of the order
    bool v2only = false;                          // never the plain form
    bool httpsOnly = false;                       // only https bases, no redirects; implies v2only
    bool answer4xx = false;                       // 400..499 with a readable body is an answer
    bool stop5xx = false;                         // 500+ ends the request as a transport failure
    bool accessErrors = false;                    // 500+ with a known access code is reported
};

struct PanelResponse {
    bool transport = false;    // no base gave a usable result (or stop5xx met a server error)
    bool unsupported = false;  // the panel lacks the path, or v2 was demanded of a v1-only base
    std::optional<Json> body;  // the decoded answer object
    // The index of the base that gave this response; none when no base did.
    std::optional<int> baseIndex;
    // A server error whose body carried a known access code; body {"status":"error","code":...}.
    bool accessServerError = false;

    // body "data" when it is an object.
    std::optional<Json> data() const;
    bool hasBody() const { return body.has_value(); }

    static PanelResponse transportResponse();
    static PanelResponse unsupportedResponse();
    static PanelResponse _accessServerError(const QString& code);
};

// Where every payload takes the device's facts from (the session implements it).
class PanelIdentity {
public:
    virtual ~PanelIdentity() = default;
    virtual QString macAddress() const = 0;
    virtual QString appType() const = 0;
    // {"model", "os_version", "lang", "active_playlist_id"}; may throw, and the member is left out.
    virtual Json deviceInfo() const = 0;
};

// Who chose the bases. The program's own list pairs every https base with an http one, and
// those http bases never carry the user's secrets: the envelope's pass phrases are in every
// copy of the program, so over plain http anyone on the path reads and forges what it seals.
// Bases the deployment names are its own choice and are used as given.
enum class PanelBasesOrigin { builtIn, given };

class PanelClient {
public:
    PanelClient(QStringList bases, std::shared_ptr<PanelEnvelope> envelope, std::shared_ptr<PanelIdentity> identity,
                PanelBasesOrigin origin);
    ~PanelClient();

    // Never throws for network, status or decoding problems.
    QCoro::Task<PanelResponse> post(QString path, PanelOptions options);
    // With the default options. (Not a default argument: GCC 12 destroys a defaulted braced
    // argument twice when the call stands inside a co_await expression.)
    QCoro::Task<PanelResponse> post(QString path);

    const QStringList& bases() const;
    PanelBasesOrigin basesOrigin() const;
    std::optional<int> lastGood() const;
    QSet<QString> v1Bases() const;
    PanelEnvelope& envelope();

    // The standard payload for a request's extra members.
    Json _payload(const Json& extra) const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

namespace panel_client {
// The configured panel bases (config::panelBases), in the order they are tried.
QStringList defaultPanelBases();
// Given when the deployment names the bases, else built in.
PanelBasesOrigin defaultBasesOrigin();
// Whether a request's payload or answer carries the user's secrets (an account, the device
// key, a route that re-points the provider requests); such a request never goes to a
// built-in plain http base. Only the requests known to carry none of them are free of the
// rule: a path added later is kept off plain http until it is known.
bool carriesSecrets(const QString& path);
}  // namespace panel_client

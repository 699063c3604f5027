#pragma once
// Live stream addresses: the six URL forms a provider may serve a channel under, the forms the
// stream-format setting allows, the order in which a channel's candidates are tried (the form
// that last worked on the server first), and the memory of those working forms.
#include "platform/json/json.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The live stream format setting, stored by name ("auto", "hls", "ts").
enum class StreamFormat { auto_, hls, ts };
QString name(StreamFormat format);

struct StreamFormatX {
    // "hls" or "ts" in any case give hls or ts; anything else, none included, gives auto.
    static StreamFormat parse(const std::optional<QString>& stored);
};

// One URL form: extension, whether it is HLS, and the path prefix.
struct LiveUrlForm {
    const char* name;
    const char* ext;
    bool hls;
    const char* prefix;
};

// One live play URL to try.
struct LiveCandidate {
    QString form;  // one of the six form names (or the caller's own, for a rerouted URL)
    QString url;
    bool hls = false;
    bool operator==(const LiveCandidate&) const = default;
};

// One step of a channel's plan: a candidate and the index of its variant.
struct PlanStep {
    LiveCandidate c;
    int variant = 0;
    bool operator==(const PlanStep&) const = default;
};

// The remembered working forms of one stream format: server key -> form name, in the order
// they were first remembered.
class LiveUrlMemory {
public:
    StreamFormat pref = StreamFormat::auto_;
    std::vector<std::pair<QString, QString>> servers;

    // The entries of a stored value when its "pref" is the given format's name and its
    // "servers" an object; entries whose value is not a form name are dropped. Anything else
    // gives an empty memory. The memory's pref is always the given format.
    static LiveUrlMemory fromJson(const Json& value, StreamFormat format);
    // {"pref": the format's name, "servers": {server key: form name}}.
    Json toJson() const;
    // The form remembered for a server URL, "" when none.
    QString remembered(const QString& server) const;
    // Stores the form for the server; false (nothing changed) when the form is not one of the
    // six or is already the remembered one.
    bool remember(const QString& server, const QString& form);
};

namespace LiveUrl {

// The six forms, in table order.
const std::vector<LiveUrlForm>& forms();
// The form names the format allows, in order.
std::vector<QString> allowedForms(StreamFormat format);
bool isFormName(const QString& form);

// The server URL lower-cased without trailing "/".
QString serverKey(const QString& server);

// The candidate URLs of one stream: the remembered form of the server (of the base when the
// server is "") first when the format allows it, then the other allowed forms in order. URL:
// base without trailing "/", the form's prefix, "/" user "/" password "/" id and extension;
// credentials go in as they are.
std::vector<LiveCandidate> candidates(const LiveUrlMemory& memory, const QString& streamId, const QString& server,
                                      const QString& password, const QString& base, const QString& user);

// The try order of a channel whose variants' stream ids are given in play order: the chosen
// form (the remembered one when the first variant has it, else that variant's first form) of
// every variant, then each variant's other candidates in their order.
std::vector<PlanStep> plan(const LiveUrlMemory& memory, const std::vector<QString>& streamIds, const QString& server,
                           const QString& password, const QString& base, const QString& user);

namespace detail {
QString trimSlash(const QString& url);
}

}  // namespace LiveUrl

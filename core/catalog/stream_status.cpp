#include "core/catalog/stream_status.h"

#include "core/catalog/xtream.h"
#include "platform/json/json.h"

#include <memory>

namespace stream_status {

namespace {
Probe& installedProbe() {
    static Probe probe;
    return probe;
}
}  // namespace

QCoro::Task<StreamStatus> fetchStreamStatus(QString url, ProbeOptions options) {
    // The stream lives on the provider's server: its redirects are followed as the API's are.
    http::Request request = XtreamClient::_request(url, options.timeout, 0);
    // The body matters only for 403 and 409 and never beyond its first 2048 bytes; the limit
    // ends the transfer there whatever the status, so an endless stream stops at once.
    request.readLimit = kBodyLimit;
    // The limit alone stops only at a byte beyond it; a server that sends exactly the limit and
    // then holds the stream open must not hold the probe.
    auto taken = std::make_shared<qint64>(0);
    request.onChunk = [taken](const QByteArray& chunk) {
        *taken += chunk.size();
        return *taken < kBodyLimit;
    };
    // The connection is the probe's own (as every provider request's), hung up as soon as the
    // limit is read: the server's stream ends with the probe.
    http::Response response;
    try {
        if (options.client)
            response = co_await options.client(std::move(request));
        else
            response = co_await http::send(std::move(request));
    } catch (...) {
        co_return StreamStatus{};
    }
    if (response.failure != http::Failure::none || response.status <= 0) co_return StreamStatus{};
    StreamStatus result;
    result.status = response.status;
    if (response.status == 403 || response.status == 409)
        result.body = QString::fromUtf8(response.body.left(kBodyLimit));
    co_return result;
}

QCoro::Task<StreamStatus> checkStreamStatus(QString url, ProbeOptions options) {
    const Probe probe = installedProbe();
    if (probe) co_return co_await probe(std::move(url), std::move(options));
    co_return co_await fetchStreamStatus(std::move(url), std::move(options));
}

void setCheckStreamStatus(Probe probe) { installedProbe() = std::move(probe); }

QString serverNotice(const QString& body) {
    QString notice = body.trimmed();
    if (notice.startsWith(u'{')) {
        const auto decoded = json::parse(notice.toStdString());
        notice.clear();
        if (decoded && decoded->is_object()) {
            for (const char* key : {"message", "msg", "error"}) {
                const Json* v = json::member(*decoded, key);
                if (!v || v->is_null()) continue;
                if (v->is_string()) notice = QString::fromStdString(v->get<std::string>()).trimmed();
                break;
            }
        }
    }
    if (notice.isEmpty() || notice.size() > 120) return QString();
    for (QChar c : {u'<', u'>', u'{', u'}', u'\r', u'\n'})
        if (notice.contains(c)) return QString();
    if (notice.contains(QLatin1String("://"))) return QString();
    return notice;
}

}  // namespace stream_status

#pragma once
// One HTTP/1.1 exchange on a socket this thread owns, for the HTTP client's streamed requests
// on a connection of their own. QtNetwork reads on a thread of its own, which
// under load goes on reading an endless body for seconds after it was told to stop; here the
// socket is read only as far as asked and closed the moment the answer or the limit is reached.
#include "platform/net/body_rules.h"
#include "platform/net/http.h"

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace http::detail {

struct SocketRequest {
    QUrl url;  // an allowed http or https URL
    QByteArray method = "GET";
    Headers headers;  // sent as given, after Host; "Connection: close" is always added
    QByteArray body;
    BodyRules rules;  // what is taken of the head and the body
};

// Sends the request and reads the status, the headers and the body (length, chunked or to
// the close). The answer is truncated when the read limit, the head hook or the consumer
// stopped it, and fails as too large beyond the size limit. `stop` is set
// to a function that ends the exchange at once as timed out (the caller's time-out), and
// cleared when the exchange ends. finalUrl is left to the caller.
QCoro::Task<Response> exchangeOnSocket(SocketRequest request, std::shared_ptr<std::function<void()>> stop);

}  // namespace http::detail

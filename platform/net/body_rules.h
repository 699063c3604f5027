#pragma once
// What both exchange paths of the HTTP client do with an answer's head and body bytes: the
// read limit cuts the body, the size limit refuses it, the head hook and the consumer may stop
// it. Both paths call these from the signals of their sockets, where no exception may pass: a
// hook or a consumer that throws stops the transfer.
#include "platform/net/http.h"

#include <optional>

namespace http::detail {

struct BodyRules {
    qint64 readLimit = 0;
    qint64 maxBody = 0;
    std::function<bool(const Response& head)> onHead;
    std::function<bool(const QByteArray& chunk)> onChunk;
    bool collectBody = true;
};

// What the exchange does next.
enum class Verdict { more, stop, tooLarge };

// The answer's head (status and headers), with the body length it announces: none when it
// announces none or no body follows.
Verdict judgeHead(const BodyRules& rules, const Response& head, std::optional<qint64> announced);

// Takes a chunk of body: cut at the read limit, refused beyond the size limit, collected into
// `body` when asked and handed to the consumer. `received` counts the bytes taken.
Verdict takeBody(const BodyRules& rules, QByteArray chunk, qint64& received, QByteArray& body);

// The error text of a body above the size limit.
QString tooLargeText();

}  // namespace http::detail

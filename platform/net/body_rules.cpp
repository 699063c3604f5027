#include "platform/net/body_rules.h"

namespace http::detail {

Verdict judgeHead(const BodyRules& rules, const Response& head, std::optional<qint64> announced) {
    // A read limit at or below the size limit takes only a prefix, however long the body.
    const bool prefixOnly = rules.readLimit > 0 && (rules.maxBody == 0 || rules.readLimit <= rules.maxBody);
    if (rules.maxBody > 0 && !prefixOnly && announced && *announced > rules.maxBody) return Verdict::tooLarge;
    if (!rules.onHead) return Verdict::more;
    try {
        return rules.onHead(head) ? Verdict::more : Verdict::stop;
    } catch (...) {
        return Verdict::stop;
    }
}

Verdict takeBody(const BodyRules& rules, QByteArray chunk, qint64& received, QByteArray& body) {
    // A body of exactly a limit is whole: only a byte beyond it cuts or refuses the body.
    bool cut = false;
    if (rules.readLimit > 0 && received + chunk.size() > rules.readLimit) {
        chunk.truncate(qsizetype(rules.readLimit - received));
        cut = true;
    }
    if (rules.maxBody > 0 && received + chunk.size() > rules.maxBody) return Verdict::tooLarge;
    received += chunk.size();
    if (rules.collectBody) body.append(chunk);
    bool more = true;
    if (rules.onChunk && !chunk.isEmpty()) {
        try {
            more = rules.onChunk(chunk);
        } catch (...) {
            more = false;
        }
    }
    return cut || !more ? Verdict::stop : Verdict::more;
}

QString tooLargeText() { return QStringLiteral("the body is larger than the request's size limit"); }

}  // namespace http::detail

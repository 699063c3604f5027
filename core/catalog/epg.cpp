#include "core/catalog/epg.h"

#include "core/catalog/xtream.h"
#include "platform/clock/clock.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

// A value as trimmed text; none gives "".
QString readText(const Json* value) {
    if (!value) return QString();
    return json::text(*value).trimmed();
}

// Standard Base64 after mapping the URL-safe alphabet; none when the text is not Base64.
std::optional<QByteArray> decodeBase64(const QString& text) {
    QByteArray raw;
    raw.reserve(text.size() + 3);
    int padding = 0;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u'=') {
            ++padding;
            raw.append('=');
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after padding
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
            c == u'/')
            raw.append(char(c));
        else if (c == u'-')
            raw.append('+');
        else if (c == u'_')
            raw.append('/');
        else
            return std::nullopt;
    }
    const qsizetype data = raw.size() - padding;
    if (data == 0 || padding > 2) return std::nullopt;
    if (data % 4 == 1) return std::nullopt;
    if (padding > 0 && raw.size() % 4 != 0) return std::nullopt;
    if (padding == 0)
        while (raw.size() % 4 != 0) raw.append('=');
    auto result = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

// Strict UTF-8 text; none on any malformed sequence. Control characters other than tab and
// line breaks do not occur in guide text, so bytes holding them are not taken as text: a short
// plain title such as "Hi" is valid Base64 of the byte 0x1E and must stay as sent.
std::optional<QString> strictUtf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    for (QChar c : out) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F) return std::nullopt;
    }
    return out;
}

// The local wall-clock time of an instant, held with the local offset of that instant. It
// reads as local time does (date, time, the instant), but turning it back into an instant needs
// no time-zone lookup: Qt 6.4 asks the C library's mktime on every conversion of a local time,
// which re-reads the zone's file state each time, and rows of a guide compare their times with
// the clock on every frame.
QDateTime atLocalOffset(const QDateTime& t) {
    const QDateTime local = t.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

// A programme time: a positive timestamp minus the skew, else the ISO date-time text.
std::optional<QDateTime> readTime(const Json& obj, std::string_view stampKey, std::string_view textKey,
                                  int skewSeconds) {
    if (const Json* stamp = json::member(obj, stampKey)) {
        const qint64 secs = json::integer(*stamp, 0);
        if (secs > 0) return atLocalOffset(QDateTime::fromSecsSinceEpoch(secs - skewSeconds));
    }
    QString text = readText(json::member(obj, textKey));
    if (text.isEmpty()) return std::nullopt;
    static const QRegularExpression blankForT(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (?=\\d)"));
    text.replace(blankForT, QStringLiteral("\\1T"));
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return atLocalOffset(t);
}

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

namespace epg::detail {

QString decodeField(const Json* value) {
    const QString text = readText(value);
    if (text.isEmpty()) return text;
    const auto bytes = decodeBase64(text);
    if (!bytes) return text;
    const auto decoded = strictUtf8Text(*bytes);
    if (!decoded) return text;
    return decoded->trimmed();
}

}  // namespace epg::detail

std::optional<EpgItem> EpgItem::tryParse(const Json& obj, int skewSeconds) {
    if (!obj.is_object()) return std::nullopt;
    auto start = readTime(obj, "start_timestamp", "start", skewSeconds);
    auto stop = readTime(obj, "stop_timestamp", "end", skewSeconds);
    if (!start || !stop) return std::nullopt;
    if (start->msecsTo(*stop) <= 0) return std::nullopt;
    EpgItem item;
    item.title = epg::detail::decodeField(json::member(obj, "title"));
    item.description = epg::detail::decodeField(json::member(obj, "description"));
    item.start = *start;
    item.stop = *stop;
    item.startText = readText(json::member(obj, "start"));
    return item;
}

std::vector<EpgItem> EpgItem::parseList(const std::vector<Json>& objects, int skewSeconds) {
    std::vector<EpgItem> items;
    items.reserve(objects.size());
    for (const Json& obj : objects)
        if (auto item = tryParse(obj, skewSeconds)) items.push_back(std::move(*item));
    std::stable_sort(items.begin(), items.end(), [](const EpgItem& a, const EpgItem& b) {
        return a.start.toMSecsSinceEpoch() < b.start.toMSecsSinceEpoch();
    });
    return items;
}

bool EpgItem::isLive(const QDateTime& t) const {
    const qint64 now = t.toMSecsSinceEpoch();
    return start.toMSecsSinceEpoch() <= now && stop.toMSecsSinceEpoch() > now;
}

double EpgItem::progress(const QDateTime& t) const {
    // Differences of instants, never of wall-clock fields: a programme across a clock change
    // lasts what it really lasts. Each time is read as an instant once.
    const qint64 from = start.toMSecsSinceEpoch();
    const qint64 length = (stop.toMSecsSinceEpoch() - from) / 1000;
    if (length < 1) return 0;
    const qint64 elapsed = (t.toMSecsSinceEpoch() - from) / 1000;
    return std::clamp(double(elapsed) / double(length), 0.0, 1.0);
}

qint64 EpgItem::minutes() const { return start.msecsTo(stop) / 60000; }

namespace epg {

NowNext nowAndNext(const std::vector<EpgItem>& items, const QDateTime& t) {
    NowNext result;
    const qint64 now = t.toMSecsSinceEpoch();
    for (const EpgItem& item : items) {
        const qint64 start = item.start.toMSecsSinceEpoch();
        if (start <= now && item.stop.toMSecsSinceEpoch() > now) {  // isLive, t read once
            result.now = item;
        } else if (start > now && result.next.size() < 3) {
            result.next.push_back(item);
        }
    }
    return result;
}

QString catchUpUrl(const EpgItem& item, const QString& password, const QString& base, const QString& streamId,
                   const QString& username) {
    static const QRegularExpression serverTime(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{2}):(\\d{2})"));
    QString startParam;
    const auto m = serverTime.match(item.startText);
    if (m.hasMatch()) {
        startParam = m.captured(1) + u':' + m.captured(2) + u'-' + m.captured(3);
    } else {
        const QDateTime local = item.start.toLocalTime();
        const QDate d = local.date();
        const QTime tm = local.time();
        startParam = QString::number(d.year()) + u'-' + two(d.month()) + u'-' + two(d.day()) + u':' + two(tm.hour()) +
                     u'-' + two(tm.minute());
    }
    QString root = base;
    if (root.endsWith(u'/')) root.chop(1);
    return root + QStringLiteral("/streaming/timeshift.php?username=") + username + QStringLiteral("&password=") +
           password + QStringLiteral("&stream=") + streamId + QStringLiteral("&start=") + startParam +
           QStringLiteral("&duration=") + QString::number(item.minutes());
}

QCoro::Task<GuideFetch> fetchGuide(std::shared_ptr<const XtreamClient> client, EpgRequest request, QString streamId,
                                   std::function<int()> skew) {
    GuideFetch out;
    if (!client) {
        out.failed = true;
        co_return out;
    }
    const auto ask = [&client, &request, &streamId] {
        return request == EpgRequest::shortEpg ? client->shortEpg(streamId) : client->fullEpg(streamId);
    };
    try {
        auto first = ask();
        const std::vector<Json> answer = co_await first;
        out.items = EpgItem::parseList(answer, skew());
        const QDateTime now = Clock::current().now();
        const bool allEnded = !out.items.empty() && std::none_of(out.items.begin(), out.items.end(),
                                                                  [&now](const EpgItem& p) { return p.stop > now; });
        if (allEnded) {
            auto again = ask();
            const std::vector<Json> second = co_await again;
            out.items = EpgItem::parseList(second, skew());
        }
    } catch (...) {
        out.failed = true;
    }
    co_return out;
}

}  // namespace epg

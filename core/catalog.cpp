/*
 * Turns the JSON objects of a catalogue part into typed records, and lets background work wait
 * until the user is idle. Catalog::build picks the record type from the part name, and each object
 * then passes through a JsonSource, which the field readers ask for values by key index.
 * Catalog::set moves the finished records into the matching list. The two wait coroutines share no
 * state with this and rely only on the callbacks they are given.
 */
#include "core/catalog.h"

#include "core/catalog_fields.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"

#include <QCoreApplication>
#include <charconv>

namespace catalog {

const std::vector<QString>& partNames() {
    static const std::vector<QString> names = {QStringLiteral("live"),        QStringLiteral("live_cats"),
                                               QStringLiteral("vod_cats"),    QStringLiteral("series_cats"),
                                               QStringLiteral("vod"),         QStringLiteral("series")};
    return names;
}

// The match is exact and case-sensitive. Check a doubtful name here, since kindOf accepts any
// text.
bool isPartName(const QString& part) {
    for (const QString& n : partNames())
        if (n == part) return true;
    return false;
}

namespace fields {

// The three category parts share one kind, and an unknown name gets it too.
Kind kindOf(const QString& part) {
    if (part == QLatin1String("live")) return Kind::live;
    if (part == QLatin1String("vod")) return Kind::vod;
    if (part == QLatin1String("series")) return Kind::series;
    return Kind::cats;
}

KeyList keysOf(Kind kind) {
    switch (kind) {
    case Kind::live: return {kLiveKeys.data(), kLiveKeys.size()};
    case Kind::vod: return {kVodKeys.data(), kVodKeys.size()};
    case Kind::series: return {kSeriesKeys.data(), kSeriesKeys.size()};
    case Kind::cats: break;
    }
    return {kCatKeys.data(), kCatKeys.size()};
}

// The index returned is the one JsonSource takes for the same kind; -1 means the kind has no such
// key.
int indexOf(Kind kind, std::string_view key) {
    const KeyList keys = keysOf(kind);
    for (std::size_t i = 0; i < keys.size; ++i)
        if (keys.data[i].size() == key.size() && keys.data[i] == key) return static_cast<int>(i);
    return -1;
}

// The whole text must be one decimal integer: "+7" gives 7, while "12a", " 7" and a number too big
// for qint64 give 0. Callers can't tell a failure from a real 0.
qint64 integerOfText(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0 || n > 24) return 0;
    char buf[32];
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // Checked before the narrowing below, which would otherwise turn U+0131 into 0x31, the
        // digit 1.
        if (c > 0x7f) return 0;
        buf[i] = static_cast<char>(c);
    }
    const char* begin = buf;
    const char* end = buf + n;
    // std::from_chars takes a minus sign but not a plus.
    if (*begin == '+') ++begin;
    if (begin == end) return 0;
    qint64 v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end) return 0;
    return v;
}

// The first text that starts with a year from 1900 to 2035 wins: "2019-05-01" gives 2019, and
// "0000-00-00" is passed over. A leading space would shift the four characters read, hence the
// trimmed input. The title is the last resort.
int yearOf(std::initializer_list<QString> trimmedTexts, const QString& name) {
    for (const QString& t : trimmedTexts) {
        if (t.size() < 4) continue;
        const qint64 y = integerOfText(t.left(4));
        if (y >= 1900 && y <= 2035) return static_cast<int>(y);
    }
    return titles::titleYear(name);
}

// The first positive number wins, rewritten in plain form, so "00123" becomes "123". Zero,
// negative or unreadable ids count as absent.
QString tmdbOf(const QString& a, const QString& b) {
    if (const qint64 n = integerOfText(a); n > 0) return QString::number(n);
    if (const qint64 n = integerOfText(b); n > 0) return QString::number(n);
    return QString();
}

}  // namespace fields

namespace {

// Field texts of a JSON object, by the index of the key in its kind's list.
struct JsonSource {
    // Held by reference, so a source must not outlive the object it reads.
    const Json& obj;
    fields::KeyList keys;
    // A JSON null counts as a missing key, for text() and has() alike. The index isn't
    // range-checked and must belong to this kind's list.
    const Json* at(int i) const {
        const Json* m = json::member(obj, keys.data[i]);
        return m && !m->is_null() ? m : nullptr;
    }
    QString text(int i) const {
        const Json* m = at(i);
        return m ? json::text(*m) : QString();
    }
    bool has(int i) const { return at(i) != nullptr; }
    // Accepts a list, of which it takes the first entry, or a single string. The index is from the
    // series keys, so this fits only a source of that kind.
    QString backdrop() const {
        const Json* m = at(fields::series::backdrop_path);
        if (!m) return QString();
        if (m->is_array()) return m->empty() ? QString() : json::text(m->front());
        if (m->is_string()) return json::text(*m);
        return QString();
    }
};

JsonSource sourceOf(const Json& obj, fields::Kind kind) { return JsonSource{obj, fields::keysOf(kind)}; }

}  // namespace

namespace detail {

// Follows the same rule as fields::yearOf, but looks the keys up by name, in the order given, and
// trims the texts itself.
int yearOf(const Json& obj, const QString& name, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys) {
        const QString t = json::text(obj, k).trimmed();
        if (t.size() < 4) continue;
        const qint64 y = fields::integerOfText(t.left(4));
        if (y >= 1900 && y <= 2035) return static_cast<int>(y);
    }
    return titles::titleYear(name);
}

QString tmdbId(const Json& obj) {
    return fields::tmdbOf(json::text(obj, "tmdb").trimmed(), json::text(obj, "tmdb_id").trimmed());
}

}  // namespace detail

// Returns once 1.2 s have passed since the last key, or at once when there is no clock. A key
// pressed during the sleep is noticed on waking and starts another wait.
QCoro::Task<void> waitKeysIdle(KeyClock sinceLastKey) {
    using namespace std::chrono;
    constexpr microseconds idle(1'200'000);
    constexpr microseconds wake(1'220'000);
    while (true) {
        const microseconds since = sinceLastKey ? sinceLastKey() : idle;
        if (since >= idle) co_return;
        // Aims 20 ms past the limit so that one sleep is normally enough: 300 ms after a key it
        // sleeps 920 ms and wakes at 1,220. Rounding up avoids waking early.
        co_await Clock::delay(ceil<milliseconds>(wake - since));
    }
}

QCoro::Task<void> waitNoVideoKeysIdle(WatchedCount videoScreens, KeyClock sinceLastKey) {
    auto count = [&] { return videoScreens.value ? videoScreens.value() : 0; };
    while (true) {
        if (count() > 0 && videoScreens.listen) {
            async::Promise<bool> closed;
            auto stop = std::make_shared<std::function<void()>>();
            *stop = videoScreens.listen([closed, &count]() {
                // Resume outside the notifier's own loop.
                if (count() < 1 && !closed.done())
                    QMetaObject::invokeMethod(QCoreApplication::instance(), [closed] { closed.set(true); },
                                              Qt::QueuedConnection);
            });
            // Counted again after subscribing: if the last screen closed just before, no
            // notification might follow and the wait would not end.
            if (count() >= 1) co_await closed;
            // Unsubscribes before the next round, so listeners don't pile up.
            if (*stop) (*stop)();
        }
        co_await waitKeysIdle(sinceLastKey);
        // A video may have opened during the key wait; then both waits start over.
        if (count() <= 0) co_return;
    }
}

}  // namespace catalog

Category Category::fromJson(const Json& obj) {
    return catalog::fields::readCategory(catalog::sourceOf(obj, catalog::fields::Kind::cats));
}

LiveStream LiveStream::fromXtream(const Json& obj) {
    return catalog::fields::readLive(catalog::sourceOf(obj, catalog::fields::Kind::live));
}

VodItem VodItem::fromJson(const Json& obj) {
    return catalog::fields::readVod(catalog::sourceOf(obj, catalog::fields::Kind::vod));
}

SeriesItem SeriesItem::fromJson(const Json& obj) {
    return catalog::fields::readSeries(catalog::sourceOf(obj, catalog::fields::Kind::series));
}

// Records whose type doesn't fit the part, or an unknown part name, leave the catalogue unchanged.
// The category lists share one record type, so there the name alone decides.
void Catalog::set(const QString& part, PartRecords records) {
    if (part == QLatin1String("live")) {
        if (auto* v = std::get_if<std::vector<LiveStream>>(&records)) live = std::move(*v);
    } else if (part == QLatin1String("vod")) {
        if (auto* v = std::get_if<std::vector<VodItem>>(&records)) vod = std::move(*v);
    } else if (part == QLatin1String("series")) {
        if (auto* v = std::get_if<std::vector<SeriesItem>>(&records)) series = std::move(*v);
    } else if (auto* v = std::get_if<std::vector<Category>>(&records)) {
        if (part == QLatin1String("live_cats")) liveCats = std::move(*v);
        else if (part == QLatin1String("vod_cats")) vodCats = std::move(*v);
        else if (part == QLatin1String("series_cats")) seriesCats = std::move(*v);
    }
}

// Keeps the input order but skips entries that aren't objects, so the result can be shorter than
// the input.
PartRecords Catalog::build(const QString& part, const std::vector<Json>& objects) {
    auto readAll = [&objects](auto read) {
        // decltype doesn't evaluate front(), so an empty input is fine here.
        std::vector<decltype(read(objects.front()))> out;
        out.reserve(objects.size());
        for (const Json& o : objects)
            if (o.is_object()) out.push_back(read(o));
        return out;
    };
    switch (catalog::fields::kindOf(part)) {
    case catalog::fields::Kind::live: return readAll([](const Json& o) { return LiveStream::fromXtream(o); });
    case catalog::fields::Kind::vod: return readAll([](const Json& o) { return VodItem::fromJson(o); });
    case catalog::fields::Kind::series: return readAll([](const Json& o) { return SeriesItem::fromJson(o); });
    case catalog::fields::Kind::cats: break;
    }
    return readAll([](const Json& o) { return Category::fromJson(o); });
}

// An unknown name gives 0, the same as an empty part.
std::size_t Catalog::count(const QString& part) const {
    if (part == QLatin1String("live")) return live.size();
    if (part == QLatin1String("live_cats")) return liveCats.size();
    if (part == QLatin1String("vod")) return vod.size();
    if (part == QLatin1String("vod_cats")) return vodCats.size();
    if (part == QLatin1String("series")) return series.size();
    if (part == QLatin1String("series_cats")) return seriesCats.size();
    return 0;
}

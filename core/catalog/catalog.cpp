/*
 * Turns the provider's JSON objects into catalogue records and keeps them by part name.
 * Catalog::build() picks a record type through kindOf(); each record's reader then sees its object
 * through a JsonSource, which maps the key indexes of that kind to field texts and numbers.
 * Catalog::set() moves a finished list into its place. indexOf() answers the reverse question,
 * from key text to index, over the same key lists. Two coroutines let background work wait until
 * the keys are idle and no video screen is open.
 */
#include "core/catalog/catalog.h"

#include "core/catalog/catalog_fields.h"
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

bool isPartName(const QString& part) {
    for (const QString& n : partNames())
        if (n == part) return true;
    return false;
}

namespace fields {

// Every name other than the three item parts counts as a category part, unknown names included;
// isPartName() is the check that tells them apart.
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

namespace {

// An open-addressing table from key to index: the part readers look up every key of millions of
// objects, most of them not kept.
class KeyTable {
public:
    // Stores indexes, not keys, so the array behind the list must outlive the table. A taken slot
    // sends the key on to the next one, wrapping at the end; find() must probe in the same order.
    explicit KeyTable(KeyList keys) : _keys(keys) {
        _slots.fill(-1);
        for (std::size_t i = 0; i < keys.size; ++i) {
            std::size_t h = hash(keys.data[i]);
            while (_slots[h] >= 0) h = (h + 1) % kSize;
            _slots[h] = static_cast<std::int8_t>(i);
        }
    }
    int find(std::string_view key) const {
        // The loop ends because the longest list has 17 keys for 128 slots, so a probe meets an
        // empty slot, which means the key is not kept.
        for (std::size_t h = hash(key);; h = (h + 1) % kSize) {
            const int i = _slots[h];
            if (i < 0) return -1;
            if (_keys.data[i] == key) return i;
        }
    }

private:
    static constexpr std::size_t kSize = 128;
    static std::size_t hash(std::string_view k) {
        if (k.empty()) return 0;
        const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(k[i])); };
        // Mixes the length with the first, last and middle bytes, so the cost does not grow with
        // the key. For "num": 3*31 + 110*7 + 109*3 + 117 = 1307, which modulo 128 is slot 27.
        return (k.size() * 31 + c(0) * 7 + c(k.size() - 1) * 3 + c(k.size() / 2)) % kSize;
    }
    KeyList _keys;
    std::array<std::int8_t, kSize> _slots;
};

}  // namespace

int indexOf(Kind kind, std::string_view key) {
    // The tables are built on the first call and shared by later ones.
    static const KeyTable live(keysOf(Kind::live));
    static const KeyTable vod(keysOf(Kind::vod));
    static const KeyTable series(keysOf(Kind::series));
    static const KeyTable cats(keysOf(Kind::cats));
    switch (kind) {
    case Kind::live: return live.find(key);
    case Kind::vod: return vod.find(key);
    case Kind::series: return series.find(key);
    case Kind::cats: break;
    }
    return cats.find(key);
}

qint64 integerOfUtf8(std::string_view text) {
    if (text.empty() || text.size() > 24) return 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes a leading minus but not a plus, so the plus is skipped first.
    if (*begin == '+') ++begin;
    if (begin == end) return 0;
    qint64 v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    // The whole text must be used up: "12a", " 7" and a number beyond 64 bits all give 0, the same
    // result as a real zero.
    if (ec != std::errc() || ptr != end) return 0;
    return v;
}

qint64 integerOfText(const QString& text) {
    const qsizetype n = text.size();
    // The limit of 24 also keeps the copy below within buf.
    if (n == 0 || n > 24) return 0;
    char buf[32];
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // Beyond ASCII nothing can be part of a number, and the narrowing to char would change the
        // character.
        if (c > 0x7f) return 0;
        buf[i] = static_cast<char>(c);
    }
    return integerOfUtf8(std::string_view(buf, static_cast<std::size_t>(n)));
}

int yearPrefix(const QString& trimmed) {
    if (trimmed.size() < 4) return 0;
    // "2019-05-01" gives 2019, while "1899" and "20" give 0, which firstYear() passes over.
    const qint64 y = integerOfText(trimmed.left(4));
    return y >= 1900 && y <= 2035 ? static_cast<int>(y) : 0;
}

int firstYear(std::initializer_list<int> years, int fallback) {
    for (int y : years)
        if (y > 0) return y;
    return fallback;
}

QString tmdbText(qint64 a, qint64 b) {
    if (a > 0) return QString::number(a);
    if (b > 0) return QString::number(b);
    return QString();
}

}  // namespace fields

namespace {

// Field texts of a JSON object, by the index of the key in its kind's list.
struct JsonSource {
    // Holds a reference, so the source must not outlive the JSON object. Indexes must come from
    // the enum of the same kind as keys, since at() does not check them.
    const Json& obj;
    fields::KeyList keys;
    const Json* at(int i) const {
        const Json* m = json::member(obj, keys.data[i]);
        // A null value counts as missing, so has() is false for it and readVod() then turns to the
        // alternative key, such as "actors" for "cast".
        return m && !m->is_null() ? m : nullptr;
    }
    QString text(int i) const {
        const Json* m = at(i);
        return m ? json::text(*m) : QString();
    }
    QString trimmedText(int i) const { return text(i).trimmed(); }
    bool has(int i) const { return at(i) != nullptr; }
    qint64 integer(int i) const { return fields::integerOfText(text(i)); }
    qint64 trimmedInteger(int i) const { return fields::integerOfText(text(i).trimmed()); }
    int year(int i) const { return fields::yearPrefix(text(i).trimmed()); }
    QString backdrop() const {
        const Json* m = at(fields::series::backdrop_path);
        if (!m) return QString();
        // A list of pictures is reduced to its first entry; an empty list gives an empty text.
        if (m->is_array()) return m->empty() ? QString() : json::text(m->front());
        if (m->is_string()) return json::text(*m);
        return QString();
    }
};

JsonSource sourceOf(const Json& obj, fields::Kind kind) { return JsonSource{obj, fields::keysOf(kind)}; }

}  // namespace


QCoro::Task<void> waitKeysIdle(KeyClock sinceLastKey) {
    using namespace std::chrono;
    constexpr microseconds idle(1'200'000);
    constexpr microseconds wake(1'220'000);
    while (true) {
        // Without a clock the keys count as idle and the wait ends at once.
        const microseconds since = sinceLastKey ? sinceLastKey() : idle;
        if (since >= idle) co_return;
        // Aims 20 ms past the limit and rounds up, so that a wake-up does not fall just short of
        // it. With the last key 200 ms ago the delay is 1020 ms; the loop then looks again, as a
        // key may have been pressed meanwhile.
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
            // Counts again after listening began: had the last screen closed just before, no later
            // change might come to complete the promise.
            if (count() >= 1) co_await closed;
            // Stops this round's listener, since a further round registers its own.
            if (*stop) (*stop)();
        }
        co_await waitKeysIdle(sinceLastKey);
        // A video screen may have opened during the wait for the keys; then both waits start over.
        if (count() <= 0) co_return;
    }
}

}  // namespace catalog

Category Category::fromJson(const Json& obj) {
    return catalog::fields::readCategory(catalog::sourceOf(obj, catalog::fields::Kind::cats));
}

LiveStream LiveStream::fromXtream(const Json& obj) {
    LiveStream r;
    catalog::fields::readLive(catalog::sourceOf(obj, catalog::fields::Kind::live), r);
    return r;
}

// The year comes from "year", then the two release date keys, and last from the name, so the name
// must be read before it.
VodItem VodItem::fromJson(const Json& obj) {
    VodItem r;
    catalog::fields::readVod(catalog::sourceOf(obj, catalog::fields::Kind::vod), r);
    return r;
}

SeriesItem SeriesItem::fromJson(const Json& obj) {
    SeriesItem r;
    catalog::fields::readSeries(catalog::sourceOf(obj, catalog::fields::Kind::series), r);
    return r;
}

// get_if gives null when the records are of another type, and the present list then stays as it
// is. The three category parts share one record type, so there only the name decides.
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

PartRecords Catalog::build(const QString& part, const std::vector<Json>& objects) {
    auto readAll = [&objects](auto read) {
        // The call inside decltype is not evaluated, so front() is harmless on an empty input.
        std::vector<decltype(read(objects.front()))> out;
        out.reserve(objects.size());
        // Entries that are not objects are skipped, so the result can be shorter than the input
        // and its indexes need not match.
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

std::size_t Catalog::count(const QString& part) const {
    if (part == QLatin1String("live")) return live.size();
    if (part == QLatin1String("live_cats")) return liveCats.size();
    if (part == QLatin1String("vod")) return vod.size();
    if (part == QLatin1String("vod_cats")) return vodCats.size();
    if (part == QLatin1String("series")) return series.size();
    if (part == QLatin1String("series_cats")) return seriesCats.size();
    return 0;
}

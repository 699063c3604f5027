// libFuzzer target of the catalogue part readers: the downloaded-part parse (every part kind)
// and the cache-file reader must never crash on any bytes.
#include "core/catalog/list_cache.h"
#include "core/catalog/media_info.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const QString parts[] = {"live", "vod", "series", "live_cats"};
    const QString part = parts[data[0] % 4];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (auto result = list_cache::parsePart({bytes, part})) {
        // Only JSON is read: what the parse takes, the JSON library reads too.
        if (!XtreamClient::decodeJsonBytes(bytes)) __builtin_trap();
        // What the parse gives must read back the same.
        auto again = list_cache::parsePart({result->cache, part});
        if (!again || !(again->models == result->models)) __builtin_trap();
        // The streaming reader agrees with the JSON library's reading of the same text.
        if (const auto value = json::parse(std::string_view(result->cache.constData(), result->cache.size()))) {
            const std::vector<Json> slimmed = list_cache::slim(part, *value);
            if (!(Catalog::build(part, slimmed) == result->models)) __builtin_trap();
        }
    }
    if (auto value = XtreamClient::decodeJsonBytes(bytes)) {
        (void)MovieInfo::fromJson(*value);
        (void)SeriesInfo::fromJson(*value);
    }
    // The cache reader on a folder whose files all hold these bytes.
    static QTemporaryDir dir;
    static bool written = false;
    if (!written || (data[0] & 0x10)) {
        for (const QString& p : catalog::partNames()) {
            QFile f(dir.path() + "/" + p + ".json");
            if (f.open(QIODevice::WriteOnly)) f.write("{\"at\":1,\"items\":[]}");
        }
        written = true;
    }
    QFile f(dir.path() + "/" + catalog::partNames()[data[0] % 6] + ".json");
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    f.close();
    (void)list_cache::readCacheDir(dir.path());
    return 0;
}

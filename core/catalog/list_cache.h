#pragma once
// The list cache on disk and the part parsing: one folder per list, six part files of the
// form {"at":<ms>,"items":[...]} holding the slimmed provider objects, written through a
// temporary file and a rename, read whole or not at all. The part readers stream the JSON
// (simdjson on-demand) straight into records and the slimmed cache bytes in one pass.
#include "core/catalog/catalog.h"
#include "core/catalog/xtream.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace list_cache {

// The first 16 lower-case hex digits of SHA-1(server "|" user "|" password).
QString listKey(const XtreamLogin& login);

// The kept keys of each element of a decoded part, in the cache's key order.
std::vector<Json> slim(const QString& part, const Json& value);

struct ParseInput {
    QByteArray bytes;  // the body of the part's answer
    QString part;
};
struct ParseResult {
    QByteArray cache;    // the slimmed array, compact JSON in UTF-8
    PartRecords models;  // the part's records
};
// Decodes (malformed UTF-8 replaced), slims and reads one downloaded part; none when the
// body is not a JSON array. Runs in the worker.
std::optional<ParseResult> parsePart(ParseInput input);
// The parse capacity (in bytes of JSON) the calling thread's part parser keeps for the next part.
std::size_t parserCapacity();

struct CacheRead {
    QDateTime at;                            // the oldest "at" of the six files
    std::map<QString, PartRecords> models;  // all six parts
};
// Reads the six part files of a list folder; none when any is missing, damaged or foreign.
std::optional<CacheRead> readCacheDir(const QString& dir);

// Writes the six part files in table order, each through "<part>.json.tmp" and a rename that
// replaces the old file, then syncs the folder; an absent part is written as "[]". Leftover
// temporary files are removed first. Stops at the first failure, leaving no temporary file. It
// ends a fetch: the calling thread's part parser gives its buffers back first.
bool writeCacheDir(const QString& dir, qint64 atMs, const std::map<QString, QByteArray>& parts);

// The part file text: {"at":<ms>,"items":<items>}.
QByteArray partFile(qint64 atMs, const QByteArray& items);

}  // namespace list_cache

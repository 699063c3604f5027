#include "core/list_cache.h"

#include "core/catalog_fields.h"
#include "platform/crypto/crypto.h"
#include "platform/fs/fs.h"

#include <QDir>
#include <QFile>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <simdjson.h>
#include <unistd.h>

namespace ondemand = simdjson::ondemand;
using catalog::fields::Kind;

namespace {

// One kept key's value in an element being read.
struct Slot {
    bool present = false;
    QString text;      // the text of the value (for backdrop_path: the rule's text)
    QByteArray json;   // the value as compact JSON, for the cache
};

void appendEscaped(QByteArray& out, std::string_view s) {
    out.append('"');
    const char* run = s.data();
    const char* end = s.data() + s.size();
    for (const char* p = run; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out.append(buf, 6);
        }
        }
    }
    out.append(run, end - run);
    out.append('"');
}

QString realText(double d) { return QString::fromStdString(Json(d).dump()); }

std::string_view trimToken(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    return s;
}

// A nested array or object, re-encoded compactly in the JSON library's form.
bool nestedJson(ondemand::value v, ondemand::json_type type, QByteArray* out) {
    std::string_view raw;
    if (type == ondemand::json_type::array) {
        ondemand::array a;
        if (v.get_array().get(a) || a.raw_json().get(raw)) return false;
    } else {
        ondemand::object o;
        if (v.get_object().get(o) || o.raw_json().get(raw)) return false;
    }
    if (!out) return true;
    const auto parsed = json::parse(raw);
    if (!parsed) return false;
    *out = json::dump(*parsed);
    return true;
}

// Reads one value into a slot. keepEmpty: an empty text counts as present (cache files are read
// as written); otherwise it is dropped like null (the slimming). false on a JSON error.
bool readValue(ondemand::value v, Slot& slot, bool backdrop, bool keepEmpty, bool wantJson) {
    ondemand::json_type type;
    if (v.type().get(type)) return false;
    slot.present = false;
    slot.json.resize(0);  // keeps its buffer for the next element
    switch (type) {
    case ondemand::json_type::string: {
        std::string_view s;
        if (v.get_string().get(s)) return false;
        if (s.empty() && !keepEmpty) return true;
        slot.present = true;
        slot.text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        if (wantJson) appendEscaped(slot.json, s);
        return true;
    }
    case ondemand::json_type::number: {
        if (backdrop) return true;  // neither a list nor a text: dropped
        ondemand::number n;
        if (v.get_number().get(n)) {
            // Beyond 64 bits: read as a real, as the JSON library does.
            const std::string_view raw = trimToken(v.raw_json_token());
            const double d = std::strtod(std::string(raw).c_str(), nullptr);
            if (!std::isfinite(d)) return true;
            slot.present = true;
            slot.text = realText(d);
            if (wantJson) slot.json = slot.text.toUtf8();
            return true;
        }
        char buf[32];
        if (n.is_int64()) {
            auto r = std::to_chars(buf, buf + sizeof buf, n.get_int64());
            slot.text = QString::fromLatin1(buf, r.ptr - buf);
        } else if (n.is_uint64()) {
            auto r = std::to_chars(buf, buf + sizeof buf, n.get_uint64());
            slot.text = QString::fromLatin1(buf, r.ptr - buf);
        } else {
            if (!std::isfinite(n.get_double())) return true;
            slot.text = realText(n.get_double());
        }
        slot.present = true;
        if (wantJson) slot.json = slot.text.toLatin1();
        return true;
    }
    case ondemand::json_type::boolean: {
        if (backdrop) return true;
        bool b = false;
        if (v.get_bool().get(b)) return false;
        slot.present = true;
        slot.text = b ? QStringLiteral("true") : QStringLiteral("false");
        if (wantJson) slot.json = b ? QByteArray("true") : QByteArray("false");
        return true;
    }
    case ondemand::json_type::null: {
        bool isNull = false;
        if (v.is_null().get(isNull)) return false;
        return true;
    }
    case ondemand::json_type::array: {
        if (!backdrop) {
            // Kept as it stands; its text is "".
            if (!nestedJson(v, type, wantJson ? &slot.json : nullptr)) return false;
            slot.present = true;
            return true;
        }
        ondemand::array arr;
        if (v.get_array().get(arr)) return false;
        for (auto element : arr) {
            ondemand::value first;
            if (element.get(first)) return false;
            Slot inner;
            if (!readValue(first, inner, false, true, wantJson)) return false;
            slot.present = true;
            slot.text = inner.text;
            if (wantJson) slot.json = '[' + (inner.present ? inner.json : QByteArray("null")) + ']';
            break;
        }
        return true;
    }
    case ondemand::json_type::object: {
        if (backdrop) return true;
        if (!nestedJson(v, type, wantJson ? &slot.json : nullptr)) return false;
        slot.present = true;
        return true;
    }
    }
    return false;
}

// Field texts of the slots of one element.
struct SlotSource {
    const std::vector<Slot>& values;
    QString text(int i) const { return values[i].present ? values[i].text : QString(); }
    bool has(int i) const { return values[i].present; }
    QString backdrop() const { return text(catalog::fields::series::backdrop_path); }
};

// Reads the elements of an array of objects into records (and optionally the slimmed array).
class PartReader {
public:
    PartReader(Kind kind, bool keepEmpty, QByteArray* cache)
        : _kind(kind), _keys(catalog::fields::keysOf(kind)), _keepEmpty(keepEmpty), _cache(cache),
          _slots(_keys.size) {
        switch (kind) {
        case Kind::live: _records = std::vector<LiveStream>(); break;
        case Kind::vod: _records = std::vector<VodItem>(); break;
        case Kind::series: _records = std::vector<SeriesItem>(); break;
        case Kind::cats: _records = std::vector<Category>(); break;
        }
    }

    bool readArray(ondemand::array arr) {
        if (_cache) _cache->append('[');
        bool firstOut = true;
        for (auto element : arr) {
            ondemand::value v;
            if (element.get(v)) return false;
            ondemand::json_type type;
            if (v.type().get(type)) return false;
            if (type != ondemand::json_type::object) {
                // Not an object: skipped, but it must still be well-formed JSON.
                if (type == ondemand::json_type::array) {
                    ondemand::array a;
                    std::string_view raw;
                    if (v.get_array().get(a) || a.raw_json().get(raw)) return false;
                }
                continue;
            }
            ondemand::object obj;
            if (v.get_object().get(obj)) return false;
            if (!readObject(obj)) return false;
            if (_cache) {
                if (!firstOut) _cache->append(',');
                firstOut = false;
                writeSlots();
            }
            addRecord();
        }
        if (_cache) _cache->append(']');
        return true;
    }

    PartRecords take() { return std::move(_records); }

private:
    bool readObject(ondemand::object obj) {
        for (Slot& s : _slots) s.present = false;
        const int backdrop = _kind == Kind::series ? catalog::fields::series::backdrop_path : -1;
        for (auto field : obj) {
            std::string_view key;
            if (field.unescaped_key().get(key)) return false;
            const int i = catalog::fields::indexOf(_kind, key);
            ondemand::value v;
            if (field.value().get(v)) return false;
            if (i < 0) continue;  // skipped by the iterator
            if (!readValue(v, _slots[i], i == backdrop, _keepEmpty, _cache != nullptr)) return false;
        }
        return true;
    }

    void writeSlots() {
        _cache->append('{');
        bool first = true;
        for (std::size_t i = 0; i < _slots.size(); ++i) {
            if (!_slots[i].present) continue;
            if (!first) _cache->append(',');
            first = false;
            appendEscaped(*_cache, _keys.data[i]);
            _cache->append(':');
            _cache->append(_slots[i].json);
        }
        _cache->append('}');
    }

    void addRecord() {
        const SlotSource src{_slots};
        switch (_kind) {
        case Kind::live: std::get<std::vector<LiveStream>>(_records).push_back(catalog::fields::readLive(src)); break;
        case Kind::vod: std::get<std::vector<VodItem>>(_records).push_back(catalog::fields::readVod(src)); break;
        case Kind::series:
            std::get<std::vector<SeriesItem>>(_records).push_back(catalog::fields::readSeries(src));
            break;
        case Kind::cats: std::get<std::vector<Category>>(_records).push_back(catalog::fields::readCategory(src)); break;
        }
    }

    Kind _kind;
    catalog::fields::KeyList _keys;
    bool _keepEmpty;
    QByteArray* _cache;
    std::vector<Slot> _slots;
    PartRecords _records;
};

// The whole text was read (no trailing content).
bool atEnd(ondemand::document& doc) { return doc.current_location().error() == simdjson::OUT_OF_BOUNDS; }

// Bytes with the padding the parser needs: the buffer itself when it has room, else a copy.
simdjson::padded_string_view paddedView(const QByteArray& bytes, simdjson::padded_string& copy) {
    const size_t len = static_cast<size_t>(bytes.size());
    if (static_cast<size_t>(bytes.capacity()) >= len + simdjson::SIMDJSON_PADDING)
        return simdjson::padded_string_view(bytes.constData(), len, static_cast<size_t>(bytes.capacity()));
    copy = simdjson::padded_string(bytes.constData(), len);
    return simdjson::padded_string_view(copy.data(), copy.size(), copy.size() + simdjson::SIMDJSON_PADDING);
}

const std::vector<QString>& writeOrder() { return catalog::partNames(); }

bool writeAll(QFile& file, const QByteArray& bytes) {
    return file.write(bytes) == bytes.size();
}

}  // namespace

namespace list_cache {

QString listKey(const XtreamLogin& login) {
    const QByteArray joined = (login.server + QLatin1Char('|') + login.username + QLatin1Char('|') + login.password).toUtf8();
    return QString::fromLatin1(crypto::sha1(joined).toHex().left(16));
}

std::vector<Json> slim(const QString& part, const Json& value) {
    std::vector<Json> out;
    if (!value.is_array()) return out;
    const auto keys = catalog::fields::keysOf(catalog::fields::kindOf(part));
    out.reserve(value.size());
    for (const Json& element : value) {
        if (!element.is_object()) continue;
        Json slimmed = Json::object();
        for (std::string_view key : keys) {
            const Json* v = json::member(element, key);
            if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) continue;
            if (key == "backdrop_path") {
                if (v->is_array()) {
                    if (v->empty()) continue;
                    slimmed[std::string(key)] = Json::array({v->front()});
                } else if (v->is_string()) {
                    slimmed[std::string(key)] = *v;
                }
                continue;
            }
            slimmed[std::string(key)] = *v;
        }
        out.push_back(std::move(slimmed));
    }
    return out;
}

std::optional<ParseResult> parsePart(ParseInput input) {
    QByteArray bytes = std::move(input.bytes);
    if (!simdjson::validate_utf8(bytes.constData(), static_cast<size_t>(bytes.size())))
        bytes = QString::fromUtf8(bytes).toUtf8();
    simdjson::padded_string copy;
    const auto view = paddedView(bytes, copy);
    ondemand::parser parser;
    ondemand::document doc;
    if (parser.iterate(view).get(doc)) return std::nullopt;
    ondemand::array arr;
    if (doc.get_array().get(arr)) return std::nullopt;
    ParseResult result;
    result.cache.reserve(bytes.size() / 2 + 16);
    PartReader reader(catalog::fields::kindOf(input.part), false, &result.cache);
    if (!reader.readArray(arr)) return std::nullopt;
    if (!atEnd(doc)) return std::nullopt;
    result.models = reader.take();
    return result;
}

std::optional<CacheRead> readCacheDir(const QString& dir) {
    CacheRead result;
    std::optional<qint64> earliest;
    ondemand::parser parser;
    for (const QString& part : writeOrder()) {
        const QString path = dir + QLatin1Char('/') + part + QStringLiteral(".json");
        if (!QFile::exists(path)) return std::nullopt;
        simdjson::padded_string text;
        if (simdjson::padded_string::load(QFile::encodeName(path).toStdString()).get(text)) return std::nullopt;
        ondemand::document doc;
        if (parser.iterate(text).get(doc)) return std::nullopt;
        ondemand::object root;
        if (doc.get_object().get(root)) return std::nullopt;
        std::optional<qint64> at;
        std::optional<PartRecords> records;
        for (auto field : root) {
            std::string_view key;
            if (field.unescaped_key().get(key)) return std::nullopt;
            ondemand::value v;
            if (field.value().get(v)) return std::nullopt;
            if (key == "at") {
                ondemand::json_type type;
                if (v.type().get(type) || type != ondemand::json_type::number) return std::nullopt;
                ondemand::number_type nt;
                if (v.get_number_type().get(nt) || nt != ondemand::number_type::signed_integer) return std::nullopt;
                int64_t ms = 0;
                if (v.get_int64().get(ms)) return std::nullopt;
                at = ms;
            } else if (key == "items") {
                ondemand::array arr;
                if (v.get_array().get(arr)) return std::nullopt;
                PartReader reader(catalog::fields::kindOf(part), true, nullptr);
                if (!reader.readArray(arr)) return std::nullopt;
                records = reader.take();
            }
        }
        if (!atEnd(doc) || !at || !records) return std::nullopt;
        if (!earliest || *at < *earliest) earliest = at;
        result.models.emplace(part, std::move(*records));
    }
    result.at = QDateTime::fromMSecsSinceEpoch(*earliest);
    return result;
}

QByteArray partFile(qint64 atMs, const QByteArray& items) {
    return QByteArray("{\"at\":") + QByteArray::number(atMs) + QByteArray(",\"items\":") + items + '}';
}

bool writeCacheDir(const QString& dir, qint64 atMs, const std::map<QString, QByteArray>& parts) {
    if (!fs::makeDirs(dir)) return false;
    const QByteArray head = QByteArray("{\"at\":") + QByteArray::number(atMs) + QByteArray(",\"items\":");
    static const QByteArray empty("[]");
    for (const QString& part : writeOrder()) {
        const QString tmp = dir + QLatin1Char('/') + part + QStringLiteral(".json.tmp");
        const QString target = dir + QLatin1Char('/') + part + QStringLiteral(".json");
        const auto it = parts.find(part);
        const QByteArray& items = it == parts.end() ? empty : it->second;
        QFile file(tmp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        if (!writeAll(file, head) || !writeAll(file, items) || !writeAll(file, QByteArray("}")) || !file.flush()) {
            file.close();
            return false;
        }
        ::fsync(file.handle());
        file.close();
        // std::filesystem::rename replaces an existing target (QFile::rename does not).
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(tmp).toStdString(), QFile::encodeName(target).toStdString(), ec);
        if (ec) return false;
    }
    return true;
}

}  // namespace list_cache

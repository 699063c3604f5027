#include "core/catalog/list_cache.h"

#include "core/catalog/cache_writer.h"
#include "core/catalog/catalog_fields.h"
#include "core/catalog/json_bytes.h"
#include "core/catalog/text_arena.h"
#include "platform/crypto/crypto.h"
#include "platform/fs/fs.h"

#include <QDir>
#include <QFile>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <optional>
#include <simdjson.h>

namespace ondemand = simdjson::ondemand;
using catalog::fields::Kind;
using list_cache::detail::CacheWriter;
using list_cache::detail::needsEscape;

namespace {

// One kept key's value in an element being read. Texts are views into the parser's string
// buffer (valid while the document is read) or into the slot's own number buffer, so reading a
// field allocates nothing until a record asks for its text.
struct Slot {
    enum class Form : std::uint8_t {
        text,    // a JSON string: `view` unescaped
        scalar,  // a number or boolean: `view` is its text and its JSON
        nested,  // an array or object kept as it stands: its text is "", `nested` its JSON
        null,    // null inside a backdrop list: its text is ""
    };
    bool present = false;
    bool listed = false;  // the value was the first element of a list (backdrop_path)
    bool clean = false;   // a text as it stands in the JSON: no escapes, nothing to escape
    bool ascii = false;   // a clean text of ASCII bytes only
    Form form = Form::text;
    std::string_view view;
    QByteArray nested;
    char number[40];

    void setNumber(std::string_view text) {
        const std::size_t n = std::min(text.size(), sizeof number);
        std::memcpy(number, text.data(), n);
        view = std::string_view(number, n);
        form = Form::scalar;
    }
};

// A finite real in the JSON library's own shortest form ("5.0", "1e+20"), without building a
// value to dump.
std::string_view realText(double d, char (&buf)[64]) {
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, d);
    return std::string_view(buf, static_cast<std::size_t>(end - buf));
}

// A scalar's token without the white space that follows it. Only JSON's four blanks count:
// any other byte there belongs to the token and makes it malformed.
std::string_view trimToken(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    return s;
}

// Whether a number token is an integer "0" or "-?[1-9][0-9]{0,17}".
bool plainInteger(std::string_view t) {
    const bool negative = !t.empty() && t.front() == '-';
    if (negative) t.remove_prefix(1);
    if (t.empty() || t.size() > 18) return false;
    if (t.front() == '0') return t.size() == 1 && !negative;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether a number token has JSON's form: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool jsonNumber(std::string_view t) {
    const char* p = t.data();
    const char* end = p + t.size();
    auto digits = [&] {
        const char* from = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        return p > from;
    };
    if (p < end && *p == '-') ++p;
    if (p < end && *p == '0') ++p;
    else if (!digits()) return false;
    if (p < end && *p == '.') {
        ++p;
        if (!digits()) return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (!digits()) return false;
    }
    return p == end;
}

// A JSON number that a double holds, as the JSON library requires ("1e400" is refused). Only a
// number with an exponent or of hundreds of digits can exceed it.
bool finiteJsonNumber(std::string_view t) {
    if (!jsonNumber(t)) return false;
    if (t.size() < 300 && t.find_first_of("eE") == std::string_view::npos) return true;
    return std::isfinite(std::strtod(std::string(t).c_str(), nullptr));
}

// Lists and objects nest no deeper than the parser's own limit.
constexpr int kMaxDepth = 1024;

// Whether a value that the reader does not keep is well-formed JSON. The parser's indexing pass
// has checked the encoding, the ends of the strings and the control characters in them; the
// reader itself checks the commas, colons and brackets of the lists and objects it walks. A
// value it steps over is checked here: its atom or number, the escapes of its texts, and the
// lists and objects inside it, walked element by element. A text without a backslash is only
// read past, without unescaping, so the common skipped value stays cheap.
bool wellFormed(ondemand::value v, int depth = 0) {
    // The token's first byte tells the kind, as the parser's own type() reads it.
    const std::string_view raw = v.raw_json_token();
    if (raw.empty()) return false;
    switch (raw.front()) {
    case '"': {
        for (char c : raw)
            if (c == '\\') {
                std::string_view text;
                return !v.get_string().get(text);
            }
        // Read, not only looked at: a text left unread is stepped over as a member's key would
        // be, and a colon after it (["a":]) would pass unseen.
        ondemand::raw_json_string text;
        return !v.get_raw_json_string().get(text);
    }
    case 't': return trimToken(raw) == "true";
    case 'f': return trimToken(raw) == "false";
    case 'n': return trimToken(raw) == "null";
    case '[': {
        ondemand::array a;
        if (depth >= kMaxDepth || v.get_array().get(a)) return false;
        for (auto element : a) {
            ondemand::value inner;
            if (element.get(inner) || !wellFormed(inner, depth + 1)) return false;
        }
        return true;
    }
    case '{': {
        ondemand::object o;
        if (depth >= kMaxDepth || v.get_object().get(o)) return false;
        for (auto result : o) {
            ondemand::field field;
            std::string_view key;
            if (std::move(result).get(field) || field.unescaped_key().get(key)) return false;
            if (!wellFormed(field.value(), depth + 1)) return false;
        }
        return true;
    }
    default: return finiteJsonNumber(trimToken(raw));  // anything else fails the number form
    }
}

// A nested array or object, re-encoded compactly in the JSON library's form (which also checks
// it); without an output, only checked.
bool nestedJson(ondemand::value v, ondemand::json_type type, QByteArray* out) {
    if (!out) return wellFormed(v);
    std::string_view raw;
    if (type == ondemand::json_type::array) {
        ondemand::array a;
        if (v.get_array().get(a) || a.raw_json().get(raw)) return false;
    } else {
        ondemand::object o;
        if (v.get_object().get(o) || o.raw_json().get(raw)) return false;
    }
    const auto parsed = json::parse(raw);
    if (!parsed) return false;
    *out = json::dump(*parsed);
    return true;
}

// Reads one value into a slot. keepEmpty: an empty text counts as present (cache files are read
// as written); otherwise it is dropped like null (the slimming). backdrop: a list gives its
// first element, numbers, booleans and objects are dropped. wantJson: keep nested values' JSON.
// false on a JSON error.
bool readValue(ondemand::value v, Slot& slot, bool backdrop, bool keepEmpty, bool wantJson) {
    ondemand::json_type type;
    if (v.type().get(type)) return false;
    slot.present = false;
    switch (type) {
    case ondemand::json_type::string: {
        // Most texts hold no escape: their bytes are used where they stand in the input,
        // which is valid UTF-8 by then. The others are unescaped by the parser.
        std::string_view s = v.raw_json_token();
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
        slot.ascii = false;
        slot.clean = s.size() >= 2 && s.back() == '"' && !needsEscape(s = s.substr(1, s.size() - 2), &slot.ascii);
        if (!slot.clean) {
            if (v.get_string().get(s)) return false;
        } else {
            // Read past, not only looked at: a value left unread is stepped over leniently,
            // and a colon after it ("a": "b": "c") would pass unseen.
            ondemand::raw_json_string text;
            if (v.get_raw_json_string().get(text)) return false;
        }
        if (s.empty() && !keepEmpty) return true;
        slot.present = true;
        slot.form = Slot::Form::text;
        slot.view = s;
        return true;
    }
    case ondemand::json_type::number: {
        if (backdrop) return wellFormed(v);  // neither a list nor a text: dropped
        // An integer of up to 18 digits is written as it stands: JSON allows no leading zeros
        // or plus sign, so its text is already the JSON library's form ("-0" is not).
        if (const std::string_view raw = trimToken(v.raw_json_token()); plainInteger(raw)) {
            std::int64_t read = 0;  // read past, as a text is above
            if (v.get_int64().get(read)) return false;
            slot.present = true;
            slot.form = Slot::Form::scalar;
            slot.view = raw;
            return true;
        }
        ondemand::number n;
        if (v.get_number().get(n)) {
            // Beyond 64 bits: read as a real, as the JSON library does. Anything else the
            // parser refuses ("01", "1.", "-") is not JSON.
            const std::string_view raw = trimToken(v.raw_json_token());
            if (!jsonNumber(raw)) return false;
            const double d = std::strtod(std::string(raw).c_str(), nullptr);
            if (!std::isfinite(d)) return false;  // beyond a double: the JSON library refuses it
            slot.present = true;
            char text[64];
            slot.setNumber(realText(d, text));
            return true;
        }
        char buf[32];
        if (n.is_int64()) {
            auto r = std::to_chars(buf, buf + sizeof buf, n.get_int64());
            slot.setNumber(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
        } else if (n.is_uint64()) {
            auto r = std::to_chars(buf, buf + sizeof buf, n.get_uint64());
            slot.setNumber(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
        } else {
            if (!std::isfinite(n.get_double())) return false;
            char text[64];
            slot.setNumber(realText(n.get_double(), text));
        }
        slot.present = true;
        return true;
    }
    case ondemand::json_type::boolean: {
        if (backdrop) return wellFormed(v);
        bool b = false;
        if (v.get_bool().get(b)) return false;
        slot.present = true;
        slot.form = Slot::Form::scalar;
        slot.view = b ? std::string_view("true") : std::string_view("false");
        return true;
    }
    case ondemand::json_type::null: {
        bool isNull = false;
        if (v.is_null().get(isNull) || !isNull) return false;
        if (slot.listed) {
            slot.present = true;
            slot.form = Slot::Form::null;
        }
        return true;
    }
    case ondemand::json_type::array: {
        if (!backdrop) {
            // Kept as it stands; its text is "".
            if (!nestedJson(v, type, wantJson ? &slot.nested : nullptr)) return false;
            slot.present = true;
            slot.form = Slot::Form::nested;
            return true;
        }
        // The first element is kept; the others are only checked.
        ondemand::array arr;
        if (v.get_array().get(arr)) return false;
        bool first = true;
        for (auto element : arr) {
            ondemand::value item;
            if (element.get(item)) return false;
            if (first) {
                slot.listed = true;
                if (!readValue(item, slot, false, true, wantJson)) return false;
                first = false;
            } else if (!wellFormed(item)) {
                return false;
            }
        }
        return true;
    }
    case ondemand::json_type::object: {
        if (backdrop) return wellFormed(v);
        if (!nestedJson(v, type, wantJson ? &slot.nested : nullptr)) return false;
        slot.present = true;
        slot.form = Slot::Form::nested;
        return true;
    }
    }
    return false;
}

// An ASCII text with its blanks (as QString::trimmed counts them) cut off; none when the text
// holds other characters, whose rules only QString knows.
std::optional<std::string_view> asciiTrimmed(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Shared texts of the fields that repeat across a part (category ids, ratings, file kinds,
// directors):
// one QString per distinct value instead of one per record. Stops taking new values when full.
class TextPool {
public:
    catalog::Text get(std::string_view s) {
        if (s.size() > 32) return fromUtf8(s);
        std::size_t h = 1469598103934665603ULL;
        for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        for (std::size_t i = h & (kSize - 1);; i = (i + 1) & (kSize - 1)) {
            Entry& e = _table[i];
            if (!e.used) {
                if (_count * 2 >= kSize) return fromUtf8(s);
                e = Entry{true, h, std::string(s), fromUtf8(s)};
                ++_count;
                return e.text;
            }
            if (e.hash == h && e.key == s) return e.text;
        }
    }

private:
    static QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
    static constexpr std::size_t kSize = 2048;
    struct Entry {
        bool used = false;
        std::size_t hash = 0;
        std::string key;
        catalog::Text text;
    };
    std::vector<Entry> _table = std::vector<Entry>(kSize);
    std::size_t _count = 0;
};

// Whether a field's values repeat across a part.
bool pooled(Kind kind, int i) {
    namespace f = catalog::fields;
    switch (kind) {
    case Kind::live: return i == f::live::category_id;
    case Kind::vod:
        return i == f::vod::category_id || i == f::vod::rating || i == f::vod::container_extension ||
               i == f::vod::director || i == f::vod::directors;
    case Kind::series: return i == f::series::category_id || i == f::series::rating || i == f::series::director;
    case Kind::cats: break;
    }
    return false;
}

// Field texts of the slots of one element.
struct SlotSource {
    const std::vector<Slot>& values;
    Kind kind;
    TextPool& pool;
    catalog::TextArena& arena;

    catalog::Text text(int i) const {
        const Slot& s = values[i];
        if (!s.present) return {};
        switch (s.form) {
        case Slot::Form::text: {
            const bool shared = pooled(kind, i);
            if (s.ascii && !shared) return arena.latin1(s.view);
            // A pool's text is shared and stays where it is; one the pool did not take goes to
            // the arena as any other.
            catalog::Text t = shared ? pool.get(s.view) : catalog::Text(QString::fromUtf8(s.view.data(), static_cast<qsizetype>(s.view.size())));
            arena.adopt(t);
            return t;
        }
        case Slot::Form::scalar: return arena.latin1(s.view);
        case Slot::Form::nested:
        case Slot::Form::null: break;
        }
        return {};
    }
    // text(i).trimmed(), without the second text when an ASCII text is cut.
    QString trimmedText(int i) const {
        const Slot& s = values[i];
        if (s.present && s.form == Slot::Form::text && s.ascii && !pooled(kind, i)) {
            return arena.latin1(*asciiTrimmed(s.view));
        }
        return text(i).toString().trimmed();
    }
    bool has(int i) const { return values[i].present; }
    // The slot's text when it is plain ASCII (numbers and booleans always are); "" for lists,
    // objects and missing values.
    std::optional<std::string_view> ascii(int i) const {
        const Slot& s = values[i];
        if (!s.present || s.form == Slot::Form::nested || s.form == Slot::Form::null) return std::string_view();
        return asciiTrimmed(s.view);
    }
    qint64 integer(int i) const {
        const Slot& s = values[i];
        if (!s.present || s.form == Slot::Form::nested || s.form == Slot::Form::null) return 0;
        return catalog::fields::integerOfUtf8(s.view);  // non-ASCII bytes never read as digits
    }
    qint64 trimmedInteger(int i) const {
        if (const auto t = ascii(i)) return catalog::fields::integerOfUtf8(*t);
        return catalog::fields::integerOfText(text(i).toString().trimmed());
    }
    int year(int i) const {
        if (const auto t = ascii(i)) {
            if (t->size() < 4) return 0;
            const qint64 y = catalog::fields::integerOfUtf8(t->substr(0, 4));
            return y >= 1900 && y <= 2035 ? static_cast<int>(y) : 0;
        }
        return catalog::fields::yearPrefix(text(i).toString().trimmed());
    }
    QString backdrop() const { return text(catalog::fields::series::backdrop_path); }
};

// Reads the elements of an array of objects into records (and optionally the slimmed array).
class PartReader {
public:
    PartReader(Kind kind, bool keepEmpty, CacheWriter* cache)
        : _kind(kind), _keys(catalog::fields::keysOf(kind)), _keepEmpty(keepEmpty), _cache(cache),
          _slots(_keys.size) {
        for (std::string_view k : _keys) _keyHeadText.push_back(",\"" + std::string(k) + "\":");
        for (const std::string& h : _keyHeadText) _keyHeads.push_back(h);
        switch (kind) {
        case Kind::live: _records = std::vector<LiveStream>(); break;
        case Kind::vod: _records = std::vector<VodItem>(); break;
        case Kind::series: _records = std::vector<SeriesItem>(); break;
        case Kind::cats: _records = std::vector<Category>(); break;
        }
    }

    // Where the reader is in the whole text, for sizing the record list.
    struct Position {
        ondemand::document* doc = nullptr;
        const char* begin = nullptr;
        std::size_t size = 0;
    };

    bool readArray(ondemand::array arr, Position position) {
        if (_cache) _cache->put('[');
        bool firstOut = true;
        std::size_t seen = 0;
        for (auto element : arr) {
            if (++seen == kSample && position.doc) reserveFor(position);
            ondemand::value v;
            if (element.get(v)) return false;
            ondemand::json_type type;
            if (v.type().get(type)) return false;
            if (type != ondemand::json_type::object) {
                // Not an object: skipped, but it must still be well-formed JSON.
                if (!wellFormed(v)) return false;
                continue;
            }
            ondemand::object obj;
            if (v.get_object().get(obj)) return false;
            if (!readObject(obj)) return false;
            if (_cache) {
                writeSlots(firstOut);
                firstOut = false;
            }
            addRecord();
        }
        if (_cache) _cache->put(']');
        return true;
    }

    PartRecords take() { return std::move(_records); }

private:
    static constexpr std::size_t kSample = 32;

    // Sizes the record list from the bytes the first elements took: the list is then made once
    // instead of doubling (each new block is fresh memory to fault in).
    void reserveFor(const Position& p) {
        const char* at = nullptr;
        if (p.doc->current_location().get(at) || at <= p.begin) return;
        const std::size_t used = static_cast<std::size_t>(at - p.begin);
        // Small first elements must not make a huge list: none of these records takes fewer
        // than 64 bytes of text, and past the estimate the list grows as usual.
        const std::size_t estimate = std::min(p.size / used * (kSample - 1) + kSample, p.size / 64 + kSample);
        std::visit([estimate](auto& v) { v.reserve(estimate + estimate / 16); }, _records);
    }

    bool readObject(ondemand::object obj) {
        for (std::uint32_t m = _touched; m; m &= m - 1) {
            Slot& s = _slots[static_cast<std::size_t>(std::countr_zero(m))];
            s.present = false;
            s.listed = false;
        }
        _touched = 0;
        _present = 0;
        const int backdrop = _kind == Kind::series ? catalog::fields::series::backdrop_path : -1;
        int prev = kStart;
        for (auto result : obj) {
            ondemand::field field;
            if (std::move(result).get(field)) return false;
            int id = prev >= 0 ? _next[prev] : -1;
            if (id < 0 || !_known[id].matches(field.key().raw())) {
                std::string_view key;
                if (field.unescaped_key().get(key)) return false;
                id = knownId(key);
                if (prev >= 0) _next[prev] = id;
            }
            const int i = id >= 0 ? _known[id].index : catalog::fields::indexOf(_kind, _unknownKey);
            prev = id;
            ondemand::value v = field.value();
            if (i < 0) {
                // Not kept, but the part must still be JSON.
                if (!wellFormed(v)) return false;
                continue;
            }
            Slot& slot = _slots[static_cast<std::size_t>(i)];
            if (!readValue(v, slot, i == backdrop, _keepEmpty, _cache != nullptr)) return false;
            const std::uint32_t bit = std::uint32_t(1) << i;
            _touched |= bit;
            _present = slot.present ? _present | bit : _present & ~bit;
        }
        return true;
    }

    void writeSlots(bool first) {
        // The room the element takes when no text needs escaping, asked for once; an escaped
        // text asks for more as it goes.
        qsizetype room = 3;
        for (std::uint32_t m = _present; m; m &= m - 1) {
            const std::size_t i = static_cast<std::size_t>(std::countr_zero(m));
            const Slot& slot = _slots[i];
            room += static_cast<qsizetype>(_keyHeads[i].size()) + 8;  // comma, list, quotes or "null"
            room += slot.form == Slot::Form::nested ? slot.nested.size() : static_cast<qsizetype>(slot.view.size());
        }
        _cache->ensure(room);
        if (!first) _cache->putUnchecked(',');
        _cache->putUnchecked('{');
        bool firstKey = true;
        for (std::uint32_t m = _present; m; m &= m - 1) {
            const std::size_t i = static_cast<std::size_t>(std::countr_zero(m));
            const Slot& slot = _slots[i];
            _cache->putUnchecked(firstKey ? _keyHeads[i].substr(1) : _keyHeads[i]);
            firstKey = false;
            if (slot.listed) _cache->putUnchecked('[');
            switch (slot.form) {
            case Slot::Form::text:
                if (slot.clean) {
                    // A clean text is written with the quotes it stands between in the input.
                    _cache->putUnchecked(std::string_view(slot.view.data() - 1, slot.view.size() + 2));
                } else {
                    _cache->putEscaped(slot.view);
                    // What follows must not count on the room asked for above.
                    _cache->ensure(room);
                }
                break;
            case Slot::Form::scalar: _cache->putUnchecked(slot.view); break;
            case Slot::Form::nested: _cache->putUnchecked(std::string_view(slot.nested.constData(), static_cast<std::size_t>(slot.nested.size()))); break;
            case Slot::Form::null: _cache->putUnchecked(std::string_view("null")); break;
            }
            if (slot.listed) _cache->putUnchecked(']');
        }
        _cache->putUnchecked('}');
    }

    void addRecord() {
        const SlotSource src{_slots, _kind, _pool, _arena};
        switch (_kind) {
        case Kind::live: {
            LiveStream& r = std::get<std::vector<LiveStream>>(_records).emplace_back();
            catalog::fields::readLive(src, r);
            _arena.adopt(r.name);
            break;
        }
        case Kind::vod: {
            VodItem& r = std::get<std::vector<VodItem>>(_records).emplace_back();
            catalog::fields::readVod(src, r);
            for (catalog::Text* t : {&r.name, &r.tmdbId, &r.titleKey}) _arena.adopt(*t);
            break;
        }
        case Kind::series: {
            SeriesItem& r = std::get<std::vector<SeriesItem>>(_records).emplace_back();
            catalog::fields::readSeries(src, r);
            for (catalog::Text* t : {&r.name, &r.tmdbId, &r.titleKey}) _arena.adopt(*t);
            break;
        }
        case Kind::cats: std::get<std::vector<Category>>(_records).push_back(catalog::fields::readCategory(src)); break;
        }
    }

    Kind _kind;
    catalog::fields::KeyList _keys;
    bool _keepEmpty;
    CacheWriter* _cache;
    std::vector<Slot> _slots;
    // Slots of the element being read, one bit each in key order: those a value was read into,
    // and those present.
    std::uint32_t _touched = 0;
    std::uint32_t _present = 0;
    static_assert(catalog::fields::kLiveKeys.size() <= 32 && catalog::fields::kVodKeys.size() <= 32 &&
                  catalog::fields::kSeriesKeys.size() <= 32 && catalog::fields::kCatKeys.size() <= 32);
    PartRecords _records;
    TextPool _pool;
    catalog::TextArena _arena;
    // Keys met so far, each with its index (-1: not kept), and for each the key that followed it
    // last time: providers write every object's keys in one order, so most keys are recognised
    // by one comparison with the predicted one.
    struct KnownKey {
        std::string text;
        int index = -1;
        // The key and its closing quote as three words under masks, for keys of up to 23
        // bytes: compared without a call, reading whole words of the padded input.
        std::uint64_t word[3] = {};
        std::uint64_t mask[3] = {};

        KnownKey() = default;
        KnownKey(std::string_view key, int i) : text(key), index(i) {
            const std::string quoted = text + '"';
            if (quoted.size() > sizeof word) return;
            char bytes[sizeof word] = {};
            char ones[sizeof word] = {};
            std::memcpy(bytes, quoted.data(), quoted.size());
            std::memset(ones, 0xff, quoted.size());
            std::memcpy(word, bytes, sizeof word);
            std::memcpy(mask, ones, sizeof mask);
        }
        // Whether the raw key at p (just past its opening quote) is this key. Reads at most
        // the parser's padding past p, as the parser's own comparison does.
        bool matches(const char* p) const {
            if (text.size() + 1 > sizeof word)
                return text.size() <= simdjson::SIMDJSON_PADDING && p[text.size()] == '"' &&
                       std::memcmp(p, text.data(), text.size()) == 0;
            std::uint64_t diff = 0;
            for (int w = 0; w < 3 && mask[w]; ++w) {
                std::uint64_t v;
                std::memcpy(&v, p + 8 * w, 8);
                diff |= (v & mask[w]) ^ word[w];
            }
            return diff == 0;
        }
    };
    static constexpr int kStart = 0;  // the entry before an object's first key
    static constexpr std::size_t kMaxKnown = 96;
    std::vector<KnownKey> _known = std::vector<KnownKey>(1);
    std::vector<int> _next = std::vector<int>(1, -1);
    std::string_view _unknownKey;  // the last key that has no entry

    // The entry of a key, added when new; -1 (with _unknownKey set) when the table is full or the
    // key holds a backslash (its raw text could equal another key's).
    int knownId(std::string_view key) {
        for (std::size_t id = 1; id < _known.size(); ++id)
            if (_known[id].text == key) return static_cast<int>(id);
        if (_known.size() >= kMaxKnown || key.find('\\') != std::string_view::npos) {
            _unknownKey = key;
            return -1;
        }
        _known.push_back(KnownKey(key, catalog::fields::indexOf(_kind, key)));
        _next.push_back(-1);
        return static_cast<int>(_known.size() - 1);
    }
    std::vector<std::string> _keyHeadText;
    std::vector<std::string_view> _keyHeads;  // ,"<key>": of each kept key, as the cache writes it
};

// The whole text was read (no trailing content).
bool atEnd(ondemand::document& doc) { return doc.current_location().error() == simdjson::OUT_OF_BOUNDS; }

// Bytes with the padding the parser needs: the buffer itself when it has room, else a copy.
// A leading byte-order mark is left out, as the JSON library skips it.
simdjson::padded_string_view paddedView(const QByteArray& bytes, simdjson::padded_string& copy) {
    const size_t skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const char* data = bytes.constData() + skip;
    const size_t len = static_cast<size_t>(bytes.size()) - skip;
    const size_t capacity = static_cast<size_t>(bytes.capacity()) - skip;
    if (capacity >= len + simdjson::SIMDJSON_PADDING) return simdjson::padded_string_view(data, len, capacity);
    copy = simdjson::padded_string(data, len);
    return simdjson::padded_string_view(copy.data(), copy.size(), copy.size() + simdjson::SIMDJSON_PADDING);
}

// One parser per thread, kept between the parts of a fetch: its buffers grow to the largest
// part once instead of being allocated (and faulted in) for every part. They reach several
// times the largest answer (hundreds of MB for a big list), so writing the cache, the last
// step of a fetch, gives them back.
ondemand::parser& workerParser() {
    thread_local ondemand::parser parser;
    return parser;
}

const std::vector<QString>& writeOrder() { return catalog::partNames(); }

struct PartFile {
    qint64 at = 0;
    PartRecords records;
};

// One part file of a list folder, with a parser of its own (its buffers, sized to the file,
// go with the read); none when it is missing, damaged or foreign.
std::optional<PartFile> readPartFile(const QString& path, const QString& part) {
    ondemand::parser parser;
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
            if (!reader.readArray(arr, {&doc, text.data(), text.size()})) return std::nullopt;
            records = reader.take();
        } else if (!wellFormed(v)) {
            return std::nullopt;
        }
    }
    if (!atEnd(doc) || !at || !records) return std::nullopt;
    return PartFile{*at, std::move(*records)};
}

// The parts whose files are large enough to be read on threads of their own.
bool readsBeside(const QString& part) {
    return part == QLatin1String("vod") || part == QLatin1String("series");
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
    simdjson::padded_string copy;
    auto view = paddedView(bytes, copy);
    ondemand::parser& parser = workerParser();
    ondemand::document doc;
    auto error = parser.iterate(view).get(doc);
    if (error == simdjson::UTF8_ERROR) {
        // The parser checks the encoding as it indexes; bytes that are not UTF-8 are read as
        // Qt reads them (replacement characters) and indexed again.
        bytes = QString::fromUtf8(bytes).toUtf8();
        view = paddedView(bytes, copy);
        error = parser.iterate(view).get(doc);
    }
    if (error) return std::nullopt;
    ondemand::array arr;
    if (doc.get_array().get(arr)) return std::nullopt;
    // The slimmed copy is rarely larger than the answer; untouched pages of the buffer cost
    // no memory.
    CacheWriter cache(bytes.size() + 16);
    PartReader reader(catalog::fields::kindOf(input.part), false, &cache);
    if (!reader.readArray(arr, {&doc, view.data(), view.size()})) return std::nullopt;
    if (!atEnd(doc)) return std::nullopt;
    ParseResult result;
    result.cache = cache.take();
    result.models = reader.take();
    return result;
}

std::size_t parserCapacity() { return workerParser().capacity(); }

std::optional<CacheRead> readCacheDir(const QString& dir) {
    std::vector<QString> paths;
    for (const QString& part : writeOrder()) {
        paths.push_back(dir + QLatin1Char('/') + part + QStringLiteral(".json"));
        if (!QFile::exists(paths.back())) return std::nullopt;
    }
    // Films and series are read beside the others: the read is what a second start waits for
    // before its refresh can begin.
    const std::vector<QString>& parts = writeOrder();
    std::vector<std::future<std::optional<PartFile>>> beside(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (readsBeside(parts[i])) beside[i] = std::async(std::launch::async, readPartFile, paths[i], parts[i]);
    std::vector<std::optional<PartFile>> files(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!readsBeside(parts[i])) files[i] = readPartFile(paths[i], parts[i]);
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (beside[i].valid()) files[i] = beside[i].get();

    CacheRead result;
    std::optional<qint64> earliest;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!files[i]) return std::nullopt;
        if (!earliest || files[i]->at < *earliest) earliest = files[i]->at;
        result.models.emplace(parts[i], std::move(files[i]->records));
    }
    result.at = QDateTime::fromMSecsSinceEpoch(*earliest);
    return result;
}

QByteArray partFile(qint64 atMs, const QByteArray& items) {
    return QByteArray("{\"at\":") + QByteArray::number(atMs) + QByteArray(",\"items\":") + items + '}';
}

bool writeCacheDir(const QString& dir, qint64 atMs, const std::map<QString, QByteArray>& parts) {
    workerParser() = ondemand::parser();
    if (!fs::makeDirs(dir)) return false;
    // Temporary files of a write that a kill or a power loss cut short: on a full disk they
    // would hold the room every later write needs.
    for (const QString& name : fs::list(dir))
        if (name.endsWith(QLatin1String(".json.tmp"))) fs::remove(dir + QLatin1Char('/') + name);
    const QByteArray head = QByteArray("{\"at\":") + QByteArray::number(atMs) + QByteArray(",\"items\":");
    static const QByteArray empty("[]");
    bool renamed = false;
    bool written = true;
    for (const QString& part : writeOrder()) {
        const QString tmp = dir + QLatin1Char('/') + part + QStringLiteral(".json.tmp");
        const QString target = dir + QLatin1Char('/') + part + QStringLiteral(".json");
        const auto it = parts.find(part);
        const QByteArray& items = it == parts.end() ? empty : it->second;
        // writeFile removes its file when it fails.
        if (!fs::writeFile(tmp, {head, items, "}"})) {
            written = false;
            break;
        }
        if (!fs::replace(tmp, target)) {
            fs::remove(tmp);
            written = false;
            break;
        }
        renamed = true;
    }
    // The renames reach the disk with the folder's entries: after a power loss each part is
    // its old file or its new one.
    if (renamed && !fs::syncDir(dir)) written = false;
    return written;
}

}  // namespace list_cache

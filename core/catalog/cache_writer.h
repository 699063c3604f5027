#pragma once
// The list cache's bytes as they are written: the slimmed part, one short piece at a time.
#include "core/catalog/json_bytes.h"

#include <QByteArray>
#include <algorithm>
#include <string_view>

namespace list_cache::detail {

// The cache bytes being written: a buffer filled through a cursor, grown by doubling (the
// appends of QByteArray cost more than the copying for millions of short pieces).
class CacheWriter {
public:
    explicit CacheWriter(qsizetype reserve) {
        _buf.resize(std::max<qsizetype>(reserve, 64));
        _data = _buf.data();
    }

    // Room for n more bytes; the unchecked writes below stay within what was asked for.
    void ensure(qsizetype n) {
        if (_used + n > _buf.size()) grow(n);
    }
    void putUnchecked(char c) { _data[_used++] = c; }
    void putUnchecked(std::string_view s) {
        copyShort(_data + _used, s.data(), s.size());
        _used += static_cast<qsizetype>(s.size());
    }

    void put(char c) {
        ensure(1);
        putUnchecked(c);
    }
    void put(std::string_view s) {
        if (s.empty()) return;
        ensure(static_cast<qsizetype>(s.size()));
        putUnchecked(s);
    }

    // A JSON string of the text, escaped as the JSON library writes it.
    void putEscaped(std::string_view s);

    QByteArray take() {
        _buf.truncate(_used);
        return std::move(_buf);
    }

private:
    void grow(qsizetype need);

    QByteArray _buf;
    char* _data = nullptr;  // _buf's bytes (QByteArray::data() checks for sharing on every call)
    qsizetype _used = 0;
};

}  // namespace list_cache::detail

/*
 * Writes a text as a quoted JSON string into a growing buffer: putEscaped() looks for bytes that
 * need an escape and copies the stretches between them whole through put(), which reaches grow()
 * when room runs out.
 */
#include "core/catalog/cache_writer.h"

#include <cstdio>

namespace list_cache::detail {

void CacheWriter::putEscaped(std::string_view s) {
    put('"');
    const char* run = s.data();
    const char* end = s.data() + s.size();
    for (const char* p = run; p < end; ++p) {
        // Eight bytes at a time while none needs an escape.
        while (end - p >= 8 && !needsEscape8(p)) p += 8;
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        put(std::string_view(run, static_cast<std::size_t>(p - run)));
        run = p + 1;
        switch (c) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\b': put("\\b"); break;
        case '\f': put("\\f"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            put(std::string_view(buf, 6));
        }
        }
    }
    put(std::string_view(run, static_cast<std::size_t>(end - run)));
    put('"');
}

void CacheWriter::grow(qsizetype need) {
    _buf.resize(std::max(_buf.size() * 2, _used + need));
    // resize() may move the bytes, so the cached pointer must be renewed before the next write.
    _data = _buf.data();
}

}  // namespace list_cache::detail

#include "core/catalog/peer_text.h"

#include <cstdint>
#include <cstring>

namespace peer_text {

namespace {

// Whether a UTF-16 code unit is taken out.
inline bool dropped(char16_t c) {
    if (c >= 0x20 && c < 0x7F) return false;  // printable ASCII, most of every text
    if (c < 0x20) return c != u'\t' && c != u'\n' && c != u'\r';
    if (c <= 0x9F) return true;  // DEL and the C1 controls
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The length of an ECMA-48 control sequence after ESC at i ("[", parameters, intermediates, a
// final byte), or 0 when none starts there.
qsizetype sequenceAfter(const QChar* s, qsizetype n, qsizetype i) {
    qsizetype j = i + 1;
    if (j >= n || s[j] != u'[') return 0;
    ++j;
    while (j < n && s[j].unicode() >= 0x30 && s[j].unicode() <= 0x3F) ++j;
    while (j < n && s[j].unicode() >= 0x20 && s[j].unicode() <= 0x2F) ++j;
    if (j >= n || s[j].unicode() < 0x40 || s[j].unicode() > 0x7E) return 0;
    return j - i;
}

// The index of the first code unit taken out, n when none is. The catalogue's names pass
// through here by the hundred thousand: eight units at a time while they are printable ASCII.
qsizetype firstDropped(const QChar* s, qsizetype n) {
    using Units = std::uint16_t __attribute__((vector_size(16)));
    qsizetype i = 0;
    for (; n - i >= 8; i += 8) {
        Units v;
        std::memcpy(&v, s + i, sizeof v);
        const Units outside = (v - 0x20) > 0x5E;  // not in 0x20..0x7E
        std::uint64_t lanes[2];
        std::memcpy(lanes, &outside, sizeof lanes);
        if ((lanes[0] | lanes[1]) == 0) continue;
        for (qsizetype j = i; j < i + 8; ++j)
            if (dropped(s[j].unicode())) return j;
    }
    for (; i < n; ++i)
        if (dropped(s[i].unicode())) return i;
    return n;
}

}  // namespace

QString clean(const QString& text) {
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    const qsizetype first = firstDropped(s, n);
    if (first == n) return text;
    QString out;
    out.reserve(n - 1);
    out.append(s, first);
    for (qsizetype i = first; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (!dropped(c)) {
            out.append(s[i]);
            continue;
        }
        if (c == 0x1B) i += sequenceAfter(s, n, i);
    }
    return out;
}

}  // namespace peer_text

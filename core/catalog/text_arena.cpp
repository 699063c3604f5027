#include "core/catalog/text_arena.h"

#include <algorithm>

namespace catalog {

namespace {
// 128 KiB a block: at the program's mmap threshold (tuneAllocator), so each block is mapped
// on its own and given back to the system when its last text goes. Blocks from the heaps
// would leave holes there when a refreshed catalogue replaces the one read from the cache,
// kept resident. The space left at a block's end stays under 1 % with texts of at most
// kLongest characters, and a text that outlives its catalogue (a name a page still shows)
// keeps no more than one block alive.
constexpr qsizetype kBlockChars = 64 * 1024;
}  // namespace

char16_t* TextArena::room(qsizetype n) {
    if (!_block.d_ptr() || _used + n + 1 > kBlockChars) {
        auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockChars);
        if (!header) qBadAlloc();
        _block = QStringPrivate(header, data, 0);
        _used = 0;
    }
    char16_t* at = _block.data() + _used;
    _used += n + 1;
    return at;
}

QString TextArena::take(char16_t* at, qsizetype n) {
    at[n] = u'\0';  // QString hands its characters out as a terminated array
    _block.d_ptr()->ref();
    return QString(QStringPrivate(_block.d_ptr(), at, n));
}

QString TextArena::latin1(std::string_view bytes) {
    const qsizetype n = static_cast<qsizetype>(bytes.size());
    if (n == 0 || n > kLongest) return QString::fromLatin1(bytes.data(), n);
    char16_t* at = room(n);
    std::transform(bytes.begin(), bytes.end(), at, [](char c) { return char16_t(static_cast<unsigned char>(c)); });
    return take(at, n);
}

void TextArena::adopt(QString& text) {
    QStringPrivate& d = text.data_ptr();
    if (!d.d_ptr() || d->isShared() || text.isEmpty() || text.size() > kLongest) return;
    const qsizetype n = text.size();
    char16_t* at = room(n);
    std::copy_n(text.utf16(), n, at);
    text = take(at, n);
}

}  // namespace catalog

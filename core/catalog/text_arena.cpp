#include "core/catalog/text_arena.h"

#include <algorithm>

namespace catalog {

namespace {
using Data = QTypedArrayData<char16_t>;
// 128 KiB a block: at the program's mmap threshold (tuneAllocator), so each block is mapped
// on its own and given back to the system when its last text goes. Blocks from the heaps
// would leave holes there when a refreshed catalogue replaces the one read from the cache,
// kept resident. The space left at a block's end stays under 1 % with texts of at most
// kLongest characters, and a text that outlives its catalogue (a name a page still shows)
// keeps no more than one block alive.
constexpr qsizetype kBlockChars = 64 * 1024;
// A text's length and offset, in characters; it starts on a 4-byte boundary.
constexpr qsizetype kRepChars = 4;
}  // namespace

TextArena::~TextArena() {
    if (_block && !_block->deref()) Data::deallocate(_block);
}

char16_t* TextArena::room(qsizetype n) {
    _used = (_used + 1) & ~qsizetype(1);
    // The last 16 bytes stay free: the string hash reads a text's last characters 16 bytes at
    // a time, and those reads stay within the block.
    if (!_block || _used + kRepChars + n + 1 > kBlockChars - 8) {
        if (_block && !_block->deref()) Data::deallocate(_block);
        auto [header, data] = Data::allocate(kBlockChars);
        if (!header) qBadAlloc();
        _block = header;
        _start = data;
        _used = 0;
    }
    char16_t* at = _start + _used;
    _used += kRepChars + n + 1;
    return at;
}

Text TextArena::take(char16_t* at, qsizetype n) {
    auto* rep = reinterpret_cast<Text::Rep*>(at);
    rep->size = static_cast<qint32>(n);
    rep->offset = static_cast<quint32>(reinterpret_cast<char*>(at) - reinterpret_cast<char*>(_block));
    at[kRepChars + n] = u'\0';  // a QString hands its characters out as a terminated array
    _block->ref();
    return Text(rep);
}

Text TextArena::latin1(std::string_view bytes) {
    const qsizetype n = static_cast<qsizetype>(bytes.size());
    if (n == 0) return Text();
    if (n > kLongest) return Text(QString::fromLatin1(bytes.data(), n));
    char16_t* at = room(n);
    std::transform(bytes.begin(), bytes.end(), at + kRepChars, [](char c) { return char16_t(static_cast<unsigned char>(c)); });
    return take(at, n);
}

Text TextArena::text(QStringView chars) {
    const qsizetype n = chars.size();
    if (n == 0) return Text();
    if (n > kLongest) return Text(chars.toString());
    char16_t* at = room(n);
    std::copy_n(chars.utf16(), n, at + kRepChars);
    return take(at, n);
}

void TextArena::adopt(Text& text) {
    if (!text._rep || text.size() > kLongest) return;
    QArrayData* header = text._rep->header();
    // A text with an allocation of its own is the only thing in it, and no other holds it.
    if (header == _block || header->isShared() || header->allocatedCapacity() >= kBlockChars) return;
    text = this->text(text.view());
}

}  // namespace catalog

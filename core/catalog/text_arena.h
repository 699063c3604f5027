#pragma once
// Texts of many records kept in shared blocks. A catalogue holds hundreds of thousands of
// short texts (ids, names, poster addresses); each made apart would be an allocation of its
// own with a header and the allocator's overhead, often more than the text itself. A text made
// here lies in a block of the arena (128 KiB), after its length: copying it shares the block,
// and a block is freed with the last text that points into it.
#include "core/catalog/text.h"

#include <string_view>

namespace catalog {

class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    ~TextArena();

    // A text of Latin-1 bytes (ASCII among them).
    Text latin1(std::string_view bytes);
    // A text of these characters.
    Text text(QStringView chars);
    // Moves a text that holds an allocation of its own into a block; one in a block already,
    // one shared by other records (a pool's) and a long one stay as they are.
    void adopt(Text& text);

    // Texts longer than this keep their own allocation.
    static constexpr qsizetype kLongest = 512;

private:
    // Room for a text of n characters, its length before it and a terminator after it, in
    // the current block or a new one.
    char16_t* room(qsizetype n);
    Text take(char16_t* at, qsizetype n);

    QArrayData* _block = nullptr;  // the arena's own reference to the current block
    char16_t* _start = nullptr;    // its characters
    qsizetype _used = 0;           // characters of the block handed out
};

}  // namespace catalog

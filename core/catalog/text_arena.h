#pragma once
// Texts of many records kept in shared blocks. A catalogue holds hundreds of thousands of
// short texts (ids, names, poster addresses); as plain QStrings each one is an allocation of
// its own with a header and the allocator's overhead, often more than the text itself. A text
// made here is an ordinary QString whose characters lie in a block of the arena (128 KiB):
// copying it shares the block, changing it copies it out as any shared QString does, and a
// block is freed with the last text that points into it.
#include <QString>
#include <string_view>

namespace catalog {

class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // A text of Latin-1 bytes (ASCII among them).
    QString latin1(std::string_view bytes);
    // Moves a text that owns an allocation of its own into a block; a shared text (one of a
    // pool's, or already in a block) and a long one stay as they are.
    void adopt(QString& text);

    // Texts longer than this keep their own allocation.
    static constexpr qsizetype kLongest = 512;

private:
    // Room for n characters and their terminator, in the current block or a new one.
    char16_t* room(qsizetype n);
    QString take(char16_t* at, qsizetype n);

    QStringPrivate _block;  // the arena's own reference to the current block
    qsizetype _used = 0;    // characters of the block handed out, terminators included
};

}  // namespace catalog

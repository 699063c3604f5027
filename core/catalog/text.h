#pragma once
// A text of a catalogue record. A list of 100,000 titles keeps about a million of them, and a
// QString is 24 bytes in its record before its characters: a Text is one pointer, to its
// length and characters in a block it shares with other texts (a TextArena's), or in an
// allocation of its own for a text made from a QString. An empty text holds nothing.
//
// Texts never change: assigning one replaces it. toString() (and the conversion to QString)
// gives a QString that shares the characters, so a text passed to a function taking a QString
// is neither copied nor allocated; a Text made from such a QString shares them again.
#include <QString>
#include <QStringView>
#include <compare>
#include <iosfwd>
#include <utility>

namespace catalog {

class Text {
public:
    Text() noexcept = default;
    Text(const QString& text);  // NOLINT: records take QStrings where they are built
    Text(const char* utf8) : Text(QString::fromUtf8(utf8)) {}  // NOLINT
    Text(const Text& other) noexcept : _rep(other._rep) { retain(); }
    Text(Text&& other) noexcept : _rep(std::exchange(other._rep, nullptr)) {}
    Text& operator=(const Text& other) noexcept {
        Text(other).swap(*this);
        return *this;
    }
    Text& operator=(Text&& other) noexcept {
        Text(std::move(other)).swap(*this);
        return *this;
    }
    ~Text() { release(); }
    void swap(Text& other) noexcept { std::swap(_rep, other._rep); }

    bool isEmpty() const noexcept { return !_rep; }
    qsizetype size() const noexcept { return _rep ? _rep->size : 0; }
    // Where the text's length and characters lie (for a walk to load them ahead of use).
    const void* storage() const noexcept { return _rep; }
    QStringView view() const noexcept { return _rep ? QStringView(_rep->chars(), _rep->size) : QStringView(); }
    // A QString sharing the characters (a null QString for an empty text).
    QString toString() const {
        if (!_rep) return QString();
        QArrayData* header = _rep->header();
        header->ref();
        return QString(QStringPrivate(static_cast<QTypedArrayData<char16_t>*>(header), const_cast<char16_t*>(_rep->chars()),
                                      _rep->size));
    }
    operator QString() const { return toString(); }  // NOLINT: a text reads as a QString
    operator QStringView() const noexcept { return view(); }  // NOLINT: valid while the text lives

    friend bool operator==(const Text& a, const Text& b) noexcept { return a._rep == b._rep || a.view() == b.view(); }
    friend bool operator==(const Text& a, const QString& b) noexcept { return a.view() == QStringView(b); }
    friend bool operator==(const Text& a, QStringView b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, QLatin1StringView b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const char* utf8) { return a.view() == QString::fromUtf8(utf8); }
    // Ordered as QString orders them (by UTF-16 code units).
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept { return order(a.view(), b.view()); }
    friend std::strong_ordering operator<=>(const Text& a, const QString& b) noexcept { return order(a.view(), b); }

private:
    friend class TextArena;
    // Where a text's characters are: its length, and the distance back to the start of the
    // allocation (a QString's array header) that holds it, its characters after it.
    struct Rep {
        qint32 size;
        quint32 offset;
        const char16_t* chars() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }
        QArrayData* header() const noexcept {
            return reinterpret_cast<QArrayData*>(const_cast<char*>(reinterpret_cast<const char*>(this)) - offset);
        }
    };
    static_assert(sizeof(Rep) == 8);
    explicit Text(const Rep* rep) noexcept : _rep(rep) {}  // takes a reference already counted
    static std::strong_ordering order(QStringView a, QStringView b) noexcept {
        const int c = a.compare(b);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    void retain() const noexcept {
        if (_rep) _rep->header()->ref();
    }
    void release() noexcept {
        if (_rep && !_rep->header()->deref()) dispose(_rep->header());
        _rep = nullptr;
    }
    // Frees an allocation no text holds any more.
    static void dispose(QArrayData* header) noexcept;

    const Rep* _rep = nullptr;
};

// For test failures.
void PrintTo(const Text& text, std::ostream* os);

}  // namespace catalog

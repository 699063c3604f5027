#include "core/catalog/text.h"

#include <algorithm>
#include <ostream>

namespace catalog {

namespace {
using Data = QTypedArrayData<char16_t>;
constexpr qsizetype kRepChars = qsizetype(sizeof(quint64) / sizeof(char16_t));
}  // namespace

Text::Text(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0) return;
    QArrayData* header = const_cast<QString&>(text).data_ptr().d_ptr();
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    if (header) {
        // A QString made by toString() points just past its text's length and offset: share
        // them again. The bytes before the characters of any QString with an allocation lie in
        // that allocation (its header at least), so reading them is safe.
        const Rep* rep = reinterpret_cast<const Rep*>(chars - kRepChars);
        if (rep->size == n && reinterpret_cast<const char*>(rep) - rep->offset == reinterpret_cast<const char*>(header)) {
            header->ref();
            _rep = rep;
            return;
        }
    }
    // The characters start 16 bytes into the array, as a QString's own do: the string hash
    // reads them 16 bytes at a time from there, past the end within its page.
    auto [block, data] = Data::allocate(2 * kRepChars + n + 1);
    if (!block) qBadAlloc();
    Rep* rep = reinterpret_cast<Rep*>(data + kRepChars);
    rep->size = static_cast<qint32>(n);
    rep->offset = static_cast<quint32>(reinterpret_cast<char*>(rep) - reinterpret_cast<char*>(block));
    char16_t* out = data + 2 * kRepChars;
    std::copy_n(chars, n, out);
    out[n] = u'\0';
    _rep = rep;
}

void Text::dispose(QArrayData* header) noexcept { Data::deallocate(header); }

void PrintTo(const Text& text, std::ostream* os) { *os << '"' << text.toString().toStdString() << '"'; }

}  // namespace catalog

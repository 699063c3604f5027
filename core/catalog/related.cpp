#include "core/catalog/related.h"

#include "core/catalog/titles.h"

namespace related {

QString versionKey(const QString& name) {
    return titles::foldText(titles::versionTags(titles::splitYear(name).title).base);
}

QString versionKey(QStringView name) { return versionKey(name.toString()); }

std::vector<CreditName> creditNames(const QString& director, const QString& cast) {
    auto pieces = [](const QString& text) {
        QStringList out;
        for (const QString& p : text.split(u','))
            if (const QString t = p.trimmed(); !t.isEmpty()) out << t;
        return out;
    };
    std::vector<CreditName> out;
    QStringList folded;
    const QStringList directors = pieces(director);
    if (!directors.isEmpty()) {
        out.push_back(CreditName{true, directors.front()});
        folded << titles::foldText(directors.front());
    }
    int castCount = 0;
    for (const QString& name : pieces(cast)) {
        if (castCount >= 10) break;
        const QString f = titles::foldText(name);
        if (folded.contains(f)) continue;
        out.push_back(CreditName{false, name});
        folded << f;
        ++castCount;
    }
    return out;
}

namespace detail {

int versionYear(const RelatedFields& f) {
    bool ok = false;
    const int fromName = titles::splitYear(f.name.toString()).year.toInt(&ok);
    if (ok && fromName >= 1) return fromName;
    return f.year;
}

QStringView prefilterWord(QStringView key) {
    const qsizetype blank = key.indexOf(u' ');
    return blank < 0 ? key : key.left(blank);
}

bool mayStartFolded(QStringView name, QStringView folded) {
    auto asciiSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const qsizetype n = name.size();
    qsizetype i = 0, j = 0;
    while (i < n && asciiSpace(name[i].unicode())) ++i;  // folding trims the start
    while (j < folded.size()) {
        if (i >= n) return false;  // the folded name is shorter
        char16_t c = name[i].unicode();
        if (c >= 0x80) return true;  // beyond plain ASCII: let the full rules decide
        if (asciiSpace(c)) {
            while (i < n && asciiSpace(name[i].unicode())) ++i;
            if (i >= n) return false;  // a trailing run folds to nothing
            if (folded[j] != u' ') return false;
            ++j;
            continue;
        }
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (folded[j].unicode() != c) return false;
        ++i;
        ++j;
    }
    return true;
}

}  // namespace detail

}  // namespace related

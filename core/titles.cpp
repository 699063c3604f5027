#include "core/titles.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// The accent table: lower-case accented letter -> plain letter; 0 when not in the table.
char16_t plainLetter(char16_t c) {
    switch (c) {
    case u'á': case u'à': case u'â': case u'ã': case u'ä': case u'å': return u'a';
    case u'é': case u'è': case u'ê': case u'ë': return u'e';
    case u'í': case u'ì': case u'î': case u'ï': return u'i';
    case u'ó': case u'ò': case u'ô': case u'õ': case u'ö': return u'o';
    case u'ú': case u'ù': case u'û': case u'ü': return u'u';
    case u'ç': return u'c';
    case u'ñ': return u'n';
    case u'ý': case u'ÿ': return u'y';
    default: return 0;
    }
}

bool asciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

const QSet<QString>& stopWords() {
    static const QSet<QString> set = {
        QStringLiteral("4k"),       QStringLiteral("8k"),        QStringLiteral("uhd"),       QStringLiteral("fhd"),
        QStringLiteral("hd"),       QStringLiteral("sd"),        QStringLiteral("hdr"),       QStringLiteral("hdr10"),
        QStringLiteral("h264"),     QStringLiteral("h265"),      QStringLiteral("x264"),      QStringLiteral("x265"),
        QStringLiteral("hevc"),     QStringLiteral("480p"),      QStringLiteral("720p"),      QStringLiteral("1080p"),
        QStringLiteral("2160p"),    QStringLiteral("dub"),       QStringLiteral("dublado"),   QStringLiteral("dublada"),
        QStringLiteral("dublagem"), QStringLiteral("leg"),       QStringLiteral("legendado"), QStringLiteral("legendada"),
        QStringLiteral("nacional"), QStringLiteral("dual"),      QStringLiteral("audio")};
    return set;
}

const QHash<QString, QString>& tagTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto add = [&t](std::initializer_list<const char*> keys, const char* tag) {
            for (const char* k : keys) t.insert(QString::fromUtf8(k), QString::fromUtf8(tag));
        };
        add({"4K", "UHD", "2160P"}, "4k");
        add({"FHD", "FULLHD", "FULL HD", "1080P"}, "fullhd");
        add({"HD", "720P"}, "hd");
        add({"HDR", "HDR10", "HDR10+", "HYBRID", "DV", "DOLBY VISION"}, "hdr");
        add({"LEG", "LEGENDADO"}, "leg");
        add({"DUB", "DUBLADO"}, "dub");
        add({"DUAL", "DUAL AUDIO"}, "dual");
        add({"NACIONAL"}, "nacional");
        add({"3D"}, "3d");
        add({"IMAX"}, "imax");
        add({"ATMOS", "DOLBY ATMOS"}, "atmos");
        add({"EXTENDED", "ESTENDIDA", "VERSAO ESTENDIDA"}, "estendida");
        return t;
    }();
    return table;
}

#define KRV_PATTERN(name, text)                                            \
    const QRegularExpression& name() {                                     \
        static const QRegularExpression r(QString::fromUtf8(text));       \
        return r;                                                          \
    }
KRV_PATTERN(parenYear, "\\((\\d{4})\\)")
KRV_PATTERN(trailingGroup, "[\\[(]([^\\[\\]()]*)[\\])]$")
KRV_PATTERN(trailingSep, "[\\s\\-–|:]+$")
KRV_PATTERN(splitParenYear, "^(.*?)\\s*\\((\\d{4})\\)\\s*$")
KRV_PATTERN(splitDashYear, "^(.*?\\S)\\s+[-–|]\\s+((?:19|20)\\d{2})\\s*$")
KRV_PATTERN(whiteRun, "\\s+")
#undef KRV_PATTERN

QString stripTrailingSep(const QString& text) {
    const auto m = trailingSep().match(text);
    return m.hasMatch() ? text.left(m.capturedStart()) : text;
}

// The tag of a word or pair, or "" (the one-key table only when asked).
QString tagOf(const QString& word, bool groupTable) {
    const QString key = titles::foldText(word).toUpper();
    const auto it = tagTable().constFind(key);
    if (it != tagTable().constEnd()) return *it;
    if (groupTable && key == QLatin1String("L")) return QStringLiteral("leg");
    return QString();
}

// Start offsets of the white-space separated words of a text.
std::vector<std::pair<qsizetype, qsizetype>> wordSpans(const QString& text) {
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text.at(i).isSpace()) ++i;
        if (i >= n) break;
        const qsizetype start = i;
        while (i < n && !text.at(i).isSpace()) ++i;
        spans.emplace_back(start, i - start);
    }
    return spans;
}

// \s without Unicode properties: ASCII white space.
bool reSpace(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool asciiAlnum(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}
bool asciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }

qsizetype skipSpace(const QString& t, qsizetype i) {
    while (i < t.size() && reSpace(t.at(i))) ++i;
    return i;
}

// The length of a leading "[...]" group (1 to 12 characters inside) and its blanks; 0 if none.
qsizetype bracketPrefixLength(const QString& t) {
    if (t.isEmpty() || t.at(0) != u'[') return 0;
    const qsizetype close = t.indexOf(u']', 1);
    if (close < 2 || close > 13) return 0;
    return skipSpace(t, close + 1);
}

// A leading code of 2 to 5 letters or digits and a bar.
qsizetype pipePrefixLength(const QString& t) {
    qsizetype n = 0;
    while (n < t.size() && asciiAlnum(t.at(n))) ++n;
    if (n < 2 || n > 5) return 0;
    const qsizetype i = skipSpace(t, n);
    if (i >= t.size() || t.at(i) != u'|') return 0;
    return skipSpace(t, i + 1);
}

// Two leading capital letters and a colon.
qsizetype countryPrefixLength(const QString& t) {
    if (t.size() < 3 || !asciiUpper(t.at(0)) || !asciiUpper(t.at(1))) return 0;
    const qsizetype i = skipSpace(t, 2);
    if (i >= t.size() || t.at(i) != u':') return 0;
    return skipSpace(t, i + 1);
}

// Every "(...)" and "[...]" group replaced by a blank.
QString withoutGroups(const QString& t) {
    if (!t.contains(u'(') && !t.contains(u'[')) return t;
    QString out;
    out.reserve(t.size());
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t.at(i);
        if (c == u'(' || c == u'[') {
            const qsizetype close = t.indexOf(c == u'(' ? u')' : u']', i + 1);
            if (close >= 0) {
                out.append(u' ');
                i = close + 1;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

}  // namespace

namespace titles {

QString foldText(const QString& text) {
    // Fast path: plain ASCII text folds in one pass.
    const qsizetype n = text.size();
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (src[i] >= 0x80) {
            ascii = false;
            break;
        }
    }
    QString lowered;
    if (ascii) {
        lowered = text;
    } else {
        lowered = text.toLower();
    }
    QString out;
    out.reserve(lowered.size());
    bool pendingBlank = false;
    for (QChar qc : std::as_const(lowered)) {
        char16_t c = qc.unicode();
        if (c < 0x80) {
            if (asciiSpace(c)) {
                pendingBlank = !out.isEmpty();
                continue;
            }
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        } else if (qc.isSpace()) {
            pendingBlank = !out.isEmpty();
            continue;
        } else if (const char16_t plain = plainLetter(c)) {
            c = plain;
        }
        if (pendingBlank) {
            out.append(QLatin1Char(' '));
            pendingBlank = false;
        }
        out.append(QChar(c));
    }
    return out;
}

namespace detail {


QStringList words(const QString& title) {
    QString t = title.trimmed();
    t = t.mid(bracketPrefixLength(t));
    t = t.mid(pipePrefixLength(t));
    t = t.mid(countryPrefixLength(t));
    t = foldText(withoutGroups(t));
    // Runs of anything but a-z and 0-9 separate the words.
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n) {
        while (i < n && !((t.at(i) >= u'a' && t.at(i) <= u'z') || (t.at(i) >= u'0' && t.at(i) <= u'9'))) ++i;
        const qsizetype start = i;
        while (i < n && ((t.at(i) >= u'a' && t.at(i) <= u'z') || (t.at(i) >= u'0' && t.at(i) <= u'9'))) ++i;
        if (i > start) {
            const QString w = t.mid(start, i - start);
            if (!stopWords().contains(w)) out.append(w);
        }
    }
    return out;
}

bool isYear(const QString& word) {
    if (word.size() != 4) return false;
    bool ok = false;
    const int n = word.toInt(&ok);
    return ok && n >= 1900 && n <= 2035;
}

}  // namespace detail

QString titleKey(const QString& title) {
    QStringList w = detail::words(title);
    if (w.size() >= 2 && detail::isYear(w.last())) w.removeLast();
    return w.join(QLatin1Char(' '));
}

int titleYear(const QString& title) {
    std::vector<int> found;
    auto it = parenYear().globalMatch(title);
    while (it.hasNext()) found.push_back(it.next().captured(1).toInt());
    for (auto r = found.rbegin(); r != found.rend(); ++r)
        if (*r >= 1900 && *r <= 2035) return *r;
    const QStringList w = detail::words(title);
    if (w.size() >= 2 && detail::isYear(w.last())) return w.last().toInt();
    return 0;
}

TitleYear splitYear(const QString& title) {
    if (const auto m = splitParenYear().match(title); m.hasMatch()) return {m.captured(1), m.captured(2)};
    if (const auto m = splitDashYear().match(title); m.hasMatch()) return {m.captured(1), m.captured(2)};
    return {title, QString()};
}

VersionSplit versionTags(const QString& title) {
    const QString trimmed = title.trimmed();
    QString text = trimmed;
    std::vector<QString> found;
    while (true) {
        text = stripTrailingSep(text);
        if (text.isEmpty()) break;
        if (const auto m = trailingGroup().match(text); m.hasMatch()) {
            const QString inner = m.captured(1).trimmed();
            std::vector<QString> groupTags;
            if (QString tag = tagOf(inner, true); !tag.isEmpty()) {
                groupTags.push_back(tag);
            } else {
                const QStringList pieces = inner.split(whiteRun(), Qt::SkipEmptyParts);
                bool all = !pieces.isEmpty();
                for (const QString& p : pieces) {
                    QString t = tagOf(p, true);
                    if (t.isEmpty()) {
                        all = false;
                        break;
                    }
                    groupTags.push_back(t);
                }
                if (!all) break;
            }
            for (auto r = groupTags.rbegin(); r != groupTags.rend(); ++r) found.push_back(*r);
            text = text.left(m.capturedStart());
            continue;
        }
        const auto spans = wordSpans(text);
        if (spans.size() >= 3) {
            const auto& a = spans[spans.size() - 2];
            const auto& b = spans[spans.size() - 1];
            const QString pair = text.mid(a.first, a.second) + QLatin1Char(' ') + text.mid(b.first, b.second);
            if (QString tag = tagOf(pair, false); !tag.isEmpty()) {
                found.push_back(tag);
                text = text.left(a.first);
                continue;
            }
        }
        if (spans.size() >= 2) {
            const auto& b = spans.back();
            if (QString tag = tagOf(text.mid(b.first, b.second), false); !tag.isEmpty()) {
                found.push_back(tag);
                text = text.left(b.first);
                continue;
            }
        }
        break;
    }
    const QString base = stripTrailingSep(text).trimmed();
    if (base.isEmpty() || found.empty()) return {{}, trimmed};
    VersionSplit out;
    out.base = base;
    for (auto r = found.rbegin(); r != found.rend(); ++r)
        if (std::find(out.tags.begin(), out.tags.end(), *r) == out.tags.end()) out.tags.push_back(*r);
    return out;
}

}  // namespace titles

#include "core/catalog/media_track_label.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace media_track_label {

namespace {

struct Table {
    std::map<QString, QString> codeOf;                // key -> code
    std::vector<std::pair<QString, QString>> byLength;  // keys longest first, with their codes
};

const Table& table() {
    static const Table t = [] {
        Table t;
        const std::vector<std::pair<const char*, std::vector<const char*>>> rows{
            {"pt", {"pt", "por", "portuguese", "português"}},
            {"pt-br",
             {"pob", "pt-br", "por-br", "português (brasil)", "portuguese (brazil)", "brazilian portuguese",
              "português brasileiro", "pt_br", "por_br"}},
            {"pt-pt", {"pt-pt", "por-pt", "português (portugal)", "portuguese (portugal)", "pt_pt", "por_pt"}},
            {"en", {"en", "eng", "english", "inglês"}},
            {"es", {"es", "spa", "spanish", "español", "espanhol"}},
            {"fr", {"fr", "fre", "fra", "french", "francês"}},
            {"de", {"de", "ger", "deu", "german", "alemão"}},
            {"it", {"it", "ita", "italian", "italiano"}},
            {"ja", {"ja", "jpn", "japanese", "japonês"}},
            {"ko", {"ko", "kor", "korean", "coreano"}},
            {"zh", {"zh", "chi", "zho", "chinese", "chinês"}},
            {"ru", {"ru", "rus", "russian", "russo"}},
            {"ar", {"ar", "ara", "arabic", "árabe"}},
            {"tr", {"tr", "tur", "turkish", "turco"}},
        };
        for (const auto& [code, keys] : rows)
            for (const char* key : keys) t.codeOf.emplace(QString::fromUtf8(key), QString::fromUtf8(code));
        for (const char* code : {"en-us", "en-gb", "es-es", "es-mx", "es-419", "fr-ca", "fr-fr", "zh-hans", "zh-hant"}) {
            const QString c = QString::fromUtf8(code);
            t.codeOf.emplace(c, c);
            t.codeOf.emplace(QString(c).replace(u'-', u'_'), c);
        }
        for (const auto& [key, code] : t.codeOf) t.byLength.emplace_back(key, code);
        std::stable_sort(t.byLength.begin(), t.byLength.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return t;
    }();
    return t;
}

struct Names {
    const char* pt;
    const char* en;
};

const std::map<QString, Names>& languageNames() {
    static const std::map<QString, Names> names{
        {"pt", {"Português", "Portuguese"}}, {"en", {"Inglês", "English"}},   {"es", {"Espanhol", "Spanish"}},
        {"fr", {"Francês", "French"}},       {"de", {"Alemão", "German"}},    {"it", {"Italiano", "Italian"}},
        {"ja", {"Japonês", "Japanese"}},     {"ko", {"Coreano", "Korean"}},   {"zh", {"Chinês", "Chinese"}},
        {"ru", {"Russo", "Russian"}},        {"ar", {"Árabe", "Arabic"}},     {"tr", {"Turco", "Turkish"}},
    };
    return names;
}

const std::map<QString, Names>& regionNames() {
    static const std::map<QString, Names> names{
        {"br", {"Brasil", "Brazil"}},
        {"pt", {"Portugal", "Portugal"}},
        {"us", {"Estados Unidos", "United States"}},
        {"gb", {"Reino Unido", "United Kingdom"}},
        {"es", {"Espanha", "Spain"}},
        {"mx", {"México", "Mexico"}},
        {"419", {"América Latina", "Latin America"}},
        {"ca", {"Canadá", "Canada"}},
        {"fr", {"França", "France"}},
        {"de", {"Alemanha", "Germany"}},
        {"it", {"Itália", "Italy"}},
        {"jp", {"Japão", "Japan"}},
        {"kr", {"Coreia do Sul", "South Korea"}},
        {"cn", {"China", "China"}},
        {"tw", {"Taiwan", "Taiwan"}},
        {"hans", {"Simplificado", "Simplified"}},
        {"hant", {"Tradicional", "Traditional"}},
    };
    return names;
}

QString pick(const Names& n, bool english) { return QString::fromUtf8(english ? n.en : n.pt); }

bool isSeparator(QChar c) {
    return c.isSpace() || c == u'·' || c == u':' || c == u'|' || c == u'/' || c == u'-';
}

// The characters that may follow a language word at the start of a title.
bool endsWord(QChar c) {
    return c.isSpace() || c == u'·' || c == u':' || c == u'|' || c == u'/' || c == u'-' || c == u'[' || c == u'(';
}

constexpr auto kReOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

}  // namespace

namespace detail {

QString code(const QString& text) {
    QString t = text.trimmed().toLower();
    t.replace(u'_', u'-');
    const auto& codes = table().codeOf;
    if (auto it = codes.find(t); it != codes.end()) return it->second;
    const QStringList pieces = t.split(u'-');
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9-]+$"));
    if (pieces.size() < 2 || !plain.match(t).hasMatch()) return QString();
    auto first = codes.find(pieces.front());
    if (first == codes.end()) return QString();
    QStringList out{first->second};
    for (qsizetype i = 1; i < pieces.size(); ++i) out << pieces.at(i);
    return out.join(u'-');
}

QString tidy(const QString& text) {
    static const QRegularExpression emptyPair(QStringLiteral("\\[\\s*\\]|\\(\\s*\\)"));
    QString t = text;
    t.remove(emptyPair);
    qsizetype begin = 0, end = t.size();
    while (begin < end && isSeparator(t.at(begin))) ++begin;
    while (end > begin && isSeparator(t.at(end - 1))) --end;
    return t.mid(begin, end - begin).trimmed();
}

}  // namespace detail

QString mediaLanguageName(const QString& text, const QString& uiLang) {
    const QString c = detail::code(text);
    if (c.isEmpty()) return text.trimmed();
    const bool english = uiLang == QLatin1String("en");
    const QStringList parts = c.split(u'-');
    const auto& langs = languageNames();
    auto it = langs.find(parts.front());
    const QString name = it != langs.end() ? pick(it->second, english) : parts.front().toUpper();
    if (parts.size() == 1) return name;
    QStringList regions;
    const auto& regs = regionNames();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        auto r = regs.find(parts.at(i));
        regions << (r != regs.end() ? pick(r->second, english) : parts.at(i).toUpper());
    }
    return name + QStringLiteral(" (") + regions.join(QStringLiteral(", ")) + u')';
}

QString mediaTrackLabel(int index, const std::optional<QString>& language, const std::optional<QString>& title,
                        const QString& uiLang, const TrackLabelOptions& options) {
    const bool english = uiLang == QLatin1String("en");
    QString name = title ? title->trimmed() : QString();
    bool forced = options.forced;

    if (options.subtitle) {
        static const QRegularExpression notForced(
            QStringLiteral("\\b(not|non|no|não|nao|sem)[ -]+(forced|forçad[ao]s?)\\b|forced\\s*[:=]\\s*(false|no|0)\\b"),
            kReOptions);
        static const QRegularExpression forcedWord(QStringLiteral("\\b(forced|forçad[ao]s?)\\b"), kReOptions);
        if (!notForced.match(name).hasMatch() && forcedWord.match(name).hasMatch()) {
            name.remove(forcedWord);
            name = detail::tidy(name);
            forced = true;
        }
    }

    QString code = language ? detail::code(*language) : QString();

    // A language word at the start of the title.
    const QString lower = name.toLower();
    for (const auto& [key, k] : table().byLength) {
        if (!lower.startsWith(key)) continue;
        if (lower.size() > key.size() && !endsWord(lower.at(key.size()))) continue;
        if (code.isEmpty() || code == k || (!code.contains(u'-') && k.startsWith(code + u'-'))) {
            name = detail::tidy(name.mid(key.size()));
            code = k;  // the title refines the language
        } else if (code.startsWith(k + u'-')) {
            name = detail::tidy(name.mid(key.size()));
        }
        break;
    }

    if (code.isEmpty()) code = language ? *language : QString();

    const QString bare = code.trimmed().toLower();
    QString label = (bare == QLatin1String("und") || bare == QLatin1String("unknown")) ? QString()
                                                                                         : mediaLanguageName(code, uiLang);
    if (label.isEmpty()) {
        label = name;
        name.clear();
    }
    if (label.isEmpty()) label = (english ? QStringLiteral("Track ") : QStringLiteral("Faixa ")) + QString::number(index + 1);
    if (options.subtitle && forced) label += english ? QStringLiteral(" [Forced]") : QStringLiteral(" [Forçada]");
    if (!name.isEmpty()) label += QStringLiteral(" · ") + name;
    if (options.codec) {
        const QString codec = options.codec->trimmed();
        if (!codec.isEmpty() && !label.toLower().contains(codec.toLower()))
            label += QStringLiteral(" · ") + codec.toUpper();
    }
    if (options.channels && *options.channels >= 1)
        label += QStringLiteral(" · ") + QString::number(*options.channels) + QStringLiteral(" ch");
    return label;
}

}  // namespace media_track_label

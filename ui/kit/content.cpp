#include "ui/kit/content.h"

#include "ui/kit/strings.h"

#include <QRegularExpression>
#include <cmath>
#include <map>

namespace content {

namespace {

// Letters a-z (either case, by the case-insensitive match), digits and U+00C0..U+024F count
// as word characters around the adult words. Not Unicode-property mode: the class is exactly
// these ranges.
const QRegularExpression& adultText() {
    static const QRegularExpression re(
        QStringLiteral("(^|[^a-z0-9\\x{00C0}-\\x{024F}])"
                       "(xxx+|porn[a-z0-9\\x{00C0}-\\x{024F}]*|onlyfans|only ?fans|privacy|adult[oa]s?|adults?|hentai|"
                       "er[o\\x{00F3}]tic[a-z0-9\\x{00C0}-\\x{024F}]*|playboy|brasileirinhas|sexy ?hot|camgirls?|nsfw)"
                       "(?![a-z0-9\\x{00C0}-\\x{024F}])"
                       "|\\+ ?18|18 ?\\+"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool adultSubstring(const QString& name) {
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("xxx")) || lower.contains(QLatin1String("adult")) ||
           lower.contains(QLatin1String("porn"));
}

// The key index of one build, with what it was made from.
struct HomeIndex {
    std::weak_ptr<const LiveBuild> build;
    // Identity of the category list: the vector and its storage.
    const std::vector<Category>* cats = nullptr;
    const Category* catsData = nullptr;
    std::size_t catsSize = 0;
    QString tags;  // joined by U+0001
    QHash<QString, const LiveGroup*> index;
};

std::map<std::weak_ptr<const LiveBuild>, HomeIndex, std::owner_less<std::weak_ptr<const LiveBuild>>>& homeIndexCache() {
    static std::map<std::weak_ptr<const LiveBuild>, HomeIndex, std::owner_less<std::weak_ptr<const LiveBuild>>> cache;
    return cache;
}

int indexBuilds = 0;

// Entries whose build is gone are dropped (with them their index).
void pruneHomeIndex() {
    auto& cache = homeIndexCache();
    for (auto it = cache.begin(); it != cache.end();) it = it->first.expired() ? cache.erase(it) : std::next(it);
}

const QHash<QString, const LiveGroup*>& homeIndex(const std::shared_ptr<const LiveBuild>& build,
                                                  const std::vector<Category>& categories, const QStringList& tags) {
    pruneHomeIndex();
    const QString joined = tags.join(QChar(0x0001));
    HomeIndex& entry = homeIndexCache()[build];
    if (entry.cats == &categories && entry.catsData == categories.data() && entry.catsSize == categories.size() &&
        entry.tags == joined && !entry.build.expired())
        return entry.index;
    ++indexBuilds;
    entry = HomeIndex{.build = build, .cats = &categories, .catsData = categories.data(), .catsSize = categories.size(),
                      .tags = joined, .index = {}};
    for (const Category& cat : categories) {
        if (adultSubstring(cat.categoryName) || isAdultText(cat.categoryName)) continue;
        const std::vector<LiveGroup>* channels = build->byCategory.find(cat.categoryId);
        if (!channels) continue;
        for (const LiveGroup& g : *channels) {
            if (g.variants.empty()) continue;
            const QString& name = g.first().name;
            if (isAdultText(name)) continue;
            const QString key = homeChannelKey(LiveGroups::split(name, tags).base);
            if (!key.isEmpty() && !entry.index.contains(key)) entry.index.insert(key, &g);
        }
    }
    return entry.index;
}

}  // namespace

bool isAdultText(const QString& text) { return adultText().match(text).hasMatch(); }

bool isAdultName(const QString& name) { return adultSubstring(name) || isAdultText(name); }

bool isAdultCategory(const std::vector<Category>& categories, const QString& categoryId) {
    for (const Category& c : categories)
        if (c.categoryId == categoryId) return isAdultName(c.categoryName);
    return false;
}

QSet<QString> adultCategoryIds(const std::vector<Category>& categories) {
    QSet<QString> seen, adult;
    for (const Category& c : categories) {
        if (seen.contains(c.categoryId)) continue;
        seen.insert(c.categoryId);
        if (isAdultName(c.categoryName)) adult.insert(c.categoryId);
    }
    return adult;
}

QString ratingText(const QString& rating) {
    bool ok = false;
    const double value = rating.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0)) return QString();
    QString text = QString::number(value, 'f', 1);
    if (Strings::lang().value() != QLatin1String("en")) text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString versionLabel(const QString& tag) {
    static const QHash<QString, QString> fixed = {
        {QStringLiteral("4k"), QStringLiteral("4K")},     {QStringLiteral("fullhd"), QStringLiteral("Full HD")},
        {QStringLiteral("hd"), QStringLiteral("HD")},     {QStringLiteral("hdr"), QStringLiteral("HDR")},
        {QStringLiteral("3d"), QStringLiteral("3D")},     {QStringLiteral("imax"), QStringLiteral("IMAX")},
        {QStringLiteral("atmos"), QStringLiteral("Atmos")},
    };
    auto it = fixed.constFind(tag);
    return it != fixed.constEnd() ? *it : kit::tr(QStringLiteral("fl_ver_") + tag);
}

QString formatLeft(qint64 ms) {
    const qint64 minutes = std::max<qint64>(1, qint64(std::llround(double(ms) / 60000.0)));
    if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
    const qint64 rest = minutes % 60;
    QString text = QString::number(minutes / 60) + QLatin1Char('h');
    if (rest != 0) text += QStringLiteral(" %1min").arg(rest, 2, 10, QLatin1Char('0'));
    return text;
}

std::vector<const LiveGroup*> homeLiveFromPanel(const QStringList& names, const std::shared_ptr<const LiveBuild>& build,
                                                const std::vector<Category>& categories, const QStringList& tags) {
    std::vector<const LiveGroup*> out;
    if (names.isEmpty() || !build) return out;
    const QHash<QString, const LiveGroup*>& index = homeIndex(build, categories, tags);
    QSet<const LiveGroup*> taken;
    for (const QString& name : names) {
        const QString key = homeChannelKey(name);
        if (key.isEmpty()) continue;
        const LiveGroup* g = index.value(key, nullptr);
        if (!g || taken.contains(g)) continue;
        taken.insert(g);
        out.push_back(g);
        if (out.size() >= kMaxHomeChannels) break;
    }
    return out;
}

QString homeChannelKey(const QString& name) {
    static const QRegularExpression bracket(QStringLiteral("^\\[[A-Za-z]{2,3}\\]\\s*"));
    static const QRegularExpression prefix(QStringLiteral("^[A-Za-z]{2,3}\\s*[:|]\\s*"));
    static const QRegularExpression other(QStringLiteral("[^a-z0-9 ]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString s = name.trimmed();
    s.remove(bracket);
    s.remove(prefix);
    s = titles::foldText(s);
    s.replace(other, QStringLiteral(" "));
    s.replace(blanks, QStringLiteral(" "));
    return s.trimmed();
}

namespace detail {
int homeIndexEntries() {
    pruneHomeIndex();
    return int(homeIndexCache().size());
}
int homeIndexBuilds() { return indexBuilds; }
}  // namespace detail

}  // namespace content

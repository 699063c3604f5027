#pragma once
// The pieces the film and series details pages are built from: the line navigator that moves
// the focus line by line and scrolls the page, the meta row, the labelled button lines of other
// versions and of the cast, the similar titles row, the cache of other versions and similar
// titles, and a few small text rules.
//
// A details page is a vertical scroll view cut into named lines ("buttons", "versions",
// "retry", "seasons", "episodes", "cast", "similar"); only lines with content exist, and the
// page sets the list of present lines on every build.
#include "app/app_session.h"
#include "core/catalog/catalog.h"
#include "core/catalog/related.h"
#include "core/catalog/titles.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/scroll_controller.h"
#include "platform/ui/text_style.h"
#include "platform/ui/view.h"
#include "platform/ui/state.h"
#include "ui/kit/content.h"
#include "ui/player/vod_preload.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace details {

// The (episode, season) index pair after episode e of season s, given the number of episodes
// of each season: the next one of the season, else the first of the next season that has any.
std::optional<std::pair<int, int>> nextEpisodeAt(const std::vector<int>& counts, int s, int e);

namespace detail {

// "" under one minute, else the time as "1h 05min" / "45 min".
QString duration(int minutes);
// The label of a version from its tags: "Standard" without tags, else the tags' labels joined
// with " · ".
QString versionText(const std::vector<QString>& tags);
// The style of the line labels.
ui::TextStyle rowLabel();
// The lines the text takes at that width, at most 3.
int titleLines(const QString& text, const ui::TextStyle& style, double width);

// The button of the versions and cast lines.
ui::ViewPtr lineButton(const ui::Key& key, const QString& label, std::function<void()> onTap,
                       std::optional<QString> value = std::nullopt);

// Moves the focus line by line with the arrow keys and scrolls the page to the line that
// gains it. The page installs onKey on a wrapper around its scroll view, so arrows reach it
// after the focused control declined them.
class LineNav {
public:
    explicit LineNav(ui::ScrollController& scroll);
    ~LineNav();
    LineNav(const LineNav&) = delete;
    LineNav& operator=(const LineNav&) = delete;

    // The child inside the line's wrapper (its handle made on first use). prefer gives the
    // control the line wants to receive the focus, when any.
    ui::ViewPtr line(const QString& name, ui::ViewPtr child, std::function<ui::FocusNode*()> prefer = {});
    ui::KeyResult onKey(ui::FocusNode& node, const ui::KeyEvent& event);
    void dispose();

    // The focusable controls of a line in focus-tree order (built ones only).
    std::vector<ui::FocusNode*> _items(const QString& name) const;
    // The control of the target line that takes the focus coming from `from`.
    ui::FocusNode* _pick(const QString& name, const std::vector<ui::FocusNode*>& items, ui::FocusNode* from) const;
    void _reveal(const QString& name);
    // The identity of a control within its line: the key of the nearest keyed view between
    // the control and the line's wrapper ("" when none).
    QString _idOf(const QString& name, ui::FocusNode* control) const;

    ui::ScrollController& scroll;
    std::map<QString, std::unique_ptr<ui::FocusNode>> lineNodes;
    // The control that had the focus when the line was last left upwards or downwards, kept as
    // its identity, never as a pointer: the control may be gone when the line is entered again.
    std::map<QString, QString> lastFocus;
    std::map<QString, std::function<ui::FocusNode*()>> preferred;
    std::vector<QString> lines;
    bool goingUp = false;

private:
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

// Year, running time and the like with bullets between them, the age badge, the star rating
// and the version tags.
struct MetaRow {
    ui::Key key;
    QStringList parts;
    QString age;
    QString rating;
    std::vector<QString> tags;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// A label and a horizontally scrolling row of buttons.
struct ButtonLine {
    ui::Key key;
    QString label;
    ui::Views buttons;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

struct SimilarItem {
    QString id;  // the title's stream or series id: its card's identity in the row
    QString image;
    QString name;
    std::function<void()> open;
};

// The similar titles heading over a row of posters.
struct SimilarRow {
    ui::Key key = ui::Key(QStringLiteral("detalhes-parecidos"));
    std::vector<SimilarItem> items;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// The primary buttons in a wrapping row (gap between buttons and rows), a traversal group
// inside a wrapper that cannot take focus and tells onFocus whether the focus is inside.
ui::ViewPtr buttonsRow(double gap, ui::Views buttons, std::function<void(bool)> onFocus);

// The other versions line: one button per version, labelled by its tags, opening it.
struct VersionEntry {
    QString id;
    QString name;
    std::function<void()> open;
};
ui::ViewPtr versionsLine(const std::vector<VersionEntry>& versions);
// The page's head (title, meta, text, buttons) in its 1320-wide column at the left margin.
ui::ViewPtr headColumn(ui::Views head);

// The page's vertical scroll view of lines inside the navigator's key wrapper.
ui::ViewPtr linePage(LineNav& nav, ui::ScrollController& scroll, const ui::Insets& padding, ui::Views lines);

// The director and cast as a line of buttons that open a search of each name; none when there
// is nobody.
std::optional<ui::ViewPtr> castLine(ui::BuildContext& context, const QString& director, const QString& cast);

// The warm-up trigger of a details page: enabled while the page is mounted and the gate allows
// the current video mode; failures are logged as the warm-up's player errors.
std::unique_ptr<VodPreload> makePreload(ui::StateBase& page, const std::shared_ptr<AppSession>& session);

inline constexpr std::size_t kMaxVersions = 6;

// Other versions and similar titles of one item, computed again only when the item, the
// catalogue's lists (by identity), the order or the hidden categories change.
template <typename T>
class Related {
public:
    struct Key {
        T item;
        const void* items = nullptr;
        std::size_t itemCount = 0;
        const void* categories = nullptr;
        std::size_t categoryCount = 0;
        CatalogOrder::Value order = CatalogOrder::newest;
        QString hidden;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key;
    std::vector<T> versions;
    std::vector<T> similar;
    int computations = 0;  // how often the lists were made (tests read it)

    template <typename FieldsFn>
    void update(AppSession& session, const QString& kind, const T& item, const std::vector<T>& items,
                const std::vector<Category>& categories, FieldsFn fieldsOf) {
        const CatalogOrder order = session.prefs->catalogOrder(kind);
        const QStringList hiddenList = session.prefs->hiddenCategories(kind);
        Key next{item, items.data(), items.size(), categories.data(), categories.size(), order.value(),
                 hiddenList.join(QChar(0x0001))};
        if (key == next) return;
        key = std::move(next);
        ++computations;
        const RelatedFields own = fieldsOf(item);
        const QString ownCategory = own.categoryId.toString();
        const bool ownAdult = content::isAdultCategory(categories, ownCategory);
        const QSet<QString> hidden(hiddenList.begin(), hiddenList.end());
        auto allowed = [&](const QString& categoryId) {
            if (!ownAdult && content::isAdultCategory(categories, categoryId)) return false;
            return categoryId == ownCategory || !hidden.contains(categoryId);
        };
        const std::vector<T> all = related::otherVersions(items, fieldsOf, item, allowed, items.size());
        versions.assign(all.begin(), all.begin() + std::ptrdiff_t(std::min(all.size(), kMaxVersions)));
        std::set<QString> excluded;
        for (const T& entry : all) excluded.insert(fieldsOf(entry).id.toString());
        similar = related::similarItems(items, fieldsOf, item, excluded, order);
    }
};

}  // namespace detail

}  // namespace details

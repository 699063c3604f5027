#pragma once
// The byte budgets of the toolkit's caches of pixels, in one table, and what each cache holds
// against its budget. Together they are most of what painting keeps between frames (about
// 180 MiB on a television), so they are set and read here rather than in each cache.
// A cache reads its budget from the table whenever it weighs itself, and keeps an account
// here of what it holds, so that one report covers them all.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace ui {

// The defaults hold a page at 1920 x 1080 and a page or two walked back to.
struct MemoryBudget {
    // Decoded network images (ImageCache::shared): about 40 posters at 360 pixels; a
    // television sets 48 MiB at start-up.
    qint64 imageCache = 32ll << 20;
    // Recycled paint buffers (image_pool): a browsed page reuses about 20 MiB of them.
    qint64 imagePool = 32ll << 20;
    // The layers of boxes out of sight, kept so a row scrolled back shows at once: the cards
    // of a few rows of a page. Weighed once a frame.
    qint64 hiddenLayers = 16ll << 20;
    // Large gradient fills drawn once and copied after (a hero, a backdrop, a card's shade).
    qint64 gradients = 24ll << 20;
    // Small solid shapes kept as images (progress bars, badges, a card's corner rows).
    qint64 shapes = 4ll << 20;
    // Fade masks: a text line's is a few kilobytes, a page-wide layer's several megabytes.
    qint64 fadeMasks = 16ll << 20;
    // Blurred shadows, a few hundred kilobytes each: the shapes of a page or two.
    qint64 shadows = 8ll << 20;
    // Images scaled to the size they are drawn at, while a box draws them.
    qint64 scaledCopies = 24ll << 20;
    // Text lines kept as the pixels they painted, for all paragraphs together.
    qint64 lineImages = 8ll << 20;
};

namespace memory_budget {

// One budget of the table.
using Field = qint64 MemoryBudget::*;

// The budgets in force: the defaults until set.
const MemoryBudget& budgets();
// Sets one budget (at start-up, as a television does for the image cache); negative is 0.
// A cache that can trim at once does so; the hidden layers keep to it from the next frame.
void set(Field field, qint64 bytes);

// A cache's account of what it holds against its budget. The cache owns it (it leaves the
// report with the cache) and must not move while it exists.
class Account {
public:
    // bytes: what the cache holds now. trim: drops what is over a lowered budget (empty when
    // the cache keeps to it at its next use).
    Account(Field field, std::function<qint64()> bytes, std::function<void()> trim = {});
    ~Account();
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;
    Field field() const { return _field; }
    // The cache's budget in force.
    qint64 limit() const { return budgets().*_field; }
    qint64 bytes() const { return _bytes(); }
    void trim() const {
        if (_trim) _trim();
    }

private:
    Field _field;
    std::function<qint64()> _bytes;
    std::function<void()> _trim;
};

struct Use {
    QString name;  // "image cache", "shadows"...
    qint64 bytes = 0;
    qint64 budget = 0;
};

struct Report {
    std::vector<Use> caches;  // in the table's order; a cache not made yet holds 0
    qint64 bytes = 0;         // of all of them
    qint64 budget = 0;
    // One line: "image cache 12.3/32.0 MiB, ..., total 60.1/180.0 MiB".
    QString text() const;
};
// What each cache holds now against its budget.
Report report();

// While debug messages of the category "korvane.memory" are enabled
// (QT_LOGGING_RULES="korvane.memory.debug=true"), logs the report at debug level whenever it
// changed, looking once a second; otherwise does nothing. For measuring the real program.
void startDebugLog();

}  // namespace memory_budget

}  // namespace ui

// The memory budget's table and report: each cache's figure in the report is what the cache
// holds, and stays within the budget the table gives it as the cache evicts.
#include "platform/ui/ui.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace {

using ui::MemoryBudget;
namespace memory_budget = ui::memory_budget;

memory_budget::Use useOf(const QString& name) {
    for (const memory_budget::Use& u : memory_budget::report().caches)
        if (u.name == name) return u;
    ADD_FAILURE() << "no cache named " << qPrintable(name);
    return {};
}

// The i-th of many texts alike but for their colour: one paragraph each, lines of one size.
void paintText(int i) {
    auto paragraph = ui::Paragraph::layout(
        {.runs = {{.text = QStringLiteral("Card title"), .style = {.size = 22, .weight = 700, .color = QColor(255, 255, i)}}}});
    for (int twice = 0; twice < 2; ++twice) {  // a line painted the same way twice is kept
        QImage image(QSize(300, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(10, 12, 16));
        QPainter p(&image);
        paragraph->paint(p, QPointF(4, 4), paragraph->size().width(), ui::TextAlign::start);
    }
}

QImage square() {
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    return img;
}

struct Case {
    QString name;  // as the report names it
    memory_budget::Field budget;
    std::function<void(int)> add;  // puts the i-th of many items of one size in the real cache
    std::function<qint64()> held;  // what the cache itself counts
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"image cache", &MemoryBudget::imageCache, [](int i) { ui::ImageCache::shared().put({QString::number(i), 0}, square()); },
         [] { return ui::ImageCache::shared().bytes(); }},
        {"image pool", &MemoryBudget::imagePool, [](int) { ui::image_pool::give(square()); }, [] { return ui::image_pool::keptBytes(); }},
        {"fade masks", &MemoryBudget::fadeMasks,
         [](int i) { ui::fade_mask::mask({100, 100}, ui::Alignment::centerLeft(), ui::Alignment::centerRight(), {{0, 1}, {1, i / 100.0}}); },
         [] { return ui::fade_mask::cachedBytes(); }},
        {"shadows", &MemoryBudget::shadows,
         [](int i) { ui::shadow::image({100, 100}, ui::BoxShape::rectangle, ui::BorderRadius::all(8), 8, QColor(i, 0, 0, 153), 1); },
         [] { return ui::shadow::cachedBytes(); }},
        {"line images", &MemoryBudget::lineImages, paintText, [] { return ui::Paragraph::lineImageBytes(); }},
    };
    return all;
}

TEST(MemoryBudget, TheReportTracksEachCacheThroughItsEvictions) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name.toStdString());
        c.add(0);
        const qint64 each = c.held();
        ASSERT_GT(each, 0);
        EXPECT_EQ(useOf(c.name).bytes, each);
        EXPECT_EQ(useOf(c.name).budget, MemoryBudget{}.*c.budget) << "the default";
        // Room for three and a half: past it, the oldest go.
        const qint64 budget = each * 7 / 2;
        memory_budget::set(c.budget, budget);
        for (int i = 1; i < 10; ++i) {
            c.add(i);
            const memory_budget::Use use = useOf(c.name);
            EXPECT_EQ(use.bytes, c.held()) << i;
            EXPECT_EQ(use.budget, budget);
            EXPECT_LE(use.bytes, budget) << i;
        }
        EXPECT_EQ(useOf(c.name).bytes, 3 * each) << "ten put, seven evicted";
        // A lowered budget is kept to at once.
        memory_budget::set(c.budget, each);
        EXPECT_EQ(useOf(c.name).bytes, each);
        EXPECT_EQ(c.held(), each);
        memory_budget::set(c.budget, MemoryBudget{}.*c.budget);
    }
    EXPECT_FALSE(ui::ImageCache::shared().contains({QStringLiteral("0"), 0})) << "the oldest image went first";
    EXPECT_TRUE(ui::ImageCache::shared().contains({QStringLiteral("9"), 0}));

    // The total is of every cache, the ones never used included.
    const memory_budget::Report report = memory_budget::report();
    ASSERT_EQ(report.caches.size(), 9u);
    qint64 bytes = 0, budget = 0;
    for (const memory_budget::Use& u : report.caches) {
        bytes += u.bytes;
        budget += u.budget;
        EXPECT_TRUE(report.text().contains(u.name)) << qPrintable(u.name);
    }
    EXPECT_EQ(report.bytes, bytes);
    EXPECT_EQ(report.budget, budget);
    EXPECT_EQ(bytes, ui::ImageCache::shared().bytes() + ui::image_pool::keptBytes() + ui::fade_mask::cachedBytes() +
                         ui::shadow::cachedBytes() + ui::Paragraph::lineImageBytes());
}

TEST(MemoryBudget, TheCachesOwnSettersSetTheirBudgetsInTheTable) {
    struct Setter {
        memory_budget::Field budget;
        std::function<void(qint64)> set;
    };
    const Setter setters[] = {
        {&MemoryBudget::imageCache, [](qint64 b) { ui::ImageCache::shared().setMaxBytes(b); }},
        {&MemoryBudget::imagePool, ui::image_pool::setMaxBytes},
        {&MemoryBudget::lineImages, ui::Paragraph::setLineImageLimit},
    };
    for (const Setter& s : setters) {
        s.set(48ll << 20);
        EXPECT_EQ(memory_budget::budgets().*s.budget, 48ll << 20);
        s.set(-1);
        EXPECT_EQ(memory_budget::budgets().*s.budget, 0);
        s.set(MemoryBudget{}.*s.budget);
    }
    EXPECT_EQ(ui::ImageCache::shared().maxBytes(), MemoryBudget{}.imageCache);
    // A cache made apart has limits of its own.
    ui::ImageCache own;
    own.setMaxBytes(1000);
    EXPECT_EQ(own.maxBytes(), 1000);
    EXPECT_EQ(memory_budget::budgets().imageCache, MemoryBudget{}.imageCache);
}

}  // namespace

#include "platform/ui/memory_budget.h"

#include "platform/clock/clock.h"

#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <iterator>

namespace ui::memory_budget {

namespace {

Q_LOGGING_CATEGORY(lcMemory, "korvane.memory", QtInfoMsg)  // debug messages off unless enabled

struct Named {
    Field field;
    const char* name;
};
constexpr Named kCaches[] = {
    {&MemoryBudget::imageCache, "image cache"},
    {&MemoryBudget::imagePool, "image pool"},
    {&MemoryBudget::hiddenLayers, "hidden layers"},
    {&MemoryBudget::gradients, "gradients"},
    {&MemoryBudget::shapes, "shapes"},
    {&MemoryBudget::fadeMasks, "fade masks"},
    {&MemoryBudget::shadows, "shadows"},
    {&MemoryBudget::scaledCopies, "scaled copies"},
    {&MemoryBudget::lineImages, "line images"},
};
static_assert(sizeof(MemoryBudget) == std::size(kCaches) * sizeof(qint64), "every budget is named in the report");

MemoryBudget& table() {
    static MemoryBudget t;
    return t;
}

// Never destroyed: caches that live to the end of the program (function statics made at any
// time) leave it at exit.
std::vector<const Account*>& accounts() {
    static auto* all = new std::vector<const Account*>();
    return *all;
}

QString mib(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1); }

}  // namespace

const MemoryBudget& budgets() { return table(); }

void set(Field field, qint64 bytes) {
    table().*field = std::max<qint64>(0, bytes);
    for (const Account* a : accounts())
        if (a->field() == field) a->trim();
}

Account::Account(Field field, std::function<qint64()> bytes, std::function<void()> trim)
    : _field(field), _bytes(std::move(bytes)), _trim(std::move(trim)) {
    accounts().push_back(this);
}

Account::~Account() {
    auto& all = accounts();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Report report() {
    Report out;
    for (const Named& c : kCaches) {
        Use use{QString::fromLatin1(c.name), 0, budgets().*c.field};
        for (const Account* a : accounts())
            if (a->field() == c.field) use.bytes += a->bytes();
        out.bytes += use.bytes;
        out.budget += use.budget;
        out.caches.push_back(std::move(use));
    }
    return out;
}

QString Report::text() const {
    QStringList parts;
    for (const Use& u : caches) parts << QStringLiteral("%1 %2/%3 MiB").arg(u.name, mib(u.bytes), mib(u.budget));
    parts << QStringLiteral("total %1/%2 MiB").arg(mib(bytes), mib(budget));
    return parts.join(QStringLiteral(", "));
}

void startDebugLog() {
    static Timer* timer = new Timer();  // never destroyed: it may outlive the clock at exit
    if (!lcMemory().isDebugEnabled() || timer->active()) return;
    static QString last;
    timer->startPeriodic(std::chrono::seconds(1), [] {
        const QString now = report().text();
        if (now == last) return;
        last = now;
        qCDebug(lcMemory).noquote() << now;
    });
}

}  // namespace ui::memory_budget

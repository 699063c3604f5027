#include "core/catalog/subtitle_metadata.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"

#include <memory>

namespace subtitle_metadata {

namespace {

struct Query {
    bool abandoned = false;
    async::Promise<std::set<QString>> result;
};

// Walks the track list; gives its ids only when it went through every entry unabandoned.
QCoro::Task<void> runQuery(PropertyReader read, std::set<QString> ids, std::shared_ptr<Query> query) {
    std::set<QString> found;
    bool complete = false;
    try {
        const QString countText = co_await read(QStringLiteral("track-list/count"));
        if (query->abandoned) co_return;
        bool ok = false;
        int count = countText.trimmed().toInt(&ok);
        if (!ok) count = 0;
        if (count >= 1 && count <= kMaxTracks) {
            for (int i = 0; i < count; ++i) {
                const QString prefix = QStringLiteral("track-list/") + QString::number(i);
                const QString type = co_await read(prefix + QStringLiteral("/type"));
                if (query->abandoned) co_return;
                if (type != QLatin1String("sub")) continue;
                const QString id = co_await read(prefix + QStringLiteral("/id"));
                if (query->abandoned) co_return;
                if (!ids.contains(id)) continue;
                const QString forced = co_await read(prefix + QStringLiteral("/forced"));
                if (query->abandoned) co_return;
                if (forced == QLatin1String("yes")) found.insert(id);
            }
        }
        complete = true;
    } catch (...) {
        complete = false;
    }
    query->result.set(complete ? std::move(found) : std::set<QString>{});
}

}  // namespace

QCoro::Task<std::set<QString>> mpvForcedSubtitleIds(PropertyReader read, std::set<QString> ids) {
    if (ids.empty()) co_return std::set<QString>{};
    auto query = std::make_shared<Query>();
    Clock& clock = Clock::current();
    const Clock::TimerId limit = clock.schedule(kQueryLimit, [query] {
        query->abandoned = true;
        query->result.set({});
    });
    async::start(runQuery(std::move(read), std::move(ids), query), QStringLiteral("forced_subtitles"));
    std::set<QString> result = co_await query->result;
    clock.cancel(limit);
    co_return result;
}

}  // namespace subtitle_metadata

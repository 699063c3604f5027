// The session's timers and the panel services they run: the panel refresh, the ping, the
// featured titles, the error upload; the panel's messages, the one-shot notice, and the
// application's background and foreground notices.
#include "app/app_session.h"

using namespace std::chrono_literals;

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;

qint64 nowMs() { return Clock::current().nowMs(); }

}  // namespace

void AppSession::_armRefresh() {
    const int extra = std::clamp(randomMinutes ? randomMinutes() : 0, 0, 59);
    refreshTimer = std::make_unique<Timer>();
    std::weak_ptr<AppSession> weak = weak_from_this();
    refreshTimer->start(std::chrono::milliseconds(6 * kHour + extra * kMinute), [weak] {
        if (auto s = weak.lock()) s->_onRefreshTimer();
    });
}

void AppSession::_startTimers() {
    _stopTimers();
    async::start(refreshFeatured(), QStringLiteral("featured"));
    lastRefresh = nowMs();
    _armRefresh();
    pingTimer = std::make_unique<Timer>();
    std::weak_ptr<AppSession> weak = weak_from_this();
    pingTimer->startPeriodic(900s, [weak] {
        if (auto s = weak.lock()) async::start(s->ping(), QStringLiteral("ping"));
    });
}

void AppSession::_stopTimers() {
    refreshTimer.reset();
    pingTimer.reset();
}

void AppSession::_onRefreshTimer() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    async::launch(
        [weak]() -> QCoro::Task<void> {
            if (weak.expired()) co_return;
            auto refreshing = weak.lock()->refreshPanel();
            try {
                co_await std::move(refreshing);
            } catch (...) {
            }
            auto s = weak.lock();
            if (s && s->phase == Phase::home) s->_armRefresh();
        },
        QStringLiteral("panel_refresh"));
}

QCoro::Task<void> AppSession::refreshPanel() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    lastRefresh = nowMs();
    async::start(refreshFeatured(), QStringLiteral("featured"));
    // Options are passed explicitly: GCC 12 mishandles a defaulted class argument inside a
    // co_await expression.
    PanelOptions o;
    const PanelResponse r = co_await panel->post(QStringLiteral("/playlist_information"), o);
    if (weak.expired()) co_return;
    const std::optional<Json> data = r.data();
    if (!PanelData::isAccessData(data)) co_return;
    const PanelData answer = PanelData::fromJson(*data);
    if (prefs->setQualityTags(answer.qualityTags))
        _tagsInMemory.reset();
    else
        _tagsInMemory = answer.qualityTags;
    if (prefs->setHomeLiveChannels(answer.homeLiveChannels))
        _homeInMemory.reset();
    else
        _homeInMemory = answer.homeLiveChannels;
    loginOptions = answer.loginOptions;
}

QCoro::Task<void> AppSession::ping() {
    PanelOptions o;
    o.single = true;
    o.pin = panel->lastGood();
    o.timeout = 10s;
    co_await panel->post(QStringLiteral("/ping"), o);
}

QCoro::Task<void> AppSession::refreshFeatured() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    const QString language = prefs->lang();
    const qint64 now = nowMs();
    const QDateTime at = prefs->homeFeaturedAt();
    const qint64 atMs = at.isValid() ? at.toMSecsSinceEpoch() : 0;
    const bool stale = prefs->homeFeaturedLang() != language || !prefs->homeFeatured() || now - atMs >= 6 * kHour;
    if (!stale || now - lastFeaturedAsk < 30 * kMinute) co_return;
    lastFeaturedAsk = now;
    PanelOptions o;
    o.extra = Json::object({{"lang", language.toStdString()}});
    o.v2only = true;
    o.timeout = 10s;
    const PanelResponse r = co_await panel->post(QStringLiteral("/home_featured"), o);
    if (weak.expired()) co_return;
    const std::optional<Json> data = r.data();
    if (!data) co_return;
    TmdbFeatured picks = TmdbFeatured::fromJson(*data);
    if (picks.isEmpty()) co_return;
    prefs->setHomeFeatured(picks.toJson(), language, Clock::current().now());
    featuredPicks = std::move(picks);
    notifyListeners();
}

const TmdbFeatured& AppSession::featured() {
    if (!featuredPicks) {
        const std::optional<Json> stored = prefs->homeFeatured();
        featuredPicks = stored ? TmdbFeatured::fromJson(*stored) : TmdbFeatured();
    }
    return *featuredPicks;
}

QStringList AppSession::homeLiveChannels() const { return _homeInMemory ? *_homeInMemory : prefs->homeLiveChannels(); }

PersonSearch& AppSession::people() {
    if (!_people) _people = std::make_unique<PersonSearch>(panel);
    return *_people;
}

QString AppSession::lang() const { return prefs->lang(); }

std::optional<PanelMessage> AppSession::nextMessage() const {
    const QDateTime now = Clock::current().now();
    const QStringList seen = prefs->msgSeen();
    for (const PanelMessage& m : messages) {
        if (m.until && *m.until <= now) continue;
        // A once-message closed in this run whose id could not be stored is in closedMessages.
        if (closedMessages.count(m.id) > 0 || (m.once && seen.contains(m.id))) continue;
        return m;
    }
    return std::nullopt;
}

void AppSession::closeMessage(const PanelMessage& message) {
    if (message.once) {
        // Kept in memory too, so a failed write still hides it for this run.
        if (!prefs->markSeen(message.id)) closedMessages.insert(message.id);
    } else {
        closedMessages.insert(message.id);
    }
}

std::optional<QString> AppSession::takeNotice() { return std::exchange(notice, std::nullopt); }

void AppSession::_armErrors() {
    if (macAddress.isEmpty() || !foreground || errorsTimer) return;
    const qint64 now = nowMs();
    if (!errorsDue) errorsDue = now + 90'000;
    const qint64 delay = std::min<qint64>(std::max<qint64>(*errorsDue - now, 0), 900'000);
    errorsTimer = std::make_unique<Timer>();
    std::weak_ptr<AppSession> weak = weak_from_this();
    errorsTimer->start(std::chrono::milliseconds(delay), [weak] {
        if (auto s = weak.lock()) s->_onErrorsTimer();
    });
}

void AppSession::_onErrorsTimer() {
    errorsTimer.reset();
    errorsDue = nowMs() + 900'000;
    async::start(sendErrors(), QStringLiteral("app_log_upload"));
    _armErrors();
}

QCoro::Task<void> AppSession::sendErrors(std::chrono::milliseconds gap) {
    if (macAddress.isEmpty() || !panel->lastGood()) co_return;
    const std::vector<AppLogEvent> events = log.take(gap);
    if (events.empty()) co_return;
    Json list = Json::array();
    for (const AppLogEvent& e : events) {
        Json o = Json::object();
        o["kind"] = e.kind.toStdString();
        o["msg"] = e.msg.toStdString();
        o["where"] = e.where.toStdString();
        o["count"] = e.count;
        o["at"] = e.at;
        list.push_back(std::move(o));
    }
    PanelOptions o;
    o.extra = Json::object({{"events", std::move(list)}});
    o.single = true;
    o.pin = panel->lastGood();
    o.v2only = true;
    o.timeout = 10s;
    co_await panel->post(QStringLiteral("/app_log"), o);
}

void AppSession::onBackground() {
    foreground = false;
    pingTimer.reset();
    errorsTimer.reset();
    async::start(sendErrors(60s), QStringLiteral("app_log_upload"));
    log.persist();
}

void AppSession::onForeground() {
    foreground = true;
    _armErrors();
    async::start(checkUpdate(), QStringLiteral("update_check"));
    if (phase == Phase::home) {
        if (nowMs() - lastRefresh > 6 * kHour) async::start(refreshPanel(), QStringLiteral("panel_refresh"));
        if (!pingTimer) {
            pingTimer = std::make_unique<Timer>();
            std::weak_ptr<AppSession> weak = weak_from_this();
            pingTimer->startPeriodic(900s, [weak] {
                if (auto s = weak.lock()) async::start(s->ping(), QStringLiteral("ping"));
            });
        }
    }
}

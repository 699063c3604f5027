// The session core: construction, start, the device request and the decision on its answer,
// the list issue and the live-build memo.
#include "app/app_session.h"

#include "platform/clock/timeline.h"
#include "platform/config/config.h"
#include "platform/worker/worker.h"

#include <QRandomGenerator>

namespace {

// The device's facts for every panel payload, read from the session while it lives.
class SessionIdentity final : public PanelIdentity {
public:
    // The session owns the panel client that is handed this object, so a strong pointer here could
    // close a cycle and keep the session alive for good.
    explicit SessionIdentity(std::weak_ptr<AppSession> s) : _session(std::move(s)) {}
    QString macAddress() const override {
        auto s = _session.lock();
        return s ? s->macAddress : QString();
    }
    // Without a session the type still comes from the current platform, while macAddress() above
    // falls back to an empty string.
    QString appType() const override {
        auto s = _session.lock();
        return s ? s->platform.appType() : PlatformInfo::current().appType();
    }
    // Throws once the session is gone instead of giving a payload with empty fields, so a caller
    // has to expect an exception here and not from the two methods above.
    Json deviceInfo() const override {
        auto s = _session.lock();
        if (!s) throw std::runtime_error("no session");
        Json info = Json::object();
        info["model"] = s->platform.model.toStdString();
        info["os_version"] = s->platform.osVersion.toStdString();
        info["lang"] = s->lang().toStdString();
        info["active_playlist_id"] = s->activePlaylistId().toStdString();
        return info;
    }

private:
    std::weak_ptr<AppSession> _session;
};

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a phase added
// without a text. A value outside the enum falls through to a null string.
QString phaseName(Phase p) {
    switch (p) {
    case Phase::boot: return QStringLiteral("Phase.boot");
    case Phase::network: return QStringLiteral("Phase.network");
    case Phase::entry: return QStringLiteral("Phase.entry");
    case Phase::listIssue: return QStringLiteral("Phase.listIssue");
    case Phase::home: return QStringLiteral("Phase.home");
    }
    return QString();
}

AppSession::AppSession(QString listCacheRoot, AppLog& l, PlatformInfo p, std::shared_ptr<AppPrefs> pr)
    : prefs(std::move(pr)), platform(std::move(p)), sync(ListSync::create(std::move(listCacheRoot))), log(l),
      siteUrl(config::panelSite()) {
    randomMinutes = [] { return int(QRandomGenerator::global()->bounded(60)); };
}

AppSession::~AppSession() {
    // The catalogue may outlive the session through another owner, so the listener is taken off
    // here. When the catalogue has gone first, the lock gives null and there is nothing to remove.
    if (auto cat = _watched.lock()) cat->removeListener(_watchId);
    if (openRun) openRun->finish();
    // The synchroniser's running work keeps it alive on its own; voided, it fetches and
    // retries nothing more for a session that is gone.
    sync->stop();
}

// Construction takes two steps because a weak pointer to the session exists only once a shared_ptr
// owns it. The constructor sets what needs no such pointer; the panel client and the log's
// callbacks, which do need it, are wired here.
std::shared_ptr<AppSession> AppSession::create(QString listCacheRoot, AppLog& log, PlatformInfo platform,
                                               std::shared_ptr<AppPrefs> prefs) {
    std::shared_ptr<AppSession> s(new AppSession(std::move(listCacheRoot), log, std::move(platform), std::move(prefs)));
    std::weak_ptr<AppSession> weak = s;
    s->panel = std::make_shared<PanelClient>(panel_client::defaultPanelBases(), std::make_shared<PanelEnvelope>(),
                                             std::make_shared<SessionIdentity>(weak),
                                             panel_client::defaultBasesOrigin());
    // The log outlives the session, so its callback holds a weak pointer. After the session's end
    // it yields an identity with nothing filled in, and without a login the user name and password
    // stay unset.
    log.identity = [weak] {
        AppLogIdentity id;
        if (auto self = weak.lock()) {
            id.mac = self->macAddress;
            id.deviceKey = self->deviceKey;
            if (self->login) {
                id.password = self->login->password;
                id.username = self->login->username;
            }
        }
        return id;
    };
    std::weak_ptr<AppPrefs> prefsWeak = s->prefs;
    // Gives the log a writer for its queue and the queue text stored by an earlier run. The writer
    // holds the preferences weakly and drops the text once they are gone.
    log.attach(
        [prefsWeak](const QString& text) {
            if (auto p = prefsWeak.lock()) p->setErrorQueue(text);
        },
        s->prefs->errorQueue());
    return s;
}

// The field changes before the notification, so a listener that reads phase sees the new value. It
// notifies even when the phase stays the same, which lets a changed issueReason or entryMode reach
// the screens.
void AppSession::_setPhase(Phase p) {
    phase = p;
    notifyListeners();
}

void AppSession::_accessFail(const QString& text, const QString& where) {
    log.add(AppLog::loadError, text, std::nullopt, where);
}

// Hands ok back unchanged so that a caller can branch on it, as _applyAnswer does when it chooses
// between the stored value and a copy in memory.
bool AppSession::_prefWritten(bool ok, const QString& key, const QString& where) {
    if (!ok) _accessFail(QStringLiteral("pref_write_failed: ") + key, where);
    return ok;
}

// The order matters: the MAC address and the device key are in place before retry() sends the
// first panel request, whose identity object reads the address from this session.
QCoro::Task<void> AppSession::start() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    // Held on purpose: the device identity is written to the preference store after the
    // platform's answer, and that write must land even if the session goes meanwhile.
    QString mac;
    {
        const std::shared_ptr<AppPrefs> keep = prefs;
        mac = co_await DeviceIdentity::loadMac(keep->store());
    }
    if (weak.expired()) co_return;
    macAddress = std::move(mac);
    deviceKey = prefs->deviceKey();
    _armErrors();
    // The check on updateTimer keeps a second start() from replacing a running timer. The period
    // of 1800 seconds is half an hour, and the callback holds the session weakly because the
    // session owns the timer.
    if (autoUpdateOn() && !updateTimer) {
        updateTimer = std::make_unique<Timer>();
        updateTimer->startPeriodic(std::chrono::seconds(1800), [weak] {
            if (auto s = weak.lock()) async::start(s->checkUpdate(), QStringLiteral("update_check"));
        });
    }
    co_await retry();
}

// Runs one attempt at a time: while openRun is unfinished, a further call returns without effect.
// A transport failure or an access error leads to the network phase, a malformed answer to the
// list issue "invalid", and the rest is decided by _applyAnswer.
QCoro::Task<void> AppSession::retry() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    if (openRun && !openRun->finished) co_return;
    std::shared_ptr<OpenRun> run = _beginRun();
    steps.clear();
    _setPhase(Phase::boot);
    try {
        PanelOptions o;
        o.answer4xx = true;
        o.accessErrors = true;
        timeline::mark("panel request");
        const PanelResponse r = co_await panel->post(QStringLiteral("/playlist_information"), o);
        timeline::mark("panel answer", r.transport ? QStringLiteral("transport") : QString());
        // The guard comes first because this may be gone after the await. Only then is the run
        // looked at: a cancelled one is ended without touching the phase, which may belong to
        // another flow by now.
        if (weak.expired()) co_return;
        if (run->cancelled) {
            _endRun(run);
            co_return;
        }
        run->stage = QStringLiteral("answer");
        if (r.transport) {
            _accessFail(QStringLiteral("transport"), QStringLiteral("mac_initial"));
            _setPhase(Phase::network);
        } else if (PanelData::accessError(r.body)) {
            _setPhase(Phase::network);
        } else {
            // Not awaited, and started before the answer is judged, so a device whose answer is
            // invalid or holds no usable list still gets its update check.
            if (r.hasBody()) async::start(checkUpdate(), QStringLiteral("update_check"));
            const std::optional<Json> data = r.data();
            if (!PanelData::isAccessData(data)) {
                _accessFail(QStringLiteral("invalid_response"), QStringLiteral("mac_initial"));
                _issue(QStringLiteral("invalid"));
            } else {
                co_await _applyAnswer(*data);
                // Nothing may touch the session from here on, so the run is not ended in this
                // path; the destructor has called finish() on openRun.
                if (weak.expired()) co_return;
            }
        }
    } catch (...) {
        // The run has to end on a failure too, because an unfinished openRun would make later
        // calls of retry() return at their first check. The exception then goes on to the caller.
        if (!weak.expired()) _endRun(run);
        throw;
    }
    _endRun(run);
}

// Takes over the panel's values first and decides second, so the screens find them in place when
// the phase changes. The result is an error text key only when macRetryFlag is set and the
// decision is pending; in the other cases it is empty.
QCoro::Task<std::optional<QString>> AppSession::_applyAnswer(Json data, bool macRetryFlag) {
    const QString where = macRetryFlag ? QStringLiteral("mac_retry") : QStringLiteral("mac_initial");
    PanelData answer = PanelData::fromJson(data);
    panelData = answer;
    deviceKey = answer.deviceKey;
    // An empty key from the panel removes the stored one, since setDeviceKey() deletes on empty
    // text.
    _prefWritten(prefs->setDeviceKey(deviceKey), QStringLiteral("device_key"), where);
    // qualityTags() prefers the copy in memory over the store. After a good write the copy is
    // dropped so the store counts again; after a failed write it is kept, or the older stored tags
    // would come back.
    if (_prefWritten(prefs->setQualityTags(answer.qualityTags), QStringLiteral("quality_tags"), where))
        _tagsInMemory.reset();
    else
        _tagsInMemory = answer.qualityTags;
    if (_prefWritten(prefs->setHomeLiveChannels(answer.homeLiveChannels), QStringLiteral("home_live_channels"), where))
        _homeInMemory.reset();
    else
        _homeInMemory = answer.homeLiveChannels;
    messages = answer.messages;
    loginOptions = answer.loginOptions;
    // An empty address leaves the current one, which starts out as the configured site.
    if (!answer.siteUrl.isEmpty()) siteUrl = answer.siteUrl;
    loginSource = answer.loginSource;
    partnerName = answer.partnerName;

    const PanelDecision decision = answer.decide(prefs->playlistId(), Clock::current().now());
    switch (decision.outcome) {
    case PanelOutcome::approved: {
        const PanelList list = *decision.list;
        // Stored before the list is opened, so the next answer is decided with this id even when
        // the open fails.
        _prefWritten(prefs->setPlaylistId(list.id), QStringLiteral("playlist_id"), QStringLiteral("list_open"));
        co_await _openList(list);
        co_return std::nullopt;
    }
    case PanelOutcome::noList:
        _issue(QStringLiteral("expired"));
        co_return std::nullopt;
    case PanelOutcome::pending:
        break;
    }
    // With both ways offered, only a stored "mac" selects mac; nothing stored gives partner. With
    // one way or none, partner is taken if offered and mac otherwise.
    if (loginOptions.mac && loginOptions.partner)
        entryMode = prefs->loginMode() == QLatin1String("mac") ? QStringLiteral("mac") : QStringLiteral("partner");
    else
        entryMode = loginOptions.partner ? QStringLiteral("partner") : QStringLiteral("mac");
    // A retry by MAC stays on that entry whatever mode is stored, since its error text belongs
    // there. This must precede _setPhase, which notifies the screens.
    if (macRetryFlag) entryMode = QStringLiteral("mac");
    _setPhase(Phase::entry);
    if (macRetryFlag) co_return QStringLiteral("login_mac_not_found");
    co_return std::nullopt;
}

// The reason is set first and the phase last, because _setPhase notifies and the screens then read
// both. Running synchronisation is stopped before the catalogue is let go. The live-build memo
// needs no clearing: its key no longer matches without the catalogue.
void AppSession::_issue(const QString& reason) {
    issueReason = reason;
    sync->stop();
    catalog.reset();
    _stopTimers();
    _setPhase(Phase::listIssue);
}

// Used when neither memory nor store holds tags. The escapes B2 and B3 are the superscript digits
// two and three, as in "HD²".
const QStringList& AppSession::builtInQualityTags() {
    static const QStringList tags = {
        QStringLiteral("FHD"),       QStringLiteral("HD"),        QStringLiteral("SD"),
        QStringLiteral("4K"),        QStringLiteral("UHD"),       QStringLiteral("FHD ALT"),
        QStringLiteral("HD ALT"),    QStringLiteral("UHD ALT"),   QStringLiteral("SD ALT"),
        QStringLiteral("HD ALT 01"), QStringLiteral("HD ALT 02"), QStringLiteral("FHD H265"),
        QString::fromUtf8("FHD\u00B2"), QString::fromUtf8("HD\u00B2"), QString::fromUtf8("SD\u00B2"),
        QString::fromUtf8("4K\u00B2"),  QString::fromUtf8("FHD\u00B3"), QString::fromUtf8("HD\u00B3"),
        QString::fromUtf8("SD\u00B3"),  QString::fromUtf8("FHD H265\u00B2"), QStringLiteral("FULL HD"),
        QStringLiteral("FHD2"),      QStringLiteral("HD2"),       QStringLiteral("SD2"),
    };
    return tags;
}

// Looks in memory, then in the store, then at the built-in list. The sort works on a copy, so the
// shared static list keeps its order.
QStringList AppSession::qualityTags() const {
    QStringList tags = _tagsInMemory ? *_tagsInMemory : prefs->qualityTags();
    if (tags.isEmpty()) tags = builtInQualityTags();
    LiveGroups::sortByLength(tags);
    return tags;
}

// Moves the change listener to another catalogue, or to none. The revision goes up even for a null
// one and never restarts, so a key made before the switch cannot match one made after it.
void AppSession::_watchCatalog(const std::shared_ptr<Catalog>& cat) {
    if (auto old = _watched.lock()) old->removeListener(_watchId);
    _watched.reset();
    _watchId = 0;
    ++_catalogRevision;
    if (!cat) return;
    std::weak_ptr<AppSession> weak = weak_from_this();
    _watchId = cat->addListener([weak] {
        if (auto s = weak.lock()) ++s->_catalogRevision;
    });
    _watched = cat;
}

app_session::detail::LiveBuildKey AppSession::_liveBuildKey() {
    // The key names the live list itself (its storage and the catalogue's changes), not only
    // its length: a refresh with as many channels under new names or ids regroups.
    if (catalog.get() != _watched.lock().get()) _watchCatalog(catalog);
    app_session::detail::LiveBuildKey key;
    key.catalog = catalog.get();
    key.liveData = catalog ? catalog->live.data() : nullptr;
    key.liveCount = catalog ? catalog->live.size() : 0;
    key.revision = _catalogRevision;
    key.tags = qualityTags().join(QLatin1Char('|'));
    // The stored value may be a bool, an integer or a text, so it is turned into text to be
    // compared. An absent value counts as "true", the same default that AppPrefs::grouping() uses.
    const auto raw = prefs->store().get(QStringLiteral("live_grouping"));
    key.grouping = raw ? (std::holds_alternative<bool>(*raw)
                              ? (std::get<bool>(*raw) ? QStringLiteral("true") : QStringLiteral("false"))
                              : std::holds_alternative<qint64>(*raw) ? QString::number(std::get<qint64>(*raw))
                                                                     : std::get<QString>(*raw))
                       : QStringLiteral("true");
    return key;
}

void AppSession::_keepLiveBuild(std::shared_ptr<const LiveBuild> build, app_session::detail::LiveBuildKey key) {
    liveBuildMemo = std::move(build);
    liveBuildKey = std::move(key);
    if (timeline::enabled()) timeline::mark("live build", QString::number(liveBuildKey->liveCount));
}

// On a matching key the same build is shared again; otherwise it is made here, on the calling
// thread. Without a catalogue the groups are built from an empty list, so the result is never
// null.
std::shared_ptr<const LiveBuild> AppSession::liveBuild() {
    app_session::detail::LiveBuildKey key = _liveBuildKey();
    if (liveBuildMemo && liveBuildKey && *liveBuildKey == key) return liveBuildMemo;
    static const std::vector<LiveStream> none;
    _keepLiveBuild(std::make_shared<const LiveBuild>(LiveGroups::build(catalog ? catalog->live : none, qualityTags(),
                                                                       prefs->grouping())),
                   std::move(key));
    return liveBuildMemo;
}

QCoro::Task<void> AppSession::_prepareLiveBuild() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    if (!catalog) co_return;
    const app_session::detail::LiveBuildKey key = _liveBuildKey();
    if (liveBuildMemo && liveBuildKey && *liveBuildKey == key) co_return;
    struct Input {
        std::vector<LiveStream> live;
        QStringList tags;
        bool grouping = true;
    };
    // A copy of the channels (their texts are shared, not copied): the catalogue may change
    // on this thread while the worker groups.
    Input input{catalog->live, qualityTags(), prefs->grouping()};
    // The worker's lambda captures nothing and owns its input, so no session state is read off the
    // UI thread.
    QCoro::Task<std::shared_ptr<const LiveBuild>> job = Worker::shared().run(std::move(input), [](Input in) {
        return std::make_shared<const LiveBuild>(LiveGroups::build(in.live, in.tags, in.grouping));
    });
    std::shared_ptr<const LiveBuild> built = co_await std::move(job);
    auto self = weak.lock();
    // Kept only while it still fits: a change of the catalogue or of the settings meanwhile
    // leaves the memo to the next reader.
    if (!self || (self->liveBuildKey && *self->liveBuildKey == key) || self->_liveBuildKey() != key) co_return;
    // Stored before the callback runs, so a callback that asks for liveBuild() finds the memo. An
    // example of a dropped result: a catalogue change during the work raises the revision from 4
    // to 5, and the key taken at the start no longer matches.
    self->_keepLiveBuild(std::move(built), key);
    if (self->onLiveBuildReady) self->onLiveBuildReady(self->liveBuildMemo);
}

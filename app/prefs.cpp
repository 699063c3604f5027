/*
 * Keeps settings, device values and playback records in a key-value store and supplies a default
 * when a value is absent. Small helpers convert between the store's texts or numbers and lists,
 * JSON, dates and enums, and the public methods are mostly thin layers over them. Values of the
 * open list carry listScope in their key, so changing the scope switches to another list's values.
 * Saves, removals and the clearing of playback history go through one coroutine queue, so that
 * their read-change-write steps do not mix. Instances come from create() or load(), because the
 * stored PIN is converted there and the queue needs a shared owner.
 */
#include "app/prefs.h"

#include "platform/clock/clock.h"
#include "platform/config/config.h"
#include "platform/crypto/crypto.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// These texts are the keys in the user's store: changing one leaves the value saved under the old
// key unread.
const QString kDeviceKey = QStringLiteral("device_key");
const QString kPlaylistId = QStringLiteral("playlist_id");
const QString kLoginMode = QStringLiteral("login_mode");
const QString kLang = QStringLiteral("lang");
const QString kQualityTags = QStringLiteral("quality_tags");
const QString kHomeLive = QStringLiteral("home_live_channels");
const QString kHomeFeatured = QStringLiteral("home_featured");
const QString kHomeFeaturedLang = QStringLiteral("home_featured_lang");
const QString kHomeFeaturedAt = QStringLiteral("home_featured_at");
const QString kMsgSeen = QStringLiteral("msg_seen");
const QString kLogQueue = QStringLiteral("app_log_queue");
const QString kSnoozedVersion = QStringLiteral("update_snoozed_version");
const QString kSnoozedAt = QStringLiteral("update_snoozed_at");
const QString kVideoDecoder = QStringLiteral("video_decoder");
// AppSession reads this key by its literal text for the live-build memo, so the two must change
// together.
const QString kGrouping = QStringLiteral("live_grouping");
const QString kStreamFormat = QStringLiteral("stream_format");
const QString kLiveForm = QStringLiteral("live_form");
const QString kQualityChoices = QStringLiteral("quality_choices");
const QString kVideoFit = QStringLiteral("video_fit");
const QString kParentalPin = QStringLiteral("parental_pin");
// A prefix, completed by the kind. The two below it also get the list's scope: kind "x" in scope
// "s" gives "fav_x@s".
const QString kCatalogOrder = QStringLiteral("catalog_order_");
const QString kFav = QStringLiteral("fav_");
const QString kHidden = QStringLiteral("hidden_");
const QString kRecentLive = QStringLiteral("recent_live");
const QString kWatchHistory = QStringLiteral("watch_history");
const QString kEpisodeMarks = QStringLiteral("episode_marks");

const QString kPinScheme = QStringLiteral("pbkdf2_sha256");

QString jsonText(const Json& v) { return QString::fromUtf8(json::dump(v)); }

Json listJson(const QStringList& list) {
    Json a = Json::array();
    for (const QString& s : list) a.push_back(s.toStdString());
    return a;
}

qint64 nowMs() { return Clock::current().nowMs(); }

// The parts of a stored PIN hash. The iteration count travels with each hash, so a later change of
// kPinIterations leaves older hashes checkable.
struct PinHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Reads scheme, iterations, salt and hash, parted by dollar signs, with the last two in hex.
// Anything else gives none: a wrong number of parts, another scheme, a count below 1, an empty
// salt or a hash that is not 32 bytes.
std::optional<PinHash> readPinHash(const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kPinScheme) return std::nullopt;
    bool ok = false;
    PinHash h;
    h.iterations = parts[1].toInt(&ok);
    if (!ok || h.iterations < 1) return std::nullopt;
    // fromHex skips characters that are not hex digits instead of failing, so damaged text shows
    // up only through the size checks below.
    h.salt = QByteArray::fromHex(parts[2].toLatin1());
    h.hash = QByteArray::fromHex(parts[3].toLatin1());
    if (h.salt.isEmpty() || h.hash.size() != 32) return std::nullopt;
    return h;
}

// A fresh salt of 16 random bytes makes the same PIN give a different text each time. Digits and
// hex hold no dollar sign, so readPinHash finds four parts: the salt takes 32 characters and the
// hash 64.
QString hashPin(const QString& pin) {
    const QByteArray salt = crypto::randomBytes(16);
    const QByteArray hash = crypto::pbkdf2Sha256(pin.toUtf8(), salt, AppPrefs::kPinIterations, 32);
    return kPinScheme + QLatin1Char('$') + QString::number(AppPrefs::kPinIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toHex()) + QLatin1Char('$') + QString::fromLatin1(hash.toHex());
}

// Tells a PIN stored as typed from a hashed one, which begins with letters. Empty text does not
// match, so it cannot become a PIN.
bool isPlainPin(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

}  // namespace

AppPrefs::AppPrefs(std::unique_ptr<Store> store) : _store(std::move(store)) {}

// The conversion of the PIN runs before a caller can hold the object.
std::shared_ptr<AppPrefs> AppPrefs::create(std::unique_ptr<Store> store) {
    std::shared_ptr<AppPrefs> p(new AppPrefs(std::move(store)));
    p->_migratePin();
    return p;
}

QCoro::Task<std::shared_ptr<AppPrefs>> AppPrefs::load(QString path) {
    if (path.isEmpty()) path = Store::defaultPath();
    co_return create(std::make_unique<Store>(path));
}

// ---- primitives

QString AppPrefs::_s(const QString& key, const QString& fallback) const {
    return _store->getText(key).value_or(fallback);
}

// Empty text deletes the key instead of storing it, so a later read gives the fallback.
// setPlaylistId("") therefore means that no list is chosen.
bool AppPrefs::_setS(const QString& key, const QString& text) {
    return text.isEmpty() ? _store->remove(key) : _store->setText(key, text);
}

std::optional<Json> AppPrefs::_json(const QString& key) const {
    const auto text = _store->getText(key);
    if (!text) return std::nullopt;
    return json::parse(text->toUtf8());
}

// A missing key, and a value that is not an array, both read as an empty list.
QStringList AppPrefs::_list(const QString& key) const {
    QStringList out;
    const auto v = _json(key);
    if (!v || !v->is_array()) return out;
    for (const Json& e : *v) out << json::text(e);
    return out;
}

// Built anew at each call, so a change of listScope takes effect at the next read or write.
QString AppPrefs::_scoped(const QString& key) const { return key + QLatin1Char('@') + listScope; }

bool AppPrefs::_setJson(const QString& key, const Json& value) { return _store->setText(key, jsonText(value)); }

// With emptyRemoves an empty list deletes the key; without it "[]" is stored. Both read back
// through _list as empty, but only the second leaves the key present.
bool AppPrefs::_setList(const QString& key, const QStringList& list, bool emptyRemoves) {
    if (list.isEmpty() && emptyRemoves) return _store->remove(key);
    return _setJson(key, listJson(list));
}

bool AppPrefs::_setInt(const QString& key, qint64 value) { return _store->setInt(key, value); }

// An absent number reads as 0, which the date getters turn into the start of 1970, so a time never
// stored looks very old.
qint64 AppPrefs::_int(const QString& key) const { return _store->getInt(key).value_or(0); }

// Runs tasks in the order of the calls by chaining gates. With calls A, B and C, A finds no tail
// and starts at once, B waits for A's gate and C for B's.
QCoro::Task<bool> AppPrefs::_inHistoryQueue(std::function<QCoro::Task<bool>()> task) {
    // Held strongly on purpose: each queued task is a store commit of the playback history
    // (a closing player's last position), which must land even when the owner has let the
    // facade go; the frame keeps it alive until its task has run.
    auto self = shared_from_this();
    // The tail is read and replaced before the first co_await, so no other call can slip in
    // between and wait on the same gate.
    auto previous = _historyTail;
    auto gate = std::make_shared<QueueGate>();
    _historyTail = gate;
    if (previous) co_await previous->done;

    bool result = false;
    // A failure is held back until the gate has been released; thrown at once, it would leave the
    // tasks behind it waiting forever.
    std::exception_ptr failure;
    try {
        // The closure stays in this frame as the parameter task, so its captures live until the
        // awaited coroutine has ended.
        auto running = task();
        result = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared only when nobody has queued behind this task. Otherwise the tail is a later call's
    // gate, and dropping it would let the next call overtake that one.
    if (_historyTail == gate) _historyTail.reset();
    // The next task starts from the event loop, after this task's caller has its result.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [gate] { gate->done.set(true); }, Qt::QueuedConnection);
    else
        gate->done.set(true);
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

// ---- settings and device values

QString AppPrefs::deviceKey() const { return _s(kDeviceKey); }
bool AppPrefs::setDeviceKey(const QString& key) { return _setS(kDeviceKey, key); }
QString AppPrefs::playlistId() const { return _s(kPlaylistId); }
bool AppPrefs::setPlaylistId(const QString& id) { return _setS(kPlaylistId, id); }
QString AppPrefs::loginMode() const { return _s(kLoginMode); }
bool AppPrefs::setLoginMode(const QString& mode) { return _setS(kLoginMode, mode); }

// Only "en" selects English; a missing or unknown value reads as "pt", and setLang applies the
// same rule when it writes.
QString AppPrefs::lang() const {
    return _s(kLang) == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("pt");
}
bool AppPrefs::setLang(const QString& lang) {
    return _setS(kLang, lang == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("pt"));
}

QStringList AppPrefs::qualityTags() const { return _list(kQualityTags); }
bool AppPrefs::setQualityTags(const QStringList& tags) { return _setList(kQualityTags, tags, true); }
QStringList AppPrefs::homeLiveChannels() const { return _list(kHomeLive); }
bool AppPrefs::setHomeLiveChannels(const QStringList& names) { return _setList(kHomeLive, names, true); }

std::optional<Json> AppPrefs::homeFeatured() const { return _json(kHomeFeatured); }
// The writes stop at the first that fails. The time comes last, so picks that could not be stored
// are not marked as fresh.
bool AppPrefs::setHomeFeatured(const Json& featured, const QString& lang, const QDateTime& at) {
    return _setJson(kHomeFeatured, featured) && _setS(kHomeFeaturedLang, lang) &&
           _setInt(kHomeFeaturedAt, at.toMSecsSinceEpoch());
}
QString AppPrefs::homeFeaturedLang() const { return _s(kHomeFeaturedLang); }
QDateTime AppPrefs::homeFeaturedAt() const { return QDateTime::fromMSecsSinceEpoch(_int(kHomeFeaturedAt)); }

QStringList AppPrefs::msgSeen() const { return _list(kMsgSeen); }
// The list runs from oldest to newest, and ids beyond kSeenLimit are dropped from the front. An id
// already present counts as success without a write and keeps its place.
bool AppPrefs::markSeen(const QString& id) {
    QStringList seen = msgSeen();
    if (seen.contains(id)) return true;
    seen << id;
    while (seen.size() > kSeenLimit) seen.removeFirst();
    return _setList(kMsgSeen, seen, false);
}

QString AppPrefs::errorQueue() const { return _s(kLogQueue); }
bool AppPrefs::setErrorQueue(const QString& text) { return _setS(kLogQueue, text); }

QString AppPrefs::updateSnoozedVersion() const { return _s(kSnoozedVersion); }
QDateTime AppPrefs::updateSnoozedAt() const { return QDateTime::fromMSecsSinceEpoch(_int(kSnoozedAt)); }
// The time is written only after the version has been stored, so a failed first write leaves the
// earlier time as it was.
bool AppPrefs::setUpdateSnooze(const QString& version, const QDateTime& at) {
    return _setS(kSnoozedVersion, version) && _setInt(kSnoozedAt, at.toMSecsSinceEpoch());
}

// Everything but the exact name of the compat mode reads as auto_, an absent value included.
VideoMode AppPrefs::videoMode() const {
    return _s(kVideoDecoder) == name(VideoMode::compat) ? VideoMode::compat : VideoMode::auto_;
}
bool AppPrefs::setVideoMode(VideoMode mode) { return _store->setText(kVideoDecoder, name(mode)); }

// Grouping is on until it is turned off. The session's memo key assumes the same default, so
// changing one calls for changing the other.
bool AppPrefs::grouping() const { return _store->getBool(kGrouping).value_or(true); }
bool AppPrefs::setGrouping(bool on) { return _store->setBool(kGrouping, on); }

StreamFormat AppPrefs::streamFormat() const { return StreamFormatX::parse(_store->getText(kStreamFormat)); }
bool AppPrefs::setStreamFormat(StreamFormat format) { return _store->setText(kStreamFormat, name(format)); }

// The stored memory is read together with the current stream format, so the result depends on both
// settings. Without a stored or readable value a null Json is passed.
LiveUrlMemory AppPrefs::liveForm() const {
    return LiveUrlMemory::fromJson(_json(kLiveForm).value_or(Json()), streamFormat());
}
bool AppPrefs::saveLiveForm(const LiveUrlMemory& memory) { return _setJson(kLiveForm, memory.toJson()); }

// A missing value, or JSON that is not an object, gives an empty map.
QMap<QString, QString> AppPrefs::qualityChoices() const {
    QMap<QString, QString> out;
    const auto v = _json(kQualityChoices);
    if (!v || !v->is_object()) return out;
    for (auto it = v->begin(); it != v->end(); ++it) out.insert(QString::fromStdString(it.key()), json::text(it.value()));
    return out;
}
// Reads the whole map, replaces or adds one family and writes it all back, so the other families'
// choices are kept.
bool AppPrefs::rememberQuality(const QString& familyKey, const QString& choice) {
    QMap<QString, QString> map = qualityChoices();
    map.insert(familyKey, choice);
    Json o = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) o[it.key().toStdString()] = it.value().toStdString();
    return _setJson(kQualityChoices, o);
}

// An absent or unknown name falls back to the original fit.
VideoFit AppPrefs::videoFit() const { return video_fit::videoFitFromName(_s(kVideoFit)).value_or(VideoFit::original); }
bool AppPrefs::setVideoFit(VideoFit fit) { return _store->setText(kVideoFit, name(fit)); }

// The key holds the kind but no list scope, so one order per kind applies across lists.
CatalogOrder AppPrefs::catalogOrder(const QString& kind) const { return CatalogOrder::parse(_s(kCatalogOrder + kind)); }
bool AppPrefs::setCatalogOrder(const QString& kind, CatalogOrder order) {
    return _store->setText(kCatalogOrder + kind, order.name());
}

// ---- parental PIN

void AppPrefs::_migratePin() {
    const auto stored = _store->getText(kParentalPin);
    // The new text is no longer a plain PIN, so the conversion happens once. If the write fails,
    // the old text stays, checkParentalPin still accepts it, and the next create() tries again.
    if (stored && isPlainPin(*stored)) _store->setText(kParentalPin, hashPin(*stored));
}

// Compares with the stored hash, then with a PIN still stored as typed; when nothing is stored,
// the configured default PIN applies.
bool AppPrefs::checkParentalPin(const QString& pin) const {
    const auto stored = _store->getText(kParentalPin);
    if (stored) {
        if (auto h = readPinHash(*stored)) {
            // Uses the salt, the iteration count and the length of the stored hash, not the
            // present constants, or a hash made with another count would never match.
            const QByteArray given = crypto::pbkdf2Sha256(pin.toUtf8(), h->salt, h->iterations, int(h->hash.size()));
            return crypto::equalConstantTime(given, h->hash);
        }
        // A plain PIN left by an older run that could not be rewritten.
        if (isPlainPin(*stored)) return crypto::equalConstantTime(pin.toUtf8(), stored->toUtf8());
    }
    return crypto::equalConstantTime(pin.toUtf8(), config::defaultParentalPin().toUtf8());
}

// False means either a refused text or a failed write; a refused text leaves the stored PIN as it
// was.
bool AppPrefs::setParentalPin(const QString& pin) {
    if (!isPlainPin(pin)) return false;
    return _store->setText(kParentalPin, hashPin(pin));
}

// Looks only for the key's presence, without reading the value. False means that the default PIN
// is in force.
bool AppPrefs::hasOwnParentalPin() const { return _store->contains(kParentalPin); }

// ---- values of the open list

QStringList AppPrefs::favorites(const QString& kind) const { return _list(_scoped(kFav + kind)); }
bool AppPrefs::isFavorite(const QString& kind, const QString& id) const { return favorites(kind).contains(id); }
// Returns the new state: true when added, false when removed. New ids go to the front: with a, b
// stored, toggling c gives c, a, b and true; toggling a then gives c, b and false.
bool AppPrefs::toggleFavorite(const QString& kind, const QString& id) {
    QStringList list = favorites(kind);
    const qsizetype at = list.indexOf(id);
    const bool now = at < 0;
    if (now)
        list.prepend(id);
    else
        list.removeAt(at);
    _setList(_scoped(kFav + kind), list, false);
    return now;
}

QStringList AppPrefs::hiddenCategories(const QString& kind) const { return _list(_scoped(kHidden + kind)); }
// An empty list removes the key, so showing all categories again leaves nothing stored for this
// kind and list.
bool AppPrefs::setHiddenCategories(const QString& kind, const QStringList& ids) {
    return _setList(_scoped(kHidden + kind), ids, true);
}

QStringList AppPrefs::recentsLive() const { return _list(_scoped(kRecentLive)); }
// An id already in the list moves to the front instead of appearing twice: adding c to a, b, c
// gives c, a, b. What lies beyond kRecentLimit falls off the end, so the oldest go first.
bool AppPrefs::addRecentLive(const QString& id) {
    QStringList list = recentsLive();
    const qsizetype at = list.indexOf(id);
    if (at >= 0) list.removeAt(at);
    list.prepend(id);
    return _setList(_scoped(kRecentLive), list.mid(0, kRecentLimit), false);
}
bool AppPrefs::removeRecentLive(const QString& id) {
    QStringList list = recentsLive();
    list.removeAll(id);
    return _setList(_scoped(kRecentLive), list, false);
}

// Parsed from the store at each call, so a caller that needs several lookups does better to keep
// the result.
std::vector<WatchEntry> AppPrefs::history() const {
    return next_up::historyFromJson(_json(_scoped(kWatchHistory)).value_or(Json()));
}

std::optional<WatchEntry> AppPrefs::findHistory(const QString& kind, const QString& id) const {
    for (const WatchEntry& e : history())
        if (e.kind == kind && e.id == id) return e;
    return std::nullopt;
}

// Gives the first episode entry of the series in stored order; entries of another kind are passed
// over even when their seriesId matches.
std::optional<WatchEntry> AppPrefs::findSeries(const QString& seriesId) const {
    for (const WatchEntry& e : history())
        if (e.kind == QLatin1String("episode") && e.seriesId == seriesId) return e;
    return std::nullopt;
}

// An entry without an id is not stored and counts as success, so false is left for a save that did
// not land.
QCoro::Task<bool> AppPrefs::saveHistory(WatchEntry entry) {
    if (entry.id.isEmpty()) co_return true;
    std::weak_ptr<AppPrefs> weak = weak_from_this();
    std::function<QCoro::Task<bool>()> job = [weak, entry]() -> QCoro::Task<bool> {
        auto self = weak.lock();
        if (!self) co_return false;
        // The history is read when the task's turn comes, not when the save was asked for. Two
        // saves in quick succession therefore both land: the second starts from the list the first
        // has written.
        const auto next = next_up::historyWithSaved(self->history(), entry, nowMs());
        co_return self->_setJson(self->_scoped(kWatchHistory), next_up::historyToJson(next));
    };
    auto task = _inHistoryQueue(std::move(job));
    co_return co_await std::move(task);
}

// Takes its turn in the same queue as the saves, so a save asked for earlier is written first and
// cannot bring the entry back afterwards.
QCoro::Task<bool> AppPrefs::removeHistory(WatchEntry entry) {
    std::weak_ptr<AppPrefs> weak = weak_from_this();
    std::function<QCoro::Task<bool>()> job = [weak, entry]() -> QCoro::Task<bool> {
        auto self = weak.lock();
        if (!self) co_return false;
        const auto next = next_up::historyWithout(self->history(), entry);
        co_return self->_setJson(self->_scoped(kWatchHistory), next_up::historyToJson(next));
    };
    auto task = _inHistoryQueue(std::move(job));
    co_return co_await std::move(task);
}

// Keeps the parsed marks with the text they came from and parses again only when the stored text
// differs, which also covers a change of list scope. The reference points at the cache, so its
// content changes with the next refill or save.
const Json& AppPrefs::_readMarks() {
    const QString text = _s(_scoped(kEpisodeMarks));
    if (_marksText && *_marksText == text) return _marks;
    const auto parsed = json::parse(text.toUtf8());
    _marks = next_up::marksFromJson(parsed.value_or(Json()));
    _marksText = text;
    return _marks;
}

// Not const, because the lookup may refill the cache of parsed marks.
std::optional<EpisodeMark> AppPrefs::episodeMark(const QString& seriesId, const QString& episodeId) {
    if (seriesId.isEmpty() || episodeId.isEmpty()) return std::nullopt;
    return next_up::markOf(_readMarks(), seriesId, episodeId);
}

// Without both ids there is no mark to store, and the call counts as a success.
QCoro::Task<bool> AppPrefs::saveEpisodeMark(QString seriesId, QString episodeId, bool done, qint64 durMs, qint64 posMs) {
    if (seriesId.isEmpty() || episodeId.isEmpty()) co_return true;
    std::weak_ptr<AppPrefs> weak = weak_from_this();
    std::function<QCoro::Task<bool>()> job = [weak, seriesId, episodeId, done, durMs, posMs]() -> QCoro::Task<bool> {
        auto self = weak.lock();
        if (!self) co_return false;
        Json marks = next_up::marksWithSaved(self->_readMarks(), seriesId, episodeId, done, durMs, posMs, nowMs());
        const QString text = jsonText(marks);
        // The cache takes the new text and marks before the write, so the next read needs no
        // parsing. If the write fails, the store still holds the old text, the comparison in
        // _readMarks differs and the old marks are parsed again.
        self->_marksText = text;
        self->_marks = std::move(marks);
        co_return self->_store->setText(self->_scoped(kEpisodeMarks), text);
    };
    auto task = _inHistoryQueue(std::move(job));
    co_return co_await std::move(task);
}

// Clears the watch history, recent channels and episode marks of the open list; favourites and
// hidden categories stay. Being queued, it comes after saves already asked for, so none of them
// reappears.
QCoro::Task<bool> AppPrefs::clearPlaybackHistory() {
    std::weak_ptr<AppPrefs> weak = weak_from_this();
    std::function<QCoro::Task<bool>()> job = [weak]() -> QCoro::Task<bool> {
        auto self = weak.lock();
        if (!self) co_return false;
        // Each removal is run on its own line before the results are joined; written as one &&
        // chain, the first failure would skip the others.
        const bool a = self->_store->remove(self->_scoped(kWatchHistory));
        const bool b = self->_store->remove(self->_scoped(kRecentLive));
        const bool c = self->_store->remove(self->_scoped(kEpisodeMarks));
        co_return a && b && c;
    };
    auto task = _inHistoryQueue(std::move(job));
    co_return co_await std::move(task);
}

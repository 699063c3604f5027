// The update offer and its download: the reading and version rules as tables, the check
// against the sample panel behind TLS (trusted only on an https base), the postponement, and
// the download from a local server that cuts the body mid-way, resumes with "Range" and
// "If-Range", moves to the next address after 30 s without data, refuses a wrong hash and
// cleans old files.
#include "app/session_fixture.h"
#include "core/panel/update_download.h"
#include "platform/crypto/crypto.h"
#include "support/raw_http_peer.h"
#include "support/sample_panel_tls.h"

#include <QDir>
#include <QFile>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace session_testing;
using sample_panel::Answer;

namespace {

const std::string kHash(64, 'a');

Json offer(const std::string& version, Json extra = Json::object()) {
    Json u = Json::object({{"version", version}, {"build", 12}, {"size", 100}, {"sha256", kHash},
                           {"path", "/updates/korvane.exe"}});
    for (auto it = extra.begin(); it != extra.end(); ++it) u[it.key()] = it.value();
    return u;
}

TEST(AppUpdateRules, ReadsOffersByEveryRule) {
    struct Case {
        Json value;
        bool valid;
    };
    const std::vector<Case> cases = {
        {offer("2.0.10"), true},
        {offer("2.0.10-beta"), false},
        {offer("2.1", Json::object({{"size", 0}})), false},
        {offer("2.1", Json::object({{"size", "250"}})), true},
        {offer("2.1", Json::object({{"sha256", std::string(63, 'a')}})), false},
        {offer("2.1", Json::object({{"sha256", std::string(64, 'A')}})), true},
        {offer("2.1", Json::object({{"path", "relative"}})), false},
        {offer("2.1", Json::object({{"path", nullptr}, {"url", "ftp://x/y.exe"}})), false},
        {offer("2.1", Json::object({{"build", "x"}})), false},
        {offer("2.1", Json::object({{"build", 3.0}})), true},
        {Json::array(), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(AppUpdate::fromJson(cases[i].value).has_value(), cases[i].valid) << i;
    const auto ftp = AppUpdate::fromJson(offer("2.1", Json::object({{"url", "ftp://h/a.exe"}})));
    ASSERT_TRUE(ftp);
    EXPECT_EQ(ftp->url, "");
    EXPECT_EQ(ftp->path, "/updates/korvane.exe");
    EXPECT_EQ(ftp->sha256, QString::fromStdString(kHash));
}

TEST(AppUpdateRules, ComparesVersionsAndTime) {
    for (const char* newer : {"2.0.10", "2.0.9.1", "2.1", "3"}) EXPECT_TRUE(app_update::isNewerVersion(newer)) << newer;
    for (const char* older : {"2.0.9", "2.0.9.0", "1.9.99", "x", "99999999999999999999"})
        EXPECT_FALSE(app_update::isNewerVersion(older)) << older;
    const qint64 h = 3600'000;
    EXPECT_TRUE(app_update::dueCheck(10 * h, 0));
    EXPECT_FALSE(app_update::dueCheck(10 * h, 5 * h));
    EXPECT_TRUE(app_update::dueCheck(10 * h, 11 * h));  // clock set back
    EXPECT_TRUE(app_update::snoozed("2.1.0", "2.1.0", 10 * h, 20 * h));
    EXPECT_FALSE(app_update::snoozed("2.1.0", "2.1.0", 10 * h, 34 * h));
    EXPECT_FALSE(app_update::snoozed("2.1.0", "2.1.0", 10 * h, 9 * h));
    EXPECT_FALSE(app_update::snoozed("2.1.0", "2.1", 10 * h, 11 * h));
    EXPECT_FALSE(app_update::updateSourceTrusted("windows", QStringLiteral("http://a")));
    EXPECT_TRUE(app_update::updateSourceTrusted("windows", QStringLiteral(" HTTPS://a")));
    EXPECT_FALSE(app_update::updateSourceTrusted("windows", std::nullopt));
    EXPECT_TRUE(app_update::updateSourceTrusted("android", std::nullopt));
    AppUpdate apk = *AppUpdate::fromJson(offer("2.1", Json::object({{"path", "/f.apk"}})));
    EXPECT_FALSE(app_update::updateFileFits("windows", apk));
    EXPECT_TRUE(app_update::updateFileFits("android", apk));
}

// The panel behind TLS as the only base, so the Windows rules accept its answers.
class UpdateCheckTest : public SessionFixture {
public:
    std::unique_ptr<testing_support::TlsRelay> tls;
    void startPanel() override {
        SessionFixture::startPanel();
        tls = std::make_unique<testing_support::TlsRelay>(panel->port());
        ASSERT_TRUE(tls->ok());
        qputenv("KORVANE_PANEL_BASES", tls->base().toUtf8());
    }
    UpdateCheckResult check(bool user = false) {
        std::optional<UpdateCheckResult> r;
        async::launch([&]() -> QCoro::Task<void> { r = co_await session->checkUpdate(user); });
        EXPECT_TRUE(drive([&] { return r.has_value(); }));
        return r.value_or(UpdateCheckResult::busy);
    }
};

TEST_F(UpdateCheckTest, PublishesByTheRules) {
    session->macAddress = "02:00:00:00:00:01";
    panel->setUpdateOffer(offer("2.1.0"));
    EXPECT_EQ(check(), UpdateCheckResult::available);
    ASSERT_TRUE(session->updateOffer.value());
    EXPECT_EQ(session->updateOffer.value()->version, "2.1.0");
    EXPECT_EQ(panel->hits("/app_update").size(), 1u);
    EXPECT_EQ(panel->hits("/app_update")[0].form, "v2");

    // Within 6 h a periodic check waits; a user check asks at once.
    EXPECT_EQ(check(), UpdateCheckResult::deferred);
    EXPECT_EQ(panel->hits("/app_update").size(), 1u);

    // Postponed: hidden for 24 h from periodic checks, shown to the user.
    testing_support::await(session->snoozeUpdate(*session->updateOffer.value()));
    EXPECT_FALSE(session->updateOffer.value());
    clock.advance(std::chrono::hours(7));
    EXPECT_EQ(check(), UpdateCheckResult::deferred);
    EXPECT_FALSE(session->updateOffer.value());
    EXPECT_EQ(check(true), UpdateCheckResult::available);
    clock.advance(std::chrono::hours(20));
    EXPECT_EQ(check(), UpdateCheckResult::available);

    // A required offer is always published; an older offer clears the published one.
    panel->setUpdateOffer(offer("1.9.99"));
    EXPECT_EQ(check(true), UpdateCheckResult::noOffer);
    EXPECT_FALSE(session->updateOffer.value());

    // Busy, background and bad answers.
    session->foreground = false;
    EXPECT_EQ(check(true), UpdateCheckResult::deferred);
    session->foreground = true;
    panel->script("/app_update", Answer::json(Json::object({{"status", "ok"}})));
    EXPECT_EQ(check(true), UpdateCheckResult::failed);
    panel->script("/app_update", Answer::json(Json::object({{"status", "error"}})));
    EXPECT_EQ(check(true), UpdateCheckResult::failed);
    panel->setUpdateOffer(offer("2.2", Json::object({{"path", "/f.apk"}})));
    EXPECT_EQ(check(true), UpdateCheckResult::failed);
    bool first = false;
    async::launch([&]() -> QCoro::Task<void> {
        co_await session->checkUpdate(true);
        first = true;
    });
    EXPECT_EQ(testing_support::await(session->checkUpdate(true)), UpdateCheckResult::busy);
    ASSERT_TRUE(drive([&] { return first; }));
}

TEST_F(UpdateCheckTest, AnHttpBaseIsNotTrustedOnWindows) {
    qputenv("KORVANE_PANEL_BASES", panel->base().toUtf8());
    makeSession();
    panel->setUpdateOffer(offer("2.1.0"));
    EXPECT_EQ(check(true), UpdateCheckResult::failed);
    EXPECT_FALSE(session->updateOffer.value());
    EXPECT_EQ(session->lastUpdateCheck, 0);
}

TEST_F(UpdateCheckTest, FallbackOriginsStartAtTheLastGoodBase) {
    qputenv("KORVANE_PANEL_BASES", "https://a.example/v/,http://b.example:81/x,nonsense,https://a.example/other");
    makeSession();
    EXPECT_EQ(session->updateFallbackOrigins(),
              (QStringList{"https://a.example", "http://b.example:81"}));
}

// A file server that can cut a body after some bytes, answer 200 to a range, or stall (until
// it stops or is resumed).
class FileServer {
public:
    std::string bytes;
    std::atomic<int> cutAfter{-1};      // close the connection after this many body bytes, once
    std::atomic<int> stallAfter{-1};    // stop sending after this many bytes until stopped
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> seen;  // Range, If-Range

    FileServer() {
        server.Get("/f/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                seen.emplace_back(req.get_header_value("Range"), req.get_header_value("If-Range"));
            }
            // The library answers a "Range" itself (206 and "Content-Range") from the whole
            // content; offsets below are offsets in the file.
            const std::string body = bytes;
            const int cut = cutAfter.exchange(-1);
            const int stall = stallAfter.exchange(-1);
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [this, body, cut, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         std::size_t n = std::min<std::size_t>(4096, body.size() - offset);
                                         if (cut >= 0 && offset >= std::size_t(cut)) return false;
                                         if (cut >= 0) n = std::min(n, std::size_t(cut) - offset);
                                         if (stall >= 0 && offset >= std::size_t(stall) && !resumed) {
                                             std::unique_lock lock(mutex);
                                             wake.wait(lock, [this] { return stopping || resumed; });
                                             if (stopping) return false;
                                         }
                                         if (stall >= 0 && !resumed) n = std::min(n, std::size_t(stall) - offset);
                                         sink.write(body.data() + offset, n);
                                         return true;
                                     });
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FileServer() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        server.stop();
        thread.join();
    }
    QString url(const char* name) const { return QStringLiteral("http://127.0.0.1:%1/f/%2").arg(port).arg(name); }
    // A stalled body goes on.
    void resume() {
        {
            std::lock_guard lock(mutex);
            resumed = true;
        }
        wake.notify_all();
    }
    std::condition_variable wake;
    bool stopping = false;
    bool resumed = false;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

class DownloadTest : public ::testing::Test {
public:
    ManualClock& clock = sharedClock();
    QTemporaryDir dir;
    FileServer files;
    std::unique_ptr<UpdateDownloader> dl;
    void SetUp() override {
        files.bytes.resize(300'000);
        for (std::size_t i = 0; i < files.bytes.size(); ++i) files.bytes[i] = char((i * 131) % 251);
        dl = std::make_unique<UpdateDownloader>(dir.filePath("updates"));
    }
    void TearDown() override {
        dl.reset();
        settle();
    }
    AppUpdate offerFor(const QString& url, const QString& sha = QString()) {
        Json u = Json::object({{"version", "2.1.0"},
                               {"build", 1},
                               {"size", files.bytes.size()},
                               {"sha256", (sha.isEmpty() ? crypto::sha256(QByteArray::fromStdString(files.bytes)).toHex()
                                                         : sha.toLatin1())
                                              .toStdString()},
                               {"url", url.toStdString()}});
        return *AppUpdate::fromJson(u);
    }
    // The offer of the test's file at a url and a path.
    AppUpdate offerAt(const QString& url, const QString& path) {
        const AppUpdate o = offerFor(url);
        Json u = Json::object({{"version", "2.1.0"}, {"build", 1}, {"size", o.size}, {"sha256", o.sha256.toStdString()},
                               {"url", url.toStdString()}, {"path", path.toStdString()}});
        return *AppUpdate::fromJson(u);
    }
    std::optional<QString> run(const AppUpdate& o, QStringList origins = {}, std::vector<double>* progress = nullptr,
                               std::chrono::milliseconds step = std::chrono::milliseconds(0)) {
        bool done = false;
        std::optional<QString> out;
        async::launch([&]() -> QCoro::Task<void> {
            UpdateDownloader::Progress report = [progress](double f) {
                if (progress) progress->push_back(f);
            };
            out = co_await dl->download(o, origins, report);
            done = true;
        });
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (step.count() > 0) clock.advance(step);
        }
        EXPECT_TRUE(done);
        return out;
    }
};

TEST_F(DownloadTest, ACutDownloadResumesWithRangeAndIfRange) {
    const AppUpdate o = offerFor(files.url("k.exe"));
    files.cutAfter = 120'000;
    EXPECT_EQ(run(o), std::nullopt);
    const QString part = dl->partPath(o);
    ASSERT_TRUE(QFileInfo::exists(part));
    const qint64 kept = QFileInfo(part).size();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 120'000);

    std::vector<double> progress;
    const auto file = run(o, {}, &progress);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, dl->dir + "/2.1.0-any.exe");
    EXPECT_FALSE(QFileInfo::exists(part));
    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), files.bytes);
    ASSERT_EQ(files.seen.size(), 2u);
    EXPECT_EQ(files.seen[0].first, "");
    EXPECT_EQ(files.seen[1].first, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(files.seen[1].second, "\"" + o.sha256.toStdString() + "\"");
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    // A finished file that verifies is handed out without a request.
    EXPECT_EQ(run(o), file);
    EXPECT_EQ(files.seen.size(), 2u);
}

TEST_F(DownloadTest, APartLongerThanTheOfferIsDroppedBeforeTheRequest) {
    const AppUpdate o = offerFor(files.url("k.exe"));
    QDir().mkpath(dl->dir);
    QFile part(dl->partPath(o));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(QByteArray(400'000, 'x'));
    part.close();
    const auto file = run(o);
    ASSERT_EQ(files.seen.size(), 1u);
    EXPECT_EQ(files.seen[0].first, "");
    ASSERT_TRUE(file);
    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), files.bytes);
}

TEST_F(DownloadTest, AWrongHashIsRefusedAndTheFileRemoved) {
    const AppUpdate o = offerFor(files.url("k.exe"), QString(64, QLatin1Char('0')));
    EXPECT_EQ(run(o), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(dl->partPath(o)));
    EXPECT_FALSE(QFileInfo::exists(dl->finishedPath(o)));
    EXPECT_EQ(files.seen.size(), 1u);
}

TEST_F(DownloadTest, AStallMovesToTheNextAddressKeepingWhatWasWritten) {
    // Two different addresses of the same file: the offer's url and the path on an origin.
    AppUpdate o = offerFor(files.url("a.exe"));
    Json u = Json::object({{"version", "2.1.0"}, {"build", 1}, {"size", o.size}, {"sha256", o.sha256.toStdString()},
                           {"url", o.url.toStdString()}, {"path", "/f/b.exe"}});
    o = *AppUpdate::fromJson(u);
    const QString origin = QStringLiteral("http://127.0.0.1:%1/").arg(files.port);
    ASSERT_EQ(UpdateDownloader::_addresses(o, {origin}).size(), 2);
    files.stallAfter = 100'000;

    std::vector<double> progress;
    bool done = false;
    std::optional<QString> file;
    async::launch([&]() -> QCoro::Task<void> {
        UpdateDownloader::Progress report = [&progress](double f) { progress.push_back(f); };
        const QStringList origins{origin};
        file = co_await dl->download(o, origins, report);
        done = true;
    });
    // Virtual time stands still until the first body has stalled at its 100,000th byte.
    const double stalledAt = 100'000.0 / double(o.size);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !progress.empty() && progress.back() == stalledAt; }));
    settle(50);
    ASSERT_EQ(progress.back(), stalledAt);
    const std::size_t reportsBeforeStall = progress.size();

    // Just under the idle limit nothing moves; at 30 s the next address takes over.
    clock.advance(std::chrono::milliseconds(29'999));
    settle(50);
    EXPECT_FALSE(done);
    EXPECT_EQ(files.seen.size(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return done; }));

    ASSERT_TRUE(file);
    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), files.bytes);
    EXPECT_FALSE(QFileInfo::exists(dl->partPath(o)));
    ASSERT_EQ(files.seen.size(), 2u);
    EXPECT_EQ(files.seen[0].first, "");
    EXPECT_EQ(files.seen[1].first, "bytes=100000-");
    EXPECT_EQ(files.seen[1].second, "\"" + o.sha256.toStdString() + "\"");
    // The second address continued from what was written: no report went back below it.
    ASSERT_GT(progress.size(), reportsBeforeStall);
    for (std::size_t i = reportsBeforeStall; i < progress.size(); ++i) EXPECT_GT(progress[i], stalledAt) << i;
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(DownloadTest, NamesAddressesAndCleanUp) {
    AppUpdate o = offerFor("https://h/x/file.EXE");
    EXPECT_EQ(UpdateDownloader::_ext(o), ".exe");
    o.abi = "x86/64";
    EXPECT_EQ(UpdateDownloader::_stem(o), "2.1.0-x8664");
    o.url = "https://h/x/.hidden";
    EXPECT_EQ(UpdateDownloader::_ext(o), ".apk");
    o.url = "https://h/u.exe";
    o.path = "/p/u.exe";
    EXPECT_EQ(UpdateDownloader::_addresses(o, {"https://a/", "https://b", "https://c"}),
              (QStringList{"https://h/u.exe", "https://a/p/u.exe", "https://b/p/u.exe"}));
    o.url.clear();
    o.path.clear();
    EXPECT_TRUE(UpdateDownloader::_addresses(o, {}).isEmpty());
    EXPECT_EQ(UpdateDownloader::_rangeStart(QStringLiteral("bytes 40-99/100")), 40);
    EXPECT_EQ(UpdateDownloader::_rangeStart(std::nullopt), std::nullopt);

    QDir().mkpath(dl->dir);
    for (const char* n : {"2.1.0-any.exe", "2.1.0-any.part", "2.0.8-any.exe", "2.0.9-any.part", "notes.txt"}) {
        QFile f(dl->dir + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    testing_support::await(dl->cleanupInstalled());
    EXPECT_EQ(QDir(dl->dir).entryList(QDir::Files), (QStringList{"2.1.0-any.exe", "2.1.0-any.part", "notes.txt"}));
    testing_support::await(dl->cleanup("2.1.0"));
    EXPECT_EQ(QDir(dl->dir).entryList(QDir::Files), (QStringList{"2.1.0-any.exe", "2.1.0-any.part"}));
}

TEST_F(DownloadTest, ASecondStartOfTheSameOfferJoinsTheOneInFlight) {
    const AppUpdate o = offerFor(files.url("k.exe"));
    files.stallAfter = 100'000;
    const double stalledAt = 100'000.0 / double(o.size);
    std::vector<double> first, second;
    std::optional<QString> a, b;
    bool aDone = false, bDone = false;
    const auto start = [&](std::vector<double>& progress, std::optional<QString>& out, bool& done) {
        async::launch([&]() -> QCoro::Task<void> {
            UpdateDownloader::Progress report = [&progress](double f) { progress.push_back(f); };
            out = co_await dl->download(o, {}, report);
            done = true;
        });
    };
    start(first, a, aDone);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !first.empty() && first.back() == stalledAt; }));
    // The prompt closed and opened again: a second "Update" while the first download runs.
    start(second, b, bDone);
    ASSERT_EQ(second, std::vector<double>{stalledAt}) << "it hears at once where the download stands";
    files.resume();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return aDone && bDone; }));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(files.seen.size(), 1u) << "one request for both";
    EXPECT_GT(second.size(), 2u);
    EXPECT_DOUBLE_EQ(first.back(), 1.0);
    EXPECT_DOUBLE_EQ(second.back(), 1.0);
    QFile f(*a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), files.bytes);
    // Once it ended, a start is a download of its own again: the finished file, at once.
    EXPECT_EQ(run(o), a);
    EXPECT_EQ(files.seen.size(), 1u);
}

// A peer that sends forever, or whose Content-Length or Content-Range reaches past the offered
// size: the download ends at once with no part file, no further address is tried and the peer
// is hung up on, having written hardly more than the offered size.
TEST_F(DownloadTest, ABodyPastTheOfferedSizeEndsTheDownloadAtOnce) {
    using testing_support::RawPeer;
    const auto lie = [](std::string head) {
        return [head](RawPeer::Connection& c) {
            if (c.send(head + "\r\n" + std::string(100, 'x'))) c.hold();
        };
    };
    struct Case {
        const char* name;
        RawPeer::Serve serve;
        int partBefore;  // bytes of the part file before the download
    };
    const std::vector<Case> cases = {
        {"endless 200",
         [](RawPeer::Connection& c) {
             if (c.send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")) c.sendForever(std::string(64 << 10, 'e'));
         },
         0},
        {"200 of 2 GiB", lie("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n"), 0},
        {"206 of a 2 GiB file", lie("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-2147483647/2147483648\r\nContent-Length: 2147483548\r\n"),
         100},
        {"206 longer than the rest", lie("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-299999/300000\r\nContent-Length: 2147483548\r\n"),
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(c.serve);
        const AppUpdate o = offerAt(peer.url("/a.exe"), "/b.exe");
        const QStringList origins{peer.url("")};
        ASSERT_EQ(UpdateDownloader::_addresses(o, origins).size(), 2);
        QDir().mkpath(dl->dir);
        UpdateDownloader::_delete(dl->partPath(o));
        if (c.partBefore > 0) {
            QFile part(dl->partPath(o));
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            part.write(QByteArray::fromStdString(files.bytes.substr(0, std::size_t(c.partBefore))));
        }
        std::vector<double> progress;
        EXPECT_EQ(run(o, origins, &progress), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(dl->partPath(o)));
        EXPECT_FALSE(QFileInfo::exists(dl->finishedPath(o)));
        EXPECT_EQ(peer.requests(), 1);
        for (const double p : progress) EXPECT_LE(p, 1.0);
        if (c.partBefore > 0 || std::string(c.name) == "200 of 2 GiB") {
            EXPECT_TRUE(progress.empty()) << "refused before its body";
        }
        EXPECT_TRUE(testing_support::pumpUntil([&] { return peer.ended() == 1; }));
        EXPECT_LT(peer.sent(), o.size + (64ll << 20));
    }
}

// A peer that sends a byte every five seconds passes every pause limit, but not the least pace:
// after a minute the next address continues from what it sent.
TEST_F(DownloadTest, ATrickleIsLeftForTheNextAddressAfterAMinute) {
    using testing_support::RawPeer;
    const std::string& bytes = files.bytes;
    RawPeer trickling([&bytes](RawPeer::Connection& c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n")) return;
        for (std::size_t i = 0; c.nextStep() && c.send(bytes.substr(i, 1)); ++i) {
        }
    });
    const AppUpdate o = offerAt(trickling.url("/a.exe"), "/f/b.exe");
    const QStringList origins{QStringLiteral("http://127.0.0.1:%1").arg(files.port)};
    std::vector<double> progress;
    bool done = false;
    std::optional<QString> file;
    async::launch([&]() -> QCoro::Task<void> {
        UpdateDownloader::Progress report = [&progress](double f) { progress.push_back(f); };
        file = co_await dl->download(o, origins, report);
        done = true;
    });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return trickling.requests() == 1; }));
    const auto moved = [&] {
        std::lock_guard lock(files.mutex);
        return !files.seen.empty();
    };
    // Each step: one more byte, then five seconds; a byte the download no longer takes shows
    // that it moved on.
    int step = 0;
    for (; step < 30; ++step) {
        trickling.allow();
        const std::size_t want = std::size_t(step + 1);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return progress.size() >= want || moved(); }));
        if (moved()) break;
        ASSERT_EQ(progress.size(), want);
        clock.advance(std::chrono::seconds(5));
    }
    EXPECT_EQ(step, 12) << "a minute of five-second steps";
    ASSERT_TRUE(testing_support::pumpUntil([&] { return done; }));
    ASSERT_TRUE(file);
    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), files.bytes);
    ASSERT_EQ(files.seen.size(), 1u);
    EXPECT_EQ(files.seen[0].first, "bytes=12-");
}

TEST_F(DownloadTest, NoFolderAndNoOversizedOfferIsEverFetched) {
    const AppUpdate o = offerFor(files.url("k.exe"));
    // Without an application-support folder there is no updates folder, not even at the root,
    // and the clean-ups never take the working folder for it.
    QTemporaryDir cwd;
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    QFile stray(QStringLiteral("2.0.1-any.exe"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    dl = std::make_unique<UpdateDownloader>(QString());
    EXPECT_EQ(run(o), std::nullopt);
    testing_support::await(dl->cleanupInstalled());
    testing_support::await(dl->cleanup(QString()));
    EXPECT_TRUE(QFileInfo::exists(cwd.filePath(QStringLiteral("2.0.1-any.exe"))));
    EXPECT_EQ(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"2.0.1-any.exe"});
    ASSERT_TRUE(QDir::setCurrent(was));

    // An offer larger than any update is not downloaded.
    dl = std::make_unique<UpdateDownloader>(dir.filePath("updates"));
    dl->maxSize = o.size - 1;
    EXPECT_EQ(run(o), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(dl->dir));
    EXPECT_TRUE(files.seen.empty());
    EXPECT_EQ(UpdateDownloader(QStringLiteral("x")).maxSize, 1ll << 30);
}

}  // namespace

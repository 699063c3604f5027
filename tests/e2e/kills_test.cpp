// The real program killed with SIGKILL in the middle of its writes, and started again: the
// catalogue cache of a list of 100,000 titles, a watched channel in the store. The moment is
// hit exactly: strace stops the program at a chosen write of a chosen file and delivers the
// SIGKILL there (its syscall tampering), so nothing depends on timing.
#include "core/catalog/list_cache.h"
#include "real_window.h"

#include <sqlite3.h>

namespace {

// The program's data under the test's folder.
struct Paths {
    QString data;
    QString list;   // the list's cache folder
    QString store;  // the preference store
};

class Killed : public RealWindow {
public:
    sample_provider::Options providerOptions() const override {
        sample_provider::Options po;
        po.username = "kv-viewer-4821";
        po.password = "S3cr3t-Pa55w0rd";
        po.shape.live = 2000;
        po.shape.vod = 80000;
        po.shape.series = 20000;
        return po;
    }

    Paths paths() const {
        const QString url = QString::fromStdString(panel->deviceAnswer()["urls"][0]["url"].get<std::string>());
        const auto login = XtreamLogin::fromUrl(url);
        EXPECT_TRUE(login);
        return {dir.path(), dir.filePath(QStringLiteral("lists/") + list_cache::listKey(login.value_or(XtreamLogin{}))),
                dir.filePath(QStringLiteral("prefs.sqlite"))};
    }

    // strace arguments that kill the traced program at the n-th call of a system call on a
    // file (counted from when it is traced); the calls, with up to 64 KB of each buffer, go to
    // the trace log.
    QStringList killAt(const QString& syscall, const QString& file, int n) const {
        return {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("65536"), QStringLiteral("-o"), traceLog(), QStringLiteral("-e"),
                QStringLiteral("trace=") + syscall, QStringLiteral("-P"), file, QStringLiteral("-e"),
                QStringLiteral("inject=%1:signal=KILL:when=%2").arg(syscall).arg(n)};
    }

    // Waits until the program is gone; true when a signal ended it.
    bool waitForKill(int ms) {
        if (!app.waitForFinished(ms)) return false;
        return app.exitStatus() == QProcess::CrashExit || app.exitCode() == 128 + SIGKILL;
    }

    void stopProgram() {
        app.kill();
        app.waitForFinished(5000);
    }

    // What strace saw of the traced calls and of the signals that reached the program; kept
    // outside the program's folder, which is scanned for secrets.
    QString traceLog() const { return traceDir.filePath(QStringLiteral("strace.txt")); }

    void TearDown() override {
        RealWindow::TearDown();
        if (!HasFailure()) return;
        QFile log(traceLog());
        if (!log.open(QIODevice::ReadOnly)) return;
        // The calls carry up to 64 KB of data each: the end of each line is enough.
        std::fprintf(stderr, "strace's log:\n");
        for (const QByteArray& line : log.readAll().split('\n')) std::fprintf(stderr, "%s\n", line.left(300).constData());
    }

    QTemporaryDir traceDir;
};

std::size_t vodCount(const list_cache::CacheRead& cache) {
    return std::get<std::vector<VodItem>>(cache.models.at(QStringLiteral("vod"))).size();
}
const std::vector<VodItem>& films(const list_cache::CacheRead& cache) {
    return std::get<std::vector<VodItem>>(cache.models.at(QStringLiteral("vod")));
}
const std::vector<LiveStream>& channels(const list_cache::CacheRead& cache) {
    return std::get<std::vector<LiveStream>>(cache.models.at(QStringLiteral("live")));
}

// "ok" when SQLite finds the store file whole.
std::string integrity(const QString& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

}  // namespace

// Killed while the first cache of the list is written: no cache is read at the next start
// (the parts written so far do not pass for one), the catalogue is fetched again, home is
// reached and the cache then written is whole.
TEST_F(Killed, WhileTheFirstCacheIsWrittenTheNextStartHasNoneAndFetchesAgain) {
    const Paths p = paths();
    // The second write of the films' temporary file: its head is written, its items not yet.
    launcher = QStringList{QStringLiteral("strace")} + killAt(QStringLiteral("write"), p.list + QStringLiteral("/vod.json.tmp"), 2);
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForKill(240000)) << "the program was not stopped at the cache's write";
    EXPECT_TRUE(QFileInfo::exists(p.list + QStringLiteral("/vod.json.tmp"))) << "not killed inside the write";
    EXPECT_FALSE(QFileInfo::exists(p.list + QStringLiteral("/vod.json")));
    EXPECT_FALSE(list_cache::readCacheDir(p.list)) << "a half-written cache passed for one";

    launcher.clear();
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 120000)) << "the program did not start again";
    std::optional<list_cache::CacheRead> cache;
    EXPECT_TRUE(waitUntil([&] { return bool(cache = list_cache::readCacheDir(p.list)); }, 240000, 500)) << "no whole cache after the restart";
    if (cache) {
        EXPECT_EQ(vodCount(*cache), 80000u);
    }
    EXPECT_GE(provider->requests("get_vod_streams"), 2) << "the films were not fetched again";
    stopProgram();
    expectNoSecretsWritten();
}

// Killed while a refresh replaces a whole cache: each part file is the old one or the new one,
// whole; the next start reads that cache and reaches home.
TEST_F(Killed, WhileACacheIsReplacedEachPartStaysOldOrNewAndTheNextStartReadsIt) {
    const Paths p = paths();
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 120000));
    std::optional<list_cache::CacheRead> old;
    ASSERT_TRUE(waitUntil([&] { return bool(old = list_cache::readCacheDir(p.list)); }, 240000, 500)) << "the first cache was not written";
    stopProgram();

    // The provider's catalogue changes; the next start opens the cache and refreshes it.
    sample_provider::CatalogueShape shape = providerOptions().shape;
    shape.seed = 7;
    provider->setShape(shape);
    launcher = QStringList{QStringLiteral("strace")} + killAt(QStringLiteral("write"), p.list + QStringLiteral("/vod.json.tmp"), 2);
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForKill(240000)) << "the program was not stopped at the cache's write";
    EXPECT_TRUE(QFileInfo::exists(p.list + QStringLiteral("/vod.json.tmp"))) << "not killed inside the write";

    const std::optional<list_cache::CacheRead> after = list_cache::readCacheDir(p.list);
    ASSERT_TRUE(after) << "the cache broke";
    EXPECT_EQ(vodCount(*after), 80000u);
    EXPECT_TRUE(films(*after) == films(*old)) << "the films' file is not the old one";
    EXPECT_FALSE(channels(*after) == channels(*old)) << "the channels' file written before the kill is not the new one";

    launcher.clear();
    const int before = provider->requests("get_vod_streams");
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 120000)) << "the program did not start on the cache";
    // The refresh of the restart completes the cache with the new films.
    std::optional<list_cache::CacheRead> renewed;
    EXPECT_TRUE(waitUntil([&] {
        renewed = list_cache::readCacheDir(p.list);
        return renewed && !(films(*renewed) == films(*old));
    }, 240000, 500)) << "the refresh after the restart did not write the new cache";
    EXPECT_GT(provider->requests("get_vod_streams"), before);
    stopProgram();
    expectNoSecretsWritten();
}

// Killed while the store records a channel just watched (SQLite's journal half written): the
// store is whole at the next start and holds the channels watched before, or those and the
// new one.
TEST_F(Killed, WhileAWatchedChannelIsStoredTheStoreKeepsThePreviousOrTheNewEntry) {
    const Paths p = paths();
    const QString listKey = p.list.section(QLatin1Char('/'), -1);
    auto recents = [&] {
        auto prefs = AppPrefs::create(std::make_unique<Store>(p.store));
        prefs->listScope = listKey;
        return prefs->recentsLive();
    };
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 120000));
    // Live television from home's first card: the channel plays in the preview and is stored
    // as watched, and its row in the channel list has the focus.
    key(QStringLiteral("Return"));
    QStringList previous;
    ASSERT_TRUE(waitUntil([&] { return !(previous = recents()).isEmpty(); }, 60000)) << "no channel was stored as watched";
    ASSERT_EQ(previous.size(), 1);
    const QString wal = p.store + QStringLiteral("-wal");
    // The page's other writes of its opening (its category, the log) come and go first: the
    // kill must stop the write of the next channel, so wait until the journal is still.
    {
        QElapsedTimer still, limit;
        limit.start();
        auto stamp = [&] {
            const QFileInfo f(wal);
            return std::pair(f.size(), f.lastModified());
        };
        auto last = stamp();
        still.start();
        while (still.elapsed() < 2000 && limit.elapsed() < 30000) {
            QThread::msleep(100);
            if (const auto now = stamp(); now != last) {
                last = now;
                still.restart();
            }
        }
        ASSERT_GE(still.elapsed(), 2000) << "the store never stopped writing";
    }
    QProcess tracer;
    tracer.start(QStringLiteral("strace"), QStringList{QStringLiteral("-p"), QString::number(programPid())} +
                                               killAt(QStringLiteral("pwrite64"), wal, 2));
    ASSERT_TRUE(tracer.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] {
        tracer.waitForReadyRead(50);
        return tracer.readAllStandardError().contains("attached") || tracer.state() != QProcess::Running;
    }, 20000)) << "strace did not attach";
    ASSERT_EQ(tracer.state(), QProcess::Running);
    ASSERT_EQ(app.state(), QProcess::Running) << "killed before the next channel was chosen";
    // The next channel of the list plays in the preview: its entry goes to the store's
    // journal, and the second piece written there (the page after the frame's header) never
    // arrives. That page held the new list, the next channel before the first.
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitForKill(60000)) << "the program was not stopped at the store's write";
    tracer.waitForFinished(5000);
    QFile traced(traceLog());
    ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(traced.readAll().contains(QStringLiteral("\\\",\\\"%1\\\"]").arg(previous.first()).toUtf8()))
        << "the write stopped was not the new list of watched channels";

    EXPECT_EQ(integrity(p.store), "ok");
    const QStringList now = recents();
    EXPECT_TRUE(now == previous || (now.size() == previous.size() + 1 && now.mid(1) == previous))
        << "the watched channels are neither the old list nor the old list and the new one: " << now.join(',').toStdString();

    startProgram();
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 120000)) << "the program did not start on the store";
    stopProgram();
    EXPECT_EQ(integrity(p.store), "ok");
    expectNoSecretsWritten();
}

namespace {

// The program traced for its renames and syncs (strace, with the paths of the file handles).
class Traced : public Killed {
public:
    sample_provider::Options providerOptions() const override { return RealWindow::providerOptions(); }
};

}  // namespace

// A power loss, unlike a kill, also loses what the disk has not been told to keep: after the
// cache's renames the program syncs the list's folder, so that its entries name the new parts
// (or, before the sync, the old ones) and never point at nothing.
TEST_F(Traced, TheListFolderIsSyncedAfterTheCacheIsRenamedIntoPlace) {
    const Paths p = paths();
    launcher = {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), traceLog(),
                QStringLiteral("-e"), QStringLiteral("trace=rename,renameat,renameat2,fsync,fdatasync")};
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return bool(list_cache::readCacheDir(p.list)); }, 120000, 200)) << "the cache was not written";
    // The sync follows the last rename at once; the trace holds it when the program ends.
    QThread::msleep(500);
    stopProgram();
    QFile log(traceLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    qsizetype lastRename = -1, folderSync = -1;
    const QList<QByteArray> lines = log.readAll().split('\n');
    const QByteArray folder = QFile::encodeName(p.list);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.contains("rename") && line.contains(folder + "/series.json\"") && line.contains(" = 0")) lastRename = i;
        if (line.contains("fsync(") && line.contains("<" + folder + ">") && line.contains(" = 0")) folderSync = i;
    }
    ASSERT_GE(lastRename, 0) << "the series part was never renamed into place";
    EXPECT_GT(folderSync, lastRename) << "the list's folder was not synced after its renames";
}

// Everything the program writes into its data folder is the user's alone: the folder and every
// folder in it 0700, every file 0600 (the preference store and the journals SQLite makes beside
// it, the list's cache, an update's download), whatever the umask. The session runs against the
// sample panel and the sample provider on 127.0.0.1 up to home, with its cache written.
#include "app/session_fixture.h"
#include "core/catalog/list_cache.h"
#include "core/panel/update_download.h"
#include "platform/crypto/crypto.h"
#include "platform/fs/fs.h"

#include <QDirIterator>
#include <sys/stat.h>

using namespace session_testing;

namespace {

class DataFolder : public SessionFixture {
public:
    mode_t umaskWas = ::umask(022);
    ~DataFolder() override { ::umask(umaskWas); }
};

int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace

TEST_F(DataFolder, TheProgramsFoldersAre0700AndItsFiles0600) {
    // The program's own data folder, which the start makes, and everything in it.
    qputenv("KORVANE_DATA_DIR", dir.filePath("support").toUtf8());
    const QString support = fs::appSupportDir();
    qunsetenv("KORVANE_DATA_DIR");
    ASSERT_FALSE(support.isEmpty());
    dropSession();
    prefs = AppPrefs::create(std::make_unique<Store>(support + "/prefs.sqlite"));
    session = AppSession::create(support + "/lists", log, PlatformInfo::current(), prefs);
    session->randomMinutes = [] { return 0; };
    ASSERT_TRUE(reachHome());
    const QString list = support + "/lists/" + list_cache::listKey(*XtreamLogin::fromUrl(listUrl()));
    ASSERT_TRUE(drive([&] { return list_cache::readCacheDir(list).has_value(); })) << "the cache was not written";
    log.add(AppLog::loadError, "a failure to keep", std::nullopt, "here");
    log.persist();
    ASSERT_FALSE(prefs->errorQueue().isEmpty());

    // An update's download, whole.
    const QByteArray bytes(200'000, 'u');
    const QString path = panel->serveFile("korvane-setup.exe", bytes);
    const auto offer = AppUpdate::fromJson(Json::object({{"version", "2.1.0"},
                                                         {"build", 1},
                                                         {"size", bytes.size()},
                                                         {"sha256", crypto::sha256(bytes).toHex().toStdString()},
                                                         {"url", (panel->base() + path).toStdString()}}));
    ASSERT_TRUE(offer);
    UpdateDownloader downloader(support + "/updates");
    std::optional<std::optional<QString>> downloaded;
    async::launch([&]() -> QCoro::Task<void> {
        auto running = downloader.download(*offer, {}, {});
        downloaded = co_await std::move(running);
    });
    ASSERT_TRUE(drive([&] { return downloaded.has_value(); }));
    ASSERT_TRUE(*downloaded) << "the update was not downloaded";

    QStringList seen;
    EXPECT_EQ(modeOf(support), 0700);
    QDirIterator it(support, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString name = p.mid(support.size() + 1);
        seen << name;
        EXPECT_EQ(modeOf(p), it.fileInfo().isDir() ? 0700 : 0600) << name.toStdString();
    }
    for (const char* expected : {"prefs.sqlite", "prefs.sqlite-wal", "prefs.sqlite-shm", "lists", "updates"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(expected))) << expected << " is missing: " << seen.join(", ").toStdString();
    EXPECT_TRUE(seen.contains(list.mid(support.size() + 1) + "/vod.json"));
    EXPECT_TRUE(seen.contains(QFileInfo(**downloaded).filePath().mid(support.size() + 1))) << seen.join(", ").toStdString();
}

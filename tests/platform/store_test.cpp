#include "platform/store/store.h"

#include "platform/fs/fs.h"
#include "support/small_disk.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("prefs.sqlite")); }
};

// A second, raw connection on the same file: what another process would see.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~Raw() { sqlite3_close(db); }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    QString text(const char* sql) {
        sqlite3_stmt* s = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
};

}  // namespace

TEST_F(StoreTest, ValuesOfEachTypeSurviveAReopen) {
    const QString unicode = QStringLiteral("Ünïcødé ✓ \U0001F600");
    {
        Store store(path());
        ASSERT_TRUE(store.isOpen()) << store.lastError().toStdString();
        EXPECT_TRUE(store.setText(QStringLiteral("name"), unicode));
        EXPECT_TRUE(store.setText(QStringLiteral("empty"), QString()));
        EXPECT_TRUE(store.setInt(QStringLiteral("big"), std::numeric_limits<qint64>::min()));
        EXPECT_TRUE(store.setInt(QStringLiteral("zero"), 0));
        EXPECT_TRUE(store.setBool(QStringLiteral("on"), true));
        EXPECT_TRUE(store.setBool(QStringLiteral("off"), false));
        EXPECT_TRUE(store.setText(QStringLiteral("changed"), QStringLiteral("first")));
        EXPECT_TRUE(store.setInt(QStringLiteral("changed"), 7));  // a new type replaces the old
        EXPECT_TRUE(store.setText(QStringLiteral("gone"), QStringLiteral("x")));
        EXPECT_TRUE(store.remove(QStringLiteral("gone")));
        EXPECT_TRUE(store.remove(QStringLiteral("never there")));
    }
    Store store(path());
    ASSERT_TRUE(store.isOpen());
    EXPECT_EQ(store.getText(QStringLiteral("name")), unicode);
    EXPECT_EQ(store.getText(QStringLiteral("empty")), QString());
    EXPECT_EQ(store.getInt(QStringLiteral("big")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(store.getInt(QStringLiteral("zero")), 0);
    EXPECT_EQ(store.getBool(QStringLiteral("on")), true);
    EXPECT_EQ(store.getBool(QStringLiteral("off")), false);
    EXPECT_EQ(store.getInt(QStringLiteral("changed")), 7);
    EXPECT_FALSE(store.contains(QStringLiteral("gone")));
    EXPECT_EQ(store.keys(), (QStringList{QStringLiteral("big"), QStringLiteral("changed"), QStringLiteral("empty"),
                                         QStringLiteral("name"), QStringLiteral("off"), QStringLiteral("on"),
                                         QStringLiteral("zero")}));
    EXPECT_EQ(Raw(path()).text("PRAGMA journal_mode"), QStringLiteral("wal"));
}

TEST_F(StoreTest, TypedReadsOfAnotherTypeGiveNone) {
    Store store(path());
    store.setText(QStringLiteral("t"), QStringLiteral("1"));
    store.setInt(QStringLiteral("i"), 1);
    store.setBool(QStringLiteral("b"), true);
    EXPECT_FALSE(store.getInt(QStringLiteral("t")));
    EXPECT_FALSE(store.getBool(QStringLiteral("t")));
    EXPECT_FALSE(store.getText(QStringLiteral("i")));
    EXPECT_FALSE(store.getBool(QStringLiteral("i")));
    EXPECT_FALSE(store.getText(QStringLiteral("b")));
    EXPECT_FALSE(store.getInt(QStringLiteral("b")));
    EXPECT_FALSE(store.get(QStringLiteral("missing")));
    EXPECT_FALSE(store.getText(QStringLiteral("missing")));
    ASSERT_TRUE(store.get(QStringLiteral("b")));
    EXPECT_TRUE(std::holds_alternative<bool>(*store.get(QStringLiteral("b"))));
}

TEST_F(StoreTest, KeysAndValuesAreStoredVerbatim) {
    const QStringList odd = {
        QStringLiteral("it's"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("x'); DROP TABLE prefs; --"),
        QStringLiteral("%_*?[]"),
        QStringLiteral("  spaced  "),
        QString(),
    };
    {
        Store store(path());
        for (const QString& k : odd) ASSERT_TRUE(store.setText(k, k + QStringLiteral("' OR '1'='1"))) << k.toStdString();
    }
    Store store(path());
    for (const QString& k : odd) EXPECT_EQ(store.getText(k), k + QStringLiteral("' OR '1'='1")) << k.toStdString();
    EXPECT_EQ(store.keys().size(), odd.size());
}

TEST_F(StoreTest, EachWriteIsCommittedBeforeItReturns) {
    Store store(path());
    ASSERT_TRUE(store.setText(QStringLiteral("k"), QStringLiteral("v1")));
    Raw other(path());
    EXPECT_EQ(other.text("SELECT value FROM prefs WHERE key = 'k'"), QStringLiteral("v1"));
    ASSERT_TRUE(store.setText(QStringLiteral("k"), QStringLiteral("v2")));
    EXPECT_EQ(other.text("SELECT value FROM prefs WHERE key = 'k'"), QStringLiteral("v2"));
}

TEST_F(StoreTest, CheckpointLeavesEverythingInTheStoreFileAlone) {
    {
        Store store(path());
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(store.setInt(QStringLiteral("k%1").arg(i), i));
        ASSERT_GT(QFileInfo(path() + QStringLiteral("-wal")).size(), 0);
        ASSERT_TRUE(store.checkpoint());
        EXPECT_EQ(QFileInfo(path() + QStringLiteral("-wal")).size(), 0);
        // Copied now, without its journal, the file alone holds every write.
        ASSERT_TRUE(QFile::copy(path(), dir.filePath(QStringLiteral("copy.sqlite"))));
    }
    Store copy(dir.filePath(QStringLiteral("copy.sqlite")));
    EXPECT_EQ(copy.getInt(QStringLiteral("k49")), 49);
    Store closed(dir.filePath(QStringLiteral("missing/..")));
    EXPECT_FALSE(closed.checkpoint());
}

TEST_F(StoreTest, ClearAllOrByLiteralPrefix) {
    Store store(path());
    for (const char* k : {"live.a", "live.b", "live", "livex", "lib", "a%b.1", "axb.1", "a_b"})
        store.setInt(QString::fromLatin1(k), 1);
    ASSERT_TRUE(store.clear(QStringLiteral("live.")));
    // pattern characters in the prefix are plain characters
    ASSERT_TRUE(store.clear(QStringLiteral("a%")));
    EXPECT_EQ(store.keys(), (QStringList{QStringLiteral("a_b"), QStringLiteral("axb.1"), QStringLiteral("lib"),
                                         QStringLiteral("live"), QStringLiteral("livex")}));
    ASSERT_TRUE(store.clear());
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST_F(StoreTest, FailuresAreReported) {
    // A folder path through a regular file cannot be created.
    ASSERT_TRUE(fs::writeAtomic(dir.filePath(QStringLiteral("file")), "x"));
    Store blocked(dir.filePath(QStringLiteral("file/sub/prefs.sqlite")));
    EXPECT_FALSE(blocked.isOpen());
    EXPECT_FALSE(blocked.lastError().isEmpty());
    EXPECT_FALSE(blocked.setText(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(blocked.getText(QStringLiteral("k")));
    EXPECT_FALSE(blocked.clear());
    EXPECT_TRUE(blocked.keys().isEmpty());

    // A file that is not a database.
    ASSERT_TRUE(fs::writeAtomic(dir.filePath(QStringLiteral("junk.sqlite")), QByteArray(4096, 'j')));
    Store junk(dir.filePath(QStringLiteral("junk.sqlite")));
    EXPECT_FALSE(junk.isOpen());
    EXPECT_FALSE(junk.setBool(QStringLiteral("k"), true));

    // A write refused while another connection holds the file's write lock (this also
    // fails for root, unlike a read-only file).
    Store store(path());
    ASSERT_TRUE(store.setText(QStringLiteral("k"), QStringLiteral("old")));
    Raw other(path());
    ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
    EXPECT_FALSE(store.setText(QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_TRUE(store.lastError().contains(QStringLiteral("locked"))) << store.lastError().toStdString();
    EXPECT_FALSE(store.remove(QStringLiteral("k")));
    ASSERT_TRUE(other.exec("ROLLBACK"));
    EXPECT_EQ(store.getText(QStringLiteral("k")), QStringLiteral("old"));
    EXPECT_TRUE(store.setText(QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_EQ(store.getText(QStringLiteral("k")), QStringLiteral("new"));
}

int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The store holds the device key, the history and the PIN hash: its file and the journal files
// SQLite makes beside it are the user's alone, whatever the umask, and a store of an earlier
// version made readable by every user is closed to them at its next open.
TEST_F(StoreTest, TheFileAndItsJournalsAreTheUsersAlone) {
    const mode_t umaskWas = ::umask(022);
    {
        Store store(path());
        ASSERT_TRUE(store.setText(QStringLiteral("device_key"), QStringLiteral("K7Q2M9")));
        for (const QString& name : {path(), path() + QStringLiteral("-wal"), path() + QStringLiteral("-shm")})
            EXPECT_EQ(modeOf(name), 0600) << name.toStdString();
    }
    // An earlier version's store, 0644 with its journals, the program killed while it ran.
    const QString old = dir.filePath(QStringLiteral("old.sqlite"));
    {
        Raw raw(old);
        ASSERT_TRUE(raw.exec("PRAGMA journal_mode=WAL"));
        ASSERT_TRUE(raw.exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value NOT NULL) WITHOUT ROWID"));
        ASSERT_TRUE(raw.exec("INSERT INTO prefs VALUES ('device_key', 't', 'K7Q2M9')"));
        ASSERT_EQ(modeOf(old + QStringLiteral("-wal")), 0644);
        Store store(old);
        EXPECT_EQ(store.getText(QStringLiteral("device_key")), QStringLiteral("K7Q2M9"));
        for (const QString& name : {old, old + QStringLiteral("-wal"), old + QStringLiteral("-shm")})
            EXPECT_EQ(modeOf(name), 0600) << name.toStdString();
    }
    ::umask(umaskWas);
}

// On a disk that is full or read-only (a small tmpfs, which refuses root too) the stored values
// are still read, so the device keeps its identity, its list and its settings; writes report
// their failure, and on a disk with room again they succeed.
TEST(StoreDisk, AFullOrReadOnlyDiskStillReadsWhatIsStored) {
    struct Case {
        const char* name;
        bool storedBefore;  // an earlier run stored values
        bool readOnly;      // else full
    };
    const Case cases[] = {
        {"full, stored before", true, false},
        {"read-only, stored before", true, true},
        {"full, nothing stored yet", false, false},
        {"read-only, nothing stored yet", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SmallDisk disk(1 << 20);
        if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
        const QString path = disk.filePath(QStringLiteral("prefs.sqlite"));
        if (c.storedBefore) {
            Store before(path);
            ASSERT_TRUE(before.setText(QStringLiteral("device_mac"), QStringLiteral("00:1A:79:12:34:56")));
            ASSERT_TRUE(before.setInt(QStringLiteral("home_featured_at"), 42));
            // The history written often, as a player does: a journal worth checkpointing.
            for (int i = 0; i < 40; ++i) ASSERT_TRUE(before.setText(QStringLiteral("watch_history@k"), QString(2000, QLatin1Char('a' + i % 26))));
        }
        if (c.readOnly) {
            ASSERT_TRUE(disk.readOnly(true));
        } else {
            disk.fill();
        }
        {
            Store store(path);
            if (c.storedBefore) {
                ASSERT_TRUE(store.isOpen()) << store.lastError().toStdString();
                EXPECT_EQ(store.getText(QStringLiteral("device_mac")), QStringLiteral("00:1A:79:12:34:56"));
                EXPECT_EQ(store.getInt(QStringLiteral("home_featured_at")), 42);
                EXPECT_EQ(store.getText(QStringLiteral("watch_history@k")), QString(2000, QLatin1Char('a' + 39 % 26)));
            }
            EXPECT_FALSE(store.setText(QStringLiteral("msg_seen"), QStringLiteral("[\"welcome\"]")));
            EXPECT_FALSE(store.lastError().isEmpty());
            if (c.readOnly) {
                ASSERT_TRUE(disk.readOnly(false));
            } else {
                disk.unfill();
            }
            if (!c.readOnly && store.isOpen()) {
                EXPECT_TRUE(store.setText(QStringLiteral("msg_seen"), QStringLiteral("[\"welcome\"]"))) << store.lastError().toStdString();
            }
        }
        Store after(path);
        ASSERT_TRUE(after.isOpen()) << after.lastError().toStdString();
        EXPECT_TRUE(after.setText(QStringLiteral("lang"), QStringLiteral("en")));
        if (c.storedBefore) {
            EXPECT_EQ(after.getText(QStringLiteral("device_mac")), QStringLiteral("00:1A:79:12:34:56"));
        }
    }
}

TEST(Store, DefaultPathIsInTheDataFolder) {
    EXPECT_EQ(Store::defaultPath(), fs::appSupportDir() + QStringLiteral("/prefs.sqlite"));
    Store store(Store::defaultPath());
    EXPECT_TRUE(store.isOpen());
    EXPECT_TRUE(store.setBool(QStringLiteral("k"), true));
}

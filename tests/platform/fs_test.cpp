#include "platform/fs/fs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

TEST(Fs, AtomicWriteReplacesAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/part.json"));
    ASSERT_TRUE(fs::writeAtomic(path, "old"));
    ASSERT_TRUE(fs::writeAtomic(path, "new"));
    EXPECT_EQ(fs::readAll(path).value_or("?"), QByteArray("new"));
    EXPECT_EQ(fs::list(dir.filePath(QStringLiteral("sub"))), QStringList{QStringLiteral("part.json")});
}

TEST(Fs, FailedWriteKeepsTheOldFile) {
    if (geteuid() == 0) {
        // root ignores folder permissions; a folder in place of the target fails the rename
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("part.json"));
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/x")));
        QString error;
        EXPECT_FALSE(fs::writeAtomic(path, "new", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(fs::list(dir.path()), QStringList{QStringLiteral("part.json")});  // no temporary left
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part.json"));
    ASSERT_TRUE(fs::writeAtomic(path, "old"));
    chmod(QFile::encodeName(dir.path()).constData(), 0500);
    EXPECT_FALSE(fs::writeAtomic(path, "new"));
    chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_EQ(fs::readAll(path).value_or("?"), QByteArray("old"));
}

TEST(Fs, WriteThatFailsHalfWayLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p"));
    ASSERT_TRUE(fs::writeAtomic(path, "old"));
    // Cap the file size: the write of 1 MiB stops part-way with EFBIG.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool wrote = fs::writeAtomic(path, QByteArray(1 << 20, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(fs::readAll(path).value_or("?"), QByteArray("old"));
    EXPECT_EQ(fs::list(dir.path()), QStringList{QStringLiteral("p")});
}

TEST(Fs, ReadListRemove) {
    QTemporaryDir dir;
    EXPECT_FALSE(fs::readAll(dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(fs::list(dir.filePath(QStringLiteral("nope"))).isEmpty());
    ASSERT_TRUE(fs::writeAtomic(dir.filePath(QStringLiteral("a/b/c")), "x"));
    EXPECT_TRUE(fs::remove(dir.filePath(QStringLiteral("a"))));
    EXPECT_FALSE(fs::exists(dir.filePath(QStringLiteral("a"))));
    EXPECT_TRUE(fs::remove(dir.filePath(QStringLiteral("never"))));
}

TEST(Fs, AppSupportDirHonoursTheOverride) {
    QTemporaryDir dir;
    qputenv("KORVANE_DATA_DIR", dir.filePath(QStringLiteral("support")).toUtf8());
    EXPECT_EQ(fs::appSupportDir(), dir.filePath(QStringLiteral("support")));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("support"))).exists());
}

namespace {
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
}  // namespace

// What the program writes is the user's alone, whatever the umask: the folders it makes 0700,
// its files 0600, also a file it writes over that was readable by others.
TEST(Fs, FoldersAndFilesAreTheUsersAlone) {
    const mode_t umaskWas = ::umask(022);
    QTemporaryDir dir;
    ASSERT_TRUE(fs::makeDirs(dir.filePath(QStringLiteral("a/b/c"))));
    for (const char* sub : {"a", "a/b", "a/b/c"}) EXPECT_EQ(modeOf(dir.filePath(QString::fromLatin1(sub))), 0700) << sub;
    EXPECT_TRUE(fs::makeDirs(dir.filePath(QStringLiteral("a/b"))));  // there already

    ASSERT_TRUE(fs::writeAtomic(dir.filePath(QStringLiteral("d/atomic")), "x"));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("d"))), 0700);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("d/atomic"))), 0600);
    const QString shared = dir.filePath(QStringLiteral("shared"));
    {
        QFile f(shared);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(modeOf(shared), 0644);
    ASSERT_TRUE(fs::writeFile(shared, {"a", "b"}));
    EXPECT_EQ(fs::readAll(shared).value_or("?"), QByteArray("ab"));
    EXPECT_EQ(modeOf(shared), 0600);

    // The data folder of an earlier version, 0755, is closed to others at start.
    const QString data = dir.filePath(QStringLiteral("support"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(modeOf(data), 0755);
    qputenv("KORVANE_DATA_DIR", data.toUtf8());
    EXPECT_EQ(fs::appSupportDir(), data);
    EXPECT_EQ(modeOf(data), 0700);
    qunsetenv("KORVANE_DATA_DIR");

    EXPECT_TRUE(fs::makePrivate(dir.filePath(QStringLiteral("new")), true));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("new"))), 0600);
    EXPECT_FALSE(fs::makePrivate(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(fs::makePrivate(dir.filePath(QStringLiteral("a")))) << "a folder is not made a file's mode";
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a"))), 0700);
    ::umask(umaskWas);
}

// A write that fails removes its file: on a full or read-only disk nothing is left behind.
TEST(Fs, AFailedWriteLeavesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p"));
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    QString error;
    const bool wrote = fs::writeFile(path, {QByteArray(3000, 'x'), QByteArray(3000, 'y')}, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(fs::list(dir.path()).isEmpty());
    EXPECT_FALSE(fs::writeFile(dir.filePath(QStringLiteral("missing/p")), {"x"}));
    EXPECT_TRUE(fs::syncDir(dir.path()));
    EXPECT_FALSE(fs::syncDir(dir.filePath(QStringLiteral("missing"))));
}

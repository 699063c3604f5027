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

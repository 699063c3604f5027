// An update download killed with SIGKILL in the middle of writing its part file (strace stops
// the downloading process at a chosen write of that file and delivers the signal there), then
// started again: it asks the panel for the rest with "Range" and "If-Range", and the finished
// file is the offered one. The downloader runs in a process of its own (update_fetch) because
// the whole program fetches updates only from an https panel, whose local test certificate a
// separate program cannot be told to trust.
#include "core/panel/app_update.h"
#include "platform/crypto/crypto.h"
#include "support/test_support.h"
#include "tools/sample-panel/sample_panel.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

const QString kFetch = QStringLiteral(KORVANE_BINARY_DIR "/tests/e2e/e2e_update_fetch");

QByteArray randomBytes(int n) {
    std::mt19937 gen(26);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b) c = static_cast<char>(gen());
    return b;
}

}  // namespace

TEST(UpdateKilled, AtEachPointOfThePartFileTheNextRunResumesAndFinishesTheOfferedFile) {
    ASSERT_TRUE(QFileInfo::exists(kFetch));
    const QByteArray bytes = randomBytes(6 * 1024 * 1024);
    // The n-th write of the part file is where the signal arrives.
    for (const int n : {1, 4, 20}) {
        SCOPED_TRACE(n);
        sample_panel::SamplePanel panel;
        ASSERT_TRUE(panel.start());
        const QString path = panel.serveFile(QStringLiteral("korvane-setup.exe"), bytes);
        Json offer = Json::object({{"version", "2.1.0"},
                                   {"build", 21},
                                   {"size", bytes.size()},
                                   {"sha256", crypto::sha256(bytes).toHex().toStdString()},
                                   {"path", path.toStdString()}});
        QTemporaryDir dir;
        const auto parsed = AppUpdate::fromJson(offer);
        ASSERT_TRUE(parsed);
        const QString part = dir.path() + QStringLiteral("/2.1.0-any.part");

        QProcess killed;
        killed.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                                QStringLiteral("-e"), QStringLiteral("trace=write"), QStringLiteral("-P"), part,
                                                QStringLiteral("-e"), QStringLiteral("inject=write:signal=KILL:when=%1").arg(n),
                                                kFetch, dir.path(), panel.base(), QString::fromStdString(offer.dump())});
        ASSERT_TRUE(killed.waitForFinished(60000));
        EXPECT_TRUE(killed.exitStatus() == QProcess::CrashExit || killed.exitCode() == 128 + 9) << killed.readAllStandardError().toStdString();
        ASSERT_TRUE(QFileInfo::exists(part)) << "no part file after the kill";
        const qint64 had = QFileInfo(part).size();
        EXPECT_LT(had, bytes.size()) << "the download had ended before the kill";

        QProcess again;
        again.start(kFetch, {dir.path(), panel.base(), QString::fromStdString(offer.dump())});
        ASSERT_TRUE(again.waitForFinished(60000));
        ASSERT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
        const QString finished = QString::fromUtf8(again.readAllStandardOutput()).trimmed();
        QFile file(finished);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << finished.toStdString();
        EXPECT_EQ(crypto::sha256(file.readAll()), crypto::sha256(bytes));
        EXPECT_FALSE(QFileInfo::exists(part));

        // The second run asked for the rest of what the first had kept.
        const auto requests = panel.fileRequests();
        ASSERT_GE(requests.size(), 2u);
        if (had > 0) {
            EXPECT_EQ(requests.back().first, QStringLiteral("bytes=%1-").arg(had));
            EXPECT_EQ(requests.back().second, QLatin1Char('"') + parsed->sha256 + QLatin1Char('"'));
        }
    }
}

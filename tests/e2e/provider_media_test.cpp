// The sample provider's media: films as long as asked while episodes keep the short clip, and
// media folders made apart from the others.
#include "support/sample_provider_fixture.h"
#include "tools/sample-provider/sample_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// The length in seconds of a media file, as ffprobe reads it; -1 when it cannot.
double secondsOf(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    bool ok = false;
    const double s = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? s : -1;
}

TEST(ProviderMedia, FilmsLastAsLongAsAskedAndEpisodesKeepTheShortClip) {
    struct Case {
        const char* what;
        int filmSeconds;
        const char* path;
        double seconds;
    };
    const Case cases[] = {
        {"a film by default", 0, "/movie/user/pass/200000.mp4", 2},
        {"a film of a chosen length", 3, "/movie/user/pass/200000.mp4", 3},
        {"an episode beside long films", 3, "/series/user/pass/5000101.mp4", 2},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sample_provider::Options o;
        o.filmSeconds = c.filmSeconds;
        sample_provider::Server server(o);
        ASSERT_TRUE(server.start());
        ASSERT_FALSE(server.mediaDir().empty()) << "ffmpeg could not make the media";
        httplib::Client client(server.baseUrl());
        const auto answer = client.Get(c.path);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "video/mp4");
        const QString file = dir.filePath(QStringLiteral("answer.mp4"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(answer->body.data(), qint64(answer->body.size()));
        out.close();
        EXPECT_NEAR(secondsOf(file), c.seconds, 0.2);
    }
}

TEST(ProviderMedia, ATestsPeerHasItsMediaBeforeTheTestAsksForThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sample_provider::Options o = testing_support::SampleProviderFixture::small();
    o.mediaDir = dir.filePath(QStringLiteral("media")).toStdString();
    testing_support::SampleProviderFixture provider(o);
    ASSERT_TRUE(provider.started);
    // Nothing asked for yet: the clip, the film and the live source are there all the same.
    for (const char* file : {"sample.ts", "sample.mp4", "hls/index.m3u8", "live/live.ts"})
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("media/") + QLatin1String(file)))) << file;
}

TEST(ProviderMedia, TheLowerLiveVariantIsMadeInItsOwnFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(sample_provider::ensureLadderMedia(root));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("ladder/index.m3u8"))));
    EXPECT_NEAR(secondsOf(dir.filePath(QStringLiteral("ladder/seg19.ts"))), 1.0, 0.2);
    // No half-made folder stays beside it, and a second call finds it made.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("ladder")});
    EXPECT_TRUE(sample_provider::ensureLadderMedia(root));
}

}  // namespace

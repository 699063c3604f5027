// The libmpv back end on real media: lavfi sources, and files made by ffmpeg served on
// 127.0.0.1. Audio is off and no video output is attached unless a test asks for one.
#include "media_fixture.h"
#include "player_probe.h"

#include "platform/async/async.h"
#include "platform/media/media_player.h"
#include "platform/media/mpv_backend.h"
#include "platform/media/video_output.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using namespace player_probe;
using player_probe::await;

namespace {

// Picture and sound: without a video output attached only the sound is decoded.
const QString kLavfi =
    QStringLiteral("av://lavfi:testsrc=size=320x240:rate=25:duration=3[out0];sine=frequency=440:duration=3[out1]");

QString logText(media_fixture::LogCapture& log) { return log.snapshot().join(QLatin1Char('\n')); }

class MpvBackendTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(media_fixture::mediaDir().isEmpty()) << "ffmpeg could not make the media"; }
    media_fixture::LogCapture log;
    media_fixture::MediaServer server;
};

TEST_F(MpvBackendTest, LavfiSourceStartsAndEndsCompleted) {
    auto player = quietPlayer();
    ASSERT_TRUE(player->mpv()->initError().isEmpty()) << player->mpv()->initError().toStdString();
    Probe probe(player->stream());
    await(player->open(MediaSource{kLavfi, {}, {}}));
    ASSERT_TRUE(waitFor([&] { return probe.lastPosition() > 500ms; })) << logText(log).toStdString();
    EXPECT_TRUE(player->state().playing);
    EXPECT_TRUE(waitFor([&] { return probe.lastCompleted(); })) << logText(log).toStdString();
    EXPECT_GE(probe.lastPosition(), 2500ms);
    EXPECT_TRUE(probe.errors.empty());
    await(player->dispose());
}

TEST_F(MpvBackendTest, FilmReportsDurationSeeksExactlyPausesAndSwitchesTracks) {
    auto player = quietPlayer();
    Probe probe(player->stream());
    await(player->open(MediaSource{server.url(QStringLiteral("film.mkv")), {}, {}}, /*play=*/false));
    ASSERT_TRUE(waitFor([&] { return probe.lastDuration() > 0ms; })) << logText(log).toStdString();
    EXPECT_NEAR(double(probe.lastDuration().count()), 6000.0, 100.0);
    EXPECT_FALSE(player->state().playing);

    // Exact seek while paused.
    await(player->seek(3200ms));
    ASSERT_TRUE(waitFor([&] { return probe.lastPosition() >= 3100ms; }));
    EXPECT_NEAR(double(probe.lastPosition().count()), 3200.0, 45.0);

    await(player->play());
    EXPECT_TRUE(waitFor([&] { return player->state().playing && probe.lastPosition() > 3400ms; }));
    await(player->pause());
    EXPECT_TRUE(waitFor([&] { return !player->state().playing; }));
    ASSERT_FALSE(probe.playing.empty());
    EXPECT_FALSE(probe.playing.back());

    // Two audio tracks and one subtitle, each list led by "auto" and "no".
    const TrackList tracks = player->state().tracks;
    ASSERT_EQ(tracks.audio.size(), 4u);
    ASSERT_EQ(tracks.subtitle.size(), 3u);
    EXPECT_EQ(tracks.audio[0].id, QStringLiteral("auto"));
    EXPECT_EQ(tracks.audio[1].id, QStringLiteral("no"));
    EXPECT_EQ(tracks.audio[2].language, QStringLiteral("eng"));
    EXPECT_EQ(tracks.audio[3].language, QStringLiteral("por"));
    EXPECT_EQ(tracks.audio[3].channels, 1);
    EXPECT_EQ(tracks.subtitle[2].language, QStringLiteral("por"));

    await(player->setAudioTrack(tracks.audio[3]));
    EXPECT_EQ(player->state().track.audio.id, tracks.audio[3].id);
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("aid"))), tracks.audio[3].id);
    ASSERT_FALSE(probe.track.empty());
    EXPECT_EQ(probe.track.back().audio.language, QStringLiteral("por"));

    await(player->setSubtitleTrack(tracks.subtitle[2]));
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("sid"))), tracks.subtitle[2].id);
    // The subtitle text reaches the stream (the video view draws it).
    await(player->seek(1s));
    EXPECT_TRUE(waitFor([&] { return player->state().subtitleText == QStringLiteral("Hello subtitle"); }));
    await(player->setSubtitleTrack(TrackInfo::noTrack()));
    EXPECT_EQ(player->state().track.subtitle.id, QStringLiteral("no"));
    await(player->dispose());
}

TEST_F(MpvBackendTest, HlsAndTransportStreamsStartAndComplete) {
    for (const QString& path : {QStringLiteral("hls/index.m3u8"), QStringLiteral("clip.ts")}) {
        SCOPED_TRACE(path.toStdString());
        auto player = quietPlayer();
        await(player->mpv()->setMpvProperty(QStringLiteral("speed"), QStringLiteral("4")));
        Probe probe(player->stream());
        await(player->open(MediaSource{server.url(path), {{QStringLiteral("hls"), path.endsWith(".m3u8")}}, {}}));
        EXPECT_TRUE(waitFor([&] { return probe.lastPosition() > 0ms; })) << logText(log).toStdString();
        EXPECT_TRUE(waitFor([&] { return probe.lastDuration() > 3000ms; }));
        EXPECT_TRUE(waitFor([&] { return probe.lastCompleted(); })) << logText(log).toStdString();
        EXPECT_TRUE(probe.errors.empty()) << probe.errors.front().toStdString();
        await(player->dispose());
    }
}

// Playback that stops by itself while not paused is buffering; the engine stops too at an
// end, a pause or a stop, and none of them is.
TEST_F(MpvBackendTest, AnEndAPauseAndAStopAreNoBuffering) {
    for (const bool toTheEnd : {true, false}) {
        SCOPED_TRACE(toTheEnd ? "to the end" : "paused, played on, stopped");
        auto player = quietPlayer();
        Probe probe(player->stream());
        await(player->open(MediaSource{server.url(QStringLiteral("clip.ts")), {}, {}}));
        ASSERT_TRUE(waitFor([&] { return probe.lastPosition() > 300ms; })) << logText(log).toStdString();
        if (toTheEnd) {
            EXPECT_TRUE(waitFor([&] { return probe.lastCompleted(); })) << logText(log).toStdString();
        } else {
            await(player->pause());
            ASSERT_TRUE(waitFor([&] { return !player->state().playing; }));
            const auto at = probe.lastPosition();
            await(player->play());
            ASSERT_TRUE(waitFor([&] { return probe.lastPosition() > at + 300ms; }));
            await(player->stop());
            ASSERT_TRUE(waitFor([&] { return !player->state().playing; }));
        }
        waitFor([] { return false; }, 300ms);  // the engine's last events after the end or the stop
        EXPECT_EQ(std::count(probe.buffering.begin(), probe.buffering.end(), true), 0);
        EXPECT_FALSE(player->state().buffering);
        await(player->dispose());
    }
}

TEST_F(MpvBackendTest, OpenAtStartPositionAndReplaceNotAppend) {
    auto player = quietPlayer();
    Probe probe(player->stream());
    MediaSource film{server.url(QStringLiteral("film.mkv")), {}, 2500ms};
    await(player->open(film, false));
    ASSERT_TRUE(waitFor([&] { return probe.lastPosition() > 0ms; })) << logText(log).toStdString();
    EXPECT_NEAR(double(probe.lastPosition().count()), 2500.0, 45.0);

    await(player->open(MediaSource{server.url(QStringLiteral("clip.ts")), {}, {}}, false));
    await(player->open(MediaSource{kLavfi, {}, {}}, false));
    // Each open replaced the one before: one entry, no queue behind it.
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("playlist-count"))), QStringLiteral("1"));
    await(player->dispose());
}

// A pause or a play asked straight after an open holds: the open, replacing a picture that
// plays, returns before the engine starts the new file, and nothing the engine does at that
// start may take the ask back (a video view paused by the app going to the background, a
// player warmed up paused and then played).
TEST_F(MpvBackendTest, APauseOrPlayAskedRightAfterAnOpenHolds) {
    struct Case {
        const char* what;
        bool openPlaying;
        bool thenPlay;
    };
    const Case cases[] = {{"opened playing, then paused", true, false}, {"opened paused, then played", false, true}};
    const MediaSource red{QStringLiteral("av://lavfi:color=c=red:size=320x240:rate=25:duration=20"), {}, {}};
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    await(player->open(red));
    ASSERT_TRUE(waitFor([&] { return player->state().duration > 0ms; })) << logText(log).toStdString();
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", round " << round);
            await(player->open(red, c.openPlaying));
            await(c.thenPlay ? player->play() : player->pause());
            ASSERT_TRUE(waitFor([&] { return player->state().duration > 0ms; }));
            waitFor([] { return false; }, 200ms);
            EXPECT_EQ(player->state().playing, c.thenPlay);
            EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("pause"))),
                      QString::fromLatin1(c.thenPlay ? "no" : "yes"));
        }
    }
    await(player->dispose());
}

// A paused open (a player warmed up ahead) must tell its end when it stands at it: the engine
// announces no end reached while paused.
TEST_F(MpvBackendTest, APausedOpenAtOrPastTheEndTellsItsEnd) {
    for (const auto start : {6000ms, 60'000ms}) {
        SCOPED_TRACE(start.count());
        auto player = quietPlayer();
        Probe probe(player->stream());
        await(player->open(MediaSource{server.url(QStringLiteral("film.mkv")), {}, start}, false));
        EXPECT_TRUE(waitFor([&] { return probe.lastCompleted(); })) << "a paused file at its end never told it";
        EXPECT_FALSE(player->state().playing);
        await(player->dispose());
    }
}

// A file opened at or past its end, with its picture decoded, ends and stays at its end, also
// when the program reads the engine only once it got there. Opened there, the engine finds no
// picture and seeks back to the last one: were it paused at the end, it would stand there with
// its end told only by chance (a transport stream most of all), and an end told, then taken
// back, is lost to whoever reads it later.
TEST_F(MpvBackendTest, AnOpenAtOrPastTheEndEndsAndStaysAtItsEnd) {
    struct Case {
        const char* path;
        std::chrono::milliseconds start;
    };
    const Case cases[] = {{"clip.ts", 4000ms}, {"clip.ts", 3990ms}, {"clip.ts", 60'000ms}, {"film.mkv", 60'000ms}};
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.path << " at " << c.start.count() << " ms, round " << round);
            auto player = quietPlayer();
            await(player->mpv()->setMpvProperty(QStringLiteral("vid"), QStringLiteral("auto")));
            Probe probe(player->stream());
            await(player->open(MediaSource{server.url(QString::fromLatin1(c.path)), {}, c.start}));
            // The program is busy while the engine opens and reaches the end.
            std::this_thread::sleep_for(1000ms);
            EXPECT_TRUE(waitFor([&] { return probe.lastCompleted(); }, 5s)) << "the end was never told";
            EXPECT_TRUE(waitFor([&] { return probe.lastPosition() > 0ms; }, 2s));
            // Opened past its last picture, the engine seeks back to it and plays to the end
            // once more (on a busy machine after the first end was told): it must come to
            // stand at its end, and stay there.
            const auto atEnd = [&] {
                return await(player->mpv()->getMpvProperty(QStringLiteral("eof-reached"))) == QLatin1String("yes");
            };
            EXPECT_TRUE(waitFor(atEnd, 5s)) << "the engine left its end";
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(atEnd()) << "the engine left its end";
            EXPECT_TRUE(player->state().completed);
            EXPECT_FALSE(player->state().playing);
            await(player->dispose());
        }
    }
}

TEST_F(MpvBackendTest, MissingAddressAndRefusedPortEndWithAnError) {
    for (const QString& url : {server.url(QStringLiteral("missing.ts")), media_fixture::refusedUrl()}) {
        SCOPED_TRACE(url.toStdString());
        auto player = quietPlayer();
        Probe probe(player->stream());
        await(player->open(MediaSource{url, {}, {}}));
        ASSERT_TRUE(waitFor([&] { return !probe.errors.empty(); })) << logText(log).toStdString();
        EXPECT_EQ(probe.errors.front(), QStringLiteral("loading failed"));
        EXPECT_TRUE(probe.position.empty() || probe.lastPosition() == 0ms);
        await(player->dispose());
    }
}

TEST_F(MpvBackendTest, ZappingToAStreamThatNeverStartsDoesNotCountAsStarted) {
    auto player = quietPlayer();
    Probe probe(player->stream());
    await(player->open(MediaSource{server.url(QStringLiteral("hls/index.m3u8")), {}, {}}));
    ASSERT_TRUE(waitFor([&] { return probe.lastPosition() > 1000ms; })) << logText(log).toStdString();
    ASSERT_TRUE(waitFor([&] { return probe.lastDuration() > 0ms; }));

    probe.clear();
    await(player->open(MediaSource{server.url(QStringLiteral("stall.ts")), {}, {}}));
    // Position 0 is reported at once; nothing of the old stream follows.
    ASSERT_FALSE(probe.position.empty());
    EXPECT_EQ(probe.position.front(), 0ms);
    waitFor([] { return false; }, 1500ms);
    for (auto p : probe.position) EXPECT_EQ(p, 0ms);
    for (auto d : probe.duration) EXPECT_EQ(d, 0ms);
    for (bool c : probe.completed) EXPECT_FALSE(c);
    EXPECT_EQ(player->state().position, 0ms);
    await(player->dispose());
}

TEST_F(MpvBackendTest, TwoPlayersOperationsRunInTheOrderAsked) {
    auto a = quietPlayer();
    auto b = quietPlayer();
    std::vector<QString> done;
    auto run = [&done](QString name, QCoro::Task<void> task) {
        async::launch([name, &done, t = std::move(task)]() mutable -> QCoro::Task<void> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            done.push_back(name);
        });
    };
    const MediaSource film{server.url(QStringLiteral("film.mkv")), {}, {}};
    run("a.open", a->open(film, false));
    run("b.open", b->open(MediaSource{kLavfi, {}, {}}, false));
    run("a.seek", a->seek(1s));
    run("b.play", b->play());
    run("a.stop", a->stop());
    run("b.dispose", b->dispose());
    run("a.open2", a->open(film, false));
    run("a.dispose", a->dispose());
    ASSERT_TRUE(waitFor([&] { return done.size() == 8; }));
    EXPECT_EQ(done, (std::vector<QString>{"a.open", "b.open", "a.seek", "b.play", "a.stop", "b.dispose", "a.open2",
                                          "a.dispose"}));
}

TEST_F(MpvBackendTest, PropertyReadsAndGettersDoNotWaitForTheLock) {
    auto player = quietPlayer();
    auto guard = std::make_shared<media::AsyncLock::Guard>();
    bool held = false;
    async::launch([&]() -> QCoro::Task<void> {
        *guard = co_await MpvBackend::engineLock().acquire();
        held = true;
    });
    ASSERT_TRUE(held);
    bool opened = false;
    async::launch([&]() -> QCoro::Task<void> {
        co_await player->open(MediaSource{kLavfi, {}, {}}, false);
        opened = true;
    });
    // With the lock held elsewhere the open waits, reads and writes do not.
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("keep-open"))), QStringLiteral("yes"));
    await(player->mpv()->setMpvProperty(QStringLiteral("volume"), QStringLiteral("50")));
    EXPECT_FALSE(player->state().playing);
    EXPECT_FALSE(opened);
    guard->release();
    EXPECT_TRUE(waitFor([&] { return opened; }));
    await(player->dispose());
}

TEST_F(MpvBackendTest, DisposeTwiceIsHarmlessAndLaterCallsFail) {
    auto player = quietPlayer();
    Probe probe(player->stream());
    await(player->open(MediaSource{kLavfi, {}, {}}));
    ASSERT_TRUE(waitFor([&] { return probe.lastPosition() > 0ms; }));
    ASSERT_TRUE(player->state().playing);
    auto backend = std::static_pointer_cast<MpvBackend>(player->backend());
    auto first = backend->dispose();
    auto second = backend->dispose();
    await(std::move(first));
    await(std::move(second));
    await(player->dispose());
    await(player->dispose());
    EXPECT_TRUE(backend->disposed());
    EXPECT_EQ(backend->handle(), nullptr);
    EXPECT_EQ(failureOf(player->seek(1s)), QStringLiteral("seek: player disposed"));
    EXPECT_TRUE(failureOf(backend->getMpvProperty(QStringLiteral("pause"))).has_value());
    EXPECT_TRUE(failureOf(backend->setMpvProperty(QStringLiteral("pause"), QStringLiteral("yes"))).has_value());
    EXPECT_TRUE(failureOf(player->open(MediaSource{kLavfi, {}, {}})).has_value());
    EXPECT_THROW(player->handle(), PlayerError);
    // The snapshot stays readable and no longer claims playback.
    EXPECT_FALSE(player->state().playing);
}

// The protocols of "protocol_whitelist", the last of the demuxer options (libmpv gives the
// list back with or without its brackets).
QStringList whitelistOf(const QString& lavf) {
    const QString key = QStringLiteral("protocol_whitelist=");
    const int from = lavf.indexOf(key);
    if (from < 0) return {};
    QString list = lavf.mid(from + key.size());
    if (list.startsWith(QLatin1Char('[')) && list.endsWith(QLatin1Char(']'))) list = list.mid(1, list.size() - 2);
    return list.split(QLatin1Char(','));
}

TEST_F(MpvBackendTest, CreationOptionsAreSafeAndTheDiskCacheHasAFolder) {
    auto player = quietPlayer();
    const QString lavf = await(player->mpv()->getMpvProperty(QStringLiteral("demuxer-lavf-o")));
    const QStringList lavfEntries = lavf.left(lavf.indexOf(QStringLiteral("protocol_whitelist"))).split(QLatin1Char(','));
    for (const char* entry : {"seg_max_retry=5", "strict=experimental", "allowed_extensions=ALL", "extension_picky=0"})
        EXPECT_TRUE(lavfEntries.contains(QLatin1String(entry))) << entry << " in " << lavf.toStdString();
    // Every network protocol a stream needs, and no local files.
    EXPECT_EQ(whitelistOf(lavf), (QStringList{"udp", "rtp", "tcp", "tls", "data", "http", "https", "crypto"}))
        << lavf.toStdString();
    // A failing address never goes to an external downloader.
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("ytdl"))), QStringLiteral("no"));
    const QString cacheDir = await(player->mpv()->getMpvProperty(QStringLiteral("cache-dir")));
    EXPECT_TRUE(cacheDir.startsWith(qEnvironmentVariable("KORVANE_DATA_DIR"))) << cacheDir.toStdString();
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("vo"))), QStringLiteral("null"));
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("keep-open"))), QStringLiteral("yes"));
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("no-such-property"))), QString());
    // The engine's own decoder thread count, but never more than 8.
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("vd-lavc-threads"))),
              QString::number(std::min(QThread::idealThreadCount() + 1, 8)));

    Probe probe(player->stream());
    await(player->open(MediaSource{server.url(QStringLiteral("hls/index.m3u8")), {}, {}}));
    ASSERT_TRUE(waitFor([&] { return probe.lastPosition() > 0ms; }));
    for (const QString& line : log.snapshot()) EXPECT_FALSE(line.contains(QStringLiteral("cache"), Qt::CaseInsensitive)) << line.toStdString();
    await(player->dispose());
}

// The 6 s HLS stream with its segments renamed by the given pattern (%1: the segment
// number), served at /<name>/index.m3u8.
std::vector<media_fixture::Route> renamedHls(const QString& name, const QString& pattern) {
    std::vector<media_fixture::Route> routes;
    QString list = QString::fromStdString(media_fixture::mediaBytes(QStringLiteral("hls/index.m3u8")));
    for (int i = 0;; ++i) {
        const QString seg = QStringLiteral("seg%1.ts").arg(i, 3, 10, QLatin1Char('0'));
        const std::string bytes = media_fixture::mediaBytes(QStringLiteral("hls/") + seg);
        if (bytes.empty()) break;
        const QString renamed = pattern.arg(i);
        list.replace(seg, renamed);
        routes.push_back({"/" + name.toStdString() + "/" + renamed.toStdString(), bytes});
    }
    routes.push_back({"/" + name.toStdString() + "/index.m3u8", list.toStdString(), "application/vnd.apple.mpegurl"});
    return routes;
}

TEST(MpvBackendSegments, SegmentsWithAnyExtensionOrNoneStillPlay) {
    ASSERT_FALSE(media_fixture::mediaDir().isEmpty()) << "ffmpeg could not make the media";
    media_fixture::LogCapture log;
    struct Case {
        const char* name;
        const char* pattern;
    };
    const Case cases[] = {{"php", "chunk%1.php"}, {"none", "chunk%1"}, {"txt", "chunk-%1.txt"}, {"html", "%1.html"}};
    std::vector<media_fixture::Route> routes;
    std::map<std::string, std::vector<std::string>> segments;  // per case
    for (const Case& c : cases)
        for (auto& r : renamedHls(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern))) {
            if (!r.path.ends_with("/index.m3u8")) segments[c.name].push_back(r.path);
            routes.push_back(std::move(r));
        }
    ASSERT_GT(routes.size(), 4u * 5u);
    media_fixture::MediaServer server(std::move(routes));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = quietPlayer();
        await(player->mpv()->setMpvProperty(QStringLiteral("speed"), QStringLiteral("4")));
        Probe probe(player->stream());
        await(player->open(MediaSource{server.url(QString::fromLatin1(c.name) + QStringLiteral("/index.m3u8")),
                                       {{QStringLiteral("hls"), true}}, {}}));
        EXPECT_TRUE(waitFor([&] { return probe.lastPosition() > 1000ms || !probe.errors.empty(); }))
            << logText(log).toStdString();
        EXPECT_TRUE(waitFor([&] { return probe.lastCompleted() || !probe.errors.empty(); })) << logText(log).toStdString();
        EXPECT_TRUE(probe.errors.empty()) << probe.errors.front().toStdString() << "\n" << logText(log).toStdString();
        // Every segment was fetched and played through.
        ASSERT_GE(segments[c.name].size(), 5u);
        for (const std::string& seg : segments[c.name]) EXPECT_GE(server.hits(seg), 1) << seg << "\n" << logText(log).toStdString();
        EXPECT_GT(probe.lastPosition(), 4000ms);
        await(player->dispose());
    }
}

TEST(MpvBackendSegments, RemotePlaylistCannotMakeThePlayerReadLocalFiles) {
    // A playlist served over HTTP that names a local file as its segment: a real stream,
    // under a media extension, another extension and none, named in both forms of address.
    ASSERT_FALSE(media_fixture::mediaDir().isEmpty()) << "ffmpeg could not make the media";
    media_fixture::LogCapture log;
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    struct Case {
        const char* file;
        const char* address;  // %1: the file's absolute path
    };
    const Case cases[] = {{"secret.ts", "file://%1"}, {"secret.txt", "file://%1"}, {"secret", "file://%1"},
                          {"secret.ts", "file:%1"},   {"secret", "file:%1"}};
    std::vector<media_fixture::Route> routes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString path = local.filePath(QString::fromLatin1(cases[i].file));
        if (!QFile::exists(path)) {
            ASSERT_TRUE(QFile::copy(media_fixture::mediaDir() + QStringLiteral("/clip.ts"), path));
        }
        const QString list = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n%1\n"
                                            "#EXT-X-ENDLIST\n")
                                 .arg(QString::fromLatin1(cases[i].address).arg(path));
        routes.push_back({"/local" + std::to_string(i) + ".m3u8", list.toStdString(), "application/vnd.apple.mpegurl"});
    }
    media_fixture::MediaServer server(std::move(routes));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].address) + " " + cases[i].file);
        log.clear();
        auto player = quietPlayer();
        Probe probe(player->stream());
        await(player->open(MediaSource{server.url(QStringLiteral("local%1.m3u8").arg(i)), {}, {}}));
        // The playlist is read and its segment refused for its protocol, whatever its name.
        EXPECT_TRUE(waitFor([&] {
            const QString text = logText(log);
            return text.contains(QStringLiteral("'file' not on whitelist")) || probe.lastPosition() > 0ms;
        }, 5s)) << logText(log).toStdString();
        waitFor([&] { return probe.lastPosition() > 0ms; }, 1s);
        EXPECT_FALSE(probe.lastPosition() > 0ms) << "the local file was read";
        await(player->dispose());
    }
}

// A https stream plays only when its certificate chains to an authority the player trusts:
// a peer whose certificate nothing vouches for is refused before the address (with the
// credentials in its path) is sent; the test authority reaches the engine through the
// player's configuration, never the system's store.
TEST(MpvBackendTls, AnUntrustedCertificateIsRefusedAndATrustedAuthorityPlays) {
    ASSERT_FALSE(media_fixture::mediaDir().isEmpty()) << "ffmpeg could not make the media";
    media_fixture::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    media_fixture::LogCapture log;
    const std::string path = "/movie/alice/s3cret/clip.ts";
    struct Case {
        const char* what;
        media_fixture::TlsIdentity peer;
        QString authority;  // the player's trust ("" the system's)
        bool plays;
    };
    const Case cases[] = {
        {"self-signed, default trust", certificates.selfSigned(), QString(), false},
        {"signed by the test authority, default trust", certificates.signedByAuthority(), QString(), false},
        {"self-signed, the test authority trusted", certificates.selfSigned(), certificates.authority(), false},
        {"signed by the test authority, trusted", certificates.signedByAuthority(), certificates.authority(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        media_fixture::MediaServer server({{path, media_fixture::mediaBytes(QStringLiteral("clip.ts")), "video/mp2t"}}, c.peer);
        PlayerConfig config;
        config.tlsCaFile = c.authority;
        auto player = std::make_shared<MediaPlayer>(config);
        await(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
        EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("tls-verify"))), QStringLiteral("yes"));
        EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("load-unsafe-playlists"))), QStringLiteral("no"));
        // Without a setting the trust is the system's bundle, for a libmpv without a store.
        const QString trust = await(player->mpv()->getMpvProperty(QStringLiteral("tls-ca-file")));
        if (c.authority.isEmpty()) EXPECT_TRUE(!trust.isEmpty() && QFile::exists(trust)) << trust.toStdString();
        else EXPECT_EQ(trust, c.authority);
        Probe probe(player->stream());
        await(player->open(MediaSource{server.url(QString::fromStdString(path).mid(1)), {}, {}}));
        if (c.plays) {
            EXPECT_TRUE(waitFor([&] { return probe.lastPosition() > 0ms; })) << logText(log).toStdString();
            EXPECT_GE(server.hits(path), 1);
        } else {
            EXPECT_TRUE(waitFor([&] { return !probe.errors.empty(); })) << logText(log).toStdString();
            EXPECT_FALSE(probe.lastPosition() > 0ms);
            EXPECT_EQ(server.hits(path), 0) << "the address reached a peer that was not trusted";
        }
        await(player->dispose());
    }
}

TEST_F(MpvBackendTest, VideoOutputDecodesWithCopyBackHardwareDecodingUnlessToldOtherwise) {
    // No GPU here: the automatic copy-back mode falls back to software decoding and the
    // picture still arrives.
    struct Case {
        const char* what;
        VideoOutputConfig config;
        const char* hwdec;
    };
    VideoOutputConfig software;
    software.hwdec = QStringLiteral("no");
    VideoOutputConfig noAcceleration;
    noAcceleration.hardwareAcceleration = false;
    const Case cases[] = {{"unset, hardware acceleration on", {}, "auto-copy-safe"},
                          {"set by the tuning", software, "no"},
                          {"unset, hardware acceleration off", noAcceleration, "no"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto player = quietPlayer();
        auto output = VideoOutput::create(player, c.config);
        ASSERT_TRUE(output->attached());
        await(player->open(MediaSource{server.url(QStringLiteral("clip.ts")), {}, {}}));
        EXPECT_TRUE(waitFor([&] { return output->frameCount() > 5; })) << logText(log).toStdString();
        EXPECT_EQ(output->frame().size(), QSize(320, 240));
        EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("hwdec"))), QString::fromLatin1(c.hwdec));
        await(player->dispose());
        output->dispose();
    }
}

// libmpv makes one render context per player: a second output cannot attach. It says why,
// never throws, and the player's opens then fail on the error stream instead of playing sound
// without a picture.
TEST_F(MpvBackendTest, AVideoOutputThatCannotAttachSaysWhyAndTheOpensFail) {
    auto player = quietPlayer();
    auto first = VideoOutput::create(player);
    ASSERT_TRUE(first->attached());
    EXPECT_EQ(first->failure(), QString());
    std::shared_ptr<VideoOutput> second;
    EXPECT_NO_THROW(second = VideoOutput::create(player));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->attached());
    EXPECT_TRUE(second->failure().startsWith(QStringLiteral("video output: "))) << second->failure().toStdString();
    EXPECT_TRUE(second->frame().isNull());
    Probe probe(player->stream());
    for (int i = 0; i < 2; ++i) {
        probe.clear();
        await(player->open(MediaSource{server.url(QStringLiteral("clip.ts")), {}, {}}));
        ASSERT_EQ(probe.errors.size(), 1u);
        EXPECT_EQ(probe.errors.front(), second->failure());
        waitFor([] { return false; }, 500ms);
        EXPECT_FALSE(probe.lastPosition() > 0ms);
        EXPECT_FALSE(player->state().playing);
    }
    await(player->dispose());
    second->dispose();
    first->dispose();
}

TEST_F(MpvBackendTest, SoftwareRendererFrameHasTheVideoSizeAndPicture) {
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    ASSERT_TRUE(output->attached());
    quint64 notified = 0;
    auto sub = output->frames().listen([&](quint64 n) { notified = n; });
    await(player->open(MediaSource{QStringLiteral("av://lavfi:testsrc=size=320x240:rate=25:duration=5"), {}, {}}));
    ASSERT_TRUE(waitFor([&] { return notified > 2; })) << logText(log).toStdString();
    const QImage frame = output->frame();
    EXPECT_EQ(frame.size(), QSize(320, 240));
    EXPECT_EQ(output->size(), QSize(320, 240));
    int lit = 0;
    for (int y = 0; y < frame.height(); y += 8)
        for (int x = 0; x < frame.width(); x += 8) {
            const QRgb p = frame.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) > 60) ++lit;
        }
    EXPECT_GT(lit, 200);

    // A fixed size renders at that size.
    output->resize(QSize(160, 120));
    const quint64 before = output->frameCount();
    ASSERT_TRUE(waitFor([&] { return output->frameCount() > before + 1 && output->frame().size() == QSize(160, 120); }));

    // Disposing the player frees the output first; the output is then detached.
    await(player->dispose());
    EXPECT_FALSE(output->attached());
    output->dispose();
}

// A stream opened paused shows its first picture, and so does the next one opened in its
// place: that frame arrives before its size is known, and is drawn once the size is, not
// with a later frame that a paused stream never brings.
TEST_F(MpvBackendTest, APausedOpenShowsItsFirstPicture) {
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    ASSERT_TRUE(output->attached());
    for (const QSize size : {QSize(320, 240), QSize(160, 120)}) {
        SCOPED_TRACE(size.width());
        const QString source = QStringLiteral("av://lavfi:testsrc=size=%1x%2:rate=25:duration=5").arg(size.width()).arg(size.height());
        await(player->open(MediaSource{source, {}, {}}, /*play=*/false));
        EXPECT_TRUE(waitFor([&] { return output->frame().size() == size; })) << logText(log).toStdString();
        EXPECT_FALSE(player->state().playing);
    }
    await(player->dispose());
}

TEST_F(MpvBackendTest, EngineLogLinesGoOnlyThroughTheSink) {
    auto player = quietPlayer();
    Probe probe(player->stream());
    await(player->open(MediaSource{server.url(QStringLiteral("missing.ts")), {}, {}}));
    ASSERT_TRUE(waitFor([&] { return !probe.errors.empty(); }));
    // The 404 reaches the log sink (and nothing is printed by libmpv itself).
    EXPECT_TRUE(waitFor([&] {
        for (const QString& l : log.snapshot())
            if (l.contains(QStringLiteral("404")) || l.contains(QStringLiteral("Failed to open"))) return true;
        return false;
    }, 3s)) << logText(log).toStdString();
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("terminal"))), QStringLiteral("no"));
    await(player->dispose());
}

}  // namespace

#include "core/catalog/playback_tuning.h"
#include "core/catalog/resolution.h"
#include "core/catalog/video_fit.h"

#include <gtest/gtest.h>

namespace {
TrackInfo video(const char* id, std::optional<int> height, std::optional<int> bitrate = std::nullopt) {
    TrackInfo t;
    t.id = QString::fromLatin1(id);
    t.height = height;
    t.bitrate = bitrate;
    return t;
}
QStringList optionNames(const PlaybackTuning& t) {
    QStringList out;
    for (const auto& [k, v] : t.options) out << k + u'=' + v;
    return out;
}
playback_tuning::SlowFigures figures(const char* hwdec, double fps, int outputDrops, int decoderDrops = 0,
                                     const char* format = "", int width = 0, int height = 0) {
    playback_tuning::SlowFigures f;
    f.hwdec = QString::fromLatin1(hwdec);
    f.fps = fps;
    f.outputDrops = outputDrops;
    f.decoderDrops = decoderDrops;
    f.format = QString::fromLatin1(format);
    f.width = width;
    f.height = height;
    return f;
}
}  // namespace

TEST(Resolution, OnePerHeightTallestFirst) {
    TrackList list;
    list.video.push_back(video("1", 1080, 4'000'000));
    list.video.push_back(video("2", 720));
    list.video.push_back(video("3", 1080, 6'000'000));
    list.video.push_back(video("4", 1080, 6'000'000));  // equal bitrate: the first stays
    list.video.push_back(video("5", 0));
    list.video.push_back(video("6", std::nullopt));
    const auto r = resolution::resolutionsOf(list);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].id, "3");
    EXPECT_EQ(r[1].id, "2");
    EXPECT_EQ(resolution::resolutionLabel(r[0]), "1080p");

    TrackList single;
    single.video.push_back(video("1", 1080, 1));
    single.video.push_back(video("2", 1080, 2));
    EXPECT_TRUE(resolution::resolutionsOf(single).empty());

    TrackSelection sel;
    EXPECT_FALSE(resolution::fixedResolution(sel, r));  // auto
    sel.video = video("2", 720);
    EXPECT_EQ(resolution::fixedResolution(sel, r)->id, "2");
    sel.video = video("1", 1080);  // replaced by the 6 Mbit/s track: found by height
    EXPECT_EQ(resolution::fixedResolution(sel, r)->id, "3");
    sel.video = video("9", 480);
    EXPECT_FALSE(resolution::fixedResolution(sel, r));
    sel.video = video("9", std::nullopt);
    EXPECT_FALSE(resolution::fixedResolution(sel, r));
    sel.video = TrackInfo::noTrack();
    EXPECT_FALSE(resolution::fixedResolution(sel, r));
}

TEST(PlaybackTuning, ValuesPerDeviceClassStreamAndMode) {
    for (bool android : {false, true})
        for (bool live : {false, true}) EXPECT_EQ(PlaybackTuning::of(android, live, VideoMode::compat), PlaybackTuning{});

    const auto desktopLive = PlaybackTuning::of(false, true, VideoMode::auto_);
    EXPECT_FALSE(desktopLive.vo);
    EXPECT_FALSE(desktopLive.hwdec);
    EXPECT_EQ(optionNames(desktopLive),
              (QStringList{"demuxer-lavf-analyzeduration=1.5", "demuxer-max-back-bytes=8388608"}));
    EXPECT_TRUE(PlaybackTuning::of(false, false, VideoMode::auto_).options.empty());

    const auto androidFilm = PlaybackTuning::of(true, false, VideoMode::auto_);
    EXPECT_EQ(androidFilm.vo, "gpu");
    EXPECT_EQ(androidFilm.hwdec, "mediacodec,mediacodec-copy");
    EXPECT_EQ(optionNames(androidFilm),
              (QStringList{"scale=bilinear", "dscale=bilinear", "cscale=bilinear", "dither-depth=no",
                           "correct-downscaling=no", "linear-downscaling=no", "sigmoid-upscaling=no", "deband=no",
                           "hdr-compute-peak=no", "cache-on-disk=no", "ao=audiotrack,opensles", "network-timeout=15",
                           "stream-lavf-o=reconnect=1,reconnect_delay_max=4", "vd-lavc-skiploopfilter=nonref"}));
    const QStringList androidLive = optionNames(PlaybackTuning::of(true, true, VideoMode::auto_));
    EXPECT_FALSE(androidLive.contains("network-timeout=15"));
    EXPECT_TRUE(androidLive.contains("stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_delay_max=2"));
    EXPECT_EQ(androidLive.mid(androidLive.size() - 2),
              (QStringList{"demuxer-lavf-analyzeduration=1.5", "demuxer-max-back-bytes=8388608"}));
}

TEST(PlaybackTuning, SlowReport) {
    using playback_tuning::SlowFigures;
    struct Case {
        const char* what;
        SlowFigures f;
        std::optional<QString> line;
    };
    const Case cases[] = {
        {"no decoder text", figures("", 25, 0, 100), std::nullopt},
        {"software decoding without drops", figures("no", 25, 0, 0, "h264", 1280, 720),
         "slow hwdec=no drops=0/750 h264 1280x720"},
        {"30 fps, 40 drops", figures("vaapi", 30, 10, 30), std::nullopt},
        {"30 fps, 50 drops", figures("vaapi", 30, 25, 25), "slow hwdec=vaapi drops=50/900"},
        {"25 fps, 37 drops", figures("d3d11va", 25, 37), std::nullopt},
        {"25 fps, 38 drops", figures("d3d11va", 25, 38, 0, "", 0, 1080), "slow hwdec=d3d11va drops=38/750"},
        // 1.5, 2.5 and 22.5 expected frames: halves away from zero, also from an even whole part.
        {"1.5 rounds to 2", figures("no", 0.05, 100), "slow hwdec=no drops=100/2"},
        {"2.5 rounds to 3", figures("no", 2.5 / 30, 100), "slow hwdec=no drops=100/3"},
        {"22.5 rounds to 23", figures("no", 0.75, 0), "slow hwdec=no drops=0/23"},
        {"no frame rate with hardware decoding", figures("vaapi", 0, 100), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(playback_tuning::slowReport(c.f), c.line) << c.what;
}

TEST(VideoFit, NamesAndStepping) {
    EXPECT_EQ(name(VideoFit::zoom), "zoom");
    EXPECT_EQ(name(VideoMode::auto_), "auto");
    EXPECT_EQ(video_fit::videoFitFromName("stretch"), VideoFit::stretch);
    EXPECT_FALSE(video_fit::videoFitFromName("Stretch"));
    EXPECT_EQ(video_fit::videoModeFromName("compat"), VideoMode::compat);
    EXPECT_EQ(video_fit::nextFit(VideoFit::original), VideoFit::zoom);
    EXPECT_EQ(video_fit::nextFit(VideoFit::stretch), VideoFit::original);
}

// The cost of one 1080p frame of the software renderer: the current frame of a paused 1080p
// stream rendered again and again into a frame buffer, as the video output does.
#include "media/media_fixture.h"

#include "platform/media/media_player.h"
#include "platform/media/mpv_api.h"
#include "platform/media/mpv_backend.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <atomic>

namespace {

// A software render context is attached to the player's mpv handle, a segment is opened without
// playing, and events are pumped until its first picture has been rendered into the image. The
// timed loop then renders that picture again into the same memory, so neither opening nor the wait
// for the first picture is measured.
void BM_SoftwareFrame1080p(benchmark::State& state) {
    const QString dir = media_fixture::mediaDir();
    if (dir.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the media");
        return;
    }
    const auto& api = mpv_api::load();
    auto player = std::make_shared<MediaPlayer>();
    MpvBackend* mpv = player->mpv();
    testing_support::await(mpv->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
    mpv_render_context* ctx = nullptr;
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (api.render_context_create(&ctx, static_cast<mpv_handle*>(player->handle()), create) < 0) {
        state.SkipWithError("no render context");
        return;
    }
    std::atomic<int> updates{0};
    // libmpv may call this from its own threads and forbids calling its API from inside, so it
    // only bumps an atomic that the wait below polls.
    api.render_context_set_update_callback(ctx, [](void* d) { static_cast<std::atomic<int>*>(d)->fetch_add(1); }, &updates);
    testing_support::await(mpv->setMpvProperty(QStringLiteral("sws-fast"), QStringLiteral("yes")));
    testing_support::await(mpv->setMpvProperty(QStringLiteral("vo"), QStringLiteral("libmpv")));
    testing_support::await(mpv->setMpvProperty(QStringLiteral("vid"), QStringLiteral("auto")));
    testing_support::await(player->open(MediaSource{dir + QStringLiteral("/hd/seg001.ts"), {}, {}}, false));

    QImage frame(1920, 1080, QImage::Format_RGB32);
    int dims[2] = {1920, 1080};
    char format[] = "bgr0";
    // Bytes per row, 1920 * 4 = 7680 here; bgr0 is the byte order of Format_RGB32 on a
    // little-endian machine, so no conversion follows.
    size_t stride = static_cast<size_t>(frame.bytesPerLine());
    // Zero keeps the render call from sleeping until the frame's display time, which would
    // otherwise be timed as rendering cost.
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dims},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // Wait until the first picture is there.
    bool have = testing_support::pumpUntil([&] {
        if (updates.load() == 0) return false;
        // Cleared before asking for the flags: an update arriving in between raises the count
        // again and is seen on the next poll.
        updates = 0;
        const uint64_t flags = api.render_context_update(ctx);
        if (flags & MPV_RENDER_UPDATE_FRAME) return api.render_context_render(ctx, params) >= 0 && frame.pixel(960, 540) != 0;
        return false;
    }, std::chrono::seconds(20));
    // No return here, since the context and the player still have to be torn down below.
    if (!have) state.SkipWithError("no frame");
    for (auto _ : state) {
        if (!have) break;
        api.render_context_render(ctx, params);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // The callback holds a pointer to a local, so it is removed first; the context must be freed
    // before the player's mpv handle goes.
    api.render_context_set_update_callback(ctx, nullptr, nullptr);
    api.render_context_free(ctx);
    testing_support::await(player->dispose());
}
BENCHMARK(BM_SoftwareFrame1080p)->Unit(benchmark::kMillisecond);

}  // namespace

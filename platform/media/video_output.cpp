#include "platform/media/video_output.h"

#include "platform/media/media_player.h"
#include "platform/media/mpv_api.h"
#include "platform/media/mpv_backend.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <thread>

namespace {

// libmpv leaves the fourth byte of its 32-bit pixels undefined (often 0), while Qt reads an
// RGB32 image's top byte as opaque alpha wherever it blends or scales it: a frame drawn
// through a scaled layer vanished. The byte is set here, on the render thread.
void makeOpaque(QImage& image) {
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
    }
}

}  // namespace

struct VideoOutput::Impl : std::enable_shared_from_this<Impl> {
    VideoOutputConfig config;
    std::weak_ptr<PlayerBackend> backend;
    mpv_render_context* ctx = nullptr;
    int beforeDestroyId = 0;
    media::Subscription sizeSub;
    std::optional<QSize> fixed;
    QSize videoSize;
    bool disposed = false;
    QString failure;
    media::EventStream<quint64> frames;

    // Shared with the render thread.
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool updatePending = false;
    bool resized = false;
    bool quit = false;
    QSize target;
    QImage front;
    quint64 count = 0;
    double lastMs = 0;
    std::atomic<bool> notifyQueued{false};

    QImage back;  // the render thread's own
    // The render thread's own. A frame came while the size was not known yet: each new
    // stream's first frame usually does, as its size reaches the UI thread after it.
    bool missed = false;
    // A picture of the current stream was drawn (none once the size went with the stream).
    bool drawn = false;

    static void onUpdate(void* data) {
        auto* self = static_cast<Impl*>(data);
        {
            std::lock_guard g(self->mutex);
            self->updatePending = true;
        }
        self->wake.notify_one();
    }

    void applySize() {
        QSize s = fixed.value_or(QSize(qRound(videoSize.width() * config.scale), qRound(videoSize.height() * config.scale)));
        if (s.width() <= 0 || s.height() <= 0) s = QSize(0, 0);
        {
            std::lock_guard g(mutex);
            if (target == s) return;
            target = s;
            resized = true;
            updatePending = true;
        }
        wake.notify_one();
    }

    void renderLoop() {
        const auto& api = mpv_api::load();
        std::weak_ptr<Impl> weak = weak_from_this();
        for (;;) {
            QSize size;
            bool sized = false;
            {
                std::unique_lock l(mutex);
                wake.wait(l, [&] { return quit || updatePending; });
                if (quit) return;
                updatePending = false;
                sized = std::exchange(resized, false);
                size = target;
            }
            const bool fresh = api.render_context_update(ctx) & MPV_RENDER_UPDATE_FRAME;
            int block = 0;  // never wait for the frame's target time
            if (size.isEmpty()) {
                drawn = false;
                if (!fresh) continue;
                int skip = 1;
                mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                             {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
                api.render_context_render(ctx, params);
                missed = true;
                continue;
            }
            // At a new size the current picture is drawn again at once, and so is a frame
            // skipped for want of a size, rather than with the next frame: a paused stream
            // brings none, and a channel change shows its first picture a frame sooner.
            if (!fresh && !(sized && (missed || drawn))) continue;
            missed = false;
            drawn = true;
            // A buffer the UI still holds a copy of is never drawn into.
            if (back.size() != size || !back.isDetached()) back = QImage(size, QImage::Format_RGB32);
            int dims[2] = {size.width(), size.height()};
            char format[] = "bgr0";
            size_t stride = static_cast<size_t>(back.bytesPerLine());
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dims},
                                         {MPV_RENDER_PARAM_SW_FORMAT, format},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, back.bits()},
                                         {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            const auto t0 = std::chrono::steady_clock::now();
            const int r = api.render_context_render(ctx, params);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (r < 0) continue;
            makeOpaque(back);
            {
                std::lock_guard g(mutex);
                std::swap(front, back);
                ++count;
                lastMs = ms;
            }
            if (!notifyQueued.exchange(true)) {
                if (QCoreApplication* app = QCoreApplication::instance()) {
                    QMetaObject::invokeMethod(app, [weak] {
                        auto self = weak.lock();
                        if (!self) return;
                        self->notifyQueued.store(false);
                        quint64 latest;
                        {
                            std::lock_guard g(self->mutex);
                            latest = self->count;
                        }
                        if (!self->disposed) self->frames.add(latest);
                    }, Qt::QueuedConnection);
                }
            }
        }
    }

    void dispose() {
        if (disposed) return;
        disposed = true;
        sizeSub.cancel();
        if (auto b = backend.lock()) {
            if (auto* mpv = dynamic_cast<MpvBackend*>(b.get())) mpv->removeBeforeDestroy(beforeDestroyId);
        }
        if (thread.joinable()) {
            {
                std::lock_guard g(mutex);
                quit = true;
            }
            wake.notify_one();
            thread.join();
        }
        if (ctx) {
            const auto& api = mpv_api::load();
            api.render_context_set_update_callback(ctx, nullptr, nullptr);
            api.render_context_free(std::exchange(ctx, nullptr));
        }
        frames.close();
    }
};

namespace {

// The renderer draws from system memory, so automatic hardware decoding takes the copy-back
// form: decoded frames come back from the GPU, and decoding falls back to software where no
// usable decoder exists.
QString hwdecOf(const VideoOutputConfig& config) {
    if (config.hwdec) return *config.hwdec;
    return config.hardwareAcceleration ? QStringLiteral("auto-copy-safe") : QStringLiteral("no");
}

}  // namespace

VideoOutput::VideoOutput(std::shared_ptr<Impl> impl) : _impl(std::move(impl)) {}

VideoOutput::~VideoOutput() { _impl->dispose(); }

std::shared_ptr<VideoOutput> VideoOutput::create(const std::shared_ptr<MediaPlayer>& player, VideoOutputConfig config) {
    auto impl = std::make_shared<Impl>();
    impl->config = config;
    std::shared_ptr<VideoOutput> out(new VideoOutput(impl));
    MpvBackend* mpv = player ? player->mpv() : nullptr;
    if (!mpv || !mpv->handle()) return out;  // nothing to draw from
    impl->backend = player->backend();

    const auto& api = mpv_api::load();
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    const int r = api.render_context_create(&impl->ctx, static_cast<mpv_handle*>(mpv->handle()), params);
    if (r < 0) {
        // Said where playback failures are heard: the screens that play turn it into their
        // own playback error, never an exception out of the build that asked for the output.
        impl->ctx = nullptr;
        impl->failure = QStringLiteral("video output: ") + QString::fromUtf8(api.error_string(r));
        mpv->setVideoFailure(impl->failure);
        return out;
    }
    api.render_context_set_update_callback(impl->ctx, &Impl::onUpdate, impl.get());
    impl->thread = std::thread([raw = impl.get()] { raw->renderLoop(); });

    std::weak_ptr<Impl> weak = impl;
    impl->beforeDestroyId = mpv->addBeforeDestroy([weak] {
        if (auto s = weak.lock()) s->dispose();
    });
    if (const auto& last = mpv->videoSize().last()) impl->videoSize = *last;
    impl->sizeSub = mpv->videoSize().listen([weak](const QSize& s) {
        if (auto self = weak.lock()) {
            self->videoSize = s;
            self->applySize();
        }
    });
    impl->applySize();

    // The software renderer's scaler in its fast mode; then the video goes on.
    mpv->setPropertyNoWait(QStringLiteral("sws-fast"), QStringLiteral("yes"));
    mpv->setPropertyNoWait(QStringLiteral("hwdec"), hwdecOf(config));
    mpv->setPropertyNoWait(QStringLiteral("vo"), config.vo.value_or(QStringLiteral("libmpv")));
    mpv->setPropertyNoWait(QStringLiteral("vid"), QStringLiteral("auto"));
    return out;
}

QImage VideoOutput::frame() const {
    std::lock_guard g(_impl->mutex);
    return _impl->front;
}

quint64 VideoOutput::frameCount() const {
    std::lock_guard g(_impl->mutex);
    return _impl->count;
}

media::EventStream<quint64>& VideoOutput::frames() { return _impl->frames; }

QSize VideoOutput::size() const {
    std::lock_guard g(_impl->mutex);
    return _impl->target;
}

void VideoOutput::resize(std::optional<QSize> size) {
    if (_impl->disposed) return;
    _impl->fixed = size;
    _impl->applySize();
}

bool VideoOutput::attached() const { return _impl->ctx != nullptr && !_impl->disposed; }

QString VideoOutput::failure() const { return _impl->failure; }

double VideoOutput::lastRenderMs() const {
    std::lock_guard g(_impl->mutex);
    return _impl->lastMs;
}

const VideoOutputConfig& VideoOutput::config() const { return _impl->config; }

void VideoOutput::dispose() { _impl->dispose(); }

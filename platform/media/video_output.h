#pragma once
// Draws one player's frames into frame buffers that a video view paints. Rendering goes
// through libmpv's render interface; this is its software renderer, on a render thread of
// the output's own (libmpv must not be called from the render thread otherwise), so the UI
// thread only swaps finished frames. The frame size is the video's own display size times
// the scale, unless resize() fixed one.
#include "platform/media/event_stream.h"
#include "platform/media/media_types.h"

#include <QImage>
#include <QString>
#include <QSize>
#include <memory>
#include <optional>

class MediaPlayer;

class VideoOutput {
public:
    // Attaches to the player's libmpv instance: creates the render context, then switches the
    // player's video output on. A player whose back end is not libmpv gets an output that
    // shows nothing (that back end draws through its own surface). Never throws: when the
    // render context cannot be made, the output shows nothing, says why (failure()), and the
    // player reports that on its error stream at each open instead of playing.
    static std::shared_ptr<VideoOutput> create(const std::shared_ptr<MediaPlayer>& player, VideoOutputConfig config = {});
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // The latest finished frame (null before the first one). Cheap: frames are shared.
    QImage frame() const;
    // Frames finished so far.
    quint64 frameCount() const;
    // Delivers the frame number each time a frame is finished (UI thread).
    media::EventStream<quint64>& frames();
    // The size frames are rendered at (0 x 0 while there is no video).
    QSize size() const;
    // Fixes the frame size, or (none) goes back to the video's own size.
    void resize(std::optional<QSize> size);
    // Whether a render context is attached.
    bool attached() const;
    // Why no render context could be attached ("" when one was, or none was asked for).
    QString failure() const;
    // Milliseconds the last frame took to render.
    double lastRenderMs() const;
    const VideoOutputConfig& config() const;

    // Frees the render context (before the player's instance goes). Idempotent.
    void dispose();

    struct Impl;

private:
    explicit VideoOutput(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> _impl;
};

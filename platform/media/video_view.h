#pragma once
// The view that shows a player's video output: the frame fitted into the view (contain, cover
// or fill), centred, over a fill colour, drawn with the low filter quality; the player's
// subtitle line drawn over it in a subtitle style. It has no controls of its own. While its
// player plays it keeps the display awake (through the platform's keep-screen-on switch,
// ui::platform_services); it observes the application's lifecycle (ui::Lifecycle, fed by the
// window host) and, when the application is paused or detached while the player plays, pauses
// the player (it never resumes it by itself).
#include "platform/media/media_player.h"
#include "platform/media/video_output.h"
#include "platform/ui/text.h"
#include "platform/ui/ui.h"

#include <QColor>
#include <functional>
#include <memory>
#include <vector>

namespace video_view {

// Whether some video view asks to keep the display awake now.
bool keepAwake();

namespace detail {
void setAwake(const void* view, bool on);
}  // namespace detail

}  // namespace video_view

// A shadow under the subtitle text: a copy in the colour, moved by the offset. The blur is
// approximated by copies spread over its radius.
struct TextShadow {
    QColor color;
    QPointF offset;
    double blur = 0;
    bool operator==(const TextShadow&) const = default;
};

struct SubtitleStyle {
    ui::TextStyle style{.size = 32, .weight = 400, .color = QColor(Qt::white), .height = 1.4};
    ui::TextAlign align = ui::TextAlign::center;
    ui::Insets padding{16, 0, 16, 24};
    QColor background = QColor(0, 0, 0, 0xAA);
    std::vector<TextShadow> shadows;
    bool operator==(const SubtitleStyle&) const = default;
};

// The frame itself: paints the output's latest frame.
class RenderVideoFrame final : public ui::RenderBox {
public:
    void setOutput(std::shared_ptr<VideoOutput> output) {
        if (output == _output) return;
        _output = std::move(output);
        markNeedsPaint();
    }
    void setFit(ui::BoxFit v) { setPaintValue(_fit, v); }
    void setFill(QColor v) { setPaintValue(_fill, v); }
    void setFrameNumber(quint64 v) { setPaintValue(_frame, v); }
    void paint(ui::PaintContext& context, QPointF offset) override;
    // The rectangle the frame is drawn in, in the box's coordinates (empty without a frame).
    QRectF frameRect() const;

protected:
    void performLayout() override { setSize(constraints().biggest()); }

private:
    std::shared_ptr<VideoOutput> _output;
    ui::BoxFit _fit = ui::BoxFit::contain;
    QColor _fill = Qt::black;
    quint64 _frame = 0;
};

struct VideoFrameView {
    ui::Key key;
    std::shared_ptr<VideoOutput> output;
    ui::BoxFit fit = ui::BoxFit::contain;
    QColor fill = Qt::black;
    quint64 frame = 0;
    using Box = RenderVideoFrame;
    void update(RenderVideoFrame& b) const {
        b.setOutput(output);
        b.setFit(fit);
        b.setFill(fill);
        b.setFrameNumber(frame);
    }
};

struct VideoView {
    ui::Key key;
    std::shared_ptr<MediaPlayer> player;
    std::shared_ptr<VideoOutput> controller;
    ui::BoxFit fit = ui::BoxFit::contain;  // contain, cover or fill
    QColor fill = Qt::black;
    SubtitleStyle subtitleStyle;
    std::unique_ptr<ui::StateBase> createState() const;
};

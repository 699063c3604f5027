#include "platform/media/video_view.h"

#include "platform/async/async.h"
#include "platform/ui/lifecycle.h"

#include <QPainter>
#include <cmath>
#include <set>

namespace video_view {
namespace {

// The views whose player plays: the display stays awake while there is one.
std::set<const void*>& awakeViews() {
    static std::set<const void*> views;
    return views;
}

}  // namespace

bool keepAwake() { return !awakeViews().empty(); }

namespace detail {
void setAwake(const void* view, bool on) {
    auto& views = awakeViews();
    const bool before = !views.empty();
    if (on) views.insert(view);
    else views.erase(view);
    const bool after = !views.empty();
    if (before != after) ui::platform_services::setKeepScreenOn(after);
}
}  // namespace detail

}  // namespace video_view

// ---- the frame

QRectF RenderVideoFrame::frameRect() const {
    if (!_output) return {};
    const QImage frame = _output->frame();
    if (frame.isNull()) return {};
    const QSizeF source = frame.size();
    const QSizeF scale = ui::fitScale(_fit, source, size());
    const QSizeF drawn(source.width() * scale.width(), source.height() * scale.height());
    return QRectF(ui::Alignment::center().inscribe(drawn, size()), drawn);
}

void RenderVideoFrame::paint(ui::PaintContext& context, QPointF offset) {
    QPainter& p = context.painter();
    const QRectF box(offset, size());
    if (_fill.alpha() > 0) p.fillRect(box, _fill);
    if (_output) {
        const QImage frame = _output->frame();
        if (!frame.isNull()) {
            p.save();
            p.setClipRect(box, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // low filter quality
            p.drawImage(frameRect().translated(offset), frame);
            p.restore();
        }
    }
    RenderBox::paint(context, offset);
}

// ---- the view

namespace {

class VideoViewState final : public ui::State<VideoView> {
public:
    void onCreate() override {
        _lifecycle = ui::Lifecycle::instance().addObserver([this](ui::AppLifecycleState s) { onLifecycle(s); });
        follow();
    }
    void onUpdate(const VideoView& old) override {
        if (old.player != view().player || old.controller != view().controller) follow();
    }
    void dispose() override {
        ui::Lifecycle::instance().removeObserver(_lifecycle);
        _subs.clear();
        video_view::detail::setAwake(this, false);
    }
    ui::ViewPtr build(ui::BuildContext&) override {
        const VideoView& v = view();
        ui::Views layers;
        layers.push_back(VideoFrameView{.key = {}, .output = v.controller, .fit = v.fit, .fill = v.fill, .frame = _frame});
        if (!_subtitle.isEmpty()) {
            const SubtitleStyle& s = v.subtitleStyle;
            layers.push_back(ui::Positioned{
                .key = {}, .left = 0.0, .top = {}, .right = 0.0, .bottom = 0.0, .width = {}, .height = {},
                .child = ui::Padding{.padding = s.padding,
                                     .child = ui::Align{.alignment = ui::Alignment::bottomCenter(),
                                                        .heightFactor = 1.0,
                                                        .child = ui::DecoratedBox{
                                                            .decoration = {.color = s.background},
                                                            .child = subtitleText(s)}}}});
        }
        // The picture changes at the video's frame rate: it repaints its own box, not the page.
        return ui::RepaintBoundary{.child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)}};
    }

private:
    // The line, over its shadows when the style has any.
    ui::ViewPtr subtitleText(const SubtitleStyle& s) const {
        ui::ViewPtr text = ui::Text{.text = _subtitle, .style = s.style, .align = s.align};
        if (s.shadows.empty()) return text;
        ui::Views copies;
        for (const TextShadow& shadow : s.shadows) {
            ui::TextStyle style = s.style;
            const int spread = int(std::ceil(shadow.blur / 2));
            QColor c = shadow.color;
            if (spread > 0) c.setAlphaF(c.alphaF() / float(spread + 1));
            style.color = c;
            for (int dx = -spread; dx <= spread; dx += std::max(spread, 1))
                for (int dy = -spread; dy <= spread; dy += std::max(spread, 1))
                    copies.push_back(ui::Positioned::fill(ui::Transform::translate(
                        shadow.offset + QPointF(dx, dy), ui::Text{.text = _subtitle, .style = style, .align = s.align})));
        }
        copies.push_back(text);  // the line itself sizes the stack
        return ui::Stack{.children = std::move(copies)};
    }

    void follow() {
        _subs.clear();
        const VideoView& v = view();
        _frame = 0;
        _subtitle.clear();
        if (v.controller) {
            _subs.push_back(v.controller->frames().listen([this](quint64 n) {
                setState([&] { _frame = n; });
            }));
        }
        if (v.player) {
            PlayerEvents& e = v.player->stream();
            _subtitle = v.player->state().subtitleText;
            _subs.push_back(e.subtitle.listen([this](const QString& t) { setState([&] { _subtitle = t; }); }));
            _subs.push_back(e.playing.listen([this](bool playing) { video_view::detail::setAwake(this, playing); }));
            video_view::detail::setAwake(this, v.player->state().playing);
        } else {
            video_view::detail::setAwake(this, false);
        }
    }

    void onLifecycle(ui::AppLifecycleState state) {
        if (state != ui::AppLifecycleState::paused && state != ui::AppLifecycleState::detached) return;
        auto player = view().player;
        if (!player || !player->state().playing) return;
        async::start(player->pause(), QStringLiteral("video view"));  // never resumed here
    }

    std::vector<media::Subscription> _subs;
    ui::ListenerId _lifecycle = 0;
    quint64 _frame = 0;
    QString _subtitle;
};

}  // namespace

std::unique_ptr<ui::StateBase> VideoView::createState() const { return std::make_unique<VideoViewState>(); }

#include "platform/media/video_view.h"

#include "platform/async/async.h"

#include <QPainter>
#include <set>

namespace video_view {
namespace {

struct Registry {
    std::function<void(bool)> keepAwakeHandler;
    std::set<const void*> awake;  // views whose player plays
    std::set<std::function<void(AppLifecycle)>*> lifecycleListeners;
};

Registry& registry() {
    static Registry r;
    return r;
}

void setAwake(const void* view, bool on) {
    auto& r = registry();
    const bool before = !r.awake.empty();
    if (on) r.awake.insert(view);
    else r.awake.erase(view);
    const bool after = !r.awake.empty();
    if (before != after && r.keepAwakeHandler) r.keepAwakeHandler(after);
}

}  // namespace

void setKeepAwakeHandler(std::function<void(bool)> handler) { registry().keepAwakeHandler = std::move(handler); }

bool keepAwake() { return !registry().awake.empty(); }

void notifyLifecycle(AppLifecycle state) {
    auto listeners = registry().lifecycleListeners;
    for (auto* l : listeners)
        if (registry().lifecycleListeners.count(l)) (*l)(state);
}

namespace detail {
void addLifecycleListener(std::function<void(AppLifecycle)>* l) { registry().lifecycleListeners.insert(l); }
void removeLifecycleListener(std::function<void(AppLifecycle)>* l) { registry().lifecycleListeners.erase(l); }
void setAwake(const void* view, bool on) { video_view::setAwake(view, on); }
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
        _onLifecycle = [this](video_view::AppLifecycle s) { onLifecycle(s); };
        video_view::detail::addLifecycleListener(&_onLifecycle);
        follow();
    }
    void onUpdate(const VideoView& old) override {
        if (old.player != view().player || old.controller != view().controller) follow();
    }
    void dispose() override {
        video_view::detail::removeLifecycleListener(&_onLifecycle);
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
                                                            .child = ui::Text{.text = _subtitle, .style = s.style, .align = s.align}}}}});
        }
        return ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)};
    }

private:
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

    void onLifecycle(video_view::AppLifecycle state) {
        using video_view::AppLifecycle;
        if (state != AppLifecycle::paused && state != AppLifecycle::detached) return;
        auto player = view().player;
        if (!player || !player->state().playing) return;
        async::start(player->pause(), QStringLiteral("video view"));  // never resumed here
    }

    std::vector<media::Subscription> _subs;
    std::function<void(video_view::AppLifecycle)> _onLifecycle;
    quint64 _frame = 0;
    QString _subtitle;
};

}  // namespace

std::unique_ptr<ui::StateBase> VideoView::createState() const { return std::make_unique<VideoViewState>(); }

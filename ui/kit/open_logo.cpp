#include "ui/kit/open_logo.h"

#include "platform/clock/clock.h"
#include "platform/ui/ui.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

using namespace open_logo::detail;

namespace {

const QColor kBlueLight = QColor::fromRgba(0xFF6CD3FF);
const QColor kBlueDeep = QColor::fromRgba(0xFF2346E0);
const QColor kSilverLight = QColor::fromRgba(0xFFE4E9F2);
const QColor kSilverDeep = QColor::fromRgba(0xFF7E8AA3);

QLinearGradient leftToRight(double x0, double x1, const QColor& from, const QColor& to) {
    QLinearGradient g(x0, 50, x1, 50);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

// A part of an arc. Angles are on screen (clockwise positive, y down) in degrees; QPainter's
// arcs count counter-clockwise, hence the signs.
void strokeArc(QPainter& p, double diameter, double startDeg, double sweepDeg, double fraction, double width,
               const QLinearGradient& gradient) {
    if (fraction <= 0) return;
    const double r = diameter / 2;
    const QRectF rect(50 - r, 50 - r, diameter, diameter);
    QPainterPath path;
    path.arcMoveTo(rect, -startDeg);
    path.arcTo(rect, -startDeg, -sweepDeg * std::min(fraction, 1.0));
    QPen pen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(path, pen);
}

class OpenLogoState final : public ui::State<OpenLogo> {
public:
    void onDependenciesChanged() override {
        if (ui::animation::reducedMotion()) {
            controller().setValue(1);
            return;
        }
        if (_started) return;
        _started = true;
        auto alive = std::weak_ptr<ui::StateBase>(keepAlive());
        afterFrameWhileMounted([this, alive] {
            _delay.start(OpenLogo::kDelay, [this, alive] {
                if (!alive.expired() && mounted()) controller().forward();
            });
        });
        scheduler().requestFrame();
    }

    void dispose() override {
        _delay.cancel();
        _c.reset();
    }

    ui::ViewPtr build(ui::BuildContext&) override {
        const double h = view().height;
        const double s = h / OpenLogo::kDesignHeight;
        const Frame f = Frame::at(controller().value() * OpenLogo::kDuration.count() / 1000.0);
        // The logo changes every frame while it plays; the page around it does not.
        return ui::RepaintBoundary{.child = ui::SizedBox{
            .width = h * OpenLogo::kDesignWidth / OpenLogo::kDesignHeight,
            .height = h,
            .child = ui::Stack{
                .fit = ui::StackFit::expand,
                .children = {ui::CustomPaint{.key = ui::Key(QStringLiteral("open-logo-icon")),
                                             .painter = std::make_shared<IconPainter>(f.outer, f.inner, f.play)},
                             ui::Positioned{.left = 12 * s,
                                            .top = (368 + 22 * (1 - f.wordmark)) * s,
                                            .width = 362.16 * s,
                                            .height = 72 * s,
                                            .child = ui::Opacity{.key = ui::Key(QStringLiteral("open-logo-wordmark")),
                                                                 .opacity = f.wordmark,
                                                                 .child = ui::SvgPicture{.asset = OpenLogo::kWordmarkAsset,
                                                                                         .color = QColor(Qt::white),
                                                                                         .fit = ui::BoxFit::fill}}}}}}};
    }

private:
    ui::AnimationController& controller() {
        if (!_c) {
            _c = std::make_unique<ui::AnimationController>(context(), OpenLogo::kDuration);
            _c->addListener([this] { setState(); });
        }
        return *_c;
    }

    std::unique_ptr<ui::AnimationController> _c;
    bool _started = false;
    Timer _delay;
};

}  // namespace

std::unique_ptr<ui::StateBase> OpenLogo::createState() const { return std::make_unique<OpenLogoState>(); }

namespace open_logo::detail {

double ease(double x) {
    static const ui::Curve curve = ui::Curve::cubicBezier(0.2, 0.8, 0.2, 1.0);
    return curve(std::clamp(x, 0.0, 1.0));
}

double phase(double t, double a, double b) { return ease(std::clamp((t - a) / (b - a), 0.0, 1.0)); }

double pop(double t) {
    const double e = ease(std::clamp((t - 0.8) / 0.6, 0.0, 1.0));
    if (e < 0.7) return e / 0.7 * 1.12;
    return 1.12 - (e - 0.7) / 0.3 * 0.12;
}

Frame Frame::at(double t) {
    return Frame{.outer = phase(t, 0.1, 1.2), .inner = phase(t, 0.35, 1.35), .play = pop(t), .wordmark = phase(t, 1.0, 1.6)};
}

void IconPainter::paint(QPainter& p, QSizeF size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / OpenLogo::kDesignWidth, size.height() / OpenLogo::kDesignHeight);
    p.translate(52.08, 12);
    p.scale(3, 3);
    // The outer ring leaves a gap of about 58 degrees facing right.
    const double start = std::atan2(-20.0, 36.0) * 180 / M_PI;
    strokeArc(p, 84, start, -(360 + 2 * start), outer, 11, leftToRight(8, 92, kBlueLight, kBlueDeep));
    strokeArc(p, 56, -90, 180, inner, 7, leftToRight(50, 78, kSilverLight, kSilverDeep));
    if (play > 0) {
        p.save();
        p.translate(56, 50);
        p.scale(play, play);
        p.translate(-56, -50);
        QPainterPath glyph;
        glyph.moveTo(43, 36.5);
        glyph.lineTo(43, 63.5);
        glyph.quadTo(43, 66.5, 46.8, 65.6);
        glyph.lineTo(68.2, 52.1);
        glyph.quadTo(70, 50, 68.2, 47.9);
        glyph.lineTo(46.8, 34.4);
        glyph.quadTo(43, 33.5, 43, 36.5);
        glyph.closeSubpath();
        p.fillPath(glyph, QBrush(leftToRight(43, 70, kBlueLight, kBlueDeep)));
        p.restore();
    }
    p.restore();
}

bool IconPainter::shouldRepaint(const ui::CustomPainter& old) const {
    const auto& o = static_cast<const IconPainter&>(old);
    return o.outer != outer || o.inner != inner || o.play != play;
}

}  // namespace open_logo::detail

#include "ui/kit/v2_bar.h"

#include "platform/ui/ui.h"
#include "ui/kit/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

class BarPainter final : public ui::CustomPainter {
public:
    BarPainter(double fraction, QColor track) : _fraction(fraction), _track(track) {}
    void paint(QPainter& p, QSizeF size) const override {
        const QRectF r(QPointF(0, 0), size);
        const double radius = size.height() / 2;
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(clip);
        p.fillRect(r, _track);
        if (_fraction > 0) p.fillRect(QRectF(0, 0, size.width() * _fraction, size.height()), C::accent);
        p.restore();
    }
    bool shouldRepaint(const ui::CustomPainter& old) const override {
        const auto& o = static_cast<const BarPainter&>(old);
        return o._fraction != _fraction || o._track != _track;
    }

private:
    double _fraction;
    QColor _track;
};

}  // namespace

ui::ViewPtr V2Bar::build(ui::BuildContext&) const {
    const double fraction = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
    return ui::SizedBox{.key = key,
                        .height = height,
                        .child = ui::CustomPaint{.painter = std::make_shared<BarPainter>(fraction, trackColor.value_or(C::w(0.24))),
                                                 .size = QSizeF(ui::kInfinity, height)}};
}

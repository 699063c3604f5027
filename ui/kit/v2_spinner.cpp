#include "ui/kit/v2_spinner.h"

#include "platform/ui/ui.h"
#include "ui/kit/theme.h"

#include <QPainter>

using v2_spinner::detail::SpinPainter;

void SpinPainter::paint(QPainter& p, QSizeF size) const {
    const double inset = stroke / 2;
    const QRectF ring = QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QPen pen(C::w(0.14), stroke, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.drawEllipse(ring);
    pen.setColor(color);
    p.setPen(pen);
    // Qt counts angles counter-clockwise from three o'clock in sixteenths of a degree: from
    // twelve o'clock a quarter turn clockwise.
    p.drawArc(ring, 90 * 16, -90 * 16);
    p.restore();
}

bool SpinPainter::shouldRepaint(const ui::CustomPainter& old) const {
    const auto& o = static_cast<const SpinPainter&>(old);
    return o.stroke != stroke || o.color != color;
}

namespace {

class V2SpinnerState final : public ui::State<V2Spinner> {
public:
    ui::ViewPtr build(ui::BuildContext&) override {
        if (!_c) {
            _c = std::make_unique<ui::AnimationController>(context(), V2Spinner::kTurn);
            _c->repeat();
        }
        const V2Spinner& v = view();
        // The painting stays in its layer; only the turn around it changes per frame. The
        // turn has a layer of its own too: without one, each frame of it repaints the page.
        ui::ViewPtr painting = ui::RepaintBoundary{
            .child = ui::CustomPaint{.painter = std::make_shared<SpinPainter>(v.stroke, v.color), .size = QSizeF(v.size, v.size)}};
        ui::AnimationController* c = _c.get();
        return ui::RepaintBoundary{
            .child = ui::ListenableBuilder{.listenable = c,
                                           .builder = [c](ui::BuildContext&, const ui::ViewPtr& child) -> ui::ViewPtr {
                                               return ui::Transform::rotate(c->value() * 360, child);
                                           },
                                           .child = ui::SizedBox{.width = v.size, .height = v.size, .child = painting}}};
    }
    void dispose() override { _c.reset(); }

private:
    std::unique_ptr<ui::AnimationController> _c;
};

}  // namespace

std::unique_ptr<ui::StateBase> V2Spinner::createState() const { return std::make_unique<V2SpinnerState>(); }

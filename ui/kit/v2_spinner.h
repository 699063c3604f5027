#pragma once
// V2Spinner: an endless spinner, a quarter arc turning once every 900 ms over a faint track.
// The drawing is made once in its own layer and only turned each frame; it is painted again
// only when its colour or stroke change.
#include "platform/ui/custom_paint.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <QColor>
#include <chrono>
#include <memory>

struct V2Spinner {
    ui::Key key;
    double size = 32;
    double stroke = 4;
    QColor color = QColor::fromRgba(0xFF2E7BFF);

    static constexpr std::chrono::milliseconds kTurn{900};
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace v2_spinner::detail {
// The track circle in white at 14 % and a quarter arc from the top clockwise to the right,
// both centred on a circle inset by half the stroke, with flat ends.
class SpinPainter final : public ui::CustomPainter {
public:
    SpinPainter(double stroke, QColor color) : stroke(stroke), color(color) {}
    void paint(QPainter& painter, QSizeF size) const override;
    bool shouldRepaint(const ui::CustomPainter& old) const override;
    double stroke;
    QColor color;
};
}  // namespace v2_spinner::detail

#pragma once
// OpenLogo: the animated product mark of the boot screen. The icon draws itself (an outer
// ring, an inner half ring, then a play glyph that pops in) and the wordmark fades in and
// rises beneath it. It plays once, 350 ms after the logo's first frame, and then rests on its
// last frame; with reduced motion it shows the last frame at once. A rebuild never restarts
// it. The box is height high and height x 386.16 / 452 wide.
#include "platform/ui/custom_paint.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <chrono>
#include <memory>

struct OpenLogo {
    ui::Key key;
    double height = 301;

    static constexpr double kDesignWidth = 386.16, kDesignHeight = 452;
    static constexpr std::chrono::milliseconds kDuration{1600}, kDelay{350};
    static inline const QString kWordmarkAsset = QStringLiteral("assets/images/korvane-wordmark.svg");

    std::unique_ptr<ui::StateBase> createState() const;
};

namespace open_logo::detail {

// The easing of every phase: the cubic Bezier (0.2, 0.8), (0.2, 1.0).
double ease(double x);
// The eased progress at t seconds of a phase running from a to b seconds.
double phase(double t, double a, double b);
// The play glyph's scale at t seconds: grows to 1.12, then settles back to exactly 1.
double pop(double t);

// What the logo shows at t seconds since the animation started (0 to 1.6).
struct Frame {
    double outer = 0, inner = 0, play = 0, wordmark = 0;
    static Frame at(double t);
};

// The icon from the drawn fractions of its two rings and the play glyph's scale.
class IconPainter final : public ui::CustomPainter {
public:
    IconPainter(double outer, double inner, double play) : outer(outer), inner(inner), play(play) {}
    void paint(QPainter& painter, QSizeF size) const override;
    bool shouldRepaint(const ui::CustomPainter& old) const override;
    double outer, inner, play;
};

}  // namespace open_logo::detail

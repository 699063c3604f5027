/*
 * Draws the boot page from the step map that the session holds, so a rebuild with a fuller map is
 * what moves the checklist on. BootScreen::build sizes the page with Layout::of, shows a loading
 * line while the map is empty and otherwise passes a copy of the map to Steps. Steps::build
 * derives ticks, value texts and the bar's fraction from that map alone, and takes the row order
 * from kRows. The one state object defined here is FadeInState, which runs the fade of the ready
 * line.
 */
#include "ui/screens/gate/boot_screen.h"

#include "platform/config/config.h"
#include "platform/ui/ui.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/open_logo.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_spinner.h"
#include "ui/screens/gate/gate.h"
#include "ui/shell/session_scope.h"

#include <QRegularExpression>
#include <algorithm>

using namespace std::chrono_literals;
using namespace boot_screen::detail;

namespace {

// The block is laid out at this width whatever the canvas is; the FittedBox in BootScreen::build
// then shrinks it as a whole when the space is too small, so these sizes are not multiplied by
// Layout::s.
constexpr double kBlockWidth = 620;
constexpr double kRowHeight = 64;
constexpr double kMarker = 34;
// Height kept for the ready line from the start, whether or not it is shown, so that its arrival
// does not change the height of the block and with it the scale.
constexpr double kReadyHeight = 22;
constexpr auto kBarMove = 300ms;
constexpr auto kReadyFade = 400ms;

// The bar's track: the light accent at 10 %.
QColor barTrack() {
    // Works on a local copy, so the shared theme colour keeps its own alpha.
    QColor c = C::accentLight;
    c.setAlphaF(0.1f);
    return c;
}

// Three status words become translated texts and anything else goes to Steps::count. A new status
// word needs its own branch here, or it would reach the screen as the raw word.
QString valueText(const QString& v) {
    if (v == QLatin1String("connected")) return kit::tr(QStringLiteral("open_connected"));
    if (v == QLatin1String("bg")) return kit::tr(QStringLiteral("open_background"));
    if (v == QLatin1String("fail")) return kit::tr(QStringLiteral("open_not_loaded"));
    return Steps::count(v);
}

// Picks one of three faces: a tick, a spinner or an empty ring. done is tested first and so wins
// over current. The three share the size kMarker, so the label beside them does not shift when a
// row changes state.
ui::ViewPtr marker(bool done, bool current) {
    if (done)
        return ui::Container{.decoration = ui::BoxDecoration{.color = C::accent, .shape = ui::BoxShape::circle},
                             .width = kMarker,
                             .height = kMarker,
                             .alignment = ui::Alignment::center(),
                             .child = KrvIcon{.name = QStringLiteral("check"), .size = 20, .color = QColor(Qt::white)}};
    if (current) return ui::SizedBox{.width = kMarker, .height = kMarker, .child = V2Spinner{.size = kMarker, .stroke = 3.5}};
    return ui::Container{.decoration = ui::BoxDecoration{.border = {2.5, C::w(0.24)}, .shape = ui::BoxShape::circle},
                         .width = kMarker,
                         .height = kMarker};
}

// Fades its child in once, over 400 ms from when it first appears.
struct FadeIn {
    ui::Key key;
    ui::ViewPtr child;
    std::unique_ptr<ui::StateBase> createState() const;
};

// The controller drives the fade: its listener asks for a rebuild whenever the value changes, and
// build reads that value as the opacity.
class FadeInState final : public ui::State<FadeIn> {
public:
    void onCreate() override {
        // Created here and not in a constructor because the controller needs the state's context.
        _c = std::make_unique<ui::AnimationController>(context(), kReadyFade);
        // The listener is attached before forward() so that the first change of value already
        // causes a rebuild.
        _c->addListener([this] { setState(); });
        _c->forward();
    }
    // Destroys the controller along with its listener, which captures this and must not be called
    // once the state is gone.
    void dispose() override { _c.reset(); }
    // The child is read from the current view on each build, so a rebuilt parent can replace the
    // text without starting the fade again.
    ui::ViewPtr build(ui::BuildContext&) override { return ui::Opacity{.opacity = _c->value(), .child = view().child}; }

private:
    std::unique_ptr<ui::AnimationController> _c;
};

// Defined after FadeInState because make_unique needs the complete class, while the class itself
// needs FadeIn declared first.
std::unique_ptr<ui::StateBase> FadeIn::createState() const { return std::make_unique<FadeInState>(); }

}  // namespace

namespace boot_screen::detail {

QString Steps::count(const QString& value) { return kit::formatCount(value); }

// Works in two passes: the first finds how many rows are done and which one is current, the second
// builds the rows with that knowledge. Below them come the bar and the space for the ready line.
ui::ViewPtr Steps::build(ui::BuildContext&) const {
    // Matched to kRows by index, so both lists must keep the same order and length: index 4 is the
    // key "cats" with the label "open_categories". A further row also changes the divisor of the
    // bar's fraction below.
    static const char* labels[] = {"open_server", "open_live", "movies", "series", "open_categories"};
    int count = 0;
    std::optional<int> current;
    // current becomes the first row with no entry, even if later ones have reported. With "server"
    // and "movies" in the map, count is 2 and current is 1, so the spinner stands at "live" while
    // "movies" is already ticked.
    for (int i = 0; i < kRows.size(); ++i) {
        if (steps.count(kRows[i])) ++count;
        else if (!current) current = i;
    }
    ui::Views rows;
    for (int i = 0; i < kRows.size(); ++i) {
        const auto found = steps.find(kRows[i]);
        // The presence of the key decides, not its value: a row with the value "fail" also gets
        // the tick and counts for the bar, and its value text tells the difference.
        const bool done = found != steps.end();
        // current is an optional, and an empty one equals no index, so no spinner is drawn once
        // all rows are done.
        ui::Views line = {marker(done, current == i), ui::SizedBox{.width = 22},
                          ui::Expanded{.child = ui::Text{.text = kit::tr(QString::fromLatin1(labels[i])),
                                                         .style = kit::t(26, {.color = done ? QColor(Qt::white) : C::muted, .height = 1.2, .w = 600}),
                                                         .maxLines = 1,
                                                         .overflow = ui::TextOverflow::ellipsis,
                                                         .softWrap = false}}};
        // found may be dereferenced only inside this branch; for a row that is not done it is the
        // end iterator.
        if (done)
            line.push_back(ui::Text{.key = ui::Key(QStringLiteral("boot-value-") + kRows[i]),
                                    .text = valueText(found->second),
                                    .style = kit::t(24, {.color = C::secondary, .height = 1.2, .tabular = true, .w = 800}),
                                    .maxLines = 1,
                                    .softWrap = false});
        // line is moved into the row and must not be used afterwards. The 1 unit rule lies inside
        // kRowHeight, which leaves 63 units for the content.
        rows.push_back(ui::keyed(QStringLiteral("boot-row-") + kRows[i], ui::Container{
            .decoration = ui::BoxDecoration{.color = std::nullopt},
            .height = kRowHeight,
            .child = ui::Column{.children = {ui::Expanded{.child = ui::Row{.children = std::move(line)}},
                                             ui::Container{.decoration = ui::BoxDecoration{.color = C::w(0.12)}, .height = 1}}}}));
    }
    // The divisor is the number of rows in kRows, written as a double so that the division is not
    // an integer one: 3 rows done give 0.6. The "ready" key is not a row and does not count.
    const double fraction = count / 5.0;
    rows.push_back(ui::SizedBox{.height = 28});
    // Given only the target value; the builder receives the values in between, so the bar glides
    // to a new fraction instead of jumping.
    rows.push_back(ui::TweenBuilder<double>{.key = ui::Key(QStringLiteral("boot-bar")),
                                            .value = fraction,
                                            .duration = kBarMove,
                                            .builder = [](ui::BuildContext&, const double& v, const ui::ViewPtr&) -> ui::ViewPtr {
                                                return V2Bar{.value = v, .height = 4, .trackColor = barTrack()};
                                            }});
    rows.push_back(ui::SizedBox{.height = 22});
    // An empty box of the same height stands in until "ready" is in the map.
    ui::ViewPtr ready = ui::SizedBox{.height = kReadyHeight};
    if (steps.count(QStringLiteral("ready")))
        ready = ui::SizedBox{.height = kReadyHeight,
                             .child = FadeIn{.key = ui::Key(QStringLiteral("boot-ready")),
                                             .child = ui::Center{.child = ui::Text{.text = kit::tr(QStringLiteral("open_ready")),
                                                                                   .style = kit::t(20, {.color = C::accentLight, .height = 1.1, .w = 700})}}}};
    rows.push_back(ready);
    return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(rows)};
}

// Derives all measures from the canvas height; the width plays no part. At 1080 the scale is 1, at
// 720 it is 0.667, and below about 670 it stays at 0.62.
Layout Layout::of(QSizeF canvas) {
    Layout l;
    l.s = std::clamp(canvas.height() / 1080, 0.62, 1.0);
    l.areaTop = 168 * l.s;
    // The 44 units do not scale, only the 54 do: 98 at a height of 1080, 80 at 720.
    l.areaBottom = 44 + 54 * l.s;
    const double area = canvas.height() - l.areaTop - l.areaBottom;
    l.gap = 58 * l.s;
    // The logo gets what is left after the gap and 385 units for the block, within scaled limits.
    // At 1080 the area is 814 and 371 would be left, so the upper limit of 301 applies; at 720 the
    // area is 528 and about 104 is left, which lies between 80 and 201.
    l.logoHeight = std::clamp(area - l.gap - 385, 120 * l.s, 301 * l.s);
    l.versionBottom = 54 * l.s;
    return l;
}

}  // namespace boot_screen::detail

ui::ViewPtr BootScreen::build(ui::BuildContext& context) const {
    const AppSession& session = SessionScope::of(context);
    const Layout l = Layout::of(ui::MediaScope::of(context).size);
    // The back handler below keeps this raw pointer, so it relies on the context being valid for
    // as long as the handler can be called.
    ui::BuildContext* at = &context;
    // Both branches are wrapped in ViewPtr because the conditional operator needs one common type,
    // and Text and Steps are different ones.
    ui::ViewPtr block = session.steps.empty()
                            ? ui::ViewPtr(ui::Text{.key = ui::Key(QStringLiteral("boot-loading")),
                                                   .text = kit::tr(QStringLiteral("open_loading")),
                                                   .style = kit::t(26, {.color = C::secondary, .height = 1.2, .w = 600}),
                                                   .align = ui::TextAlign::center})
                            : ui::ViewPtr(Steps{.key = ui::Key(QStringLiteral("boot-steps")), .steps = session.steps});
    // Only the block sits in the FittedBox. The logo is already sized by Layout and the gap is
    // fixed, so a shortage of height falls on the block, which shrinks towards its top centre and
    // is never enlarged.
    ui::ViewPtr upper = ui::Column{
        .children = {OpenLogo{.key = ui::Key(QStringLiteral("boot-logo")), .height = l.logoHeight}, ui::SizedBox{.height = l.gap},
                     ui::Expanded{.child = ui::FittedBox{.fit = ui::BoxFit::scaleDown,
                                                         .alignment = ui::Alignment::topCenter(),
                                                         .child = ui::RepaintBoundary{.child = ui::SizedBox{.width = kBlockWidth, .child = block}}}}}};
    return gate::phaseGuard(
        [at] { gate::askExit(*at); },
        ui::Stack{
            .fit = ui::StackFit::expand,
            .children = {// The gradient is drawn once into its own layer: a change of the checklist
                         // repaints the checklist, not a full-page gradient.
                         ui::RepaintBoundary{.child = ui::DecoratedBox{.decoration = ui::BoxDecoration{
                                                                           .gradient = ui::RadialGradient{.center = ui::Alignment{0, -0.3},
                                                                                                          .radius = 0.9,
                                                                                                          .colors = {QColor::fromRgba(0xFF141A26), C::bg},
                                                                                                          .stops = {}}}}},
                         ui::Positioned{.left = 0, .top = l.areaTop, .right = 0, .bottom = l.areaBottom, .child = upper},
                         ui::Positioned{.left = 0,
                                        .right = 0,
                                        .bottom = l.versionBottom,
                                        .child = ui::Text{.key = ui::Key(QStringLiteral("boot-version")),
                                                          .text = kit::tr(QStringLiteral("version"), {{QStringLiteral("v"), config::programVersion()}}),
                                                          .style = kit::t(20, {.color = C::muted, .height = 1.2, .w = 600}),
                                                          .align = ui::TextAlign::center}}}});
}

#include "ui/kit/krv_clock.h"

#include "platform/clock/clock.h"
#include "platform/ui/flex.h"
#include "platform/ui/text.h"
#include "ui/kit/date_text.h"
#include "ui/kit/theme.h"

#include <QDateTime>

namespace {

class KrvClockState : public ui::State<KrvClock> {
public:
    void onCreate() override {
        _now = Clock::current().now();
        _timer.startPeriodic(KrvClock::kRefresh, [this] { setState([this] { _now = Clock::current().now(); }); });
    }
    void dispose() override { _timer.cancel(); }

    ui::ViewPtr build(ui::BuildContext&) override {
        const KrvClock& v = view();
        ui::ViewPtr time = ui::Text{
            .key = {}, .text = DateText::time(_now),
            .style = kit::t(v.timeSize, {.height = 1.0, .tabular = true, .w = 800}),
            .maxLines = 1};
        if (!v.showDate) return time;
        ui::ViewPtr date = ui::Text{
            .key = {}, .text = DateText::shortDate(_now),
            .style = kit::t(v.dateSize, {.color = C::muted, .height = 1.0, .w = 600}),
            .maxLines = 1};
        if (v.stacked)
            return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::end,
                              .gap = 8, .children = {time, date}};
        return ui::Row{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::baseline,
                       .gap = 16, .children = {date, time}};
    }

private:
    Timer _timer;
    QDateTime _now;
};

}  // namespace

std::unique_ptr<ui::StateBase> KrvClock::createState() const { return std::make_unique<KrvClockState>(); }

// The live page's resolution choice over a real session: the sample provider answers a live
// master playlist of two variants (320x240 and 160x120), libmpv lists both, the dialog offers
// Auto and each height, and picking one switches the playing track and the picture's size.
#include "live_fixture.h"

#include "core/catalog/resolution.h"

using namespace live_testing;

namespace {

class LiveResolution : public LiveFixture {
public:
    std::vector<TrackInfo> heights() { return resolution::resolutionsOf(s()._p->state().tracks); }
    bool frameOfSize(QSize size) {
        return waitReal([&] {
            auto out = s()._vcMemo;
            return out && out->frameCount() > 0 && out->frame().size() == size;
        });
    }
};

TEST_F(LiveResolution, TheDialogOffersEachHeightAndThePickSwitchesTheTrack) {
    provider->setLiveLadder(true);
    open();
    ASSERT_TRUE(startedPlaying());
    ASSERT_TRUE(waitReal([&] { return heights().size() == 2; })) << "libmpv listed " << s()._p->state().tracks.video.size();
    s()._enterFull();
    t->pump(20ms);
    s()._runBarAction(QStringLiteral("res"));
    t->pump(400ms);
    for (const QString& label : {kit::tr(QStringLiteral("fl_resolution")), kit::tr(QStringLiteral("fl_res_auto_short")),
                                 QStringLiteral("240p"), QStringLiteral("120p")})
        EXPECT_GE(t->count(ui::Finder::byText(label)), 1) << label.toStdString();
    QString low;
    for (const TrackInfo& v : heights())
        if (v.height == 120) low = v.id;
    ASSERT_FALSE(low.isEmpty());
    t->tap(ui::Finder::byText(QStringLiteral("120p")));
    t->pump(400ms);
    EXPECT_EQ(t->count(ui::Finder::byText(QStringLiteral("240p"))), 0);  // the dialog closed
    ASSERT_TRUE(waitReal([&] { return s()._p->state().track.video.id == low; }));
    EXPECT_TRUE(frameOfSize(QSize(160, 120)));
    // Auto again: back to the track choice of the stream.
    s()._runBarAction(QStringLiteral("res"));
    t->pump(400ms);
    t->tap(ui::Finder::byText(kit::tr(QStringLiteral("fl_res_auto_short"))));
    t->pump(400ms);
    EXPECT_TRUE(waitReal([&] { return s()._p->state().track.video.id != low; }));
}

}  // namespace

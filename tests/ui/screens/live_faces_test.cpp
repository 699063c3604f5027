// Each face of the live page in both languages, over real playback: the wide and compact
// browsing faces, loading, full screen with and without the display, the quality row, the
// failure with "Try again", the reconnecting notice and the refusal. Each checks the texts it
// must show; the pictures stay in the build folder (live-shots beside the test programs) for a look.
#include "live_fixture.h"

#include <QDir>

using namespace live_testing;
using ui::LogicalKey;

namespace {

class LiveFaces : public LiveFixture {
public:
    void shot(const QString& name) {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            t->pump(16ms);
        }
        const QString dir = testing_support::binaryDir() + QStringLiteral("/live-shots");
        QDir().mkpath(dir);
        t->savePng(dir + QStringLiteral("/%1-%2.png").arg(name, Strings::lang().value()));
    }
};

TEST_F(LiveFaces, EveryFaceInBothLanguages) {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("pt")}) {
        SCOPED_TRACE(lang.toStdString());
        Strings::lang().setValue(lang);
        open();
        t->pump();
        EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("live"))));
        shot(QStringLiteral("loading"));
        ASSERT_TRUE(startedPlaying());
        ASSERT_TRUE(pictureShown());
        EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("recent"))));
        EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("search_channel"))));
        shot(QStringLiteral("wide"));

        s()._enterFull();
        EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("live_badge"))));
        shot(QStringLiteral("full-display"));
        t->press(LogicalKey::arrowRight);
        if (!s()._families().empty()) {
            EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("quality"))));
        }
        shot(QStringLiteral("full-quality-row"));
        t->pump(5100ms);
        EXPECT_FALSE(s().osdVisible);
        shot(QStringLiteral("full"));

        // A stall: the reconnecting notice.
        s()._exitFull();
        t->pump(50ms);
        provider->setLiveStall(true);
        ASSERT_TRUE(waitReal([&] { return s().buffering; }));
        ASSERT_TRUE(until([&] { return s().reconnects == 1; }, 21s, 20ms));
        EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("net_retry"), {{QStringLiteral("n"), 1}})));
        shot(QStringLiteral("reconnecting"));
        provider->setLiveStall(false);

        // Every candidate failing: the failure layer.
        provider->setFault("stream", sample_provider::Fault{.kind = sample_provider::Fault::status, .code = 404});
        s()._play(s().shownChannels.at(1));
        ASSERT_TRUE(until([&] { return s().failed; }, 200s, 20ms, 150s));
        EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("retry"))));
        EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("play_error"))));
        shot(QStringLiteral("failure"));
        provider->clearFaults();

        // A refusal: the provider's notice in place of the failure title.
        const LiveGroup third = s().shownChannels.at(2);
        for (const LiveVariant& v : build().setOf(third).variants)
            provider->setStreamStatus(v.stream.streamId.toString().toStdString(), 409, "<html>later</html>", true);
        s()._play(third);
        ASSERT_TRUE(until([&] { return s().failed && !s().refusal.isEmpty(); }, 30s, 10ms));
        EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("game_not_started"))));
        shot(QStringLiteral("refusal"));
        provider->clearFaults();
        t.reset();
        session_testing::settle(100);

        // The compact face: the columns under the video, no preview information.
        open(std::nullopt, {580, 1080});
        t->pump(50ms);
        EXPECT_EQ(t->count(ui::Finder::byKey("live-info")), 0);
        shot(QStringLiteral("compact"));
        t.reset();
        session_testing::settle(100);
    }
    Strings::lang().setValue(QStringLiteral("en"));
}

}  // namespace

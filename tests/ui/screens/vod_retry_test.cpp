// The films page over a real session whose films part failed to load from the sample
// provider: the notice offers a retry; a retry that fails says so; a running retry shows its
// button busy, back with the first text, and ignores a second press; a retry that succeeds
// shows the titles.
#include "live_fixture.h"

#include "ui/kit/v2_button.h"
#include "ui/screens/vod/vod_screen.h"

using namespace live_testing;

namespace {

class VodRetry : public LiveFixture {
public:
    void SetUp() override {
        SessionFixture::SetUp();
        if (HasFatalFailure()) return;
        Strings::lang().setValue(QStringLiteral("en"));
        // Every request of the films part fails while the list opens.
        provider->setFault("get_vod_streams", sample_provider::Fault{.kind = sample_provider::Fault::status, .code = 500});
        ASSERT_TRUE(reachHome());
        ASSERT_TRUE(drive([&] { return session->catalog && session->catalog->failed.contains(QStringLiteral("vod")); }));
        openPage(VodScreen{.kind = QStringLiteral("movie")});
        t->pumpAndSettle();
    }
    QString notice() { return t->texts(ui::Finder::byKey(ui::Key(QStringLiteral("vod-failed")))).join(QLatin1Char('|')); }
    const V2Button* button() {
        for (ui::Element* e : t->elements(ui::Finder::byKey(ui::Key(QStringLiteral("vod-retry")))))
            if (const V2Button* b = ui::propsOf<V2Button>(e->view().get())) return b;
        return nullptr;
    }
    void press() {
        t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("vod-retry"))));
        t->pump();
    }
    int asked() const { return provider->requests("get_vod_streams"); }
};

TEST_F(VodRetry, ARetryShowsItsFailureItsProgressAndThenTheTitles) {
    EXPECT_EQ(notice(), QStringLiteral("Could not load the movies|The list server did not deliver it right now. Choose Try again.|Try again"));
    ASSERT_NE(button(), nullptr);
    EXPECT_FALSE(button()->busy);

    // The provider still fails.
    int before = asked();
    press();
    ASSERT_TRUE(until([&] { return notice().contains(QStringLiteral("Still not possible")); }, 60s, 20ms));
    EXPECT_EQ(notice(), QStringLiteral("Could not load the movies|Still not possible. Check the internet and try again.|Try again"));
    EXPECT_GT(asked(), before);
    EXPECT_FALSE(button()->busy);

    // The provider answers again, slowly: while the retry runs the button is busy and inert.
    // The delay is long enough that a busy machine still looks at the button before the
    // answer comes.
    provider->setFault("get_vod_streams", sample_provider::Fault{.kind = sample_provider::Fault::delay, .delayMs = 6000});
    before = asked();
    press();
    ASSERT_TRUE(waitReal([&] { return asked() > before; }, 5000));
    before = asked();
    t->pumpAndSettle();
    ASSERT_NE(button(), nullptr);
    EXPECT_TRUE(button()->busy);
    EXPECT_FALSE(button()->onTap);
    EXPECT_EQ(notice(), QStringLiteral("Could not load the movies|The list server did not deliver it right now. Choose Try again.|Try again"));
    press();
    ASSERT_TRUE(waitReal([&] { return t->count(ui::Finder::byKey(ui::Key(QStringLiteral("vod-grid")))) > 0; }));
    EXPECT_EQ(asked(), before) << "the busy button started another retry";
    EXPECT_EQ(t->count(ui::Finder::byKey(ui::Key(QStringLiteral("vod-failed")))), 0);
    EXPECT_FALSE(session->catalog->failed.contains(QStringLiteral("vod")));
}

}  // namespace

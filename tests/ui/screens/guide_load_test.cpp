// The programme guide's load against a provider on 127.0.0.1 whose answers a test chooses: a
// guide whose programmes have all ended is asked once more and the second answer stands, even
// empty; a failure of that second request keeps the first answer; a guide with a programme on
// now is asked once.
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/guide_script_server.h"
#include "ui/screens/guide/epg_screen.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using Reply = testing_support::GuideReply;

class GuideLoad : public ::testing::Test {
protected:
    const QDateTime now = QDateTime(QDate(2026, 1, 14), QTime(14, 0), Qt::LocalTime);
    testing_support::GuideScriptServer server{{"get_simple_data_table"}};
    std::vector<Reply>& replies = server.replies;
    std::atomic<int>& asked = server.asked;
    AppRootPage app;

    void SetUp() override {
        const QString list = QString::fromStdString(server.base()) + QStringLiteral("/get.php?username=u&password=p&type=m3u_plus");
        app.session->client = std::make_shared<const XtreamClient>(*XtreamLogin::fromUrl(list));
        app.t->clock().setWallMs(now.toMSecsSinceEpoch());
        app.session->_setPhase(Phase::home);
        app.show();
    }
    void openGuide() {
        LiveGroup g;
        g.key = QStringLiteral("id|7");
        g.name = QStringLiteral("Canal Sete");
        LiveVariant v;
        v.stream.streamId = QStringLiteral("7");
        g.variants = {v};
        app.push([g](ui::BuildContext&) { return ui::ViewPtr(EpgScreen{g}); });
        ASSERT_TRUE(app.drive([&] {
            return app.count(QStringLiteral("guide-day-0")) > 0 || app.count(QStringLiteral("guide-empty")) > 0;
        })) << "the guide never loaded";
        app.t->pumpAndSettle();
    }
};

TEST_F(GuideLoad, AGuideThatHasAllEndedIsAskedOnceMoreAndTheLastAnswerStands) {
    const qint64 today = now.toSecsSinceEpoch(), threeDaysAgo = today - 3 * 86400;
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        int asked;
        QString firstDay;  // "" for the empty guide
    };
    const Case cases[] = {
        {"a programme runs now", {{Reply::listing, today}}, 1, QStringLiteral("Hoje14/01")},
        {"the second answer has today", {{Reply::listing, threeDaysAgo}, {Reply::listing, today}}, 2, QStringLiteral("Hoje14/01")},
        {"the second answer is empty", {{Reply::listing, threeDaysAgo}, {Reply::empty}}, 2, QString()},
        {"the second request fails", {{Reply::listing, threeDaysAgo}, {Reply::failure}}, 2, QStringLiteral("Domingo11/01")},
        {"an empty first answer", {{Reply::empty}}, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies = c.replies;
        asked = 0;
        openGuide();
        EXPECT_EQ(asked.load(), c.asked);
        if (c.firstDay.isEmpty()) {
            EXPECT_EQ(app.text(QStringLiteral("guide-empty")), QStringLiteral("Este canal não tem programação disponível."));
            EXPECT_EQ(app.count(QStringLiteral("guide-day-0")), 0);
        } else {
            EXPECT_EQ(app.text(QStringLiteral("guide-day-0")), c.firstDay);
            EXPECT_EQ(app.count(QStringLiteral("guide-day-1")), 0);
            EXPECT_EQ(app.count(QStringLiteral("guide-empty")), 0);
        }
        app.navigator().maybePop();
        app.t->pumpAndSettle();
        EXPECT_EQ(asked.load(), c.asked) << "asked again after the load";
    }
}

}  // namespace

// The programme guide's load against a provider on 127.0.0.1 whose answers a test chooses: a
// guide whose programmes have all ended is asked once more and the second answer stands, even
// empty; a failure of that second request keeps the first answer; a guide with a programme on
// now is asked once.
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/provider_test_server.h"
#include "tools/sample-provider/sample_provider.h"
#include "ui/screens/guide/epg_screen.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// An answer of the guide request: the provider's listing of count half-hour programmes from
// the one running at `at`, an empty listing, or a failure.
struct Reply {
    enum Kind { listing, empty, failure } kind = listing;
    qint64 at = 0;  // seconds since the epoch
};

class GuideLoad : public ::testing::Test {
protected:
    const QDateTime now = QDateTime(QDate(2026, 1, 14), QTime(14, 0), Qt::LocalTime);
    std::vector<Reply> replies;
    std::atomic<int> asked{0};
    testing_support::ProviderTestServer server{[this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("action") != "get_simple_data_table") {
            res.status = 404;
            return;
        }
        const int n = asked++;
        const Reply r = n < int(replies.size()) ? replies[std::size_t(n)] : Reply{Reply::failure};
        if (r.kind == Reply::failure) {
            res.status = 500;
            return;
        }
        const std::string body = r.kind == Reply::empty ? std::string(R"({"epg_listings":[]})")
                                                         : sample_provider::epg({}, req.get_param_value("stream_id"), 6, r.at, 1);
        res.set_content(body, "application/json");
    }};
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

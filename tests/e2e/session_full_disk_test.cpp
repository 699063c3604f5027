// The program over a data folder whose disk is full or read-only (a small tmpfs of its own,
// which refuses root's writes too), against the sample panel and the sample provider on
// 127.0.0.1, in the headless tester: it starts, reaches home with the list, shows the panel's
// messages and lets each be closed for good, browses, and leaves no temporary file behind.
// With a folder of an earlier run, what that run stored is still read.
#include "core/catalog/list_cache.h"
#include "support/app_root_page.h"
#include "support/sample_provider_fixture.h"
#include "support/small_disk.h"
#include "tools/sample-panel/sample_panel.h"
#include "ui/screens/details/movie_details_screen.h"
#include "ui/screens/vod/vod_screen.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;
using testing_support::SmallDisk;

namespace {

struct DiskCase {
    const char* name;
    bool earlierRun;  // the folder holds what an earlier run stored: preferences, the list's cache
    bool readOnly;    // else full
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<DiskCase> {
public:
    SmallDisk disk{8 << 20};
    testing_support::SampleProviderFixture provider;
    std::unique_ptr<sample_panel::SamplePanel> panel;

    void SetUp() override {
        if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
        ASSERT_TRUE(provider.started);
        sample_panel::Options o;
        o.provider = provider.listUrl().section(QStringLiteral("/get.php"), 0, 0);
        o.user = QStringLiteral("user");
        o.pass = QStringLiteral("pass");
        panel = std::make_unique<sample_panel::SamplePanel>(o);
        ASSERT_TRUE(panel->start());
        qputenv("KORVANE_PANEL_BASES", panel->base().toUtf8());
    }
    void TearDown() override {
        if (panel) panel->stop();
        qunsetenv("KORVANE_PANEL_BASES");
    }

    QString data() const { return disk.filePath(QStringLiteral("data")); }
    QString listDir() const { return data() + QStringLiteral("/lists/") + list_cache::listKey(provider.login()); }

    // One run of the program up to home with the list; false when it never got there.
    static bool reachHome(AppRootPage& app) {
        app.show();
        async::start(app.session->start(), QStringLiteral("test"));
        return app.drive([&] { return app.session->phase == Phase::home && app.session->catalog; });
    }
    static bool shown(AppRootPage& app, const QString& text) { return app.t->count(ui::Finder::byText(text)) > 0; }
};

}  // namespace

TEST_P(FullDisk, TheProgramStartsBrowsesClosesItsMessagesAndLeavesNothingBehind) {
    const DiskCase& c = GetParam();
    QString earlierMac;
    if (c.earlierRun) {
        AppRootPage app({1920, 1080}, data());
        ASSERT_TRUE(reachHome(app));
        ASSERT_TRUE(app.drive([&] { return list_cache::readCacheDir(listDir()).has_value(); })) << "the cache was not written";
        earlierMac = app.session->macAddress;
        ASSERT_FALSE(earlierMac.isEmpty());
    }
    if (c.readOnly) {
        ASSERT_TRUE(disk.readOnly(true));
    } else {
        disk.fill();
    }

    AppRootPage app({1920, 1080}, data());
    ASSERT_TRUE(reachHome(app)) << "phase " << phaseName(app.session->phase).toStdString();
    if (c.earlierRun) {
        EXPECT_EQ(app.session->macAddress, earlierMac) << "the stored device was not read";
    }

    // The once-message ("Bem-vindo") closed by OK, the other one by Back; neither comes back.
    ASSERT_TRUE(app.drive([&] { return shown(app, QStringLiteral("Bem-vindo")); }, 10s)) << "the first message never showed";
    app.press(ui::LogicalKey::select);
    ASSERT_TRUE(app.drive([&] { return shown(app, QString::fromUtf8("Manutenção")); }, 10s)) << "the second message never showed";
    EXPECT_FALSE(shown(app, QStringLiteral("Bem-vindo")));
    app.press(ui::LogicalKey::escape);
    ASSERT_TRUE(app.drive([&] { return app.count(QStringLiteral("home-message-ok")) == 0; }, 5s)) << "Back did not close it";
    EXPECT_FALSE(app.drive([&] { return app.count(QStringLiteral("home-message-ok")) > 0; }, 5s)) << "a closed message came back";
    EXPECT_FALSE(app.session->nextMessage().has_value());

    // Browsing: the films page, a film's details, and back home.
    app.t->pumpAndSettle();
    app.press(ui::LogicalKey::arrowUp);
    app.press(ui::LogicalKey::arrowRight);
    app.press(ui::LogicalKey::arrowRight);
    app.t->pumpAndSettle();
    ASSERT_EQ(app.focused(), QStringLiteral("tab-movies"));
    app.press(ui::LogicalKey::select);
    app.t->pumpAndSettle();
    ASSERT_EQ(app.t->count(ui::Finder::byType<VodScreen>()), 1) << "the films page did not open";
    ASSERT_TRUE(app.drive([&] { return app.count(QStringLiteral("vod-grid")) > 0; }, 10s));
    app.press(ui::LogicalKey::arrowDown);
    app.press(ui::LogicalKey::arrowRight);
    app.press(ui::LogicalKey::select);
    ASSERT_TRUE(app.drive([&] { return app.t->count(ui::Finder::byType<MovieDetailsScreen>()) == 1; }, 10s))
        << "no film's details opened; focus on " << app.focused().toStdString();
    app.t->pumpAndSettle();
    for (int page = 0; page < 2; ++page) {
        app.press(ui::LogicalKey::escape);
        app.t->pump(TvKeys::kBackDebounce + 50ms);  // a second Back within it is not taken
        app.t->pumpAndSettle();
    }
    EXPECT_EQ(app.t->count(ui::Finder::byType<MovieDetailsScreen>()), 0);
    EXPECT_EQ(app.t->count(ui::Finder::byType<VodScreen>()), 0);
    EXPECT_EQ(app.session->phase, Phase::home);

    // The list refreshed on opening has tried its cache write by now.
    app.drive([&] { return app.session->catalog->pending.empty(); });
    app.t->pump(2s);
    EXPECT_EQ(SmallDisk::temporaries(disk.path()), QStringList());
    if (c.earlierRun) {
        EXPECT_TRUE(list_cache::readCacheDir(listDir())) << "the earlier run's cache is not whole";
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk,
                         ::testing::Values(DiskCase{"FullFromTheStart", false, false}, DiskCase{"FullAfterAnEarlierRun", true, false},
                                           DiskCase{"ReadOnlyFromTheStart", false, true},
                                           DiskCase{"ReadOnlyAfterAnEarlierRun", true, true}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

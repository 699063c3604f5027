// The session's account operations against the sample panel when they do not go through:
// partner sign-in answers that open no list, the MAC retry without a usable answer, a sign-out
// or a removal that the panel refuses or never answers. Each gives the screen its text key
// and leaves the session as it was; a sign-out that succeeds drops the list and its cache.
#include "app/session_fixture.h"

#include <QDir>

using namespace session_testing;
using sample_panel::Answer;

namespace {

class SessionAccounts : public SessionFixture {
public:
    std::optional<QString> run(QCoro::Task<std::optional<QString>>&& task) {
        std::optional<std::optional<QString>> out;
        async::launch([&, t = std::move(task)]() mutable -> QCoro::Task<void> { out = co_await std::move(t); });
        EXPECT_TRUE(drive([&] { return out.has_value(); }));
        return out.value_or(QStringLiteral("(no answer)"));
    }
    int count(const char* msg, const char* where) const {
        int n = 0;
        for (const AppLogEvent& e : log.events())
            if (e.msg == QLatin1String(msg) && e.where == QLatin1String(where)) n += e.count;  // the log counts repeats
        return n;
    }
    // The device had no list when the session started: it stopped on the entry screen. The
    // panel's answers from then on are its usual ones.
    void toEntry() {
        const Json usual = panel->deviceAnswer();
        Json d = usual;
        d["has_own_playlist"] = false;
        d["urls"] = Json::array();
        panel->setDeviceAnswer(d);
        startSession();
        ASSERT_TRUE(drive([&] { return session->phase == Phase::entry; }));
        panel->setDeviceAnswer(usual);
    }
    QStringList cacheFolders() const { return QDir(dir.filePath("lists")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    // The list is open at home with its six parts cached.
    void cached() {
        ASSERT_TRUE(drive([&] {
            const QStringList l = cacheFolders();
            return session->phase == Phase::home && !l.isEmpty() && QDir(dir.filePath("lists/" + l.first())).entryList(QDir::Files).size() == 6;
        }));
    }
};

// What stands in for a panel that does not answer: it is stopped for the call.
const char* const kNoAnswer = "(panel stopped)";

TEST_F(SessionAccounts, PartnerSignInAnswersThatOpenNoListKeepTheEntryScreen) {
    toEntry();
    Json recognised = panel->deviceAnswer();
    recognised["has_own_playlist"] = false;
    recognised["device_key"] = "K7Q2M9";
    recognised["urls"] = Json::array();
    Json noEntries = panel->deviceAnswer();
    noEntries["has_own_playlist"] = true;
    noEntries["urls"] = Json::array();
    struct Case {
        const char* name;
        std::optional<Answer> answer;  // none: the panel does not answer
        const char* key;
        const char* logged;  // "" when nothing is logged
    };
    const std::vector<Case> cases = {
        {"recognised, no list enabled for the device", Answer::ok(recognised), "login_err_device_access", ""},
        {"an own list without entries", Answer::ok(noEntries), "login_err_generic", "invalid_response"},
        {"an answer that is no device answer", Answer::json(Json::object({{"status", "ok"}})), "login_err_generic", "invalid_response"},
        {kNoAnswer, std::nullopt, "login_err_transport", "transport"},
    };
    const LoginOptions options = session->loginOptions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = *c.logged ? count(c.logged, "partner_login") : 0;
        if (c.answer) panel->script("/partner_login", *c.answer);
        else panel->stop();
        EXPECT_EQ(run(session->partnerLogin("DEMO", "user", "pass")), QString::fromLatin1(c.key));
        if (*c.logged) {
            EXPECT_EQ(count(c.logged, "partner_login"), before + 1);
        }
        EXPECT_EQ(session->phase, Phase::entry);
        EXPECT_FALSE(session->client);
        EXPECT_EQ(session->loginSource, LoginSource::mac);
        EXPECT_EQ(session->loginOptions.mac, options.mac);
        EXPECT_EQ(session->loginOptions.partner, options.partner);
        if (!c.answer) {
            ASSERT_TRUE(panel->start());
        }
    }
    EXPECT_EQ(count("invalid_response", "partner_login"), 2);
}

TEST_F(SessionAccounts, AMacRetryWithoutAUsableAnswerSaysSoAndLogsWhy) {
    toEntry();
    struct Case {
        const char* name;
        std::optional<Answer> answer;
        const char* key;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"an answer that is no device answer", Answer::json(Json::object({{"status", "ok"}})), "login_err_generic", "invalid_response"},
        {kNoAnswer, std::nullopt, "login_err_transport", "transport"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = count(c.logged, "mac_retry");
        if (c.answer) panel->script("/playlist_information", *c.answer);
        else panel->stop();
        EXPECT_EQ(run(session->macRetry()), QString::fromLatin1(c.key));
        EXPECT_EQ(count(c.logged, "mac_retry"), before + 1);
        EXPECT_EQ(session->phase, Phase::entry);
        if (!c.answer) {
            ASSERT_TRUE(panel->start());
        }
    }
}

TEST_F(SessionAccounts, ASignOutThatFailsKeepsThePartnersListAndOneThatSucceedsDropsItsCache) {
    toEntry();
    ASSERT_EQ(run(session->partnerLogin("DEMO", "user", "pass")), std::nullopt);
    cached();
    ASSERT_EQ(session->loginSource, LoginSource::partner);
    const std::shared_ptr<Catalog> catalog = session->catalog;
    const std::shared_ptr<const XtreamClient> client = session->client;
    struct Case {
        const char* name;
        std::optional<Answer> answer;
    };
    const std::vector<Case> cases = {
        {"refused with a code", Answer::error(QStringLiteral("failed"))},
        {"an answer without data", Answer::json(Json::object({{"status", "ok"}}))},
        {kNoAnswer, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) panel->script("/partner_logout", *c.answer);
        else panel->stop();
        EXPECT_EQ(run(session->logoutPartner()), QStringLiteral("logout_err"));
        EXPECT_EQ(session->phase, Phase::home);
        EXPECT_EQ(session->catalog, catalog);
        EXPECT_EQ(session->client, client);
        EXPECT_EQ(session->loginSource, LoginSource::partner);
        EXPECT_EQ(cacheFolders().size(), 1u);
        if (!c.answer) {
            ASSERT_TRUE(panel->start());
        }
    }
    EXPECT_EQ(run(session->logoutPartner()), std::nullopt);
    EXPECT_TRUE(cacheFolders().isEmpty()) << "the list's cache stayed";
    EXPECT_FALSE(session->client);
    EXPECT_FALSE(session->catalog);
    EXPECT_TRUE(route_hosts::activeRoute().empty());
    EXPECT_EQ(session->phase, Phase::entry);
    EXPECT_EQ(session->loginSource, LoginSource::mac);
}

TEST_F(SessionAccounts, ARefusedRemovalNamesTheRefusalAndKeepsTheList) {
    ASSERT_TRUE(reachHome());
    cached();
    ASSERT_TRUE(session->canRemoveList());
    const std::shared_ptr<Catalog> catalog = session->catalog;
    struct Case {
        const char* code;
        const char* key;
    };
    const Case cases[] = {
        {"invalid_device_key", "remove_err_device"},
        {"too_many_attempts", "remove_err_many"},
        {"partner_list", "fl_remove_err_partner"},
        {"something_else", "remove_err"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        panel->script("/playlist_remove", Answer::error(QString::fromLatin1(c.code)));
        EXPECT_EQ(run(session->removeList()), QString::fromLatin1(c.key));
        const std::vector<sample_panel::Hit> hits = panel->hits("/playlist_remove");
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(json::text(hits.back().payload, "playlist_id"), session->activePlaylistId());
        EXPECT_EQ(json::text(hits.back().payload, "device_key"), session->deviceKey);
        EXPECT_EQ(session->phase, Phase::home);
        EXPECT_EQ(session->catalog, catalog);
        EXPECT_TRUE(session->canRemoveList()) << "a refusal is no missing path";
        EXPECT_EQ(cacheFolders().size(), 1u);
    }
}

}  // namespace

// Reading the panel's device answer, deciding from it, and its error codes.
#include "core/panel/panel_data.h"
#include "platform/config/config.h"

#include <gtest/gtest.h>

namespace {
Json j(const char* text) { return *json::parse(std::string_view(text)); }
}  // namespace

TEST(PanelData, ReadsADeviceAnswerLeniently) {
    const Json data = j(R"({
        "device_key": 12345,
        "has_own_playlist": "1",
        "urls": [
            {"id": 7, "url": "  http://p.example/get.php?u=a  ", "playlist_name": " Main "},
            {"id": "8", "name": "no url"},
            {"id": "9", "url": "http://q.example", "playlist_name": 5, "name": "ignored"},
            "junk"
        ],
        "login_options": {"partner": true},
        "activation_url": "   ",
        "login_source": "partner",
        "partner_name": "  Acme  ",
        "quality_tags": " fhd , hd,FHD ,, ",
        "home_live_channels": ["  Canal   Um  ", "canal um", 42, null, "", "x"]
    })");
    const PanelData d = PanelData::fromJson(data);
    EXPECT_EQ(d.deviceKey, "12345");
    EXPECT_TRUE(d.hasOwnPlaylist);
    ASSERT_EQ(d.lists.size(), 2u);
    EXPECT_EQ(d.lists[0], (PanelList{"7", "http://p.example/get.php?u=a", "Main"}));
    EXPECT_EQ(d.lists[1].name, "");  // a "playlist_name" that is not text wins over "name"
    EXPECT_EQ(d.loginOptions, (LoginOptions{false, true}));
    EXPECT_EQ(d.siteUrl, config::panelSite());
    EXPECT_EQ(d.loginSource, LoginSource::partner);
    EXPECT_EQ(d.partnerName, "Acme");
    EXPECT_EQ(d.qualityTags, (QStringList{"FHD", "HD"}));
    EXPECT_EQ(d.homeLiveChannels, (QStringList{"Canal Um", "42", "x"}));
    EXPECT_EQ(d.lists[0].toJson(), j(R"({"id":"7","url":"http://p.example/get.php?u=a","name":"Main"})"));
}

TEST(PanelData, WrongTypesReadAsEmpty) {
    for (const char* text : {R"({})", R"({"urls": {}, "messages": "x", "device_key": null, "has_own_playlist": "true"})",
                             R"([1, 2])", R"("text")"}) {
        const PanelData d = PanelData::fromJson(j(text));
        EXPECT_EQ(d.deviceKey, "") << text;
        EXPECT_FALSE(d.hasOwnPlaylist) << text;
        EXPECT_TRUE(d.lists.empty()) << text;
        EXPECT_TRUE(d.messages.empty()) << text;
        EXPECT_EQ(d.loginOptions, (LoginOptions{true, false})) << text;
        EXPECT_EQ(d.loginSource, LoginSource::mac) << text;
        EXPECT_EQ(d.partnerName, "") << text;
    }
}

TEST(PanelData, Decide) {
    Json data = j(R"({"device_key":"k","has_own_playlist":true,
        "urls":[{"id":"a","url":"http://a"},{"id":"b","url":"http://b"}]})");
    const QDateTime now = QDateTime::currentDateTime();
    auto decide = [&](const Json& d, const QString& remembered) { return PanelData::fromJson(d).decide(remembered, now); };

    EXPECT_EQ(decide(data, "b").list->id, "b");
    EXPECT_EQ(decide(data, "zzz").list->id, "a");
    EXPECT_EQ(decide(data, "").list->id, "a");
    EXPECT_EQ(decide(data, "b").outcome, PanelOutcome::approved);

    Json partner = data;
    partner["login_source"] = "partner";
    EXPECT_EQ(decide(partner, "b").list->id, "a");  // a partner's device opens its first list

    Json none = data;
    none["urls"] = Json::array();
    EXPECT_EQ(decide(none, "").outcome, PanelOutcome::noList);
    EXPECT_FALSE(decide(none, "").list);

    Json pending = data;
    pending["has_own_playlist"] = 0;
    EXPECT_EQ(decide(pending, "a").outcome, PanelOutcome::pending);
    EXPECT_EQ(panelOutcomeName(PanelOutcome::noList), "PanelOutcome.noList");
}

TEST(PanelData, IsAccessData) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {R"({"device_key":"k","urls":[],"has_own_playlist":true})", true},
        {R"({"device_key":5,"urls":[],"has_own_playlist":"0"})", true},
        {R"({"device_key":"k","urls":[],"has_own_playlist":1})", true},
        {R"({"device_key":"k","urls":[],"has_own_playlist":"true"})", false},
        {R"({"device_key":"k","urls":[],"has_own_playlist":2})", false},
        {R"({"device_key":"k","urls":{},"has_own_playlist":true})", false},
        {R"({"device_key":null,"urls":[],"has_own_playlist":true})", false},
        {R"({"urls":[],"has_own_playlist":true})", false},
        {R"([])", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(PanelData::isAccessData(j(text)), expected) << text;
    EXPECT_FALSE(PanelData::isAccessData(std::optional<Json>()));
}

TEST(PanelData, ErrorCodes) {
    struct Case {
        const char* body;
        std::optional<QString> access;
        std::optional<QString> error;
    };
    const std::vector<Case> cases = {
        {R"({"status":"error"})", "generic", "generic"},
        {R"({"status":"ok","code":"ok"})", std::nullopt, std::nullopt},
        {R"({"status":"ok"})", std::nullopt, std::nullopt},
        {R"({"status":"error","code":"line_expired"})", "line_expired", "line_expired"},
        {R"({"status":"error","code":"weird_thing"})", "generic", "weird_thing"},
        {R"({"code":"weird_thing"})", "generic", std::nullopt},
        {R"({"data":{"code":"partner_not_found"}})", "partner_not_found", std::nullopt},
        {R"({"code":"success","data":{"code":"device_blocked"}})", "device_blocked", std::nullopt},
        {R"({"code":"ok","data":{"status":"error"}})", "generic", std::nullopt},
        {R"({"status":"error","code":""})", "generic", "generic"},
        {R"({"code":500})", "generic", std::nullopt},
        {R"({"status":"error","code":7})", "generic", "generic"},
    };
    for (const auto& c : cases) {
        const Json body = j(c.body);
        EXPECT_EQ(PanelData::accessError(body), c.access) << c.body;
        EXPECT_EQ(PanelData::errorCode(body), c.error) << c.body;
    }
    EXPECT_FALSE(PanelData::accessError(std::optional<Json>()));
    EXPECT_EQ(loginErrKey("too_many_attempts"), "login_err_too_many_attempts");
    EXPECT_EQ(PanelData::removeErrKey("invalid_device_key"), "remove_err_device");
    EXPECT_EQ(PanelData::removeErrKey("too_many_attempts"), "remove_err_many");
    EXPECT_EQ(PanelData::removeErrKey("partner_list"), "fl_remove_err_partner");
    EXPECT_EQ(PanelData::removeErrKey("anything"), "remove_err");
}

TEST(PanelData, Messages) {
    const QString twelve = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
    Json list = Json::array();
    list.push_back(j(R"({"id":"m1","title":"Hello","body":"a\r\n\r\n\r\n\r\nb","level":"warning","frequency":"once",
                         "title_en":"Hi","until":"2030-01-02T03:04:05Z"})"));
    list.push_back(j(R"({"id":"","title":"no id"})"));
    list.push_back(j(R"({"id":"m2","title":"","body":""})"));
    list.push_back(Json::object({{"id", 3}, {"body", twelve.toStdString()}, {"until", "2030-01-02"}}));
    list.push_back(j(R"({"id":"m4","title":"four"})"));
    list.push_back(j(R"({"id":"m5","title":"five"})"));
    Json data = Json::object({{"messages", list}});
    const auto msgs = PanelData::fromJson(data).messages;
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].id, "m1");
    EXPECT_EQ(msgs[0].body, "a\n\nb");
    EXPECT_TRUE(msgs[0].warning);
    EXPECT_TRUE(msgs[0].once);
    EXPECT_EQ(msgs[0].titleFor("en"), "Hi");
    EXPECT_EQ(msgs[0].titleFor("pt"), "Hello");
    EXPECT_EQ(msgs[0].bodyFor("en"), "a\n\nb");  // no English body: the default one
    ASSERT_TRUE(msgs[0].until);
    EXPECT_EQ(msgs[0].until->toUTC(), QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(msgs[1].id, "3");
    EXPECT_EQ(msgs[1].body.split('\n').size(), 10);
    ASSERT_TRUE(msgs[1].until);
    EXPECT_EQ(msgs[1].until->date(), QDate(2030, 1, 2));
    EXPECT_EQ(msgs[2].id, "m4");

    const auto longOne = PanelMessage::fromJson(
        Json::object({{"id", "x"}, {"title", std::string(80, 't')}, {"body", std::string(500, 'b')}, {"until", "never"}}));
    ASSERT_TRUE(longOne);
    EXPECT_EQ(longOne->title.size(), 60);
    EXPECT_EQ(longOne->body.size(), 400);
    EXPECT_FALSE(longOne->until);
}

TEST(PanelData, LoginOptions) {
    const std::vector<std::pair<const char*, LoginOptions>> cases = {
        {R"({"partner": true})", {false, true}},
        {R"({"partner": "true"})", {true, false}},
        {R"({"partner": true, "mac": true})", {true, true}},
        {R"({"mac": false})", {true, false}},
        {R"(null)", {true, false}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(LoginOptions::fromJson(j(text)), expected) << text;
    EXPECT_EQ(LoginOptions{}.toString(), "LoginOptions(mac: true, partner: false)");
}

TEST(PanelData, FeaturedTitles) {
    const Json v = j(R"({"movies":[{"id":"603","title":" Matrix ","original_title":"The Matrix","year":"1999"},
                                    {"id":5,"title":""},
                                    {"id":0,"title":"zero"},
                                    {"id":"x","title":"bad id"},
                                    {"id":7,"title":"Seven","year":"soon"}],
                         "series":"nope"})");
    const TmdbFeatured f = TmdbFeatured::fromJson(v);
    ASSERT_EQ(f.movies.size(), 2u);
    EXPECT_EQ(f.movies[0], (TmdbPick{603, "Matrix", "The Matrix", 1999}));
    EXPECT_EQ(f.movies[1].year, 0);
    EXPECT_TRUE(f.series.empty());
    EXPECT_FALSE(f.isEmpty());
    EXPECT_EQ(f.toJson(), j(R"({"movies":[{"id":603,"title":"Matrix","original_title":"The Matrix","year":1999},
                                          {"id":7,"title":"Seven","original_title":"","year":0}],"series":[]})"));
    EXPECT_TRUE(TmdbFeatured::fromJson(j("[]")).isEmpty());
}

// Every shown text of the answer loses the bidirectional overrides and isolates and the control
// characters (but tabs and line breaks) that could make it pass for another, before it is cut
// or trimmed; right-to-left scripts stay.
TEST(PanelData, ShownTextsLoseOverridesIsolatesAndControls) {
    const std::string spoof = "\xE2\x80\xAE" "abc" "\xE2\x81\xA6" "\x1b[31m" "\x01\x7f" "\xC2\x9B";  // U+202E, U+2066, ESC, C1
    const std::string hebrew = "\xD7\xA8\xD7\xA9\xD7\x99\xD7\x9E\xD7\x94";
    Json data = j(R"({"device_key": "K", "has_own_playlist": true, "login_source": "partner"})");
    data["urls"] = Json::array({Json::object({{"id", "1"}, {"url", "http://p"}, {"playlist_name", " " + spoof + " Lista " + hebrew + " "}})});
    data["partner_name"] = spoof + "Acme";
    data["activation_url"] = "\xE2\x80\xAE" "http://site";
    data["home_live_channels"] = Json::array({spoof + " News", "  \xE2\x80\xAE  Sport"});
    Json message = Json::object({{"id", "m"},
                                 {"title", std::string(58, 't') + spoof + "END"},
                                 {"body", "Linha\t1\r\n" + spoof + "\x1b[0m" + hebrew},
                                 {"title_en", spoof + "Title"},
                                 {"body_en", spoof}});
    data["messages"] = Json::array({message});
    const PanelData d = PanelData::fromJson(data);
    const QString h = QString::fromStdString(hebrew);
    ASSERT_EQ(d.lists.size(), 1u);
    EXPECT_EQ(d.lists[0].name, "abc Lista " + h);
    EXPECT_EQ(d.partnerName, "abcAcme");
    EXPECT_EQ(d.siteUrl, "http://site");
    EXPECT_EQ(d.homeLiveChannels, (QStringList{"abc News", "Sport"}));
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].title, QString(58, 't') + "ab") << "cut after the cleaning";
    EXPECT_EQ(d.messages[0].body, "Linha\t1\nabc" + h);
    EXPECT_EQ(d.messages[0].titleEn, "abcTitle");
    EXPECT_EQ(d.messages[0].bodyEn, "abc");

    Json pick = Json::object({{"id", 1}, {"title", spoof + " Film"}, {"original_title", "\xE2\x81\xA7" "Orig"}});
    const auto p = TmdbPick::fromJson(pick);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "abc Film");
    EXPECT_EQ(p->originalTitle, "Orig");
}

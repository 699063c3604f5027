// The panel client against the sample panel on 127.0.0.1: the walk over the bases and every
// option, the clock-skew resend, the payload, the rules that the plain form never goes over
// plain HTTP and that secrets never go to the built-in http bases, and the refusal of stale,
// foreign and replayed answers.
#include "core/panel/app_log.h"
#include "core/panel/panel_client.h"
#include "core/panel/panel_data.h"
#include "platform/async/async.h"
#include "platform/net/http.h"

#include <QCryptographicHash>
#include "support/sample_panel_tls.h"
#include "support/test_support.h"
#include "tools/sample-panel/sample_panel.h"

#include <gtest/gtest.h>

using sample_panel::Answer;
using sample_panel::SamplePanel;
using testing_support::await;

namespace {

const QString kCipher = QStringLiteral("client_test_cipher_0123456789_abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJ");
const QString kSign = QStringLiteral("client_test_sign_9876543210_zyxwvutsrqponmlkjihgfedcba_KJIHGFEDCBAZ");

class FakeIdentity : public PanelIdentity {
public:
    QString mac = QStringLiteral("02:AA:BB:CC:DD:EE");
    bool failInfo = false;
    QString macAddress() const override { return mac; }
    QString appType() const override { return QStringLiteral("windows"); }
    Json deviceInfo() const override {
        if (failInfo) throw std::runtime_error("no info");
        return Json::object({{"model", ""}, {"os_version", "windows 10"}, {"lang", "pt"}, {"active_playlist_id", "1"}});
    }
};

Json okBody(const char* marker) {
    return Json::object({{"status", "ok"}, {"data", Json::object({{"marker", marker}})}});
}

class PanelClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        sample_panel::Options o;
        o.prefixes = {"/b0", "/b1", "/b2", "/b3"};
        o.cipherPhrase = kCipher;
        o.signPhrase = kSign;
        panel = std::make_unique<SamplePanel>(o);
        ASSERT_TRUE(panel->start());
        identity = std::make_shared<FakeIdentity>();
    }

    QStringList httpBases() const {
        return {panel->base("/b0"), panel->base("/b1"), panel->base("/b2"), panel->base("/b3")};
    }

    // Bases given as a deployment gives them, unless told they are the program's own.
    std::unique_ptr<PanelClient> client(QStringList bases = {}, PanelBasesOrigin origin = PanelBasesOrigin::given) {
        if (bases.isEmpty()) bases = httpBases();
        return std::make_unique<PanelClient>(bases, std::make_shared<PanelEnvelope>(kCipher, kSign), identity, origin);
    }

    // The prefixes that received the path, in order.
    QStringList prefixesHit(const QString& path) const {
        QStringList out;
        for (const auto& h : panel->hits(path)) out << h.prefix + ":" + h.form;
        return out;
    }

    void everyBase(const QString& path, const Answer& a) {
        for (const char* p : {"/b0", "/b1", "/b2", "/b3"}) panel->setPersistent(path, a, p);
    }

    std::unique_ptr<SamplePanel> panel;
    std::shared_ptr<FakeIdentity> identity;
};

// The requests that carry the user's secrets, with the options the session sends them with.
std::vector<std::pair<QString, PanelOptions>> secretRequests() {
    PanelOptions access;
    access.answer4xx = true;
    access.accessErrors = true;
    PanelOptions refresh;
    PanelOptions login = access;
    login.extra = Json::object(
        {{"partner_code", "DEMO"}, {"username", "demo"}, {"password", "demo"}, {"device_key", "K7Q2M9"}});
    PanelOptions logout;
    logout.answer4xx = true;
    logout.extra = Json::object({{"device_key", "K7Q2M9"}});
    PanelOptions remove = logout;
    remove.extra["playlist_id"] = "1";
    PanelOptions route;
    route.extra = remove.extra;
    route.timeout = std::chrono::seconds(8);
    route.stop5xx = true;
    return {{"/playlist_information", access}, {"/playlist_information", refresh}, {"/partner_login", login},
            {"/partner_logout", logout},       {"/playlist_remove", remove},       {"/playlist_route", route}};
}

}  // namespace

TEST(PanelClientRules, RequestsThatCarrySecrets) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"/playlist_information", true},  // the device key and the list's account come back
        {"/partner_login", true},         // the partner account goes out
        {"/partner_logout", true},        // the device key
        {"/playlist_remove", true},       // the device key
        {"/playlist_route", true},        // the device key; the answer re-points the provider
        {"/home_featured", false},
        {"/app_update", false},
        {"/person_search", false},
        {"/ping", false},
        {"/app_log", false},
        {"/playlist_info", true},  // not known to be free of secrets
        {"/PING", true},
        {"/ping/", true},
        {"", true},
    };
    for (const auto& [path, secret] : cases) EXPECT_EQ(panel_client::carriesSecrets(path), secret) << path.toStdString();
}

TEST_F(PanelClientTest, DeviceAnswerThroughTheEnvelope) {
    auto c = client();
    const PanelResponse r = await(c->post("/playlist_information", {}));
    ASSERT_TRUE(r.body);
    EXPECT_FALSE(r.transport);
    EXPECT_FALSE(r.unsupported);
    EXPECT_EQ(r.baseIndex, 0);
    EXPECT_EQ(c->lastGood(), 0);
    ASSERT_TRUE(r.data());
    EXPECT_TRUE(PanelData::isAccessData(r.data()));
    EXPECT_EQ(PanelData::fromJson(*r.data()).deviceKey, "K7Q2M9");
    EXPECT_EQ(prefixesHit("/playlist_information"), QStringList{"/b0:v2"});
}

TEST_F(PanelClientTest, PayloadMembersInOrder) {
    auto c = client();
    PanelOptions o;
    o.extra = Json::object({{"lang", "en"}, {"mac_address", "override"}, {"device_info", "mine"}});
    await(c->post("/ping", o));
    auto hits = panel->hits("/ping");
    ASSERT_EQ(hits.size(), 1u);
    const Json& p = hits[0].payload;
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"mac_address", "app_type", "version", "lang", "device_info"}));
    EXPECT_EQ(p["mac_address"], "override");
    EXPECT_EQ(p["app_type"], "windows");
    EXPECT_EQ(p["version"], "2.0.9");
    EXPECT_EQ(p["device_info"]["os_version"], "windows 10");

    identity->failInfo = true;
    await(c->post("/ping", {}));
    hits = panel->hits("/ping");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].payload["mac_address"], "02:aa:bb:cc:dd:ee");  // lower case
    EXPECT_FALSE(hits[1].payload.contains("device_info"));
}

TEST_F(PanelClientTest, WalksOnPastBasesThatGiveNoAnswer) {
    panel->setPersistent("/ping", Answer::status5xx(502), "/b0");
    Answer tampered = Answer::json(okBody("b1"));
    tampered.tamper = true;
    panel->setPersistent("/ping", tampered, "/b1");
    panel->setPersistent("/ping", Answer::json(okBody("b2")), "/b2");
    auto c = client();
    const PanelResponse r = await(c->post("/ping", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ((*r.data())["marker"], "b2");
    EXPECT_EQ(r.baseIndex, 2);
    EXPECT_EQ(c->lastGood(), 2);
    EXPECT_EQ(prefixesHit("/ping"), (QStringList{"/b0:v2", "/b1:v2", "/b2:v2"}));
}

TEST_F(PanelClientTest, NoAnswerAnywhereIsATransportFailure) {
    everyBase("/ping", Answer::status5xx(500));
    auto c = client();
    const PanelResponse r = await(c->post("/ping", {}));
    EXPECT_TRUE(r.transport);
    EXPECT_FALSE(r.body);
    EXPECT_FALSE(r.baseIndex);
    EXPECT_FALSE(c->lastGood());
    EXPECT_EQ(panel->hits("/ping").size(), 4u);

    // A refused port is passed over the same way.
    auto dead = client({QStringLiteral("http://127.0.0.1:1"), panel->base("/b3")});
    panel->setPersistent("/ping", Answer::json(okBody("b3")), "/b3");
    const PanelResponse r2 = await(dead->post("/ping", {}));
    ASSERT_TRUE(r2.body);
    EXPECT_EQ(r2.baseIndex, 1);
}

TEST_F(PanelClientTest, PinAndSingle) {
    auto c = client();
    struct Case {
        std::optional<int> pin;
        bool single;
        QStringList hit;
    };
    everyBase("/ping", Answer::status5xx(500));
    const std::vector<Case> cases = {
        {2, false, {"/b2:v2"}},
        {4, false, {"/b0:v2", "/b1:v2", "/b2:v2", "/b3:v2"}},
        {-1, false, {"/b0:v2", "/b1:v2", "/b2:v2", "/b3:v2"}},
        {std::nullopt, true, {"/b0:v2"}},
        {3, true, {"/b3:v2"}},
        {7, true, {"/b0:v2"}},
    };
    for (const auto& k : cases) {
        panel->clearHits();
        PanelOptions o;
        o.pin = k.pin;
        o.single = k.single;
        const PanelResponse r = await(c->post("/ping", o));
        EXPECT_TRUE(r.transport);
        EXPECT_EQ(prefixesHit("/ping"), k.hit) << k.pin.value_or(-99) << " " << k.single;
    }
}

TEST_F(PanelClientTest, HttpsOnlyNeverContactsPlainHttpBases) {
    // An https base on a server that does not speak TLS gives no answer (the handshake fails).
    const QString tlsBase = QStringLiteral("https://127.0.0.1:%1/b0").arg(panel->port());
    auto c = client({tlsBase, panel->base("/b1"), QStringLiteral(" HTTPS://127.0.0.1:%1/b2").arg(panel->port()),
                     panel->base("/b3")});
    PanelOptions o;
    o.httpsOnly = true;
    const PanelResponse r = await(c->post("/app_update", o));
    EXPECT_TRUE(r.transport);
    EXPECT_TRUE(panel->hits().empty());
    EXPECT_FALSE(c->lastGood());
}

TEST_F(PanelClientTest, Answer4xx) {
    // Every answer that arrived with a status and a body is an answer; answer4xx decides
    // whether one of 400 to 499 counts.
    for (const int status : {400, 401, 403, 404, 409, 418, 422, 429, 200}) {
        SCOPED_TRACE(status);
        panel->clearScripts();
        panel->clearHits();
        panel->setPersistent("/partner_login", Answer::error("partner_not_found", status), "/b0");
        panel->setPersistent("/partner_login", Answer::json(okBody("b1")), "/b1");
        auto c = client();

        PanelOptions plain;
        PanelResponse r = await(c->post("/partner_login", plain));
        ASSERT_TRUE(r.body);
        if (status == 404) {
            // A missing path, not an answer: base 0 moves to the plain form, which is never
            // sent over plain HTTP, and the walk goes on.
            EXPECT_EQ(r.baseIndex, 1);
            continue;
        }
        EXPECT_EQ(r.baseIndex, status < 400 ? 0 : 1) << "without answer4xx a 4xx is no answer";
        EXPECT_FALSE(r.transport);

        PanelOptions o;
        o.answer4xx = true;
        r = await(c->post("/partner_login", o));
        ASSERT_TRUE(r.body);
        EXPECT_EQ(r.baseIndex, 0);
        EXPECT_FALSE(r.transport);
        EXPECT_EQ(PanelData::accessError(r.body), "partner_not_found");
        EXPECT_EQ(c->lastGood(), 0);
    }
}

TEST_F(PanelClientTest, Answer4xxNeedsABodyThatOpens) {
    // A 4xx whose body is no envelope (plain JSON, or text) is no answer from that base.
    for (const int status : {400, 403, 422}) {
        SCOPED_TRACE(status);
        panel->clearScripts();
        Answer plainJson = Answer::error("partner_not_found", status);
        plainJson.form = Answer::Form::plain;
        panel->setPersistent("/partner_login", plainJson, "/b0");
        Answer text;
        text.status = status;
        text.form = Answer::Form::raw;
        text.raw = "Bad Request";
        text.contentType = "text/plain";
        panel->setPersistent("/partner_login", text, "/b1");
        panel->setPersistent("/partner_login", Answer::json(okBody("b2")), "/b2");
        auto c = client();
        PanelOptions o;
        o.answer4xx = true;
        const PanelResponse r = await(c->post("/partner_login", o));
        ASSERT_TRUE(r.body);
        EXPECT_EQ(r.baseIndex, 2);
    }
}

TEST_F(PanelClientTest, Stop5xxEndsTheWalk) {
    panel->setPersistent("/playlist_route", Answer::status5xx(503), "/b0");
    auto c = client();
    PanelOptions o;
    o.stop5xx = true;
    const PanelResponse r = await(c->post("/playlist_route", o));
    EXPECT_TRUE(r.transport);
    EXPECT_FALSE(r.body);
    EXPECT_EQ(prefixesHit("/playlist_route"), QStringList{"/b0:v2"});
}

TEST_F(PanelClientTest, AccessErrorsBehindServerErrors) {
    PanelOptions o;
    o.accessErrors = true;
    {
        Answer blocked = Answer::error("device_blocked", 503);
        blocked.form = Answer::Form::plain;
        panel->setPersistent("/playlist_information", blocked, "/b0");
        auto c = client();
        const PanelResponse r = await(c->post("/playlist_information", o));
        ASSERT_TRUE(r.body);
        EXPECT_EQ(r.baseIndex, 1);
        EXPECT_EQ(c->lastGood(), 1);
        EXPECT_FALSE(r.accessServerError);
    }
    {
        // Every base: the access failure of the last one.
        everyBase("/playlist_information", Answer::error("device_blocked", 503));  // sealed this time
        panel->setPersistent("/playlist_information", Answer::error("line_expired", 500), "/b3");
        auto c = client();
        const PanelResponse r = await(c->post("/playlist_information", o));
        ASSERT_TRUE(r.body);
        EXPECT_TRUE(r.accessServerError);
        EXPECT_EQ(*r.body, Json::object({{"status", "error"}, {"code", "line_expired"}}));
        EXPECT_EQ(r.baseIndex, 3);
        EXPECT_EQ(c->lastGood(), 3);
        EXPECT_EQ(PanelData::accessError(r.body), "line_expired");

        // Without the option the same answers are no answers.
        const PanelResponse plain = await(c->post("/playlist_information", {}));
        EXPECT_TRUE(plain.transport);
        EXPECT_EQ(c->lastGood(), 3);
    }
    {
        // An unknown code reads as "generic": no answer anywhere, lastGood unchanged.
        everyBase("/playlist_information", Answer::error("who_knows", 503));
        auto c = client();
        const PanelResponse r = await(c->post("/playlist_information", o));
        EXPECT_TRUE(r.transport);
        EXPECT_FALSE(c->lastGood());
    }
}

TEST_F(PanelClientTest, ClockSkewResendsOnceWithTheCorrectedTime) {
    // The notice is read whatever status carries it.
    for (const int status : {400, 403, 409, 422, 200}) {
        SCOPED_TRACE(status);
        panel->clearHits();
        const qint64 serverTime = PanelEnvelope::nowSeconds() + 5000;
        panel->setClockOffset(5000, false);  // the panel answers by the clock its notice gives
        panel->script("/ping", Answer::clockSkew(serverTime, status), "/b0");
        panel->script("/ping", Answer::json(okBody("after skew")), "/b0");
        auto c = client();
        const PanelResponse r = await(c->post("/ping", {}));
        ASSERT_TRUE(r.body);
        EXPECT_EQ((*r.data())["marker"], "after skew");
        EXPECT_EQ(r.baseIndex, 0);
        const auto hits = panel->hits("/ping");
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_EQ(hits[0].status, status);
        EXPECT_NEAR(double(hits[1].t), double(serverTime), 2.0);
        EXPECT_NEAR(double(c->envelope().offset), 5000.0, 2.0);

        // Later requests carry the corrected time too.
        await(c->post("/ping", {}));
        EXPECT_NEAR(double(panel->hits("/ping").back().t), double(serverTime), 2.0);
    }
}

TEST_F(PanelClientTest, ASecondClockSkewNoticeGivesNoAnswer) {
    const qint64 now = PanelEnvelope::nowSeconds();
    panel->script("/ping", Answer::clockSkew(now + 100), "/b0");
    panel->script("/ping", Answer::clockSkew(now + 900), "/b0");
    panel->setPersistent("/ping", Answer::json(okBody("b1")), "/b1");
    auto c = client();
    const PanelResponse r = await(c->post("/ping", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(r.baseIndex, 1);
    EXPECT_EQ(prefixesHit("/ping"), (QStringList{"/b0:v2", "/b0:v2", "/b1:v2"}));
    EXPECT_NEAR(double(c->envelope().offset), 100.0, 2.0);  // the first notice's value
}

TEST_F(PanelClientTest, PanelCheckingTheClockAcceptsTheResend) {
    panel->setClockOffset(-7200, true);
    auto c = client();
    const PanelResponse r = await(c->post("/playlist_information", {}));
    ASSERT_TRUE(r.body);
    EXPECT_NEAR(double(c->envelope().offset), -7200.0, 2.0);
    EXPECT_EQ(panel->hits("/playlist_information").size(), 2u);
}

TEST_F(PanelClientTest, StaleForeignAndReplayedAnswersAreNoAnswers) {
    ManualClockScope clock(1'765'000'000'000);  // the panel's thread reads the same clock
    PanelEnvelope sealer(kCipher, kSign);
    auto sealed = [&](qint64 shift) {
        sealer.offset = shift;
        return sealer.encrypt(okBody("b0"));
    };
    auto raw = [](const Json& envelope) {
        Answer a;
        a.form = Answer::Form::raw;
        a.raw = json::dump(envelope);
        return a;
    };
    // Sealed as well as the panel would, under another key id.
    Json foreign = sealed(0);
    foreign["k"] = "ac-r1";
    foreign["s"] = sealer._sign(QStringLiteral("ac-r1"), QString::number(foreign["t"].get<qint64>()),
                                json::text(foreign, "iv"), json::text(foreign, "d"))
                       .toStdString();
    ASSERT_TRUE(sealer.decrypt(json::dump(foreign)));

    struct Case {
        const char* name;
        Json envelope;
        int base;
    };
    const std::vector<Case> cases = {
        {"fresh", sealed(-250), 0},
        {"301 s old", sealed(-301), 1},
        {"301 s ahead", sealed(301), 1},
        {"another key id", foreign, 1},
    };
    panel->setPersistent("/playlist_information", Answer::json(okBody("b1")), "/b1");
    for (const Case& k : cases) {
        panel->setPersistent("/playlist_information", raw(k.envelope), "/b0");
        auto c = client();
        const PanelResponse r = await(c->post("/playlist_information", {}));
        ASSERT_TRUE(r.body) << k.name;
        EXPECT_EQ(r.baseIndex, k.base) << k.name;
    }

    // The same sealed answer a second time: the first opening holds, the second is refused.
    panel->setPersistent("/playlist_information", raw(sealed(0)), "/b0");
    auto c = client();
    PanelResponse r = await(c->post("/playlist_information", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(r.baseIndex, 0);
    r = await(c->post("/playlist_information", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(r.baseIndex, 1);
    EXPECT_EQ((*r.data())["marker"], "b1");

    // A panel two hours off that does not say so: its answers are all stale.
    panel->clearScripts();
    panel->clearHits();
    panel->setClockOffset(-7200, false);
    r = await(c->post("/playlist_information", {}));
    EXPECT_TRUE(r.transport);
    EXPECT_EQ(panel->hits("/playlist_information").size(), 4u);  // every base answered, none usable
}

TEST_F(PanelClientTest, PlainFormNeverOverPlainHttp) {
    // v2 missing on base 0 (plain HTTP): no downgrade, the walk goes on.
    panel->setFormEnabled("/b0", "v2", false);
    auto c = client();
    for (int i = 0; i < 2; ++i) {
        const PanelResponse r = await(c->post("/playlist_information", {}));
        ASSERT_TRUE(r.body);
        EXPECT_EQ(r.baseIndex, 1);
    }
    EXPECT_EQ(prefixesHit("/playlist_information"), (QStringList{"/b0:v2", "/b1:v2", "/b0:v2", "/b1:v2"}));
    EXPECT_TRUE(c->v1Bases().isEmpty());
}

TEST_F(PanelClientTest, V2OnlyOnAMissingPathIsUnsupported) {
    panel->setPersistent("/person_search", Answer::notFound(), "/b0");
    auto c = client();
    PanelOptions o;
    o.v2only = true;
    const PanelResponse r = await(c->post("/person_search", o));
    EXPECT_TRUE(r.unsupported);
    EXPECT_FALSE(r.transport);
    EXPECT_FALSE(r.body);
    EXPECT_EQ(prefixesHit("/person_search"), QStringList{"/b0:v2"});  // later bases not tried
    EXPECT_FALSE(c->lastGood());
}

TEST_F(PanelClientTest, TimeOutPassesToTheNextBase) {
    ManualClockScope clock;
    Answer slow = Answer::json(okBody("slow"));
    slow.delayMs = 60000;
    panel->setPersistent("/ping", slow, "/b0");
    panel->setPersistent("/ping", Answer::json(okBody("quick")), "/b1");
    auto c = client();
    PanelOptions o;
    o.timeout = std::chrono::seconds(10);
    std::optional<PanelResponse> result;
    async::launch([&]() -> QCoro::Task<void> {
        auto t = c->post(QStringLiteral("/ping"), o);
        result = co_await std::move(t);
    });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return panel->hits("/ping").size() == 1; }));
    clock.clock.advance(std::chrono::milliseconds(9999));
    EXPECT_FALSE(result);
    clock.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->body);
    EXPECT_EQ((*result->data())["marker"], "quick");
}

TEST_F(PanelClientTest, RequestOutlivesItsClient) {
    auto c = client();
    auto task = c->post("/ping", {});
    c.reset();
    const PanelResponse r = await(std::move(task));
    EXPECT_TRUE(r.body);
}

// ---- https bases: the plain form stays for them, and redirects under httpsOnly.

class PanelClientTlsTest : public PanelClientTest {
protected:
    void SetUp() override {
        PanelClientTest::SetUp();
        relay = std::make_unique<testing_support::TlsRelay>(quint16(panel->port()));
        if (!relay->ok()) GTEST_SKIP() << "no TLS relay (openssl command line missing?)";
    }
    std::unique_ptr<testing_support::TlsRelay> relay;
};

TEST_F(PanelClientTlsTest, SecretsNeverFallBackToBuiltInHttpBases) {
    testing_support::TlsRelay untrusted(quint16(panel->port()), 0, testing_support::TlsRelay::Trust::untrusted);
    ASSERT_TRUE(untrusted.ok());
    const QStringList bases = {untrusted.base("/b0"), panel->base("/b1"), relay->base("/b2"), panel->base("/b3")};
    auto c = client(bases, PanelBasesOrigin::builtIn);

    // Past the base whose certificate is not trusted, the next https base answers.
    for (const auto& [path, o] : secretRequests()) {
        SCOPED_TRACE(path.toStdString());
        panel->clearHits();
        const PanelResponse r = await(c->post(path, o));
        ASSERT_TRUE(r.body);
        EXPECT_EQ(r.baseIndex, 2);
        EXPECT_EQ(prefixesHit(path), QStringList{"/b2:v2"});
    }

    // No https base answers: the transport failure, and still nothing over http.
    for (const auto& [path, o] : secretRequests()) panel->setPersistent(path, Answer::status5xx(503), "/b2");
    for (const auto& [path, o] : secretRequests()) {
        SCOPED_TRACE(path.toStdString());
        panel->clearHits();
        const PanelResponse r = await(c->post(path, o));
        EXPECT_TRUE(r.transport);
        EXPECT_FALSE(r.body);
        EXPECT_EQ(prefixesHit(path), QStringList{"/b2:v2"});
    }

    // A request free of secrets takes the http base, which becomes the last that answered;
    // pinned to it, a secret request still reaches nothing.
    panel->clearHits();
    const PanelResponse ping = await(c->post("/ping", {}));
    ASSERT_TRUE(ping.body);
    EXPECT_EQ(ping.baseIndex, 1);
    ASSERT_EQ(c->lastGood(), 1);
    panel->clearHits();
    for (const auto& [path, o] : secretRequests()) {
        SCOPED_TRACE(path.toStdString());
        PanelOptions pinned = o;
        pinned.pin = c->lastGood();
        pinned.single = true;
        const PanelResponse r = await(c->post(path, pinned));
        EXPECT_TRUE(r.transport);
    }
    EXPECT_TRUE(panel->hits().empty());
    EXPECT_EQ(c->lastGood(), 1);

    // The same bases named by a deployment are its choice: used as given.
    auto given = client(bases, PanelBasesOrigin::given);
    const PanelResponse r = await(given->post("/playlist_information", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(r.baseIndex, 1);
}

TEST_F(PanelClientTlsTest, PlainFormForAnHttpsBaseThatLacksV2) {
    panel->setFormEnabled("/b0", "v2", false);
    const QString base = relay->base("/b0");
    auto c = client({base, panel->base("/b1")});
    PanelResponse r = await(c->post("/playlist_information", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(r.baseIndex, 0);
    EXPECT_EQ(c->lastGood(), 0);
    EXPECT_TRUE(c->v1Bases().contains(base));
    EXPECT_EQ(prefixesHit("/playlist_information"), (QStringList{"/b0:v2", "/b0:v1"}));
    const auto v1Hit = panel->hits("/playlist_information").back();
    EXPECT_EQ(v1Hit.payload["app_type"], "windows");

    // From now on the base is spoken to in the plain form on every path.
    panel->clearHits();
    r = await(c->post("/ping", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(prefixesHit("/ping"), QStringList{"/b0:v1"});

    // A request that demands v2 ends at that base with the unsupported response.
    panel->clearHits();
    PanelOptions o;
    o.v2only = true;
    r = await(c->post("/app_log", o));
    EXPECT_TRUE(r.unsupported);
    EXPECT_TRUE(panel->hits().empty());
}

TEST_F(PanelClientTlsTest, OneMissingPathDoesNotSwitchTheBase) {
    const QString base = relay->base("/b0");
    auto c = client({base, panel->base("/b1")});
    // The panel lacks "/home_featured" in both forms: unsupported, and the base stays v2.
    panel->setPersistent("/home_featured", Answer::notFound(), "/b0");
    PanelResponse r = await(c->post("/home_featured", {}));
    EXPECT_TRUE(r.unsupported);
    EXPECT_TRUE(c->v1Bases().isEmpty());
    // The plain form fails with a server error: no answer, the walk goes on, still v2.
    panel->script("/person_search", Answer::notFound().onlyFor(Answer::For::v2), "/b0");
    panel->script("/person_search", Answer::status5xx(500).onlyFor(Answer::For::v1), "/b0");
    r = await(c->post("/person_search", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(r.baseIndex, 1);
    EXPECT_TRUE(c->v1Bases().isEmpty());

    panel->clearHits();
    r = await(c->post("/playlist_information", {}));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(prefixesHit("/playlist_information"), QStringList{"/b0:v2"});
}

TEST_F(PanelClientTlsTest, HttpsOnlyFollowsNoRedirect) {
    panel->setPersistent("/app_update", Answer::redirect(relay->base("/b1/v2/app_update"), 307), "/b0");
    auto c = client({relay->base("/b0"), relay->base("/b1")});
    PanelOptions o;
    o.httpsOnly = true;
    const PanelResponse r = await(c->post("/app_update", o));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(r.baseIndex, 1);  // the redirect was no answer; base 1 answered itself
    EXPECT_EQ(prefixesHit("/app_update"), (QStringList{"/b0:v2", "/b1:v2"}));
    EXPECT_EQ(json::text(*r.body, "status"), "ok");

    // Without httpsOnly the same redirect is followed.
    panel->clearHits();
    const PanelResponse followed = await(c->post("/app_update", {}));
    ASSERT_TRUE(followed.body);
    EXPECT_EQ(followed.baseIndex, 0);
    EXPECT_EQ(prefixesHit("/app_update"), (QStringList{"/b0:v2", "/b1:v2"}));
}

TEST_F(PanelClientTest, SamplePanelServesUpdateFilesWithRanges) {
    const QByteArray bytes = QByteArray(1000, 'a') + QByteArray(1000, 'b');
    const QString path = panel->serveFile("korvane-setup.exe", bytes);
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(panel->port()) + path;
    const QByteArray etag = "\"" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "\"";

    http::Response whole = await(http::get(url));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);
    http::Response part = await(http::get(url, {{"Range", "bytes=1500-"}, {"If-Range", etag}}));
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, bytes.mid(1500));
    EXPECT_EQ(part.header("Content-Range"), "bytes 1500-1999/2000");
    http::Response other = await(http::get(url, {{"Range", "bytes=1500-"}, {"If-Range", "\"another\""}}));
    EXPECT_EQ(other.status, 200);  // another file: the whole of this one
    EXPECT_EQ(other.body, bytes);
    EXPECT_EQ(await(http::get(url + "x")).status, 404);
    EXPECT_EQ(panel->fileRequests().size(), 4u);
}

TEST_F(PanelClientTest, SamplePanelRecordsLogUploads) {
    auto c = client();
    AppLogEvent e;
    e.kind = "load_error";
    e.msg = "list_open failed";
    e.where = "list_open";
    e.at = 1765000000;
    PanelOptions o;
    o.extra = Json::object({{"events", Json::array({e.toJson()})}});
    o.single = true;
    o.pin = c->lastGood();
    o.v2only = true;
    const PanelResponse r = await(c->post("/app_log", o));
    ASSERT_TRUE(r.body);
    EXPECT_EQ(json::text(*r.body, "status"), "ok");
    const auto uploaded = panel->uploadedEvents();
    ASSERT_EQ(uploaded.size(), 1u);
    EXPECT_EQ(uploaded[0], e.toJson());
}

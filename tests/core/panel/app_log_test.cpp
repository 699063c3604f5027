// The error log: scrubbing of every secret kind, clipping, counting, the 30-event cap, the
// stored queue across runs, batches for upload and the error hooks.
#include "core/panel/app_log.h"
#include "platform/async/async.h"
#include "platform/config/config.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

struct Writes {
    std::vector<QString> texts;
    AppLog::Writer writer() {
        return [this](const QString& t) { texts.push_back(t); };
    }
};

AppLog logWith(const AppLogIdentity& id) {
    AppLog log;
    log.identity = [id] { return id; };
    return log;
}

const AppLogIdentity kId{QStringLiteral("02:1a:2b:3c:4d:5e"), QStringLiteral("s3cr3t pass"),
                         QStringLiteral("jo\u00e3o.user"), QStringLiteral("DK-77Q2")};

}  // namespace

TEST(AppLog, ScrubsEverySecretKind) {
    AppLog log = logWith(kId);
    struct Case {
        QString in;
        QString out;
    };
    const std::vector<Case> cases = {
        {"mac 02:1A:2B:3C:4D:5E here", "mac <mac> here"},
        {"mac 02-1A-2B-3C-4D-5E", "mac <mac>"},
        {"mac 021a2b3c4d5e!", "mac <mac>!"},
        {"mac 02%3a1a%3a2b%3a3c%3a4d%3a5e", "mac <mac>"},
        {"mac 02%253a1a%253a2b%253a3c%253a4d%253a5e", "mac <mac>"},
        {"other aa:bb:cc:dd:ee:ff and 11-22-33-44-55-66", "other <mac> and <mac>"},
        {"mixed aa:bb-cc:dd:ee:ff stays", "mixed aa:bb-cc:dd:ee:ff stays"},
        {"user jo\u00e3o.user failed", "user * failed"},
        {"user JO\u00c3O.USER failed", "user * failed"},
        {"user jo%C3%A3o.user encoded", "user * encoded"},
        {"pass s3cr3t pass and s3cr3t+pass and s3cr3t%20pass", "pass * and * and *"},
        {"get http://h.example/player_api.php?username=a&password=b now", "get <url> now"},
        {"open rtmp+x://host/path'quoted'", "open <url>'quoted'"},
        {"proxy /__px?u=http%3A%2F%2Fx end", "proxy <url> end"},
        {"token t=abc_DEF-1.xyz-2 and at=keep.this", "token t=* and at=keep.this"},
        {R"(body {"username": "bob", "password":"p\"w", "x": 1})", R"(body {"x": 1})"},
        {R"(body {"x": 1, "Password": 12345})", R"(body {"x": 1, })"},
        {R"(open {"username": "unterminated)", "open {"},
        {"map {username: bob, other: 1}", "map {other: 1}"},
        {"query ?username=bob&password=pw;x=1 rest", "query ;x=1 rest"},
        {"  many \t blanks \n here  ", "many blanks here"},
        {"key dk-77q2 refused", "key * refused"},
        {"phrase " + config::cipherPhrase() + " and " + config::signPhrase(), "phrase * and *"},
    };
    for (const auto& c : cases) EXPECT_EQ(log.clean(c.in), c.out) << c.in.toStdString();
}

TEST(AppLog, ShortCredentialsHaveNoFormButStillDisappear) {
    AppLog log = logWith({QString(), QStringLiteral("pw"), QStringLiteral("ab")});
    EXPECT_EQ(log.clean("x"), "x");
    EXPECT_FALSE(log.credPattern());
    EXPECT_FALSE(log.macPattern());
    EXPECT_EQ(log.clean("login pw failed; password=pw"), "login pw failed;");
    EXPECT_EQ(log.clean("see http://h/get.php?username=ab&password=pw"), "see <url>");
    // The patterns follow the identity.
    AppLogIdentity now{QStringLiteral("021a2b3c4d5e"), QStringLiteral("longpass"), QString()};
    log.identity = [&now] { return now; };
    EXPECT_EQ(log.clean("longpass 021a2b3c4d5e"), "* <mac>");
    now.password = QStringLiteral("another");
    EXPECT_EQ(log.clean("longpass another"), "longpass *");
}

TEST(AppLog, ClipKeepsSurrogatePairsWhole) {
    EXPECT_EQ(AppLog::_clip("abc", 3), "abc");
    EXPECT_EQ(AppLog::_clip("abcd", 3), "abc");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two units
    EXPECT_EQ(AppLog::_clip("ab" + emoji, 3), "ab");
    EXPECT_EQ(AppLog::_clip("ab" + emoji, 4), "ab" + emoji);

    AppLog log;
    log.add(AppLog::loadError, QString(400, 'x'));
    log.add(AppLog::loadError, QString(299, 'y') + emoji + "tail");
    log.add(AppLog::loadError, "m", std::nullopt, QString(200, 'w'));
    ASSERT_EQ(log.events().size(), 3u);
    EXPECT_EQ(log.events()[0].msg.size(), 300);
    EXPECT_EQ(log.events()[1].msg.size(), 299);
    EXPECT_EQ(log.events()[2].where.size(), 160);
}

TEST(AppLog, CountsRepeatsAndCapsAtThirty) {
    ManualClockScope clock(1'765'000'000'000);
    AppLog log;
    Writes w;
    log.attach(w.writer(), QString());
    EXPECT_TRUE(w.texts.empty());  // nothing held, nothing stored: no write

    for (int i = 0; i < 30; ++i) log.add(AppLog::playerError, QStringLiteral("event %1").arg(i));
    EXPECT_EQ(w.texts.size(), 30u);
    log.add(AppLog::playerError, "event 30");  // the 31st distinct: dropped
    EXPECT_EQ(log.events().size(), 30u);
    EXPECT_EQ(w.texts.size(), 30u);

    log.add(AppLog::playerError, "event 3");  // a repeat: counted, not written
    EXPECT_EQ(log.events()[3].count, 2);
    EXPECT_TRUE(log.dirty());
    EXPECT_EQ(w.texts.size(), 30u);
    log.persist();
    EXPECT_EQ(w.texts.size(), 31u);
    EXPECT_FALSE(log.dirty());
    log.persist();  // nothing changed
    EXPECT_EQ(w.texts.size(), 31u);

    const Json stored = *json::parse(w.texts.back().toUtf8());
    ASSERT_EQ(stored.size(), 30u);
    EXPECT_EQ(stored[3], *json::parse(std::string_view(
                             R"({"kind":"player_error","msg":"event 3","where":"","count":2,"at":1765000000})")));

    log.add("debug", "odd kind");
    AppLog fresh;
    fresh.add("debug", "odd kind");
    EXPECT_EQ(fresh.events()[0].kind, AppLog::programError);
}

TEST(AppLog, TakeGivesBatchesOfTenOnceWithinTheGap) {
    ManualClockScope clock;
    AppLog log;
    Writes w;
    log.attach(w.writer(), QString());
    for (int i = 0; i < 25; ++i) log.add(AppLog::loadError, QStringLiteral("e%1").arg(i));
    const auto first = log.take(std::chrono::minutes(15));
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.front().msg, "e0");
    EXPECT_EQ(first.back().msg, "e9");
    EXPECT_EQ(log.events().size(), 15u);
    EXPECT_EQ(json::parse(w.texts.back().toUtf8())->size(), 15u);  // the rest is stored

    EXPECT_TRUE(log.take(std::chrono::minutes(15)).empty());
    clock.clock.advance(std::chrono::minutes(15));
    EXPECT_EQ(log.take(std::chrono::minutes(15)).size(), 10u);
    clock.clock.advance(std::chrono::minutes(15));
    EXPECT_EQ(log.take(std::chrono::minutes(15)).size(), 5u);
    EXPECT_EQ(w.texts.back(), "");  // an empty log removes the preference
    EXPECT_TRUE(log.take(std::chrono::minutes(0)).empty());
}

TEST(AppLog, KeptAcrossRuns) {
    QString stored;
    {
        AppLog run1;
        run1.add(AppLog::loadError, "before attach");  // held in memory only
        run1.attach([&](const QString& t) { stored = t; }, QString());
        EXPECT_FALSE(stored.isEmpty());
        run1.add(AppLog::nativeError, "second");
        run1.add(AppLog::nativeError, "second");
        run1.persist();
    }
    AppLog run2;
    run2.add(AppLog::nativeError, "second");  // logged before this run attached
    run2.attach([&](const QString& t) { stored = t; }, stored);
    ASSERT_EQ(run2.events().size(), 2u);
    EXPECT_EQ(run2.events()[0].msg, "before attach");
    EXPECT_EQ(run2.events()[1].msg, "second");
    EXPECT_EQ(run2.events()[1].count, 3);
}

TEST(AppLog, AttachMergesIntoAFullQueue) {
    Json queue = Json::array();
    for (int i = 0; i < 30; ++i)
        queue.push_back(Json::object(
            {{"kind", "load_error"}, {"msg", QStringLiteral("s%1").arg(i).toStdString()}, {"where", ""}, {"count", 2}, {"at", 5}}));
    AppLog log;
    log.add(AppLog::loadError, "s1");
    log.add(AppLog::loadError, "new one");
    QString written;
    log.attach([&](const QString& t) { written = t; }, QString::fromUtf8(json::dump(queue)));
    ASSERT_EQ(log.events().size(), 30u);
    EXPECT_EQ(log.events()[1].count, 3);
    for (const auto& e : log.events()) EXPECT_NE(e.msg, "new one");
    EXPECT_FALSE(written.isEmpty());
}

TEST(AppLog, StoredQueueIsReadLeniently) {
    const QString stored = QStringLiteral(R"([
        {"kind":"load_error","msg":"ok","where":"w","count":1,"at":1},
        {"kind":"load_error","msg":"zero","where":"","count":0,"at":1},
        {"kind":"bogus","msg":"kind","where":"","count":1,"at":1},
        {"kind":"load_error","msg":5,"where":"","count":1,"at":1},
        {"kind":"load_error","msg":"real count","where":"","count":1.5,"at":1},
        "junk",
        {"kind":"player_error","msg":"last","where":"","count":4,"at":9}
    ])");
    AppLog log;
    log.attach(nullptr, stored);
    ASSERT_EQ(log.events().size(), 2u);
    EXPECT_EQ(log.events()[0].msg, "ok");
    EXPECT_EQ(log.events()[1].count, 4);

    for (const QString& bad : {QStringLiteral("{not json"), QStringLiteral("{\"a\":1}"), QStringLiteral("[")}) {
        AppLog other;
        other.attach(nullptr, bad);
        EXPECT_TRUE(other.events().empty());
    }
}

TEST(AppLog, WriterFailureIsIgnored) {
    AppLog log;
    log.attach([](const QString&) { throw std::runtime_error("disk full"); }, QString());
    log.add(AppLog::loadError, "kept in memory");
    EXPECT_EQ(log.events().size(), 1u);
}

TEST(AppLog, WhereFromStackTraces) {
    struct Case {
        std::optional<QString> stack;
        QString where;
    };
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {"#0      Foo::bar (package:korvane/core/catalog.cpp:12:5)\n", "lib/core/catalog.cpp:12 Foo::bar"},
        {"#0      qt_thing (file:///usr/include/qt6/qlist.h:40:1)\n#1      Own::run (package:korvane/app/prefs.cpp:7)",
         "lib/app/prefs.cpp:7 Own::run"},
        {"#0      qt_thing (file:///usr/include/qt6/qlist.h:40:1)\n", "qlist.h:40 qt_thing"},
        {"#0      x (file:///opt/app/lib/core/a.cpp:3)\n", "lib/core/a.cpp:3 x"},
        {"garbage\ncore/app_log.cpp 55:2  AppLog::add\n", "core/app_log.cpp:55 AppLog::add"},
        // Absolute paths inside the source tree the program was built from are its own frames,
        // in either form.
        {"#0      qt_thing (file:///usr/include/qt6/qlist.h:40:1)\n#1      AppLog::add (" KORVANE_SOURCE_DIR
         "/core/panel/app_log.cpp:55:2)\n",
         "lib/core/panel/app_log.cpp:55 AppLog::add"},
        {"/usr/include/qt6/qlist.h 40 qt_thing\n" KORVANE_SOURCE_DIR "/ui/nav.cpp 12:3  nav::openLive\n",
         "lib/ui/nav.cpp:12 nav::openLive"},
        {"*** signal\nbuild_id: 'abcdef0123456789'\n#00 abs 0000007f virt 000000000012ab00 _kdso\n"
         "#01 abs 1 virt 0000000000000000 x\n#02 abs 1 virt 00ff y\n#03 abs 1 virt 0001 z\n",
         "build abcdef01 virt 12ab00 0 ff"},
        {"#00 abs 0 virt 0042\n", "virt 42"},
        {"no frames at all", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AppLog::whereFrom(c.stack), c.where) << c.stack.value_or("none").toStdString();

    AppLog log;
    log.add("x", "with stack", QStringLiteral("#0      f (package:korvane/ui/root.cpp:9:1)"));
    EXPECT_EQ(log.events()[0].where, "lib/ui/root.cpp:9 f");
}

TEST(AppLog, GuardedZoneLogsDetachedTaskFailures) {
    AppLog log;
    std::vector<QString> printed;
    app_log::setDebugPrinter([&](const QString& s) { printed.push_back(s); });
    const int code = app_log::guardErrors(log, [&] {
        async::launch([]() -> QCoro::Task<void> {
            co_await Clock::delay(std::chrono::milliseconds(1));
            throw std::runtime_error("boom at http://h.example/x?password=1");
        }, QStringLiteral("sync_task"));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return !log.events().empty(); }));
        throw std::logic_error("escaped");
        return 0;
    });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(log.events().size(), 2u);
    EXPECT_EQ(log.events()[0].kind, AppLog::programError);
    EXPECT_EQ(log.events()[0].msg, "boom at <url>");
    EXPECT_EQ(log.events()[0].where, "sync_task");
    EXPECT_EQ(log.events()[1].msg, "escaped");
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_TRUE(printed[0].startsWith("Unhandled Exception: boom"));
    async::setErrorHandler(nullptr);
    app_log::setDebugPrinter(nullptr);
}

TEST(AppLog, PlayErrorText) {
    EXPECT_EQ(app_log::playErrorLog("", false, "timeout"), "play_error offline (timeout)");
    EXPECT_EQ(app_log::playErrorLog("code 5", true, "eof"), "play_error unavailable (eof): code 5");
    EXPECT_EQ(app_log::playErrorLog("d", std::nullopt, "r"), "play_error unknown (r): d");
}

TEST(AppLog, PlatformErrorsReachTheLog) {
    AppLog log;
    app_log::installErrorHooks(log);
    qCritical("platform plugin missing for 02:1a:2b:3c:4d:5e");
    qWarning("a warning is not an error");
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].kind, AppLog::nativeError);
    EXPECT_EQ(log.events()[0].msg, "platform plugin missing for <mac>");
    app_log::removeErrorHooks();
    qCritical("after removal");
    EXPECT_EQ(log.events().size(), 1u);
}

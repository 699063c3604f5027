#include "core/catalog/stream_status.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "tests/support/sample_panel_tls.h"
#include "tests/support/test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpUntil;

namespace {

// A local server whose streams never end; it notes how much it sent and when the client went.
// The endless bodies go out as a live stream would, as "video/mp2t": the server library
// compresses text types for a client that accepts it (QtNetwork offers "br" and "gzip"), and
// a compressor fed an endless run of the same byte may emit nothing for megabytes, so the
// probe would see no body before its time-out.
class Peer {
public:
    Peer() {
        endless("/forever/409", 409);
        endless("/forever/403", 403);
        endless("/forever/200", 200);
        // The limit exactly, then the stream is held open without a byte more.
        svr.Get("/held/409", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 409;
            res.set_chunked_content_provider("video/mp2t", [this](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    const std::string block(2048, 'h');
                    return sink.write(block.data(), block.size());
                }
                std::this_thread::sleep_for(10ms);
                return !stopping.load();
            });
        });
        svr.Get("/sized/409", [](const httplib::Request&, httplib::Response& res) {
            res.status = 409;
            res.set_content(std::string(5000, 'n'), "text/plain");
        });
        svr.Get("/cut/403", [](const httplib::Request&, httplib::Response& res) {
            res.status = 403;
            res.set_content(std::string(2047, 'a') + "\xc3\xa9 tail", "text/plain");
        });
        svr.Get("/short/409", [](const httplib::Request&, httplib::Response& res) {
            res.status = 409;
            res.set_content(R"({"message":"  Jogo às 21h  "})", "application/json");
        });
        // An https address that sends the client on to plain http, as providers' servers do.
        svr.Get(R"(/hop(/.*))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect("http://127.0.0.1:" + std::to_string(req.local_port) + req.matches[1].str(), 302);
        });
        svr.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such stream", "text/plain");
        });
        svr.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            silentHit = true;
            for (int i = 0; i < 500 && !stopping; ++i) std::this_thread::sleep_for(10ms);
            res.set_content("late", "text/plain");
        });
        svr.set_keep_alive_max_count(1);
        port = svr.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { svr.listen_after_bind(); });
        pumpUntil([this] { return svr.is_running(); }, 5s);
    }
    ~Peer() {
        stopping = true;
        svr.stop();
        thread.join();
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)); }

    httplib::Server svr;
    int port = 0;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> silentHit{false};
    std::atomic<bool> endlessClosed{false};
    std::atomic<long long> endlessSent{0};

private:
    void endless(const char* path, int status) {
        svr.Get(path, [this, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_chunked_content_provider(
                "video/mp2t",
                [this](size_t, httplib::DataSink& sink) {
                    if (stopping) return false;
                    const std::string block(4096, 'x');
                    if (!sink.write(block.data(), block.size())) return false;
                    endlessSent += static_cast<long long>(block.size());
                    return true;
                },
                [this](bool) { endlessClosed = true; });
        });
    }
};

}  // namespace

TEST(StreamStatus, ReadsAtMostTheLimitFromAServerThatSendsForever) {
    Peer peer;
    // A long time-out: only the read limit can end these probes with an answer.
    const stream_status::ProbeOptions options{{}, 60s};
    for (const char* path : {"/forever/409", "/forever/403"}) {
        peer.endlessClosed = false;
        const StreamStatus s = await(stream_status::fetchStreamStatus(peer.url(path), options));
        EXPECT_EQ(s.status, QByteArray(path).endsWith("409") ? 409 : 403) << path;
        EXPECT_EQ(s.body, QString(2048, u'x')) << path;
        // The client hung up: the server's endless loop ends.
        EXPECT_TRUE(pumpUntil([&] { return peer.endlessClosed.load(); }, 10s)) << path;
    }
    // Exactly the limit, then nothing: the probe stops there too.
    const StreamStatus held = await(stream_status::fetchStreamStatus(peer.url("/held/409"), options));
    EXPECT_EQ(held, (StreamStatus{409, QString(2048, u'h')}));

    peer.endlessClosed = false;
    const StreamStatus ok = await(stream_status::fetchStreamStatus(peer.url("/forever/200"), options));
    EXPECT_EQ(ok, (StreamStatus{200, QString()}));
    EXPECT_TRUE(pumpUntil([&] { return peer.endlessClosed.load(); }, 10s));
}

TEST(StreamStatus, BodiesOfRefusalsAndOtherAnswers) {
    Peer peer;
    const StreamStatus sized = await(stream_status::fetchStreamStatus(peer.url("/sized/409")));
    EXPECT_EQ(sized.status, 409);
    EXPECT_EQ(sized.body, QString(2048, u'n'));

    // The limit falls inside a two-byte character: it decodes as a replacement character.
    const StreamStatus cut = await(stream_status::fetchStreamStatus(peer.url("/cut/403")));
    EXPECT_EQ(cut.status, 403);
    EXPECT_EQ(cut.body, QString(2047, u'a') + QChar(QChar::ReplacementCharacter));

    const StreamStatus notice = await(stream_status::fetchStreamStatus(peer.url("/short/409")));
    EXPECT_EQ(notice.body, QStringLiteral(R"({"message":"  Jogo às 21h  "})"));
    EXPECT_EQ(stream_status::serverNotice(notice.body), QStringLiteral("Jogo às 21h"));

    EXPECT_EQ(await(stream_status::fetchStreamStatus(peer.url("/missing"))), (StreamStatus{404, QString()}));
}

TEST(StreamStatus, RedirectsAreFollowedAsTheProviderApiFollowsThem) {
    Peer peer;
    testing_support::TlsRelay relay(quint16(peer.port));
    if (!relay.ok()) GTEST_SKIP() << "no TLS relay (openssl command line missing?)";
    const struct {
        const char* path;
        StreamStatus status;
    } cases[] = {
        {"/hop/short/409", {409, QStringLiteral(R"({"message":"  Jogo às 21h  "})")}},
        {"/hop/cut/403", {403, QString(2047, u'a') + QChar(QChar::ReplacementCharacter)}},
        {"/hop/missing", {404, QString()}},
    };
    for (const auto& c : cases) {
        // From https to plain http, and from plain http on to plain http.
        for (const QString& url : {relay.base(QLatin1String(c.path)), peer.url(c.path)})
            EXPECT_EQ(await(stream_status::fetchStreamStatus(url)), c.status) << url.toStdString();
    }
}

TEST(StreamStatus, FailuresGiveStatusZero) {
    const QString refused = QStringLiteral("http://127.0.0.1:%1/live/u/p/1.ts").arg(testing_support::refusedPort());
    for (const QString& url : {refused, QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("not a url"), QString()})
        EXPECT_EQ(await(stream_status::fetchStreamStatus(url)), StreamStatus{}) << url.toStdString();
}

TEST(StreamStatus, TheTimeOutBoundsTheWholeProbe) {
    Peer peer;
    ManualClockScope scope;
    std::optional<StreamStatus> result;
    async::launch([&]() -> QCoro::Task<void> { result = co_await stream_status::fetchStreamStatus(peer.url("/silent")); });
    ASSERT_TRUE(pumpUntil([&] { return peer.silentHit.load(); }));
    scope.clock.advance(5999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    scope.clock.advance(1ms);  // the default 6 s
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, StreamStatus{});
}

TEST(StreamStatus, AGivenClientAndTheReplaceableProbe) {
    http::Request seen;
    stream_status::ProbeOptions options;
    options.timeout = 2s;
    options.client = [&](http::Request r) -> QCoro::Task<http::Response> {
        seen = r;
        http::Response res;
        res.status = 409;
        res.body = QByteArray(3000, 'z');  // a client that ignores the limit is cut all the same
        co_return res;
    };
    const StreamStatus s = await(stream_status::fetchStreamStatus(QStringLiteral("http://127.0.0.1:1/x"), options));
    EXPECT_EQ(s.status, 409);
    EXPECT_EQ(s.body.size(), 2048);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_TRUE(seen.body.isEmpty());
    EXPECT_TRUE(seen.headers.isEmpty());
    EXPECT_EQ(seen.readLimit, 2048);
    EXPECT_TRUE(seen.ownConnection);
    EXPECT_TRUE(seen.followRedirects);
    EXPECT_TRUE(seen.redirectToHttp);
    EXPECT_EQ(seen.timeout, 2s);

    options.client = [](http::Request) -> QCoro::Task<http::Response> {
        throw std::runtime_error("broken client");
        co_return http::Response{};
    };
    EXPECT_EQ(await(stream_status::fetchStreamStatus(QStringLiteral("http://127.0.0.1:1/x"), options)), StreamStatus{});

    QString probed;
    stream_status::setCheckStreamStatus([&](QString url, stream_status::ProbeOptions) -> QCoro::Task<StreamStatus> {
        probed = url;
        co_return StreamStatus{409, QStringLiteral("later")};
    });
    EXPECT_EQ(await(stream_status::checkStreamStatus(QStringLiteral("http://x/1"))), (StreamStatus{409, "later"}));
    EXPECT_EQ(probed, "http://x/1");
    stream_status::setCheckStreamStatus(nullptr);
    EXPECT_EQ(await(stream_status::checkStreamStatus(QStringLiteral("ftp://x/1"))), StreamStatus{});
}

TEST(StreamStatus, ServerNotice) {
    struct Case {
        const char* body;
        const char* notice;
    };
    const QString long121(121, u'a');
    const QString long120(120, u'a');
    const Case cases[] = {
        {"  O jogo começa às 21h.  ", "O jogo começa às 21h."},
        {R"({"message":" Começa já "})", "Começa já"},
        {R"({"msg":"via msg"})", "via msg"},
        {R"({"error":"via error"})", "via error"},
        {R"({"message":null,"msg":"second"})", "second"},
        {R"({"message":42,"msg":"not taken"})", ""},
        {R"({"message":"see https://example.com/x"})", ""},
        {R"({"message":"line\nbreak"})", ""},
        {"{not json", ""},
        {R"(["a"])", "[\"a\"]"},
        {"[1,2]", "[1,2]"},
        {"<html><body>Forbidden</body></html>", ""},
        {"a {brace}", ""},
        {"one\r\ntwo", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stream_status::serverNotice(QString::fromUtf8(c.body)), QString::fromUtf8(c.notice)) << c.body;
    EXPECT_EQ(stream_status::serverNotice(long120), long120);
    EXPECT_EQ(stream_status::serverNotice(long121), "");
}

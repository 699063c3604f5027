#include "platform/net/http.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "support/provider_test_server.h"
#include "support/raw_http_peer.h"
#include "support/sample_panel_tls.h"
#include "tests/support/test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpUntil;

namespace {

// A local HTTP server with the routes the client's behaviours need.
class Peer {
public:
    Peer() {
        svr.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("method=" + req.method + " x-test=" + req.get_header_value("X-Test") +
                                " cookie=" + req.get_header_value("Cookie"),
                            "text/plain");
        });
        svr.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("type=" + req.get_header_value("Content-Type") + " body=" + req.body, "text/plain");
        });
        svr.Get("/wait", [this](const httplib::Request&, httplib::Response& res) {
            waitHit = true;
            std::unique_lock lock(mutex);
            cv.wait_for(lock, 10s, [this] { return released; });
            res.set_content("late", "text/plain");
        });
        svr.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            if (n == 0) {
                res.set_content("arrived", "text/plain");
            } else {
                res.set_redirect("/redirect/" + std::to_string(n - 1), 302);
            }
        });
        svr.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd", 302);
        });
        svr.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://127.0.0.1/x", 302);
        });
        // To plain http on this server, whichever address the request came to.
        svr.Get(R"(/to-plain/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(url("/redirect/").toStdString() + std::string(req.matches[1]), 302);
        });
        const auto withStatus = [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("answer " + std::string(req.matches[1]) + " " + req.body, "text/plain");
        };
        svr.Get(R"(/status/(\d+))", withStatus);
        svr.Post(R"(/status/(\d+))", withStatus);
        svr.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=secret; Path=/");
            res.set_content("ok", "text/plain");
        });
        svr.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("caf\xe9", "text/plain; charset=ISO-8859-1");
        });
        svr.Get("/json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"name\":\"caf\xc3\xa9\"}", "application/json");
        });
        svr.Get("/quoted", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("caf\xc3\xa9", "text/html; charset=\"UTF-8\"");
        });
        svr.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
        svr.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 's'), "application/octet-stream");
        });
        svr.Get("/forever", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [this](size_t, httplib::DataSink& sink) {
                    if (stopping) return false;
                    const std::string block(1000, 'f');
                    return sink.write(block.data(), block.size());
                },
                [this](bool) { foreverClosed = true; });
        });
        // Three chunks of 1000 bytes, then the end.
        svr.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 3000) {
                    sink.done();
                    return true;
                }
                const std::string block(1000, 'c');
                return sink.write(block.data(), block.size());
            });
        });
        // One request per connection, so that stopping never waits for an idle keep-alive.
        svr.set_keep_alive_max_count(1);
        port = svr.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { svr.listen_after_bind(); });
        pumpUntil([this] { return svr.is_running(); }, 5s);
    }
    ~Peer() {
        stopping = true;
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
        svr.stop();
        thread.join();
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)); }

    httplib::Server svr;
    int port = 0;
    std::thread thread;
    std::atomic<bool> waitHit{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> foreverClosed{false};
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
};

// Answers with a promise of 1000 body bytes, sends 10 and then closes the connection (or
// resets it).
testing_support::RawPeer::Serve dropAfterTen(bool reset) {
    return [reset](testing_support::RawPeer::Connection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\n0123456789");
        if (reset) c.reset();
    };
}

// A port on which nothing listens.
QString text(const http::Response& r) { return r.text(); }

}  // namespace

TEST(Http, GetSendsHeadersAndPostSendsTheBody) {
    Peer peer;
    const auto got = await(http::get(peer.url("/echo"), {{"X-Test", "hello there"}}));
    EXPECT_EQ(got.failure, http::Failure::none) << got.errorText.toStdString();
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, QByteArray("method=GET x-test=hello there cookie="));
    EXPECT_EQ(got.header("content-TYPE"), QByteArray("text/plain"));
    EXPECT_EQ(got.finalUrl, peer.url("/echo"));

    const auto posted = await(http::post(peer.url("/echo"), "a=1&b=%27x%27", {{"Content-Type", "text/x-test"}}));
    EXPECT_TRUE(posted.ok());
    EXPECT_EQ(posted.body, QByteArray("type=text/x-test body=a=1&b=%27x%27"));
    const auto form = await(http::post(peer.url("/echo"), "k=v"));
    EXPECT_EQ(form.body, QByteArray("type=application/x-www-form-urlencoded body=k=v"));
}

TEST(Http, NoCookiesAreKept) {
    Peer peer;
    const auto set = await(http::get(peer.url("/set-cookie")));
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(set.header("Set-Cookie"), QByteArray("sid=secret; Path=/"));
    const auto next = await(http::get(peer.url("/echo")));
    EXPECT_EQ(next.body, QByteArray("method=GET x-test= cookie="));
}

TEST(Http, TimeOutRunsOnTheClockAndAbortsTheRequest) {
    Peer peer;
    ManualClockScope scope;
    std::optional<http::Response> result;
    async::launch(
        [&]() -> QCoro::Task<void> {
            http::Request r;
            r.url = peer.url("/wait");
            r.timeout = 200ms;
            result = co_await http::send(std::move(r));
        },
        QStringLiteral("test"));
    ASSERT_TRUE(pumpUntil([&] { return peer.waitHit.load(); }));
    scope.clock.advance(199ms);
    EXPECT_FALSE(result) << "not due yet";
    scope.clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->failure, http::Failure::timeout);
    EXPECT_TRUE(result->connectionFailure());
    EXPECT_FALSE(result->errorText.isEmpty());
}

TEST(Http, RedirectsFollowedUpToFiveOrReturnedWhenOff) {
    Peer peer;
    http::Request off;
    off.url = peer.url("/redirect/1");
    off.followRedirects = false;
    const auto manual = await(http::send(off));
    EXPECT_EQ(manual.failure, http::Failure::none) << manual.errorText.toStdString();
    EXPECT_EQ(manual.status, 302);
    EXPECT_FALSE(manual.ok());
    EXPECT_EQ(manual.header("Location"), QByteArray("/redirect/0"));

    const auto five = await(http::get(peer.url("/redirect/5")));
    EXPECT_TRUE(five.ok()) << five.errorText.toStdString();
    EXPECT_EQ(five.body, QByteArray("arrived"));
    EXPECT_EQ(five.finalUrl, peer.url("/redirect/0"));

    const auto six = await(http::get(peer.url("/redirect/6")));
    EXPECT_EQ(six.failure, http::Failure::other);
    EXPECT_FALSE(six.ok());
    EXPECT_FALSE(six.errorText.isEmpty());

    // A redirect is held to the same rule as the first URL: a file is never read.
    const auto toFile = await(http::get(peer.url("/to-file")));
    EXPECT_EQ(toFile.failure, http::Failure::badUrl);
    EXPECT_FALSE(toFile.body.contains("root"));
    const auto toFtp = await(http::get(peer.url("/to-ftp")));
    EXPECT_EQ(toFtp.failure, http::Failure::badUrl);
    EXPECT_TRUE(toFtp.body.isEmpty());
}

TEST(Http, RedirectsFromHttpsToHttpOnlyWhenAllowed) {
    Peer peer;
    testing_support::TlsRelay relay(quint16(peer.port));
    if (!relay.ok()) GTEST_SKIP() << "no TLS relay (openssl command line missing?)";
    struct Case {
        const char* path;
        bool toHttp;  // the request allows a redirect from https to http
        http::Failure failure;
    } cases[] = {
        {"/echo", false, http::Failure::none},  // the relay itself answers over https
        {"/to-plain/0", true, http::Failure::none},
        {"/to-plain/4", true, http::Failure::none},  // then four more on http: five in all
        {"/to-plain/5", true, http::Failure::other},  // six
        {"/to-file", true, http::Failure::badUrl},
        {"/to-plain/0", false, http::Failure::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.toHttp ? " to http allowed" : ""));
        http::Request request;
        request.url = relay.base() + QLatin1String(c.path);
        request.redirectToHttp = c.toHttp;
        const auto r = await(http::send(request));
        EXPECT_EQ(r.failure, c.failure) << http::failureName(r.failure).toStdString() << " " << r.errorText.toStdString();
        EXPECT_EQ(r.ok(), c.failure == http::Failure::none);
        if (c.failure == http::Failure::none && c.toHttp) {
            EXPECT_EQ(r.body, QByteArray("arrived"));
            EXPECT_EQ(r.finalUrl, peer.url("/redirect/0"));
        }
        if (c.failure != http::Failure::none) {
            EXPECT_TRUE(r.body.isEmpty());
        }
    }
}

TEST(Http, ErrorStatusesAreAnswersWithTheirBodies) {
    Peer peer;
    // Qt names some of these statuses (400 and 418 among them) as errors of its own; every one
    // is an answer that arrived, body and all.
    for (const int status : {400, 401, 403, 404, 405, 409, 410, 418, 422, 429, 451, 500, 501, 502, 503, 599}) {
        SCOPED_TRACE(status);
        const QString url = peer.url("/status/") + QString::number(status);
        for (const bool post : {false, true}) {
            const auto r = await(post ? http::post(url, "{}", {{"Content-Type", "application/json"}}) : http::get(url));
            EXPECT_EQ(r.failure, http::Failure::none) << post << " " << r.errorText.toStdString();
            EXPECT_TRUE(r.errorText.isEmpty()) << post;
            EXPECT_EQ(r.status, status) << post;
            EXPECT_FALSE(r.ok());
            EXPECT_FALSE(r.connectionFailure());
            EXPECT_EQ(r.body, QByteArray("answer ") + QByteArray::number(status) + (post ? " {}" : " ")) << post;
        }
    }
}

TEST(Http, AnOwnConnectionIsClosedAfterTheAnswer) {
    std::mutex mutex;
    std::vector<std::string> connectionHeaders;
    testing_support::ProviderTestServer server([&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            connectionHeaders.push_back(req.get_header_value("Connection"));
        }
        res.set_content("ok", "text/plain");
    });
    const QString url = QString::fromStdString(server.base()) + "/x";
    for (int i = 0; i < 3; ++i) {
        http::Request r;
        r.url = url;
        r.ownConnection = true;
        EXPECT_TRUE(await(http::send(r)).ok());
    }
    EXPECT_EQ(server.requests(), 3);
    EXPECT_EQ(server.connections(), 3);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(connectionHeaders, std::vector<std::string>(3, "close"));
    }

    // The server keeps connections open: requests without one of their own share one.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(await(http::get(url)).ok());
    EXPECT_EQ(server.requests(), 6);
    EXPECT_EQ(server.connections(), 4);
}

TEST(Http, BodyTextIsDecodedByTheCharset) {
    Peer peer;
    const QString cafe = QStringLiteral("caf\u00e9");
    EXPECT_EQ(text(await(http::get(peer.url("/latin1")))), cafe);
    EXPECT_EQ(text(await(http::get(peer.url("/json")))), QStringLiteral("{\"name\":\"%1\"}").arg(cafe));
    EXPECT_EQ(text(await(http::get(peer.url("/quoted")))), cafe);

    struct Case {
        const char* type;
        bool utf8;
    } cases[] = {
        {"application/json", true},
        {"application/vnd.api+json", true},
        {"application/json; charset=ISO-8859-1", false},
        {"text/html; charset=utf-8", true},
        {"Text/HTML; Charset=UTF-8", true},
        {"text/html; charset=\"utf-8\"", true},
        {"text/html;charset='UTF-8'", true},
        {"text/plain; format=flowed; charset=utf-8", true},
        {"text/plain", false},
        {"text/plain; charset=windows-1252", false},
        {"", false},
    };
    for (const auto& c : cases) {
        http::Response r;
        r.headers = {{"Content-Type", c.type}};
        r.body = "caf\xc3\xa9";
        EXPECT_EQ(r.text(), c.utf8 ? cafe : QStringLiteral("caf\u00c3\u00a9")) << c.type;
    }
}

TEST(Http, ReadLimitStopsAnEndlessBody) {
    Peer peer;
    http::Request r;
    r.url = peer.url("/forever");
    r.readLimit = 4500;
    qint64 seen = 0;
    r.onChunk = [&](const QByteArray& chunk) {
        seen += chunk.size();
        return true;
    };
    const auto cut = await(http::send(r));
    EXPECT_EQ(cut.failure, http::Failure::none) << cut.errorText.toStdString();
    EXPECT_EQ(cut.status, 200);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.body.size(), 4500);
    EXPECT_EQ(seen, 4500);

    // Streamed without collecting, stopped by the consumer.
    http::Request s;
    s.url = peer.url("/forever");
    s.collectBody = false;
    qint64 streamed = 0;
    s.onChunk = [&](const QByteArray& chunk) {
        streamed += chunk.size();
        return streamed < 20000;
    };
    const auto stopped = await(http::send(s));
    EXPECT_EQ(stopped.failure, http::Failure::none);
    EXPECT_TRUE(stopped.truncated);
    EXPECT_TRUE(stopped.body.isEmpty());
    EXPECT_GE(streamed, 20000);

    // A body of exactly the limit is whole.
    http::Request exact;
    exact.url = peer.url("/sized");
    exact.readLimit = 5000;
    const auto whole = await(http::send(exact));
    EXPECT_TRUE(whole.ok());
    EXPECT_FALSE(whole.truncated);
    EXPECT_EQ(whole.body.size(), 5000);
}

// A streamed request on a connection of its own is read on a socket of this thread; the other
// streamed requests go through QtNetwork. Both give the same answers.
TEST(Http, StreamedBodiesAreTheSameOnEitherPath) {
    Peer peer;
    testing_support::TlsRelay relay(quint16(peer.port));
    struct Case {
        QString url;
        qint64 limit;
        int status;
        QByteArray body;
        bool truncated;
    };
    std::vector<Case> cases = {
        {peer.url("/forever"), 4500, 200, QByteArray(4500, 'f'), true},
        {peer.url("/sized"), 5000, 200, QByteArray(5000, 's'), false},  // exactly the limit: whole
        {peer.url("/sized"), 4999, 200, QByteArray(4999, 's'), true},
        {peer.url("/chunked"), 3000, 200, QByteArray(3000, 'c'), false},
        {peer.url("/chunked"), 100000, 200, QByteArray(3000, 'c'), false},
        {peer.url("/redirect/2"), 1000, 200, "arrived", false},
        {peer.url("/status/409"), 1000, 409, "answer 409 ", false},
        {peer.url("/status/204"), 1000, 204, "", false},
    };
    if (relay.ok()) cases.push_back({relay.base("/sized"), 4000, 200, QByteArray(4000, 's'), true});
    for (const bool own : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url.toStdString() + " limit " + std::to_string(c.limit) + (own ? " own" : " shared"));
            http::Request r;
            r.url = c.url;
            r.readLimit = c.limit;
            r.ownConnection = own;
            r.headers = {{"X-Test", "streamed"}};
            qint64 seen = 0;
            r.onChunk = [&](const QByteArray& chunk) {
                seen += chunk.size();
                return true;
            };
            const auto got = await(http::send(r));
            EXPECT_EQ(got.failure, http::Failure::none) << got.errorText.toStdString();
            EXPECT_EQ(got.status, c.status);
            EXPECT_EQ(got.body, c.body);
            EXPECT_EQ(seen, c.body.size());
            EXPECT_EQ(got.truncated, c.truncated);
        }
        const auto echo = await(http::send({.url = peer.url("/echo"), .headers = {{"X-Test", "hi"}}, .ownConnection = own,
                                            .readLimit = 100}));
        EXPECT_EQ(echo.body, QByteArray("method=GET x-test=hi cookie=")) << own;
        EXPECT_EQ(echo.header("content-type"), QByteArray("text/plain")) << own;
        EXPECT_EQ(echo.finalUrl, peer.url("/echo")) << own;
    }
}

TEST(Http, AStreamedRequestOnItsOwnConnectionHangsUpWhenItStops) {
    Peer peer;
    // At the read limit, and when the consumer says so.
    for (const bool byConsumer : {false, true}) {
        SCOPED_TRACE(byConsumer ? "consumer" : "limit");
        peer.foreverClosed = false;
        http::Request r;
        r.url = peer.url("/forever");
        r.ownConnection = true;
        r.timeout = 60s;  // only the stop can end it with an answer
        qint64 streamed = 0;
        if (byConsumer) {
            r.collectBody = false;
            r.onChunk = [&](const QByteArray& chunk) {
                streamed += chunk.size();
                return streamed < 20000;
            };
        } else {
            r.readLimit = 2048;
        }
        const auto got = await(http::send(r));
        EXPECT_EQ(got.failure, http::Failure::none) << got.errorText.toStdString();
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(got.truncated);
        EXPECT_EQ(got.body.size(), byConsumer ? 0 : 2048);
        // The server's endless loop ends: its writes fail once the socket is gone.
        EXPECT_TRUE(pumpUntil([&] { return peer.foreverClosed.load(); }, 10s));
    }
}

// The three ways a request is read: QtNetwork's shared connections, a QtNetwork manager of its
// own, and a socket of this thread (a streamed request on a connection of its own).
enum class Path { shared, own, socket };
const char* pathName(Path p) { return p == Path::shared ? "shared" : p == Path::own ? "own" : "socket"; }

// A request on one path; the socket path is taken by a consumer, which counts what it is given.
http::Request onPath(Path path, QString url, qint64* seen) {
    http::Request r;
    r.url = std::move(url);
    r.ownConnection = path != Path::shared;
    if (path == Path::socket) {
        r.onChunk = [seen](const QByteArray& chunk) {
            *seen += chunk.size();
            return true;
        };
    }
    return r;
}

// An answer that announces 2 GiB and sends a little of it.
void lyingAnswer(testing_support::RawPeer::Connection& c) {
    if (c.send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 2147483648\r\n\r\n" +
               std::string(200, 'l')))
        c.hold();
}

TEST(Http, ASizeLimitRefusesLongerBodiesOnEveryPath) {
    Peer peer;
    testing_support::RawPeer lying(lyingAnswer);
    struct Case {
        QString url;
        qint64 maxBody;
        qint64 readLimit;
        http::Failure failure;
        QByteArray body;
        bool announced;  // refused by the announced length, before any body byte
    };
    const std::vector<Case> cases = {
        {peer.url("/forever"), 50'000, 0, http::Failure::tooLarge, {}, false},
        {peer.url("/sized"), 5000, 0, http::Failure::none, QByteArray(5000, 's'), false},  // exactly the limit
        {peer.url("/sized"), 4999, 0, http::Failure::tooLarge, {}, true},
        {peer.url("/chunked"), 2999, 0, http::Failure::tooLarge, {}, false},
        {peer.url("/redirect/2"), 100, 0, http::Failure::none, "arrived", false},
        {lying.url(), 1 << 20, 0, http::Failure::tooLarge, {}, true},
        // A read limit at or below the size limit takes its prefix, whatever the length says.
        {lying.url(), 1 << 20, 100, http::Failure::none, QByteArray(100, 'l'), false},
    };
    for (const Path path : {Path::shared, Path::own, Path::socket}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url.toStdString() + " max " + std::to_string(c.maxBody) + " " + pathName(path));
            qint64 seen = 0;
            http::Request r = onPath(path, c.url, &seen);
            r.maxBody = c.maxBody;
            r.readLimit = c.readLimit;
            const auto got = await(http::send(r));
            EXPECT_EQ(got.failure, c.failure) << got.errorText.toStdString();
            EXPECT_EQ(got.body, c.body);
            EXPECT_EQ(got.connectionFailure(), false);
            if (c.failure == http::Failure::tooLarge) {
                EXPECT_EQ(got.status, 0);
            }
            if (path == Path::socket && c.announced) {
                EXPECT_EQ(seen, 0) << "nothing of the body is read";
            } else if (path == Path::socket) {
                EXPECT_EQ(seen, c.failure == http::Failure::none ? c.body.size() : std::min(seen, c.maxBody));
            }
        }
    }
    EXPECT_EQ(http::failureName(http::Failure::tooLarge), "tooLarge");
    // Every client hung up: the endless bodies end, the lying answers are let go.
    EXPECT_TRUE(pumpUntil([&] { return peer.foreverClosed.load(); }));
    EXPECT_TRUE(pumpUntil([&] { return lying.ended() == lying.requests(); }));
    EXPECT_EQ(lying.requests(), 6);
}

TEST(Http, TheHeadHookSeesTheAnswerOnceAndMayEndIt) {
    Peer peer;
    for (const Path path : {Path::shared, Path::socket}) {
        SCOPED_TRACE(pathName(path));
        // A redirect that is followed is not the answer: neither its head nor its body is given.
        std::vector<int> heads;
        qint64 seen = 0;
        http::Request r = onPath(path, peer.url("/redirect/2"), &seen);
        r.onHead = [&](const http::Response& head) {
            heads.push_back(head.status);
            EXPECT_EQ(head.header("content-type"), QByteArray("text/plain"));
            return true;
        };
        const auto followed = await(http::send(r));
        EXPECT_EQ(followed.body, QByteArray("arrived"));
        EXPECT_EQ(heads, std::vector<int>{200});
        if (path == Path::socket) {
            EXPECT_EQ(seen, 7);
        }

        // Refused at the head: the answer stands without its body, and the endless body ends.
        peer.foreverClosed = false;
        http::Request endless = onPath(path, peer.url("/forever"), &seen);
        endless.onHead = [](const http::Response& head) { return head.status != 200; };
        endless.ownConnection = true;
        const auto refused = await(http::send(endless));
        EXPECT_EQ(refused.failure, http::Failure::none) << refused.errorText.toStdString();
        EXPECT_EQ(refused.status, 200);
        EXPECT_TRUE(refused.truncated);
        EXPECT_TRUE(refused.body.isEmpty());
        EXPECT_TRUE(pumpUntil([&] { return peer.foreverClosed.load(); }));
    }
}

// Head, pause and rate limits run on the clock, on both kinds of connection: a peer that says
// nothing, one that stops after a few bytes, one that sends a byte every five seconds.
TEST(Http, PaceLimitsRunOnTheClock) {
    using testing_support::RawPeer;
    RawPeer silent([](RawPeer::Connection& c) { c.hold(); });
    RawPeer pausing([](RawPeer::Connection& c) {
        if (c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")) c.hold();
    });
    RawPeer trickling([](RawPeer::Connection& c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
        while (c.nextStep() && c.send("t")) {
        }
    });
    struct Case {
        const char* name;
        RawPeer* peer;
        std::chrono::milliseconds head, idle;
        http::Request::Rate rate;
        int fails;  // the step (of 5 s after the body's first byte, or after the head) at which it fails
    };
    const Case cases[] = {
        {"head", &silent, 10s, 0ms, {}, 2},
        {"idle", &pausing, 0ms, 15s, {}, 3},
        {"rate", &trickling, 0ms, 30s, {100, 60s}, 12},
    };
    for (const Path path : {Path::shared, Path::socket}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + pathName(path));
            ManualClockScope scope;
            qint64 seen = 0;
            std::optional<http::Response> result;
            http::Request r;
            r.url = c.peer->url();
            r.ownConnection = path == Path::socket;
            r.onChunk = [&seen](const QByteArray& chunk) {
                seen += chunk.size();
                return true;
            };
            r.timeout = 0ms;
            r.headTimeout = c.head;
            r.idleTimeout = c.idle;
            r.minRate = c.rate;
            const int before = c.peer->requests();
            async::launch([&]() -> QCoro::Task<void> { result = co_await http::send(r); }, QStringLiteral("test"));
            ASSERT_TRUE(pumpUntil([&] { return c.peer->requests() == before + 1; }));
            if (c.peer == &pausing) {
                ASSERT_TRUE(pumpUntil([&] { return seen == 10; }));
            }
            int step = 0;
            while (!result && step < 20) {
                if (c.peer == &trickling) {
                    c.peer->allow();
                    ASSERT_TRUE(pumpUntil([&] { return seen == step + 1; }));
                }
                scope.clock.advance(5s);
                ++step;
                pumpUntil([&] { return result.has_value(); }, 50ms);
                if (step < c.fails) {
                    EXPECT_FALSE(result) << "step " << step;
                }
            }
            ASSERT_TRUE(result);
            EXPECT_EQ(step, c.fails);
            EXPECT_EQ(result->failure, http::Failure::timeout) << result->errorText.toStdString();
            EXPECT_TRUE(result->connectionFailure());
            EXPECT_TRUE(pumpUntil([&] { return c.peer->ended() == c.peer->requests(); })) << "the connection is let go";
        }
    }
}

TEST(Http, StreamedRequestOnItsOwnConnectionFailures) {
    const auto streamed = [](QString url) {
        http::Request r;
        r.url = std::move(url);
        r.readLimit = 4096;
        r.ownConnection = true;
        return r;
    };
    const auto refused = await(http::send(streamed(QStringLiteral("http://127.0.0.1:%1/").arg(testing_support::refusedPort()))));
    EXPECT_EQ(refused.failure, http::Failure::connection) << http::failureName(refused.failure).toStdString();
    EXPECT_FALSE(refused.errorText.isEmpty());
    EXPECT_EQ(refused.status, 0);
    for (bool reset : {false, true}) {
        testing_support::RawPeer dropping(dropAfterTen(reset));
        const auto cut = await(http::send(streamed(dropping.url())));
        EXPECT_EQ(cut.failure, http::Failure::connection) << "reset=" << reset << " " << cut.errorText.toStdString();
        EXPECT_EQ(cut.status, 0);
        EXPECT_TRUE(cut.body.isEmpty());
    }

    Peer peer;
    ManualClockScope scope;
    std::optional<http::Response> result;
    async::launch(
        [&]() -> QCoro::Task<void> {
            http::Request r = streamed(peer.url("/wait"));
            r.timeout = 200ms;
            result = co_await http::send(std::move(r));
        },
        QStringLiteral("test"));
    ASSERT_TRUE(pumpUntil([&] { return peer.waitHit.load(); }));
    scope.clock.advance(199ms);
    EXPECT_FALSE(result) << "not due yet";
    scope.clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->failure, http::Failure::timeout);
    EXPECT_EQ(result->status, 0);
}

TEST(Http, TransportFailuresAreNotHttpErrors) {
    Peer peer;
    const auto error = await(http::get(peer.url("/fail")));
    EXPECT_EQ(error.failure, http::Failure::none);
    EXPECT_EQ(error.status, 500);
    EXPECT_FALSE(error.ok());
    EXPECT_FALSE(error.connectionFailure());
    EXPECT_EQ(error.body, QByteArray("boom"));

    const auto refused = await(http::get(QStringLiteral("http://127.0.0.1:%1/").arg(testing_support::refusedPort())));
    EXPECT_EQ(refused.failure, http::Failure::connection) << http::failureName(refused.failure).toStdString();
    EXPECT_TRUE(refused.connectionFailure());
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.errorText.isEmpty());

    for (bool reset : {false, true}) {
        testing_support::RawPeer dropping(dropAfterTen(reset));
        const auto cut = await(http::get(dropping.url()));
        EXPECT_EQ(cut.failure, http::Failure::connection)
            << "reset=" << reset << " " << http::failureName(cut.failure).toStdString() << " "
            << cut.errorText.toStdString();
        EXPECT_FALSE(cut.ok());
    }
}

TEST(Http, OnlyHttpAndHttpsUrlsWithAHostAreSent) {
    Peer peer;
    const QString noHost = QStringLiteral("http://:%1/echo").arg(peer.port);
    const QStringList refused = {
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("FILE:///etc/passwd"),
        QStringLiteral("data:text/plain,hello"),
        QStringLiteral("ftp://127.0.0.1/x"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("http:///echo"),
        noHost,
        QStringLiteral("/echo"),
        QString(),
    };
    for (const QString& url : refused) {
        EXPECT_FALSE(http::allowedUrl(QUrl(url))) << url.toStdString();
        auto task = http::get(url);
        // decided before any I/O: the task has already finished
        EXPECT_TRUE(task.isReady()) << url.toStdString();
        const auto r = await(std::move(task));
        EXPECT_EQ(r.failure, http::Failure::badUrl) << url.toStdString();
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_TRUE(http::allowedUrl(QUrl(QStringLiteral("HTTPS://example.org/x"))));
    EXPECT_TRUE(http::allowedUrl(QUrl(peer.url("/echo"))));
}

TEST(Http, CertificateErrorsAreNeverIgnored) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) GTEST_SKIP() << "no openssl command to make a certificate";
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    // A self-signed certificate: no trusted authority vouches for it.
    QProcess p;
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                      QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    httplib::SSLServer svr(cert.toUtf8().constData(), key.toUtf8().constData());
    ASSERT_TRUE(svr.is_valid());
    std::atomic<int> hits{0};
    svr.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("secret", "text/plain");
    });
    const int port = svr.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { svr.listen_after_bind(); });
    pumpUntil([&] { return svr.is_running(); }, 5s);

    // Through QtNetwork, and on a socket of its own (a streamed request on its own connection).
    for (const bool own : {false, true}) {
        const auto r = await(http::send(
            {.url = QStringLiteral("https://127.0.0.1:%1/").arg(port), .ownConnection = own, .readLimit = own ? 4096 : 0}));
        EXPECT_EQ(r.failure, http::Failure::tls) << own << " " << http::failureName(r.failure).toStdString() << " "
                                                 << r.errorText.toStdString();
        EXPECT_FALSE(r.errorText.isEmpty());
        EXPECT_TRUE(r.body.isEmpty());
    }
    EXPECT_EQ(hits.load(), 0);
    svr.stop();
    thread.join();
}

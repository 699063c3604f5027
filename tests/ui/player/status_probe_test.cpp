// status_probe::statusOf against a local server: a refusal (409) with its notice, a screen
// limit (403), a plain answer, a closed port and a probe that throws, which tells nothing.
#include "ui/player/status_probe.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <stdexcept>
#include <thread>

using testing_support::await;

namespace {

// Each test runs an HTTP server on a thread of its own, and statusOf sends real requests to it
// over the loopback. The routes differ in status and body, and the first test compares what comes
// back with them. The other two put a probe of their own in place through setCheckStreamStatus:
// one throws, one records the options it is given. TearDown ends the thread and removes that
// probe.
class StatusProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Get("/live/refused.ts", [](const httplib::Request&, httplib::Response& res) {
            res.status = 409;
            res.set_content(R"({"message":"Kick-off at 21:00"})", "application/json");
        });
        server.Get("/movie/limit.mp4", [](const httplib::Request&, httplib::Response& res) {
            res.status = 403;
            res.set_content("too many screens", "text/plain");
        });
        server.Get("/movie/fine.mp4", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "video/mp4"); });
        port = server.bind_to_any_port("127.0.0.1");
        // The port is bound before the thread starts, so url() has it at once and the thread only
        // listens.
        thread = std::thread([this] { server.listen_after_bind(); });
        // Neither a request nor the stop() of TearDown should come before the server is listening.
        testing_support::pumpUntil([this] { return server.is_running(); }, std::chrono::seconds(5));
    }
    void TearDown() override {
        server.stop();
        // stop() makes listen_after_bind return, which lets the join end; a thread still joinable
        // when destroyed would terminate the program.
        thread.join();
        // The replaced probe outlives the test body, and one of them holds a reference to a local
        // variable there.
        stream_status::setCheckStreamStatus(nullptr);
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)); }

    httplib::Server server;
    std::thread thread;
    int port = 0;
};

}  // namespace

TEST_F(StatusProbeTest, TellsTheAnswerOfTheStream) {
    struct Case {
        QString url;
        int status;
        QString body;
    };
    // The plain answer has the body "x" but is told with an empty one; the closed port gives
    // status 0.
    const std::vector<Case> cases{
        {url("/live/refused.ts"), 409, QStringLiteral(R"({"message":"Kick-off at 21:00"})")},
        {url("/movie/limit.mp4"), 403, QStringLiteral("too many screens")},
        {url("/movie/fine.mp4"), 200, QString()},
        {QStringLiteral("http://127.0.0.1:%1/live/a.ts").arg(testing_support::refusedPort()), 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const StreamStatus s = await(status_probe::statusOf(c.url));
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.body, c.body);
    }
}

TEST_F(StatusProbeTest, ProbeThatThrowsTellsNothing) {
    stream_status::setCheckStreamStatus([](QString, stream_status::ProbeOptions) -> QCoro::Task<StreamStatus> {
        throw std::runtime_error("probe broke");
        // Never reached, but it makes the lambda a coroutine, so the exception travels in the task
        // instead of leaving the call itself.
        co_return StreamStatus{.status = 409, .body = {}};
    });
    EXPECT_EQ(await(status_probe::statusOf(url("/live/refused.ts"))), StreamStatus{});
}

TEST_F(StatusProbeTest, ProbeIsBoundedBySixSeconds) {
    std::chrono::milliseconds seen{0};
    stream_status::setCheckStreamStatus([&](QString, stream_status::ProbeOptions o) -> QCoro::Task<StreamStatus> {
        seen = o.timeout;
        co_return StreamStatus{};
    });
    await(status_probe::statusOf(url("/movie/fine.mp4")));
    EXPECT_EQ(seen, std::chrono::seconds(6));
}

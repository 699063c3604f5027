// The sample provider stopped and started again, as a provider that goes away and comes back:
// while stopped its port refuses every address (the API, images, films, live streams) and a
// live stream being sent ends; started again it serves the same answers on the same port, its
// counts going on.
#include "support/sample_provider_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

struct Got {
    int status = 0;  // 0: no answer (refused)
    std::string body;
    bool operator==(const Got&) const = default;
};

// The login answer tells the server's clock: a second that turns between two asks is not a
// different answer, so its clock fields are left out of the comparison.
std::string withoutClock(const std::string& body) {
    auto answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object() || !answer.contains("server_info")) return body;
    answer["server_info"].erase("timestamp_now");
    answer["server_info"].erase("time_now");
    if (answer.contains("user_info")) answer["user_info"].erase("exp_date");
    return answer.dump();
}

Got get(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    const auto r = client.Get(path.c_str());
    if (!r) return {};
    return {r->status, withoutClock(r->body)};
}

}  // namespace

TEST(SampleProviderRestart, StoppedItRefusesEveryAddressAndStartedAgainItAnswersAsBeforeOnItsPort) {
    testing_support::SampleProviderFixture provider;
    ASSERT_TRUE(provider.started);
    sample_provider::Server& server = *provider.server;
    const int port = server.port();
    ASSERT_FALSE(server.mediaDir().empty()) << "ffmpeg made no media";
    const auto vod = nlohmann::json::parse(sample_provider::generate(testing_support::SampleProviderFixture::small().shape).vod);
    const std::string film = vod.at(0).at("stream_id").dump();
    const std::string api = "/player_api.php?username=user&password=pass";
    const std::vector<std::string> paths = {
        api,
        api + "&action=get_vod_streams",
        api + "&action=get_vod_info&vod_id=" + film,
        "/images/vod/" + film + ".jpg",
        "/movie/user/pass/" + film + ".mp4",
    };
    std::vector<Got> before;
    for (const std::string& p : paths) {
        before.push_back(get(port, p));
        EXPECT_EQ(before.back().status, 200) << p;
    }

    // Twice away and back: the second start is no special case.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        server.stop();
        for (const std::string& p : paths) EXPECT_EQ(get(port, p).status, 0) << p << " answered while stopped";
        ASSERT_TRUE(server.start());
        EXPECT_EQ(server.port(), port);
        for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(get(port, paths[i]) == before[i]) << paths[i];
        EXPECT_TRUE(server.start()) << "a running server took a second start badly";
    }
    EXPECT_EQ(server.requests("auth"), 3);
    EXPECT_EQ(server.requests("get_vod_streams"), 3);
}

TEST(SampleProviderRestart, ALiveStreamBeingSentEndsWhenTheServerStops) {
    testing_support::SampleProviderFixture provider;
    ASSERT_TRUE(provider.started);
    sample_provider::Server& server = *provider.server;
    ASSERT_FALSE(server.mediaDir().empty()) << "ffmpeg made no media";
    const auto live = nlohmann::json::parse(sample_provider::generate(testing_support::SampleProviderFixture::small().shape).live);
    std::string channel;
    for (const auto& c : live)
        if (c.is_object() && c.contains("stream_id") && !c["stream_id"].is_null()) {
            channel = c["stream_id"].is_string() ? c["stream_id"].get<std::string>() : c["stream_id"].dump();
            break;
        }
    ASSERT_FALSE(channel.empty());
    std::atomic<std::size_t> received{0};
    std::atomic<bool> ended{false};
    // The source runs for ten minutes: only the stop ends it.
    std::thread reader([&, port = server.port()] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30);
        client.Get(("/live/user/pass/" + channel + ".ts").c_str(), [&](const char*, size_t n) {
            received += n;
            return true;
        });
        ended = true;
    });
    while (received == 0 && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(ended) << "the stream ended before the stop";
    server.stop();
    reader.join();
    EXPECT_TRUE(ended);
    EXPECT_GT(received.load(), 0u);
}

#pragma once
// A local Xtream player API server for tests, benchmarks and the demo: a catalogue generated
// from a seed, real media made by ffmpeg at first use, and switchable faults.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sample_provider {

// What the generated catalogue holds.
struct CatalogueShape {
    std::uint32_t seed = 1;
    int live = 120;            // live channels (each base channel comes in quality variants)
    int vod = 80;              // films
    int series = 30;           // series
    int categories = 6;        // per kind, plus one adult category each
    int seasons = 2;           // per series (details answer)
    int episodes = 3;          // per season
    bool loose = true;         // provider looseness: numbers as texts, null ids, 64-bit ids...
    std::string imageBase;     // put before "/images/..." in image URLs (the server's base)
    // Hostile answers: every live channel in the first live category (one category of them
    // all); names and category names with markup, control characters and right-to-left text
    // (see hostileName); guide titles and descriptions in plain text
    // where base64 belongs.
    bool oneLiveCategory = false;
    bool hostileNames = false;
    bool plainGuide = false;
    // The full guide reaches a day back from the running programme (over the catch-up window)
    // and a day ahead, instead of a day ahead from the one before it.
    bool guideDayBack = false;
};

// The hostile text of an index: markup, control characters and right-to-left text; every
// tenth one and every thousandth after it 10,000 characters long.
std::string hostileName(int i);

// The six catalogue parts and the details, as the provider's JSON texts.
struct Catalogue {
    std::string live, liveCats, vod, vodCats, series, seriesCats;
    std::vector<std::string> liveIds, vodIds, seriesIds;
    CatalogueShape shape;
};
Catalogue generate(const CatalogueShape& shape);
// The "get_vod_info" and "get_series_info" answers of one id.
std::string vodInfo(const CatalogueShape& shape, const std::string& id);
std::string seriesInfo(const CatalogueShape& shape, const std::string& id);
// Short and full guide answers of a channel, titles in base64: count half-hour programmes, the
// first of them pastSlots before the running one.
std::string epg(const CatalogueShape& shape, const std::string& streamId, int count, long long nowSeconds, int pastSlots = 1);

// A fault of one action (or of "auth", the call without action).
struct Fault {
    enum Kind { none, status, malformed, wrongType, notJson, drop, hang, delay, end, trickle } kind = none;
    int code = 500;      // status: the HTTP code
    int delayMs = 0;     // delay: before answering normally
    int times = -1;      // how many requests it hits; -1 = all
};
// "500", "404", "malformed", "wrongtype", "notjson", "drop", "hang", "delay:8000", "end" (a live
// stream: the short clip, which ends after 2 s), "trickle" (a stream: a byte of nothing every
// half second, so the connection lives and never holds enough to play), each with an
// optional "x<count>" suffix. Throws std::invalid_argument on anything else.
Fault parseFault(const std::string& text);

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;  // 0 = a free port
    std::string username = "user";
    std::string password = "pass";
    CatalogueShape shape;
    // "active", "refused", "expired", "banned", "disabled", "invalid" (an HTML page),
    // "badshape" ({"user_info": []})
    std::string account = "active";
    long long clockSkewSeconds = 0;  // server clock ahead of ours: Date header and timestamp_now
    bool dateHeader = true;
    std::string mediaDir;  // where generated media is cached; "" = $TMPDIR/korvane-sample-media
    int threads = 32;
    // Compress text and JSON answers when the client offers it (httplib's brotli or gzip).
    // Off by default: compressing a big catalogue part takes seconds.
    bool compress = false;
    // How long films last: 0 plays the short clip, as episodes always do; more serves a film
    // of that many seconds (made by ffmpeg at first use), long enough to seek in and resume.
    int filmSeconds = 0;
};

class Server {
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1 (a free port unless one is set) and serves in a thread; false when it
    // cannot bind. A stopped server starts again on the port it had, with its catalogue,
    // faults and counts; a running one is left as it is.
    bool start();
    // Stops serving: the port refuses connections, streams being sent end.
    void stop();
    int port() const { return _port; }
    std::string baseUrl() const;  // http://127.0.0.1:<port>
    // The list URL of the account: <base>/get.php?username=..&password=..&type=m3u_plus
    std::string listUrl() const;

    // Faults and switches, changeable while serving.
    void setFault(const std::string& action, Fault fault);
    void clearFaults();
    // The next `count` API requests answer 429 (with the Retry-After text unless empty).
    void hold429(int count, const std::string& retryAfter);
    void setAccount(const std::string& account);
    void setClockSkew(long long seconds);
    // A stream id answering this status (403 screen limit, 409 event not started), with a JSON
    // body {"message": message}, or with the body as it is when raw is set.
    void setStreamStatus(const std::string& id, int status, const std::string& message, bool raw = false);
    // While on, every live stream stops sending (its connection stays open) and live HLS
    // segment requests wait; off again, they go on.
    void setLiveStall(bool on);
    // While on, live HLS addresses answer a master playlist of two variants of the live
    // source, 320x240 and 160x120 (the second made by ffmpeg at first use).
    void setLiveLadder(bool on);
    // Replaces the catalogue (the next answers use the new one).
    void setShape(const CatalogueShape& shape);

    // Requests seen per action ("auth" for the call without action, "stream" for media).
    int requests(const std::string& action) const;
    int totalApiRequests() const;

    // The media folder, made on first use (ffmpeg), the long film with it; empty when ffmpeg
    // failed.
    std::string mediaDir();

private:
    void route();
    struct Impl;
    std::unique_ptr<Impl> _impl;
    int _port = 0;
};

// Ensures the sample media exist in dir (sample.ts, sample.mp4, hls/index.m3u8 + segments);
// true when they do. Runs ffmpeg once per folder.
bool ensureMedia(const std::string& dir);
// Ensures dir/ladder holds the 160x120 segments of the live source; true when it does.
bool ensureLadderMedia(const std::string& dir);
// Ensures dir/films holds an MP4 film of the given length; its path, or empty when ffmpeg failed.
std::string ensureFilmMedia(const std::string& dir, int seconds);

// The artwork of the catalogue's image addresses: "/images/live/ID.png" logos (256 x 144),
// "/images/vod|series/ID.jpg" posters (400 x 600), "-b.jpg" backdrops (1280 x 720),
// "/images/episodes/ID.jpg" stills (640 x 360), in twelve hues by id. The bytes and their
// content type, or none for any other path.
std::optional<std::pair<std::string, std::string>> image(const std::string& path);

}  // namespace sample_provider

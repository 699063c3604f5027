// The sample provider's HTTP side: the player API, stream URLs, catch-up, images, faults.
#include "sample_provider.h"

#include "answer_encoding.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace sample_provider {

namespace {

using J = nlohmann::ordered_json;

// Formats the time as an HTTP date in UTC, so 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". gmtime_r
// fills a local struct, which matters because handlers run on several threads at once.
std::string httpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// Reads the file as raw bytes. A file that cannot be opened gives an empty string rather than an
// error, which liveTs checks before it divides by the size.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A 1x1 PNG for every image URL.
const std::string& pixelPng() {
    static const std::string png = [] {
        const unsigned char bytes[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                                       0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06,
                                       0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44,
                                       0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x60, 0xF8, 0x0F, 0x00, 0x01, 0x04, 0x01,
                                       0x00, 0x5F, 0xE5, 0xC3, 0x4B, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44,
                                       0xAE, 0x42, 0x60, 0x82};
        // The length is passed explicitly because the array contains zero bytes, at which the
        // pointer-only constructor would stop.
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }();
    return png;
}

}  // namespace

// State shared by the control methods of Server, called from the owner's thread, and the HTTP
// handlers, run on the pool. The mutex guards what changes while the server runs, and it is not
// recursive: methods such as serverNow, takeFault and ensureMedia lock it themselves and must be
// called without it. Handlers that wait do so on wake, so whatever changes stopping or liveStall
// has to notify it.
struct Server::Impl {
    Options options;
    httplib::Server http;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool routed = false;  // the handlers are registered once, for every start
    std::map<std::string, Fault> faults;
    // Number of coming API requests still to be answered with 429, whatever their action.
    int held429 = 0;
    std::string retryAfter;
    struct StreamAnswer {
        int status = 0;
        std::string body;
        // True sends the body as it is, as HTML; false wraps it in a JSON object under "message".
        bool raw = false;
    };
    std::map<std::string, StreamAnswer> streamStatus;
    bool liveStall = false;
    bool liveLadder = false;
    // Zero point of the live playlist's sequence numbers. It is set once at construction, so the
    // sequence keeps growing across a stop and a new start.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::map<std::string, int> counts;
    // Built on first use and replaced whole by setShape. A handler that took the pointer keeps its
    // own catalogue alive until its answer is ready.
    std::shared_ptr<const Catalogue> catalogue;
    std::string mediaDir;
    bool mediaTried = false;
    bool mediaOk = false;
    int port = 0;

    std::shared_ptr<const Catalogue> currentCatalogue() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!catalogue) {
            // Image addresses contain the port, which is known only after the bind, so the
            // catalogue cannot be generated in the constructor.
            options.shape.imageBase = "http://" + options.host + ":" + std::to_string(port);
            catalogue = std::make_shared<Catalogue>(generate(options.shape));
        }
        return catalogue;
    }

    // The fault for an action, counting down a limited one.
    Fault takeFault(const std::string& action) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = faults.find(action);
        if (it == faults.end()) return Fault{};
        // Copied first, because the erase below invalidates the iterator.
        Fault f = it->second;
        // With times = 2 the first request leaves 1, the second reaches 0 and removes the entry
        // but still gets the fault, and the third gets none. A count of 0 or less is not
        // decremented, so that fault stays until it is replaced or cleared.
        if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
        return f;
    }

    // Waits ms or until the server stops; true when it stops.
    bool sleepFor(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate sends the thread back to waiting when wake is notified for another reason,
        // such as a change of the live stall, and returns at once if the stop came before the
        // wait.
        return wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    // Holds the request, and its pool thread, until the server stops. Clearing the faults does not
    // release it, because the predicate looks at stopping alone.
    void hang() {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return stopping; });
    }

    bool credentialsOk(const std::string& user, const std::string& pass) const {
        return user == options.username && pass == options.password;
    }

    // The clock that clients see: real time plus the skew, so -3600 puts the server one hour
    // behind. It takes the mutex, so callers must have released it.
    long long serverNow() const {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<long long>(std::time(nullptr)) + options.clockSkewSeconds;
    }

    // Prepares the media files at the first request and remembers the outcome, a failure included,
    // so later calls do not try again. The lock is held throughout: concurrent requests wait for
    // the one preparation instead of starting their own. An empty result means there is no media,
    // and callers turn it into an error status.
    std::string ensureMedia() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!mediaTried) {
            mediaTried = true;
            // The qualified name selects the free function; unqualified, it would find this
            // method. The film is prepared only when a positive length is asked for.
            mediaOk = sample_provider::ensureMedia(mediaDir) &&
                      (options.filmSeconds <= 0 || !ensureFilmMedia(mediaDir, options.filmSeconds).empty());
        }
        return mediaOk ? mediaDir : std::string();
    }

    // Sends the body with the faults that shape answers: wrong type, malformed, dropped.
    void sendJson(httplib::Response& res, const Fault& fault, std::string body) {
        switch (fault.kind) {
        // The first half of the text: {"user_info":{"auth":0}} has 24 characters and is cut to
        // {"user_info", which no parser accepts.
        case Fault::malformed: body = body.substr(0, body.size() / 2); break;
        // Still valid JSON, whatever the action was, so parsing succeeds and only a check of the
        // answer's shape can notice.
        case Fault::wrongType: body = R"({"user_info":{"auth":1},"error":"wrong type"})"; break;
        case Fault::notJson: {
            res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
            return;
        }
        case Fault::drop: {
            // Announce the whole body, send half of it, then drop the connection.
            auto shared = std::make_shared<std::string>(std::move(body));
            // The provider runs after this handler has returned, so it shares ownership of the
            // body. For 24 bytes the header announces 24, the first call sends 12, and the next
            // call, at offset 12, returns false, which makes the library close the connection.
            res.set_content_provider(shared->size(), "application/json",
                                     [shared](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) sink.write(shared->data(), shared->size() / 2);
                                         return offset == 0 ? true : false;
                                     });
            return;
        }
        default: break;
        }
        res.set_content(body, "application/json");
    }

    // Answers one player API request in a fixed order: count, date, held 429, fault, credentials,
    // data. Each stage may end the request, so a request refused early is still counted, and one
    // held with 429 does not use up a limited fault.
    void api(const httplib::Request& req, httplib::Response& res) {
        // A request without an action is the login, counted and faulted under the name "auth".
        const std::string action = req.has_param("action") ? req.get_param_value("action") : std::string("auth");
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++counts[action];
            ++counts["api"];
        }
        // Set before the early returns, so that 429 and fault answers carry the skewed clock too.
        // It stands between the two locked blocks because serverNow locks the mutex itself.
        if (options.dateHeader) res.set_header("Date", httpDate(static_cast<std::time_t>(serverNow())));
        {
            std::unique_lock<std::mutex> lock(mutex);
            // After hold429(2, "5") the next two requests get 429 with Retry-After: 5 and the
            // third goes on. An empty retryAfter leaves the header out.
            if (held429 > 0) {
                --held429;
                res.status = 429;
                if (!retryAfter.empty()) res.set_header("Retry-After", retryAfter);
                res.set_content("Too Many Requests", "text/plain");
                return;
            }
        }
        Fault fault = takeFault(action);
        // A delay only postpones: the request goes on to its normal answer afterwards, or earlier
        // if the server stops.
        if (fault.kind == Fault::delay) sleepFor(fault.delayMs);
        if (fault.kind == Fault::hang) {
            hang();
            // Reached only once the server is stopping, since nothing else ends the hang.
            res.status = 503;
            return;
        }
        if (fault.kind == Fault::status) {
            res.status = fault.code;
            res.set_content("error", "text/plain");
            return;
        }
        const std::string user = req.get_param_value("username");
        const std::string pass = req.get_param_value("password");
        // Handled before the credential check, because authAnswer reports wrong credentials itself
        // within a full answer.
        if (action == "auth") {
            sendJson(res, fault, authAnswer(user, pass));
            return;
        }
        if (!credentialsOk(user, pass)) {
            // Wrong credentials are reported in the body, not by an HTTP error status, and this
            // answer goes through the body faults as well.
            sendJson(res, fault, R"({"user_info":{"auth":0}})");
            return;
        }
        const auto cat = currentCatalogue();
        std::string body;
        // The lists are ready-made texts, while details and guide data are made per request. An
        // unknown action gets an empty list. A short guide has 4 entries unless a limit is given,
        // and a limit that is not a number becomes 0 through atoi.
        if (action == "get_live_streams") body = cat->live;
        else if (action == "get_live_categories") body = cat->liveCats;
        else if (action == "get_vod_categories") body = cat->vodCats;
        else if (action == "get_series_categories") body = cat->seriesCats;
        else if (action == "get_vod_streams") body = cat->vod;
        else if (action == "get_series") body = cat->series;
        else if (action == "get_vod_info") body = vodInfo(cat->shape, req.get_param_value("vod_id"));
        else if (action == "get_series_info") body = seriesInfo(cat->shape, req.get_param_value("series_id"));
        else if (action == "get_short_epg")
            body = epg(cat->shape, req.get_param_value("stream_id"),
                       req.has_param("limit") ? std::atoi(req.get_param_value("limit").c_str()) : 4, serverNow());
        else if (action == "get_simple_data_table")
            body = cat->shape.guideDayBack ? epg(cat->shape, req.get_param_value("stream_id"), 96, serverNow(), 48)
                                           : epg(cat->shape, req.get_param_value("stream_id"), 48, serverNow());
        else body = "[]";
        sendJson(res, fault, std::move(body));
    }

    // Builds the login answer from the account mode and the credentials. The mode is copied under
    // the lock, which is then released because serverNow needs it further down.
    std::string authAnswer(const std::string& user, const std::string& pass) {
        std::string account;
        {
            std::lock_guard<std::mutex> lock(mutex);
            account = options.account;
        }
        // These two modes replace the whole answer, before the credentials are looked at. The HTML
        // text still goes out through sendJson, so it is labelled as JSON.
        if (account == "invalid") return "<html><body>Not a player API</body></html>";
        if (account == "badshape") return R"({"user_info":[]})";
        J info;
        info["username"] = user;
        info["password"] = pass;
        info["message"] = "Welcome";
        // The "refused" mode wins over correct credentials.
        const bool refused = account == "refused" || !credentialsOk(user, pass);
        info["auth"] = refused ? 0 : 1;
        // Independent of auth: an expired account with the right password has auth 1 and status
        // "Expired", while a refused one has auth 0 and status "Active".
        info["status"] = account == "expired"    ? "Expired"
                         : account == "banned"   ? "Banned"
                         : account == "disabled" ? "Disabled"
                                                 : "Active";
        // Thirty days, 2592000 seconds, after the skewed clock, in the "expired" mode too. It is
        // sent as a string, unlike timestamp_now.
        info["exp_date"] = std::to_string(serverNow() + 86400 * 30);
        info["is_trial"] = "0";
        info["active_cons"] = 0;
        info["max_connections"] = "1";
        info["allowed_output_formats"] = J::array({"m3u8", "ts"});
        J server;
        server["url"] = options.host;
        server["port"] = std::to_string(port);
        server["server_protocol"] = "http";
        server["timestamp_now"] = serverNow();
        server["time_now"] = httpDate(static_cast<std::time_t>(serverNow()));
        server["timezone"] = "UTC";
        J answer;
        answer["user_info"] = info;
        answer["server_info"] = server;
        return answer.dump();
    }

    // Media answers: a status fault of the stream, else the file.
    void media(const httplib::Request& req, httplib::Response& res, const std::string& user, const std::string& pass,
               const std::string& id, const std::string& ext, bool live = false, bool film = false) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++counts["stream"];
            // Looked up by id alone, for films, episodes, live and catch-up alike, and ahead of
            // the credentials, so a set answer is given whatever the user and password are.
            auto it = streamStatus.find(id);
            if (it != streamStatus.end()) {
                res.status = it->second.status;
                if (it->second.raw) {
                    res.set_content(it->second.body, "text/html");
                } else {
                    J body;
                    body["message"] = it->second.body;
                    res.set_content(body.dump(), "application/json");
                }
                return;
            }
        }
        // Only live requests take the "stream" fault, so a film request does not use up a limited
        // one.
        const Fault fault = live ? takeFault("stream") : Fault{};
        if (fault.kind == Fault::status) {
            res.status = fault.code;
            res.set_content("error", "text/plain");
            return;
        }
        if (fault.kind == Fault::hang) {
            hang();
            res.status = 503;
            return;
        }
        if (fault.kind == Fault::trickle) {
            res.set_chunked_content_provider("video/mp2t", [this](size_t, httplib::DataSink& sink) {
                // One zero byte every half second keeps the connection open without playable data.
                // It ends when the server stops or the write fails.
                if (sleepFor(500)) return false;
                const char nothing = 0;
                return sink.write(&nothing, 1);
            });
            return;
        }
        (void)req;
        if (!credentialsOk(user, pass)) {
            res.status = 401;
            return;
        }
        const std::string dir = ensureMedia();
        if (dir.empty()) {
            res.status = 503;
            return;
        }
        // Needs the file, so it comes after the media check, unlike the faults above.
        if (live && fault.kind == Fault::drop) {
            auto data = std::make_shared<std::string>(readFile(dir + "/live/live.ts"));
            res.set_chunked_content_provider("video/mp2t", [data](size_t offset, httplib::DataSink& sink) {
                if (offset > 0) return false;  // the connection drops after the first chunk
                return sink.write(data->data(), std::min<size_t>(data->size(), 64 * 1024));
            });
            return;
        }
        // The "end" fault skips the endless live answer and falls through to the files below, so
        // the live stream comes to an end as a recording would.
        if (live && fault.kind != Fault::end) {
            if (ext == "m3u8") res.set_content(ladder() ? ladderPlaylist() : livePlaylist(), "application/vnd.apple.mpegurl");
            else liveTs(res, dir);
            return;
        }
        if (ext == "m3u8") {
            std::string playlist = readFile(dir + "/hls/index.m3u8");
            std::string out;
            std::istringstream lines(playlist);
            for (std::string line; std::getline(lines, line);) {
                // Segment names become absolute, seg3.ts turning into /hls/seg3.ts. Left relative,
                // they would resolve against the stream's own address, with its user and password,
                // and miss the /hls/ route.
                if (!line.empty() && line[0] != '#') line = "/hls/" + line;
                out += line + "\n";
            }
            res.set_content(out, "application/vnd.apple.mpegurl");
        } else if (film && options.filmSeconds > 0) {
            // ensureMedia has already prepared this film; the call here obtains its path. The film
            // is sent for every /movie/ extension except m3u8.
            const std::string path = ensureFilmMedia(dir, options.filmSeconds);
            if (path.empty()) res.status = 503;
            else res.set_content(readFile(path), "video/mp4");
        } else if (ext == "mp4" || ext == "mkv") {
            // An mkv request gets the same MP4 bytes, labelled as MP4.
            res.set_content(readFile(dir + "/sample.mp4"), "video/mp4");
        } else {
            res.set_content(readFile(dir + "/sample.ts"), "video/mp2t");
        }
    }

    bool isStopping() {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }
    bool stalled() {
        std::lock_guard<std::mutex> lock(mutex);
        // A stopping server does not count as stalled, so callers do not begin a wait during the
        // stop.
        return liveStall && !stopping;
    }
    // Waits while the live stall is on; false when the server stops meanwhile.
    bool waitStall() {
        std::unique_lock<std::mutex> lock(mutex);
        // Released by setLiveStall(false), clearFaults or stop, each of which notifies wake after
        // its change.
        wake.wait(lock, [this] { return !liveStall || stopping; });
        return !stopping;
    }

    // A live HLS playlist: a window of three 1 s segments sliding over the 20 s source with
    // the server's uptime, a discontinuity at each wrap.
    bool ladder() {
        std::lock_guard<std::mutex> lock(mutex);
        return liveLadder;
    }
    // A master playlist with two variants, whose addresses lead to the /livehls/ playlist route,
    // where "lo" selects the smaller one.
    std::string ladderPlaylist() {
        return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x240\n/livehls/hi.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=150000,RESOLUTION=160x120\n/livehls/lo.m3u8\n";
    }

    std::string livePlaylist(const std::string& folder = "/livehls/") {
        constexpr long long kSegments = 20;
        // Whole seconds on the steady clock, so neither the clock skew nor a change of the system
        // time moves the window.
        const long long seq = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
        out += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(seq) + "\n";
        out += "#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(seq / kSegments) + "\n";
        for (long long k = seq; k < seq + 3; ++k) {
            // At 19 s the window is seg19, seg0, seg1 with the tag before seg0 and a discontinuity
            // sequence of 0. At 20 s it starts with seg0: the tag has left the window, and the
            // sequence of 1 accounts for it. Writing the tag for the first entry as well would
            // count the same wrap twice.
            if (k % kSegments == 0 && k != seq) out += "#EXT-X-DISCONTINUITY\n";
            out += "#EXTINF:1.000000,\n" + folder + "seg" + std::to_string(k % kSegments) + ".ts\n";
        }
        return out;
    }

    // A live TS stream: the 20 s source sent at its own pace (after a first second at once),
    // over and over for up to 10 minutes; nothing is sent while the live stall is on. The
    // pace stops with the stall: a live source has nothing of that time to send at its end,
    // and a burst of it would fill the player's cache and hide the next stall for as long.
    void liveTs(httplib::Response& res, const std::string& dir) {
        auto data = std::make_shared<std::string>(readFile(dir + "/live/live.ts"));
        // Shared, because the provider outlives this call and moves the start time forward after a
        // stall.
        auto begin = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        res.set_chunked_content_provider("video/mp2t", [this, data, begin](size_t offset, httplib::DataSink& sink) {
            if (data->empty()) return false;
            if (stalled()) {
                // A stall of 10 s moves begin 10 s later, so elapsed goes on from the value it had
                // before the stall.
                const auto from = std::chrono::steady_clock::now();
                if (!waitStall()) return false;
                *begin += std::chrono::steady_clock::now() - from;
            }
            const double rate = double(data->size()) / 20.0;  // bytes per second
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - *begin).count();
            // done() finishes the chunked answer properly, whereas returning false cuts the
            // connection.
            if (elapsed > 600) {
                sink.done();
                return true;
            }
            // For a source of 2,000,000 bytes the rate is 100,000 a second: 100,000 bytes are due
            // at the start and 150,000 after half a second.
            const size_t due = size_t((elapsed + 1.0) * rate);
            // The client has all that is due. Returning true without writing makes the library
            // call again, and the short sleep keeps that from becoming a busy loop.
            if (offset >= due) {
                sleepFor(20);
                return !isStopping();
            }
            const size_t at = offset % data->size();
            // Limited by what is due, by the end of the source and by 64 KiB. In the 2,000,000
            // byte source, offset 1,990,000 allows at most 10,000 bytes, and the next call starts
            // again at position 0.
            const size_t n = std::min({due - offset, data->size() - at, size_t(64 * 1024)});
            return sink.write(data->data() + at, n);
        });
    }
};

Server::Server(Options options) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
    if (_impl->options.mediaDir.empty()) {
        // An unset or empty TMPDIR falls back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        _impl->options.mediaDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-sample-media";
    }
    _impl->mediaDir = _impl->options.mediaDir;
}

// The handlers and the listening thread hold a bare pointer to Impl, so the thread must be joined
// before Impl is destroyed. Destroying a joinable std::thread would also end the program.
Server::~Server() { stop(); }

bool Server::start() {
    Impl* impl = _impl.get();
    if (impl->http.is_running()) return true;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        // Left set by an earlier stop, this flag would make every wait return at once after a
        // restart.
        impl->stopping = false;
    }
    if (!impl->routed) route();
    // A server started before comes back on the port it had, so that its addresses (the
    // client's list, its image and stream addresses) reach it again.
    const int port = _port > 0 ? _port : impl->options.port;
    if (port > 0) {
        if (!impl->http.bind_to_port(impl->options.host, port)) return false;
        _port = port;
    } else {
        // The library returns a negative number on failure. A later start sees that no valid port
        // is stored and tries again.
        _port = impl->http.bind_to_any_port(impl->options.host);
        if (_port <= 0) return false;
    }
    // Written before the listening thread starts, so handlers can read it without the lock.
    impl->port = _port;
    // Listening blocks, hence the thread. The loop after it returns only once the server is
    // running, so the caller can connect as soon as start is done.
    impl->thread = std::thread([impl] { impl->http.listen_after_bind(); });
    while (!impl->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Registers the handlers, which the library tries in order with the first match winning, so broad
// patterns belong after specific ones. Later starts keep them.
void Server::route() {
    Impl* impl = _impl.get();
    impl->routed = true;
    const int threads = impl->options.threads;
    // The library owns the queue returned here. A hanging request or a running live stream
    // occupies one thread for its whole duration, so the thread count limits how many can run
    // beside other requests.
    impl->http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Connections stay open between requests, as a real server's do, so that a client which
    // reuses them shows it; the stop waits for idle ones, so they close after a second.
    impl->http.set_keep_alive_max_count(100);
    impl->http.set_keep_alive_timeout(1);
    setCompression(impl->http, impl->options.compress);

    impl->http.Get("/player_api.php", [impl](const httplib::Request& req, httplib::Response& res) { impl->api(req, res); });
    // /movie/u/p/42.mp4 yields the groups movie, u, p, 42 and mp4. Only "movie" turns on the film
    // answer; series episodes get the short sample.
    impl->http.Get(R"(/(movie|series)/([^/]+)/([^/]+)/([^/.]+)\.(\w+))",
                   [impl](const httplib::Request& req, httplib::Response& res) {
                       impl->media(req, res, req.matches[2], req.matches[3], req.matches[4], req.matches[5], false,
                                   req.matches[1] == "movie");
                   });
    // The extension is optional: without it the group is empty and media sends the TS stream.
    impl->http.Get(R"(/live/([^/]+)/([^/]+)/([^/.]+)(?:\.(m3u8|ts))?)",
                   [impl](const httplib::Request& req, httplib::Response& res) {
                       impl->media(req, res, req.matches[1], req.matches[2], req.matches[3], req.matches[4], true);
                   });
    impl->http.Get(R"(/livehls/(hi|lo)\.m3u8)", [impl](const httplib::Request& req, httplib::Response& res) {
        const bool low = req.matches[1] == "lo";
        const std::string dir = impl->ensureMedia();
        // The low variant's files are prepared only when that variant is asked for. The high one
        // uses the ordinary live segments.
        if (dir.empty() || (low && !ensureLadderMedia(dir))) {
            res.status = 404;
            return;
        }
        res.set_content(impl->livePlaylist(low ? "/livehls/lo/" : "/livehls/"), "application/vnd.apple.mpegurl");
    });
    // This path also fits the three-part root pattern registered last, with "livehls" as user and
    // "lo" as password, so it must be registered before that one.
    impl->http.Get(R"(/livehls/lo/(seg\d+\.ts))", [impl](const httplib::Request& req, httplib::Response& res) {
        const std::string dir = impl->ensureMedia();
        if (dir.empty() || !ensureLadderMedia(dir) || (impl->stalled() && !impl->waitStall())) {
            res.status = 404;
            return;
        }
        res.set_content(readFile(dir + "/ladder/" + std::string(req.matches[1])), "video/mp2t");
    });
    impl->http.Get(R"(/livehls/(seg\d+\.ts))", [impl](const httplib::Request& req, httplib::Response& res) {
        const std::string dir = impl->ensureMedia();
        // During a stall the request is held and then served normally; it gets 404 only if the
        // server stops meanwhile. Playlists are not held, so they go on advancing while their
        // segments wait.
        if (dir.empty() || (impl->stalled() && !impl->waitStall())) {
            res.status = 404;
            return;
        }
        res.set_content(readFile(dir + "/live/" + std::string(req.matches[1])), "video/mp2t");
    });
    impl->http.Get(R"(/hls/(seg\d+\.ts))", [impl](const httplib::Request& req, httplib::Response& res) {
        const std::string dir = impl->ensureMedia();
        if (dir.empty()) {
            res.status = 404;
            return;
        }
        res.set_content(readFile(dir + "/hls/" + std::string(req.matches[1])), "video/mp2t");
    });
    impl->http.Get("/streaming/timeshift.php", [impl](const httplib::Request& req, httplib::Response& res) {
        // Catch-up is not marked live, so the live stall and the "stream" fault do not touch it,
        // and the answer is the finite TS sample. An answer set for the stream's id still applies.
        impl->media(req, res, req.get_param_value("username"), req.get_param_value("password"),
                    req.get_param_value("stream"), "ts");
    });
    impl->http.Get(R"(/images/.*)", [](const httplib::Request& req, httplib::Response& res) {
        if (const auto picture = image(req.path)) res.set_content(picture->first, picture->second);
        else res.set_content(pixelPng(), "image/png");
    });
    // The root forms of live URLs (no "/live" prefix); registered last.
    impl->http.Get(R"(/([^/]+)/([^/]+)/([^/.]+)(?:\.(m3u8|ts))?)",
                   [impl](const httplib::Request& req, httplib::Response& res) {
                       impl->media(req, res, req.matches[1], req.matches[2], req.matches[3], req.matches[4], true);
                   });
}

// The order matters: the flag and the notification release waiting handlers first, because the
// join lasts until the pool's running requests have finished. Calling it again, or after a failed
// start, does no harm to the state, as the thread is then not joinable.
void Server::stop() {
    if (!_impl) return;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->wake.notify_all();
    _impl->http.stop();
    if (_impl->thread.joinable()) _impl->thread.join();
}

std::string Server::baseUrl() const { return "http://" + _impl->options.host + ":" + std::to_string(_port); }

std::string Server::listUrl() const {
    return baseUrl() + "/get.php?username=" + _impl->options.username + "&password=" + _impl->options.password +
           "&type=m3u_plus&output=ts";
}

void Server::setFault(const std::string& action, Fault fault) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Setting the kind none removes the fault; any other replaces the earlier one together with
    // its remaining count.
    if (fault.kind == Fault::none) _impl->faults.erase(action);
    else _impl->faults[action] = fault;
}

// Ends the faults, held 429s, set stream answers and live stall. The account mode, clock skew,
// ladder and request counts stay as they are.
void Server::clearFaults() {
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->faults.clear();
        _impl->held429 = 0;
        _impl->streamStatus.clear();
        _impl->liveStall = false;
    }
    _impl->wake.notify_all();
}

void Server::hold429(int count, const std::string& retryAfter) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->held429 = count;
    _impl->retryAfter = retryAfter;
}

// Changes the login answer alone; the other actions check only the credentials. A mode that
// authAnswer does not know gives an active account.
void Server::setAccount(const std::string& account) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->options.account = account;
}

void Server::setClockSkew(long long seconds) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->options.clockSkewSeconds = seconds;
}

void Server::setStreamStatus(const std::string& id, int status, const std::string& message, bool raw) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->streamStatus[id] = {status, message, raw};
}

void Server::setLiveStall(bool on) {
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->liveStall = on;
    }
    // Streams and segment requests waiting out a stall would otherwise sleep on after it is turned
    // off.
    _impl->wake.notify_all();
}

void Server::setLiveLadder(bool on) {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->liveLadder = on;
}

// Replaces the catalogue with one of the new shape. The image base is overwritten with the
// server's own address, so the port must be known by then. Generating happens before the lock is
// taken, so requests continue on the old catalogue meanwhile.
void Server::setShape(const CatalogueShape& shape) {
    CatalogueShape withBase = shape;
    withBase.imageBase = baseUrl();
    auto fresh = std::make_shared<Catalogue>(generate(withBase));
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->options.shape = withBase;
    _impl->catalogue = std::move(fresh);
}

// Counts under an action's name, under "auth" for logins, "stream" for media requests and "api"
// for all API requests together. A name not seen yet gives 0 without adding an entry.
int Server::requests(const std::string& action) const {
    std::lock_guard<std::mutex> lock(_impl->mutex);
    auto it = _impl->counts.find(action);
    return it == _impl->counts.end() ? 0 : it->second;
}

int Server::totalApiRequests() const { return requests("api"); }

std::string Server::mediaDir() { return _impl->ensureMedia(); }

}  // namespace sample_provider

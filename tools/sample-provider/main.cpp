// sample-provider: a local Xtream player API server (see README.md for the switches).
#include "sample_provider.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage() {
    std::cerr << "usage: sample-provider [--port N] [--user U] [--pass P] [--seed N] [--live N] [--vod N]\n"
                 "                       [--series N] [--categories N] [--strict] [--account STATE]\n"
                 "                       [--clock-skew S] [--no-date] [--compress] [--fault ACTION=FAULT]...\n"
                 "                       [--hold-429 N] [--retry-after TEXT] [--stream-status ID=CODE]...\n"
                 "                       [--media-dir DIR] [--unreachable] [--one-live-category]\n"
                 "                       [--hostile-names] [--plain-guide] [--guide-day-back] [--film-seconds N]\n"
                 "       sample-provider --make-media [--media-dir DIR]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    sample_provider::Options options;
    options.port = 8089;
    std::vector<std::pair<std::string, sample_provider::Fault>> faults;
    std::vector<std::pair<std::string, int>> statuses;
    int hold429 = 0;
    std::string retryAfter = "120";
    bool unreachable = false;
    bool makeMedia = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument("missing value for " + a);
                return argv[++i];
            };
            if (a == "--port") options.port = std::stoi(next());
            else if (a == "--user") options.username = next();
            else if (a == "--pass") options.password = next();
            else if (a == "--seed") options.shape.seed = static_cast<std::uint32_t>(std::stoul(next()));
            else if (a == "--live") options.shape.live = std::stoi(next());
            else if (a == "--vod") options.shape.vod = std::stoi(next());
            else if (a == "--series") options.shape.series = std::stoi(next());
            else if (a == "--categories") options.shape.categories = std::stoi(next());
            else if (a == "--strict") options.shape.loose = false;
            else if (a == "--one-live-category") options.shape.oneLiveCategory = true;
            else if (a == "--hostile-names") options.shape.hostileNames = true;
            else if (a == "--plain-guide") options.shape.plainGuide = true;
            else if (a == "--guide-day-back") options.shape.guideDayBack = true;
            else if (a == "--account") options.account = next();
            else if (a == "--clock-skew") options.clockSkewSeconds = std::stoll(next());
            else if (a == "--no-date") options.dateHeader = false;
            else if (a == "--compress") options.compress = true;
            else if (a == "--media-dir") options.mediaDir = next();
            else if (a == "--film-seconds") options.filmSeconds = std::stoi(next());
            else if (a == "--hold-429") hold429 = std::stoi(next());
            else if (a == "--retry-after") retryAfter = next();
            else if (a == "--unreachable") unreachable = true;
            else if (a == "--make-media") makeMedia = true;
            else if (a == "--fault" || a == "--stream-status") {
                const std::string v = next();
                const auto eq = v.find('=');
                if (eq == std::string::npos) throw std::invalid_argument("expected NAME=VALUE: " + v);
                if (a == "--fault") faults.emplace_back(v.substr(0, eq), sample_provider::parseFault(v.substr(eq + 1)));
                else statuses.emplace_back(v.substr(0, eq), std::stoi(v.substr(eq + 1)));
            } else if (a == "--help" || a == "-h") {
                return usage(), 0;
            } else {
                std::cerr << "unknown switch: " << a << "\n";
                return usage();
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return usage();
    }

    if (makeMedia) {
        // Makes the media in its folder (if not there yet) and leaves, so that servers started
        // later never keep their first viewer waiting on ffmpeg.
        sample_provider::Server server(options);
        const std::string dir = server.mediaDir();
        if (dir.empty()) {
            std::cerr << "could not make the sample media\n";
            return 1;
        }
        std::cout << "media in " << dir << std::endl;
        return 0;
    }

    if (unreachable) {
        // Nothing listens: the list URL names a port that refuses connections.
        std::cout << "list url: http://127.0.0.1:" << options.port << "/get.php?username=" << options.username
                  << "&password=" << options.password << "&type=m3u_plus (nothing listens)" << std::endl;
        return 0;
    }

    sample_provider::Server server(options);
    for (const auto& [action, fault] : faults) server.setFault(action, fault);
    for (const auto& [id, code] : statuses)
        server.setStreamStatus(id, code, code == 409 ? "Event starts at 20:00" : "Screen limit reached");
    if (hold429 > 0) server.hold429(hold429, retryAfter);
    if (!server.start()) {
        std::cerr << "cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "list url: " << server.listUrl() << std::endl;
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}

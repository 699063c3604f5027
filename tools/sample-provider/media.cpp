// Real media for the sample provider: a short TS stream, an MP4 file and an HLS playlist, and
// the 20 s source of the live channels (one TS file and its 1 s HLS segments), made by ffmpeg
// at first use and cached in a folder.
#include "sample_provider.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>

namespace sample_provider {

namespace {
std::mutex mediaMutex;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}
}  // namespace

bool ensureMedia(const std::string& dir) {
    namespace fs = std::filesystem;
    std::lock_guard<std::mutex> lock(mediaMutex);
    const fs::path root(dir);
    if (fs::exists(root / "sample.ts") && fs::exists(root / "sample.mp4") && fs::exists(root / "hls" / "index.m3u8") &&
        fs::exists(root / "live" / "live.ts") && fs::exists(root / "live" / "seg19.ts"))
        return true;
    std::error_code ec;
    fs::create_directories(root.parent_path(), ec);
    // Build in a private folder, then move it in place, so concurrent makers never see half.
    const fs::path work = root.string() + ".tmp-" + std::to_string(::getpid());
    fs::remove_all(work, ec);
    fs::create_directories(work / "hls", ec);
    fs::create_directories(work / "live", ec);
    const std::string src =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -c:v libx264 -preset ultrafast -g 25 "
        "-pix_fmt yuv420p -c:a aac -b:a 64k ";
    const std::string live =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 20 -c:v libx264 -preset ultrafast -g 25 "
        "-pix_fmt yuv420p -c:a aac -b:a 64k ";
    const bool ok = run(src + "-f mpegts " + quoted((work / "sample.ts").string())) &&
                    run(live + "-f mpegts " + quoted((work / "live" / "live.ts").string())) &&
                    run(live + "-f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename " +
                        quoted((work / "live" / "seg%d.ts").string()) + " " + quoted((work / "live" / "index.m3u8").string())) &&
                    run(src + "-movflags +faststart " + quoted((work / "sample.mp4").string())) &&
                    run(src + "-f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename " +
                        quoted((work / "hls" / "seg%d.ts").string()) + " " +
                        quoted((work / "hls" / "index.m3u8").string()));
    if (!ok) {
        fs::remove_all(work, ec);
        return false;
    }
    if (fs::exists(root)) fs::remove_all(root, ec);
    fs::rename(work, root, ec);
    if (ec) {
        fs::remove_all(work, ec);
        return fs::exists(root / "sample.ts");
    }
    return true;
}

namespace {
// Makes a folder of media apart from the others: in a private folder moved in place when
// complete, so concurrent makers never see half. True when the folder holds `last`.
bool madeInPlace(const std::filesystem::path& root, const std::string& last,
                 const std::function<std::string(const std::filesystem::path& work)>& command) {
    namespace fs = std::filesystem;
    std::lock_guard<std::mutex> lock(mediaMutex);
    if (fs::exists(root / last)) return true;
    std::error_code ec;
    const fs::path work = root.string() + ".tmp-" + std::to_string(::getpid());
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (!run(command(work))) {
        fs::remove_all(work, ec);
        return false;
    }
    fs::rename(work, root, ec);
    if (ec) fs::remove_all(work, ec);
    return fs::exists(root / last);
}
}  // namespace

bool ensureLadderMedia(const std::string& dir) {
    return madeInPlace(std::filesystem::path(dir) / "ladder", "seg19.ts", [](const std::filesystem::path& work) {
        return "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
               "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 20 -c:v libx264 -preset ultrafast -g 25 "
               "-pix_fmt yuv420p -c:a aac -b:a 64k -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename " +
               quoted((work / "seg%d.ts").string()) + " " + quoted((work / "index.m3u8").string());
    });
}

std::string ensureFilmMedia(const std::string& dir, int seconds) {
    const std::filesystem::path root = std::filesystem::path(dir) / ("film-" + std::to_string(seconds));
    const bool ok = madeInPlace(root, "film.mp4", [seconds](const std::filesystem::path& work) {
        return "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
               "-f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
               std::to_string(seconds) +
               " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -b:a 64k -movflags +faststart " +
               quoted((work / "film.mp4").string());
    });
    return ok ? (root / "film.mp4").string() : std::string();
}

}  // namespace sample_provider

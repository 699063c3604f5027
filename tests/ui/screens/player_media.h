#pragma once
// Films for the player screen, made by ffmpeg once per build folder and served from 127.0.0.1
// (the tests and the benchmarks use them).
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <atomic>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <thread>

namespace player_media {

using namespace std::chrono_literals;

inline bool ffmpeg(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", p.readAll().constData());
        return false;
    }
    return true;
}

// The films, made once per build folder (in a private folder, then renamed into place):
// "film.mkv": 40 s, audio in English and Portuguese, a forced Portuguese subtitle and a plain
// English one; "film.ts": the same 40 s as a transport stream; "ep1.mkv", "ep2.mkv": 12 s episodes; "master.m3u8": HLS with 240 and 120 lines.
inline QString filmDir() {
    static QString dir = [] {
        const QString root = testing_support::binaryDir() + QStringLiteral("/test-media");
        const QString final = root + QStringLiteral("/player-v3");
        if (QFile::exists(final + QStringLiteral("/done"))) return final;
        const QString work = root + QStringLiteral("/tmp-") + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(work + QStringLiteral("/hi"));
        QDir().mkpath(work + QStringLiteral("/lo"));
        auto text = [&](const char* name, const QByteArray& body) {
            QFile f(work + QLatin1Char('/') + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            f.write(body);
        };
        // A line every 2 s, so a track chosen mid-film shows its next line soon.
        auto lines = [](const char* line) {
            QByteArray srt;
            for (int i = 0; i < 20; ++i)
                srt += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%3,900\n%4\n\n")
                           .arg(i + 1).arg(2 * i, 2, 10, QLatin1Char('0')).arg(2 * i + 1, 2, 10, QLatin1Char('0'))
                           .arg(QLatin1String(line)).toUtf8();
            return srt;
        };
        text("forced.srt", lines("Legenda forcada"));
        text("plain.srt", lines("Plain subtitle line"));
        bool ok = ffmpeg(work, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=40",
                                "-f", "lavfi", "-i", "sine=frequency=440:duration=40",
                                "-f", "lavfi", "-i", "sine=frequency=880:duration=40",
                                "-i", "forced.srt", "-i", "plain.srt",
                                "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-map", "4:s",
                                "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-c:s", "srt",
                                "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=por",
                                "-metadata:s:s:0", "language=por", "-disposition:s:0", "forced",
                                "-metadata:s:s:1", "language=eng", "-disposition:s:1", "0", "film.mkv"});
        ok = ok && ffmpeg(work, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=40",
                                 "-f", "lavfi", "-i", "sine=frequency=440:duration=40",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-f", "mpegts", "film.ts"});
        for (const char* ep : {"ep1.mkv", "ep2.mkv"})
            ok = ok && ffmpeg(work, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=12",
                                     "-f", "lavfi", "-i", "sine=frequency=440:duration=12",
                                     "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", ep});
        for (const auto& [folder, size] : {std::pair{"hi", "320x240"}, std::pair{"lo", "160x120"}})
            ok = ok && ffmpeg(work, {"-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1:rate=25:duration=20").arg(size),
                                     "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-f", "hls", "-hls_time", "2",
                                     "-hls_list_size", "0", "-hls_playlist_type", "vod",
                                     "-hls_segment_filename", QStringLiteral("%1/s%03d.ts").arg(folder),
                                     QStringLiteral("%1/index.m3u8").arg(folder)});
        text("master.m3u8",
             "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x240\nhi/index.m3u8\n"
             "#EXT-X-STREAM-INF:BANDWIDTH=150000,RESOLUTION=160x120\nlo/index.m3u8\n");
        if (!ok) return QString();
        text("done", "");
        std::error_code ec;
        std::filesystem::rename(work.toStdString(), final.toStdString(), ec);
        if (ec) std::filesystem::remove_all(work.toStdString(), ec);
        return final;
    }();
    return dir;
}

// The films over HTTP on 127.0.0.1, "/limit.mkv" that answers 403 (a screen limit), "/hang.ts"
// that never starts, and
// "/stall.ts": film.ts that stops coming after its first tenth until release() (a stall);
// "?from=N" stops it N permille in instead (a stall near the end), "?again=1" moves the stop a
// twentieth further at each request from its first byte (the player makes two an open), so
// that each reopen plays a while and stalls again, and hold() stops every request at its first byte until release()
// (a reopen that never starts).
class FilmServer {
public:
    FilmServer() {
        // A held request keeps its thread after the player has given it up: room for the
        // requests of several stalls and reopens.
        _server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        _server.set_mount_point("/", filmDir().toStdString());
        _server.Get("/stall.ts", [this](const httplib::Request& req, httplib::Response& res) {
            QFile f(filmDir() + QStringLiteral("/film.ts"));
            f.open(QIODevice::ReadOnly);
            auto bytes = std::make_shared<QByteArray>(f.readAll());
            const std::size_t size = std::size_t(bytes->size());
            const std::size_t from = req.has_param("from") ? std::size_t(std::stoul(req.get_param_value("from"))) : 100;
            const bool again = req.has_param("again");
            if (again && (req.ranges.empty() || req.ranges.front().first == 0)) ++_starts;
            // The middle stops: the start plays, the end (where the length is read) is served.
            const std::size_t tail = size - std::min<std::size_t>(size / 4, 400'000);
            res.set_content_provider(size, "video/mp2t",
                                     [this, bytes, size, from, again, tail](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         const std::size_t limit = again ? size * std::size_t(std::min(_starts.load(), 18)) / 20 : size * from / 1000;
                                         auto held = [&] { return !_released && (_holding || (offset >= limit && offset < tail)); };
                                         while (held() && !_stopping) std::this_thread::sleep_for(10ms);
                                         if (_stopping) return false;
                                         std::size_t n = std::min<std::size_t>(length, 65536);
                                         if (!_released && offset < limit) n = std::min(n, limit - offset);
                                         sink.write(bytes->constData() + offset, n);
                                         return true;
                                     });
        });
        // A few bytes that are no video every 50 ms: the connection lives, nothing ever plays.
        _server.Get("/hang.ts", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("video/mp2t", [this](std::size_t, httplib::DataSink& sink) {
                if (_stopping) return false;
                std::this_thread::sleep_for(50ms);
                static const char zeros[16] = {};
                sink.write(zeros, sizeof zeros);
                return true;
            });
        });
        _server.Get("/limit.mkv", [](const httplib::Request&, httplib::Response& res) {
            res.status = 403;
            res.set_content(R"({"message":"Screen limit reached"})", "application/json");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(2ms);
    }
    ~FilmServer() {
        _stopping = true;
        _server.stop();
        _thread.join();
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(_port).arg(path); }
    // The stalled stream flows again (and every later request of it is served whole).
    void release() { _released = true; }
    // Every request of the stalled stream stops at once, until release().
    void hold() { _holding = true; }

private:
    std::atomic<bool> _released{false}, _holding{false}, _stopping{false};
    std::atomic<int> _starts{0};  // opens of the stalled stream that moves its stop
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
};

}  // namespace player_media

#pragma once
// Real media for the media tests: small files made by ffmpeg (once, kept in the build
// folder), served over HTTP on 127.0.0.1, with a missing address, a stalled one and a port
// that refuses connections.
#include "platform/media/media_log.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace media_fixture {

inline bool runFfmpeg(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                  QStringLiteral("error"), QStringLiteral("-y")} + args);
    if (!p.waitForFinished(120000)) return false;
    if (p.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", p.readAll().constData());
        return false;
    }
    return true;
}

// Makes the media once per build folder: generated in a private folder, then renamed into
// place, so parallel test programs never see a half-made set.
inline QString mediaDir() {
    static QString dir = [] {
        const QString root = testing_support::binaryDir() + QStringLiteral("/test-media");
        const QString final = root + QStringLiteral("/v4");
        if (QFile::exists(final + QStringLiteral("/done"))) return final;
        QDir().mkpath(root);
        const QString work = root + QStringLiteral("/tmp-") + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(work + QStringLiteral("/hls"));
        QDir().mkpath(work + QStringLiteral("/hd"));
        QFile srt(work + QStringLiteral("/subs.srt"));
        srt.open(QIODevice::WriteOnly);
        srt.write("1\n00:00:00,000 --> 00:00:05,500\nHello subtitle\n\n");
        srt.close();
        bool ok = true;
        // 6 s film: two audio tracks (English, Portuguese) and one subtitle track.
        ok = ok && runFfmpeg(work, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=6",
                                    "-f", "lavfi", "-i", "sine=frequency=880:duration=6",
                                    "-i", "subs.srt",
                                    "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
                                    "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-c:s", "srt",
                                    "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=por",
                                    "-metadata:s:s:0", "language=por", "film.mkv"});
        // 4 s transport stream.
        ok = ok && runFfmpeg(work, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=4",
                                    "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac",
                                    "-f", "mpegts", "clip.ts"});
        // 6 s HLS in 1 s segments.
        ok = ok && runFfmpeg(work, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=6",
                                    "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac",
                                    "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                                    "-hls_segment_filename", "hls/seg%03d.ts", "hls/index.m3u8"});
        // 1080p HLS for the benchmarks.
        ok = ok && runFfmpeg(work, {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=4",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=4",
                                    "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac",
                                    "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                                    "-hls_segment_filename", "hd/seg%03d.ts", "hd/index.m3u8"});
        if (!ok) return QString();
        QFile done(work + QStringLiteral("/done"));
        done.open(QIODevice::WriteOnly);
        done.close();
        std::error_code ec;
        std::filesystem::rename(work.toStdString(), final.toStdString(), ec);
        if (ec) std::filesystem::remove_all(work.toStdString(), ec);  // another program won
        return final;
    }();
    return dir;
}

// The bytes of a file of the media folder ("" when it is missing).
inline std::string mediaBytes(const QString& path) {
    QFile f(mediaDir() + QLatin1Char('/') + path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// A body served at a path beside the media folder's files.
struct Route {
    std::string path;
    std::string body;
    std::string type = "application/octet-stream";
};

// Writes a small file of the test's own; false when it cannot.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The certificate and key a https server shows (PEM files).
struct TlsIdentity {
    QString certificate;
    QString key;
};

// Certificates for https peers on 127.0.0.1, made by the openssl command line in a folder of
// their own: a test authority with a server certificate it signed, and a self-signed one
// that no authority vouches for.
class TestCertificates {
public:
    TestCertificates() {
        if (!_dir.isValid()) return;
        const QString ext = _dir.filePath(QStringLiteral("server.ext"));
        if (!writeFile(ext, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")) return;
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        _ok = run(QStringList{"req", "-x509"} + ec +
                  QStringList{"-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "1", "-subj", "/CN=Korvane Test CA",
                              "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
              run(QStringList{"req"} + ec +
                  QStringList{"-keyout", path("signed.key"), "-out", path("signed.csr"), "-subj", "/CN=127.0.0.1"}) &&
              run({"x509", "-req", "-in", path("signed.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"), "-CAcreateserial",
                   "-out", path("signed.pem"), "-days", "1", "-extfile", ext}) &&
              run(QStringList{"req", "-x509"} + ec +
                  QStringList{"-keyout", path("self.key"), "-out", path("self.pem"), "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1"});
    }
    bool ok() const { return _ok; }
    // The test authority's certificate, for a trust setting.
    QString authority() const { return path("ca.pem"); }
    TlsIdentity signedByAuthority() const { return {path("signed.pem"), path("signed.key")}; }
    TlsIdentity selfSigned() const { return {path("self.pem"), path("self.key")}; }

private:
    QString path(const char* name) const { return _dir.filePath(QString::fromLatin1(name)); }
    static bool run(const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            qWarning("openssl failed: %s", p.readAll().constData());
            return false;
        }
        return true;
    }
    QTemporaryDir _dir;
    bool _ok = false;
};

// An HTTP server on 127.0.0.1 serving the media folder and the given routes, plus
// "/stall.ts" that answers nothing until the server stops; https when given an identity.
class MediaServer {
public:
    explicit MediaServer(std::vector<Route> routes = {}, std::optional<TlsIdentity> tls = std::nullopt)
        : _https(tls.has_value()),
          _owned(tls ? std::make_unique<httplib::SSLServer>(tls->certificate.toUtf8().constData(), tls->key.toUtf8().constData())
                     : std::make_unique<httplib::Server>()),
          _server(*_owned) {
        _server.set_mount_point("/", mediaDir().toStdString());
        for (Route& r : routes)
            _server.Get(r.path, [this, path = r.path, body = std::move(r.body), type = std::move(r.type)](
                                    const httplib::Request&, httplib::Response& res) {
                {
                    std::lock_guard g(_hitsMutex);
                    ++_hits[path];
                }
                res.set_content(body, type);
            });
        _server.Get("/stall.ts", [this](const httplib::Request&, httplib::Response& res) {
            while (!_stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            res.status = 503;
        });
        _server.new_task_queue = [] { return new httplib::ThreadPool(8); };
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~MediaServer() {
        _stopping = true;
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }
    int port() const { return _port; }
    // How often a route was asked for.
    int hits(const std::string& path) {
        std::lock_guard g(_hitsMutex);
        return _hits[path];
    }
    QString url(const QString& path) const {
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(_https ? QStringLiteral("https") : QStringLiteral("http")).arg(_port).arg(path);
    }

private:
    bool _https = false;
    std::unique_ptr<httplib::Server> _owned;
    httplib::Server& _server;
    std::atomic<bool> _stopping{false};
    std::mutex _hitsMutex;
    std::map<std::string, int> _hits;
    int _port = 0;
    std::thread _thread;
};

// An address on 127.0.0.1 where nothing listens.
inline QString refusedUrl() {
    httplib::Server probe;
    const int port = probe.bind_to_any_port("127.0.0.1");
    probe.stop();
    return QStringLiteral("http://127.0.0.1:%1/live.ts").arg(port);
}

// libmpv's log lines, kept for assertions and shown when a test fails.
struct LogCapture {
    LogCapture() {
        media_log::setSink([this](const QString& level, const QString& prefix, const QString& text) {
            std::lock_guard g(mutex);
            lines << level + QStringLiteral(" [") + prefix + QStringLiteral("] ") + text;
        });
    }
    ~LogCapture() { media_log::setSink(nullptr); }
    QStringList snapshot() {
        std::lock_guard g(mutex);
        return lines;
    }
    void clear() {
        std::lock_guard g(mutex);
        lines.clear();
    }
    std::mutex mutex;
    QStringList lines;
};

}  // namespace media_fixture

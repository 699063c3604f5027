#pragma once
// A small image server on a free port of 127.0.0.1: "/png/WxH/<any>.png" and
// "/jpg/WxH/<any>.jpg" answer a generated picture of that size (one colour per size, made once
// per size), "/missing" answers 404, "/broken" a body that is no image. Requests are counted.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QString>
#include <atomic>
#include <httplib.h>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

namespace testing_support {

class ImageTestServer {
public:
    ImageTestServer() {
        _server.Get(R"(/(png|jpg)/(\d+)x(\d+)/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            ++_hits;
            const bool png = req.matches[1] == "png";
            const int w = std::stoi(req.matches[2]), h = std::stoi(req.matches[3]);
            res.set_content(body(png, w, h), png ? "image/png" : "image/jpeg");
        });
        _server.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            ++_hits;
            res.status = 404;
        });
        _server.Get("/broken", [this](const httplib::Request&, httplib::Response& res) {
            ++_hits;
            res.set_content("not an image at all", "image/png");
        });
        _server.set_keep_alive_timeout(1);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ImageTestServer() {
        _server.stop();
        _thread.join();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    QString png(int w, int h, const QString& name = QStringLiteral("a")) const {
        return base() + QStringLiteral("/png/%1x%2/%3.png").arg(w).arg(h).arg(name);
    }
    QString jpg(int w, int h, const QString& name = QStringLiteral("a")) const {
        return base() + QStringLiteral("/jpg/%1x%2/%3.jpg").arg(w).arg(h).arg(name);
    }
    QString missing() const { return base() + QStringLiteral("/missing"); }
    QString broken() const { return base() + QStringLiteral("/broken"); }
    int port() const { return _port; }
    int hits() const { return _hits; }

    // The colour of the picture of a size.
    static QColor colorFor(int w, int h) { return QColor::fromHsv((w * 7 + h * 13) % 360, 200, 220); }

private:
    std::string body(bool png, int w, int h) {
        std::lock_guard lock(_mutex);
        const QString key = QStringLiteral("%1%2x%3").arg(png).arg(w).arg(h);
        auto it = _bodies.find(key);
        if (it != _bodies.end()) return *it;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colorFor(w, h));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : 95);
        return *_bodies.insert(key, bytes.toStdString());
    }

    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _hits{0};
    std::mutex _mutex;
    QMap<QString, std::string> _bodies;
};

}  // namespace testing_support

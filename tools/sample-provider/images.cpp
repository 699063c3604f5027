#include "sample_provider.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <map>
#include <mutex>
#include <regex>

namespace sample_provider {

namespace {

// A picture of a size in one of twelve hues, with a lighter band so that scaling and cropping
// show. A logo, shown whole on a plain tile, also has a dark frame that marks its extent;
// posters, stills and backdrops have none: the pages show them to the screen's edges (a
// poster stands in for a missing backdrop), where a dark frame reads as a gap in the page.
std::string render(int w, int h, int hue, bool png, bool framed) {
    QImage image(w, h, png ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue * 30, 170, 200));
    QPainter p(&image);
    p.fillRect(QRect(0, h / 3, w, h / 6), QColor::fromHsv(hue * 30, 90, 240));
    if (framed) {
        p.setPen(QPen(QColor(20, 20, 28), std::max(2, w / 60)));
        p.drawRect(QRect(0, 0, w - 1, h - 1));
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : 85);
    return bytes.toStdString();
}

}  // namespace

std::optional<std::pair<std::string, std::string>> image(const std::string& path) {
    static const std::regex form(R"(/images/(live|vod|series|episodes)/([0-9]+)(-b)?\.(png|jpg))");
    std::smatch m;
    if (!std::regex_match(path, m, form)) return std::nullopt;
    const std::string kind = m[1];
    const bool backdrop = m[3].matched;
    const bool png = m[4] == "png";
    int w = 400, h = 600;  // posters and covers
    if (kind == "live") w = 256, h = 144;
    else if (kind == "episodes") w = 640, h = 360;
    if (backdrop) w = 1280, h = 720;
    const int hue = int(std::stoll(m[2].str().substr(0, 9)) % 12);
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    const std::string key = kind + (backdrop ? "b" : "") + std::to_string(hue) + (png ? "p" : "j");
    std::lock_guard lock(mutex);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, render(w, h, hue, png, kind == "live")).first;
    return std::make_pair(it->second, std::string(png ? "image/png" : "image/jpeg"));
}

}  // namespace sample_provider

/*
 * Turns SVG markup into images at device-pixel sizes and reuses them. A picture hands its markup,
 * or the bytes of its asset, to the render box; layout takes the preferred or natural size, and
 * paint asks for an image that matches the painter's scale. Asset bytes and images live in one
 * process-wide state without a lock, so calls must not overlap between threads. Images are keyed
 * by content, not asset name, so they stay valid when the asset roots change.
 */
#include "platform/ui/svg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <list>
#include <unordered_map>

namespace ui {

namespace svg {

namespace {
struct State {
    QStringList roots;
    bool rootsSet = false;
    std::unordered_map<QString, QByteArray> assets;
    struct Entry {
        QByteArray markup;
        QSize pixels;
        QRgb color;
        // Tells "no colour" from transparent black, as both leave 0 in color.
        bool colored;
        BoxFit fit;
        QImage image;
    };
    std::list<Entry> images;  // most recent first
};
State& state() {
    static State s;
    return s;
}
QByteArray colored(const QByteArray& markup, std::optional<QColor> color) {
    if (!color) return markup;
    QByteArray out = markup;
    // HexRgb leaves the alpha out: a half-transparent red becomes "#ff0000", and render fades the
    // finished drawing instead.
    out.replace("currentColor", color->name(QColor::HexRgb).toLatin1());
    return out;
}
}  // namespace

void setAssetRoots(QStringList roots) {
    state().roots = std::move(roots);
    state().rootsSet = true;
    // Bytes read under the old roots, and remembered misses, would otherwise still answer.
    state().assets.clear();
}

QStringList defaultAssetRoots() {
    QStringList roots;
    const QString env = qEnvironmentVariable("KORVANE_ASSETS_DIR");
    if (!env.isEmpty()) roots << env;
    auto add = [&roots](const QString& binary) {
        if (binary.isEmpty()) return;
        const QString dir = QFileInfo(binary).absoluteDir().filePath(QStringLiteral("data/assets"));
        if (!roots.contains(dir)) roots << dir;
    };
    // Beside the program, then beside the engine library (a host program elsewhere).
    add(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&defaultAssetRoots), &info) && info.dli_fname)
        add(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath());
    return roots;
}

QStringList assetRoots() {
    if (state().rootsSet) return state().roots;
    static const QStringList roots = defaultAssetRoots();
    return roots;
}

QByteArray readAsset(const QString& name) {
    auto& cache = state().assets;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    QStringList candidates{QStringLiteral(":/") + name};
    // "assets/images/x.svg" names the file images/x.svg of an asset folder.
    static const QString prefix = QStringLiteral("assets/");
    const QString inFolder = name.startsWith(prefix) ? name.mid(prefix.size()) : name;
    // With a root /r, "assets/images/x.svg" tries /r/images/x.svg, then /r/assets/images/x.svg.
    for (const QString& root : assetRoots()) {
        candidates << root + QLatin1Char('/') + inFolder;
        if (inFolder != name) candidates << root + QLatin1Char('/') + name;
    }
    if (name.startsWith(QLatin1Char('/'))) candidates << name;
    QByteArray bytes;
    for (const QString& path : candidates) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            bytes = f.readAll();
            break;
        }
    }
    // A miss is kept too, as empty bytes: a file that appears later is seen after clearCache or
    // setAssetRoots.
    cache[name] = bytes;
    return bytes;
}

QSizeF naturalSize(const QByteArray& markup) {
    QSvgRenderer r(markup);
    if (!r.isValid()) return {};
    const QRectF box = r.viewBoxF();
    return box.isEmpty() ? QSizeF(r.defaultSize()) : box.size();
}

QImage render(const QByteArray& markup, QSize pixels, std::optional<QColor> color, BoxFit fit) {
    if (pixels.isEmpty() || markup.isEmpty()) return {};
    auto& images = state().images;
    const QRgb rgb = color ? color->rgba() : 0;
    for (auto it = images.begin(); it != images.end(); ++it)
        if (it->pixels == pixels && it->color == rgb && it->colored == bool(color) && it->fit == fit && it->markup == markup) {
            // Moves the entry without copying it, which leaves the least recently used one at the
            // back for eviction.
            images.splice(images.begin(), images, it);
            return images.front().image;
        }
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer r(colored(markup, color));
    if (!r.isValid()) {
        // The null image is cached as well, so markup that fails is not parsed again at the next
        // paint.
        img = QImage();
    } else {
        QSizeF natural = r.viewBoxF().isEmpty() ? QSizeF(r.defaultSize()) : r.viewBoxF().size();
        if (natural.isEmpty()) natural = QSizeF(pixels);
        const QSizeF s = fitScale(fit, natural, QSizeF(pixels));
        const QSizeF shown(natural.width() * s.width(), natural.height() * s.height());
        // Centres the drawing: 100 x 50 at scale 2 in 200 x 200 pixels becomes 200 x 100 and
        // starts at y = 50.
        const QRectF target(QPointF((pixels.width() - shown.width()) / 2, (pixels.height() - shown.height()) / 2), shown);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The target already holds the fit, so the renderer has to fill it and not keep
        // proportions a second time.
        r.setAspectRatioMode(Qt::IgnoreAspectRatio);
        r.render(&p, target);
        p.end();
        // The colour's alpha applies to the whole drawing.
        if (color && color->alpha() < 255) {
            // Fading the finished image keeps overlapping shapes from showing through each other.
            QImage faded(pixels, QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter fp(&faded);
            fp.setOpacity(color->alphaF());
            fp.drawImage(0, 0, img);
            fp.end();
            img = faded;
        }
    }
    images.push_front({markup, pixels, rgb, bool(color), fit, img});
    if (images.size() > 512) images.pop_back();
    return img;
}

int cachedCount() { return int(state().images.size()); }
void clearCache() {
    state().images.clear();
    state().assets.clear();
}

}  // namespace svg

void RenderSvg::setMarkup(const QByteArray& v) {
    if (v == _markup) return;
    _markup = v;
    markNeedsLayout();
}

void RenderSvg::performLayout() {
    QSizeF want = _preferred;
    if (want.isEmpty()) want = svg::naturalSize(_markup);
    setSize(want);
}

void RenderSvg::paint(PaintContext& context, QPointF offset) {
    QPainter& p = context.painter();
    if (!_markup.isEmpty() && !size().isEmpty()) {
        const QTransform t = p.worldTransform();
        // The length of the transformed x unit vector, so a rotation leaves the scale alone: a
        // zoom of 1.5 on a device ratio of 2 gives 3. The lower bound keeps the divisions below
        // from dividing by zero.
        const double scale = std::max(1e-3, std::hypot(t.m11(), t.m12()) * p.device()->devicePixelRatioF());
        // The small subtraction stops rounding noise from adding a pixel: 30.0000000001 stays 30.
        const QSize px(std::max(1, int(std::ceil(size().width() * scale - 1e-6))), std::max(1, int(std::ceil(size().height() * scale - 1e-6))));
        const QImage img = svg::render(_markup, px, _color, _fit);
        if (!img.isNull()) {
            const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // The rounded-up pixel size is turned back into page units, so image and device pixels
            // match one to one: 10.3 wide at scale 2 is 21 pixels, drawn 10.5 wide.
            p.drawImage(QRectF(offset, QSizeF(px.width() / scale, px.height() / scale)), img);
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        }
    }
    RenderBox::paint(context, offset);
}

void SvgPicture::update(RenderSvg& b) const {
    b.setMarkup(markup.isEmpty() && !asset.isEmpty() ? svg::readAsset(asset) : markup);
    b.setColor(color);
    b.setPreferredSize(size);
    b.setFit(fit);
}

}  // namespace ui

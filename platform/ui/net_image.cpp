#include "platform/ui/net_image.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/net/http.h"
#include "platform/ui/image.h"
#include "platform/ui/sized_box.h"
#include "platform/ui/state.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

namespace ui {

ImageLoader& ImageLoader::shared() {
    static ImageLoader loader;
    return loader;
}

ImageLoader::ImageLoader() : _cache(&ImageCache::shared()), _pool(std::make_unique<QThreadPool>()), _home(std::make_unique<QObject>()) {
    _pool->setMaxThreadCount(2);
}

ImageLoader::~ImageLoader() { _pool->waitForDone(); }

std::optional<QImage> ImageLoader::cached(const QString& url, int width) { return _cache->get({url, width}); }

bool ImageLoader::mayFetch(const QString& url, int width) const {
    auto f = _failures.find({url, width});
    return f == _failures.end() || Clock::current().monotonic() >= f->second.retryAt;
}

void ImageLoader::noteFailure(const ImageKey& key, const QString& error) {
    const std::chrono::milliseconds now = Clock::current().monotonic();
    if (_failures.size() >= kMostFailures && !_failures.count(key)) {
        // Keys seen failing long ago are forgotten first; they start again at the first back-off.
        std::erase_if(_failures, [&](const auto& f) { return now >= f.second.retryAt; });
        if (_failures.size() >= kMostFailures) _failures.clear();
    }
    Failure& f = _failures[key];
    f.error = error;
    f.backoff = f.backoff.count() == 0 ? kFirstBackoff : std::min(f.backoff * 2, kLongestBackoff);
    f.retryAt = now + f.backoff;
}

ImageLoader::Ticket ImageLoader::load(const QString& url, int width, Listener listener) {
    const ImageKey key{url, width};
    const Ticket ticket = _next++;
    if (auto hit = _cache->get(key)) {
        ImageResult r;
        r.image = *hit;
        r.fromCache = true;
        if (listener) listener(r);
        return ticket;
    }
    if (auto f = _failures.find(key); f != _failures.end() && Clock::current().monotonic() < f->second.retryAt) {
        ImageResult r;
        r.error = f->second.error;
        if (listener) listener(r);
        return ticket;
    }
    auto it = _pending.find(key);
    const bool start = it == _pending.end();
    _pending[key].listeners.emplace_back(ticket, std::move(listener));
    _tickets[ticket] = key;
    if (start) async::start(fetch(key), QStringLiteral("image load"));
    return ticket;
}

void ImageLoader::cancel(Ticket ticket) {
    auto t = _tickets.find(ticket);
    if (t == _tickets.end()) return;
    auto p = _pending.find(t->second);
    if (p != _pending.end()) {
        auto& ls = p->second.listeners;
        ls.erase(std::remove_if(ls.begin(), ls.end(), [&](const auto& l) { return l.first == ticket; }), ls.end());
    }
    _tickets.erase(t);
}

QImage ImageLoader::decode(const QByteArray& bytes, int width, QString* error) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (width > 0 && source.isValid() && source.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(source.height()) * width / source.width())))));
    QImage img = reader.read();
    if (img.isNull()) {
        if (error) *error = reader.errorString().isEmpty() ? QStringLiteral("cannot decode the image") : reader.errorString();
        return {};
    }
    if (width > 0 && img.width() > width) img = img.scaledToWidth(width, Qt::SmoothTransformation);
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QCoro::Task<QImage> ImageLoader::decodeOffThread(QByteArray bytes, int width, std::shared_ptr<QString> error) {
    async::Promise<QImage> promise;
    QObject* home = _home.get();
    _pool->start([promise, home, bytes = std::move(bytes), width, error] {
        QString text;
        QImage img = decode(bytes, width, &text);
        QMetaObject::invokeMethod(home, [promise, img, text, error] {
            *error = text;
            promise.set(img);
        }, Qt::QueuedConnection);
    });
    co_return co_await promise;
}

QCoro::Task<void> ImageLoader::fetch(ImageKey key) {
    ++_fetches;
    http::Request request;
    request.url = _rewrite ? _rewrite(key.url) : key.url;
    request.timeout = std::chrono::seconds(30);
    request.maxBody = 32ll << 20;
    const http::Response response = co_await http::send(request);
    ImageResult result;
    if (response.failure != http::Failure::none)
        result.error = http::failureName(response.failure) + QStringLiteral(": ") + response.errorText;
    else if (!response.ok())
        result.error = QStringLiteral("HTTP status %1").arg(response.status);
    else {
        auto error = std::make_shared<QString>();
        result.image = co_await decodeOffThread(response.body, key.width, error);
        if (result.image.isNull()) result.error = *error;
    }
    if (result.ok()) {
        _failures.erase(key);
        _cache->put(key, result.image);
    } else {
        noteFailure(key, result.error);
    }
    finish(key, result);
}

void ImageLoader::finish(const ImageKey& key, const ImageResult& result) {
    auto it = _pending.find(key);
    if (it == _pending.end()) return;
    auto listeners = std::move(it->second.listeners);
    _pending.erase(it);
    for (auto& [ticket, fn] : listeners) {
        if (!_tickets.erase(ticket)) continue;  // cancelled meanwhile
        if (fn) fn(result);
    }
}

namespace {

class NetworkImageState final : public State<NetworkImage> {
public:
    void onCreate() override { request(); }
    void onUpdate(const NetworkImage& old) override {
        if (old.url != view().url || old.cacheWidth != view().cacheWidth) {
            ImageLoader::shared().cancel(_ticket);
            _image = QImage();
            _failed = false;
            request();
        } else if (_failed && ImageLoader::shared().mayFetch(view().url, view().cacheWidth)) {
            // Built again after a failure: the server may be back (the back-off paces this).
            _failed = false;
            request();
        }
    }
    void dispose() override { ImageLoader::shared().cancel(_ticket); }
    ViewPtr build(BuildContext&) override {
        if (_image.isNull()) return view().placeholder ? view().placeholder : ViewPtr(SizedBox{});
        return Image{.key = {}, .image = _image, .fit = view().fit, .alignment = view().alignment};
    }

private:
    void request() {
        if (view().url.isEmpty()) return;
        _requesting = true;
        _ticket = ImageLoader::shared().load(view().url, view().cacheWidth, [this](const ImageResult& r) {
            if (_requesting) apply(r);  // a cached image: shown in this very build
            else setState([&] { apply(r); });
        });
        _requesting = false;
    }
    void apply(const ImageResult& r) {
        if (r.ok()) {
            _image = r.image;
            if (view().onFrame) scheduler().afterFrame(view().onFrame);
        } else {
            _failed = true;
            if (view().onError) view().onError(r.error);
        }
    }
    QImage _image;
    bool _failed = false;
    bool _requesting = false;
    ImageLoader::Ticket _ticket = 0;
};

}  // namespace

std::unique_ptr<StateBase> NetworkImage::createState() const { return std::make_unique<NetworkImageState>(); }

}  // namespace ui

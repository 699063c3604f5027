#pragma once
// Network images: fetched with the platform HTTP client, decoded off the UI thread at the
// width asked for (never wider than the source), kept in the image cache by URL and width.
// One load per key is in flight however many views wait for it; a cached image is shown in
// the first build. A rewrite hook may change the address fetched (the cache keeps the
// address asked for).
//
//   ui::NetworkImage{.url = poster, .cacheWidth = 360, .fit = ui::BoxFit::cover,
//                    .placeholder = initials, .onError = [](QString e) { ... }}
#include "platform/ui/fitted_box.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/view.h"

#include <QImage>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <unordered_map>

class QThreadPool;

namespace ui {

struct ImageResult {
    QImage image;
    QString error;  // empty on success
    bool fromCache = false;
    bool ok() const { return !image.isNull(); }
};

class ImageLoader {
public:
    using Listener = std::function<void(const ImageResult&)>;
    using Ticket = quint64;

    static ImageLoader& shared();
    ImageLoader();
    ~ImageLoader();

    ImageCache& cache() { return *_cache; }
    void setCache(ImageCache* cache) { _cache = cache ? cache : &ImageCache::shared(); }
    // Rewrites the address fetched (route hosts); null = as given.
    void setUrlRewriter(std::function<QString(const QString&)> rewrite) { _rewrite = std::move(rewrite); }

    // The cached image, at once (nullopt when it must be loaded).
    std::optional<QImage> cached(const QString& url, int width);
    // Calls listener on the UI thread when the image is ready or failed: at once for a cached
    // image, else after the one load of that key (started now when none runs). cancel() stops
    // listening; the load goes on for the others and for the cache.
    Ticket load(const QString& url, int width, Listener listener);
    void cancel(Ticket ticket);

    int inFlight() const { return int(_pending.size()); }
    // HTTP requests started so far (tests read it).
    int fetchCount() const { return _fetches; }

    // Decodes bytes at a width (0 = the image's own; never wider than the source).
    static QImage decode(const QByteArray& bytes, int width, QString* error = nullptr);

private:
    QCoro::Task<void> fetch(ImageKey key);
    QCoro::Task<QImage> decodeOffThread(QByteArray bytes, int width, std::shared_ptr<QString> error);
    void finish(const ImageKey& key, const ImageResult& result);

    struct Pending {
        std::vector<std::pair<Ticket, Listener>> listeners;
    };
    ImageCache* _cache;
    std::function<QString(const QString&)> _rewrite;
    std::unordered_map<ImageKey, Pending, ImageKeyHash> _pending;
    std::unordered_map<Ticket, ImageKey> _tickets;
    Ticket _next = 1;
    int _fetches = 0;
    std::unique_ptr<QThreadPool> _pool;
    std::unique_ptr<QObject> _home;
};

struct NetworkImage {
    Key key;
    QString url;
    int cacheWidth = 0;
    BoxFit fit = BoxFit::cover;
    Alignment alignment;
    // Shown until the first frame and when loading fails (empty when null).
    ViewPtr placeholder;
    std::function<void()> onFrame;                  // after the image first painted
    std::function<void(const QString&)> onError;    // loading or decoding failed
    std::unique_ptr<StateBase> createState() const;
};

}  // namespace ui

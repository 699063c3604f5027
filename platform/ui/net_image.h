#pragma once
// Network images: fetched with the platform HTTP client, decoded off the UI thread at the
// width asked for (never wider than the source), kept in the image cache by URL and width.
// One load per key is in flight however many views wait for it; a cached image is shown in
// the first build. A rewrite hook may change the address fetched (the cache keeps the
// address asked for). A key that failed is not fetched again within its back-off (2 s after
// the first failure, doubling with each further one up to a minute): asked for meanwhile, it
// fails at once. A view whose image failed asks again when it is built again once the back-off
// has passed, so images of a server that was away come back with the page's next rebuild.
//
//   ui::NetworkImage{.url = poster, .cacheWidth = 360, .fit = ui::BoxFit::cover,
//                    .placeholder = initials, .onError = [](QString e) { ... }}
#include "platform/ui/fitted_box.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/view.h"

#include <QImage>
#include <chrono>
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

    // The first back-off after a failed load, and the longest.
    static constexpr std::chrono::milliseconds kFirstBackoff{2000}, kLongestBackoff{60000};

    // The cached image, at once (nullopt when it must be loaded).
    std::optional<QImage> cached(const QString& url, int width);
    // False while the key's last load failed and its back-off has not passed.
    bool mayFetch(const QString& url, int width) const;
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
    // The last failure of a key, and when it may be fetched again (the clock's monotonic time).
    struct Failure {
        QString error;
        std::chrono::milliseconds backoff{0};
        std::chrono::milliseconds retryAt{0};
    };
    static constexpr std::size_t kMostFailures = 2000;
    void noteFailure(const ImageKey& key, const QString& error);
    ImageCache* _cache;
    std::function<QString(const QString&)> _rewrite;
    std::unordered_map<ImageKey, Pending, ImageKeyHash> _pending;
    std::unordered_map<Ticket, ImageKey> _tickets;
    std::unordered_map<ImageKey, Failure, ImageKeyHash> _failures;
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

#pragma once
// The download of an update offer's file into the "updates" folder: resumed from the part
// file with "Range" and "If-Range", tried on up to three addresses, and handed out only when
// its size and SHA-256 match the offer. Also the clean-up of files no longer needed.
#include "core/panel/app_update.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace update_download::detail {
// The outcome of one request.
enum class Fetch { complete, retry, bad };
}  // namespace update_download::detail

class UpdateDownloader {
public:
    using Progress = std::function<void(double fraction)>;

    // dir empty: the application-support folder plus "/updates".
    explicit UpdateDownloader(QString dir = QString());
    ~UpdateDownloader();
    UpdateDownloader(const UpdateDownloader&) = delete;
    UpdateDownloader& operator=(const UpdateDownloader&) = delete;

    // The HTTP client of every request (made with the downloader, on the calling thread).
    std::unique_ptr<QNetworkAccessManager> client;
    QString dir;
    std::chrono::milliseconds requestTimeout{20000};  // sending to the response head
    std::chrono::milliseconds idleTimeout{30000};     // between two chunks of the body

    // The finished, verified file's path, or none. Throws only when the folder cannot be made
    // or the part file cannot be renamed.
    QCoro::Task<std::optional<QString>> download(AppUpdate offer, QStringList origins, Progress progress = {});
    // Removes every file whose name does not begin with keepVersion and "-".
    QCoro::Task<void> cleanup(QString keepVersion);
    // Removes every file of a version that is not newer than the running one.
    QCoro::Task<void> cleanupInstalled();

    QString finishedPath(const AppUpdate& offer) const;
    QString partPath(const AppUpdate& offer) const;

    // ---- steps
    QCoro::Task<update_download::detail::Fetch> _fetch(QString address, AppUpdate offer, QString part,
                                                      Progress progress, bool restarted = false);
    static QCoro::Task<bool> _verify(QString file, AppUpdate offer);
    static std::optional<qint64> _rangeStart(const std::optional<QString>& header);
    static void _delete(const QString& file);
    static QString _stem(const AppUpdate& offer);
    static QString _ext(const AppUpdate& offer);
    // The addresses to try, in order, at most three.
    static QStringList _addresses(const AppUpdate& offer, const QStringList& origins);
};

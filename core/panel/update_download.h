#pragma once
// The download of an update offer's file into the "updates" folder: resumed from the part
// file with "Range" and "If-Range", tried on up to three addresses, and handed out only when
// its size and SHA-256 match the offer. One download runs per offer at a time; a second
// start joins it. Also the clean-up of files no longer needed.
#include "core/panel/app_update.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace update_download::detail {
// The outcome of one request.
enum class Fetch { complete, retry, bad };
}  // namespace update_download::detail

class UpdateDownloader {
public:
    using Progress = std::function<void(double fraction)>;

    // dir: the application-support folder plus "/updates"; "" when there is no such folder,
    // and then nothing is downloaded, kept or removed.
    explicit UpdateDownloader(QString dir);
    ~UpdateDownloader();
    UpdateDownloader(const UpdateDownloader&) = delete;
    UpdateDownloader& operator=(const UpdateDownloader&) = delete;

    QString dir;
    std::chrono::milliseconds requestTimeout{20000};  // sending to the response head
    std::chrono::milliseconds idleTimeout{30000};     // between two chunks of the body
    // The least pace of a body: a peer that sends less than this in any minute (a byte every
    // few seconds) is left for the next address, with what it sent kept.
    qint64 minBytesPerMinute = 960ll << 10;
    // The largest file an offer may name; a larger one is not downloaded.
    qint64 maxSize = 1ll << 30;

    // The finished, verified file's path, or none. A download of an offer already running
    // is joined: its progress is reported here too, and its result given. Throws only when
    // the folder cannot be made or the part file cannot be renamed.
    QCoro::Task<std::optional<QString>> download(AppUpdate offer, QStringList origins, Progress progress = {});
    // Removes every file whose name does not begin with keepVersion and "-".
    QCoro::Task<void> cleanup(QString keepVersion);
    // Removes every file of a version that is not newer than the running one.
    QCoro::Task<void> cleanupInstalled();

    QString finishedPath(const AppUpdate& offer) const;
    QString partPath(const AppUpdate& offer) const;

    // ---- steps
    // The download itself, one at a time per part file.
    QCoro::Task<std::optional<QString>> _obtain(AppUpdate offer, QStringList origins, Progress progress);
    QCoro::Task<update_download::detail::Fetch> _fetch(QString address, AppUpdate offer, QString part,
                                                      Progress progress, bool restarted = false);
    static QCoro::Task<bool> _verify(QString file, AppUpdate offer);
    static std::optional<qint64> _rangeStart(const std::optional<QString>& header);
    static void _delete(const QString& file);
    static QString _stem(const AppUpdate& offer);
    static QString _ext(const AppUpdate& offer);
    // The addresses to try, in order, at most three.
    static QStringList _addresses(const AppUpdate& offer, const QStringList& origins);

private:
    struct Flight;
    std::map<QString, std::shared_ptr<Flight>> _inFlight;  // by part file
};

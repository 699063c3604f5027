// A process that does one update download and nothing else, for the tests that kill it in the
// middle: update_fetch DIR ORIGIN OFFER_JSON. Prints the finished file's path and ends with 0
// when the download was verified; ends with 1 when it was not.
#include "core/panel/update_download.h"
#include "platform/async/async.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

QCoro::Task<void> fetch(QString dir, QString origin, Json offerJson) {
    int code = 1;
    try {
        const std::optional<AppUpdate> offer = AppUpdate::fromJson(offerJson);
        if (offer) {
            UpdateDownloader downloader(dir);
            QCoro::Task<std::optional<QString>> job = downloader.download(*offer, QStringList{origin});
            const std::optional<QString> file = co_await std::move(job);
            if (file) {
                std::printf("%s\n", qPrintable(*file));
                code = 0;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update_fetch: %s\n", e.what());
    }
    std::fflush(stdout);
    QCoreApplication::exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: update_fetch DIR ORIGIN OFFER_JSON\n");
        return 2;
    }
    const auto offer = json::parse(std::string_view(argv[3]));
    if (!offer) return 2;
    QTimer::singleShot(0, [&] { async::start(fetch(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), *offer)); });
    return app.exec();
}

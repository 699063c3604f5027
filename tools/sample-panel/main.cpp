// sample-panel: the local panel for the demo (see README.md beside this file).
#include "platform/crypto/crypto.h"
#include "platform/fs/fs.h"
#include "tools/sample-panel/sample_panel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {
// Prints only and does not exit; both callers end the program with code 2 themselves.
void usage() {
    std::fprintf(stderr,
                 "usage: sample-panel [--port N] [--provider URL] [--user NAME] [--pass PASS]\n"
                 "                    [--partner-code CODE] [--update-file PATH --update-version V]\n"
                 "                    [--clock-offset SECONDS] [--clock-skew-status N] [--verbose] [--compress]\n"
                 "                    [--hostile-texts]\n");
}
}  // namespace

// Ends with 0 after a signal, 1 when the update file cannot be read or the port cannot be opened,
// and 2 for bad arguments.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sample_panel::Options options;
    options.port = 18081;
    QString updateFile;
    QString updateVersion;
    bool hostile = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        // Takes the value after the current option and moves the loop's own index, so the value is
        // not read as an option: for "--user ana", i goes from 1 to 2 and the loop goes on at 3.
        // It exits from inside the lambda when no value follows.
        auto next = [&]() -> QString {
            if (i + 1 >= args.size()) {
                usage();
                std::exit(2);
            }
            return args.at(++i);
        };
        if (a == QLatin1String("--port")) options.port = next().toInt();
        else if (a == QLatin1String("--provider")) options.provider = next();
        else if (a == QLatin1String("--user")) options.user = next();
        else if (a == QLatin1String("--pass")) options.pass = next();
        else if (a == QLatin1String("--partner-code")) options.partnerCode = next();
        else if (a == QLatin1String("--update-file")) updateFile = next();
        else if (a == QLatin1String("--update-version")) updateVersion = next();
        else if (a == QLatin1String("--clock-offset")) {
            options.clockOffset = next().toLongLong();
            // Giving an offset also turns the clock check on, even when the offset is 0.
            options.checkClock = true;
        } else if (a == QLatin1String("--clock-skew-status")) options.clockSkewStatus = next().toInt();
        else if (a == QLatin1String("--verbose")) options.verbose = true;
        else if (a == QLatin1String("--compress")) options.compress = true;
        else if (a == QLatin1String("--hostile-texts")) hostile = true;
        else {
            usage();
            return 2;
        }
    }
    while (options.provider.endsWith(QLatin1Char('/'))) options.provider.chop(1);

    // Signals are taken by sigwait below, not by the server's thread.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A new thread inherits the signal mask, so the block must come before the panel can start
    // one. sigwait also needs both signals blocked, or their default action would end the program
    // without stop().
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    sample_panel::SamplePanel panel(options);
    if (hostile) panel.setDeviceAnswer(sample_panel::SamplePanel::hostileDeviceAnswer(options));
    // The offer depends on the file: --update-version alone publishes nothing.
    if (!updateFile.isEmpty()) {
        const auto bytes = fs::readAll(updateFile);
        if (!bytes) {
            std::fprintf(stderr, "sample-panel: cannot read %s\n", qPrintable(updateFile));
            return 1;
        }
        // The size and hash below come from the same bytes that are served here, so a file changed
        // on disk later does not disagree with its offer. Only the file name is passed on, not its
        // folder.
        const QString path = panel.serveFile(QFileInfo(updateFile).fileName(), *bytes);
        Json offer = Json::object();
        offer["version"] = (updateVersion.isEmpty() ? QStringLiteral("2.0.10") : updateVersion).toStdString();
        offer["build"] = 1;
        offer["size"] = bytes->size();
        offer["sha256"] = crypto::sha256(*bytes).toHex().toStdString();
        offer["path"] = path.toStdString();
        offer["required"] = false;
        offer["notes"] = "Sample update.";
        panel.setUpdateOffer(offer);
    }
    // Started last, so the first request already finds the device answer and the offer in place.
    if (!panel.start()) {
        std::fprintf(stderr, "sample-panel: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::fprintf(stderr, "sample-panel: listening on %s (provider %s)\n", qPrintable(panel.base()),
                 qPrintable(options.provider));
    int sig = 0;
    // Waits here until SIGINT or SIGTERM arrives. Both stay blocked afterwards, so a second one
    // does not interrupt stop().
    sigwait(&set, &sig);
    panel.stop();
    return 0;
}

#include "ui/update/update_installer.h"

#include "platform/clock/clock.h"
#include "platform/system/system.h"
#include "ui/player/android_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>

namespace {

// Whether the file lies directly in the folder (both resolved, links followed).
bool inFolder(const QString& file, const QString& folder) {
    const QString dir = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(file);
    return !dir.isEmpty() && info.exists() && QFileInfo(info.canonicalFilePath()).path() == dir;
}

}  // namespace

const QStringList& WindowsUpdateInstaller::arguments() {
    static const QStringList args = {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                     QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/NORESTARTAPPLICATIONS")};
    return args;
}

QCoro::Task<bool> WindowsUpdateInstaller::canInstall() const { co_return true; }

// Windows has no system page to open; the prompt then shows its manual-permission state,
// which this installer never leads to since installing is always allowed.
QCoro::Task<bool> WindowsUpdateInstaller::openInstallSettings() const { co_return false; }

QCoro::Task<bool> WindowsUpdateInstaller::install(QString path) const {
    if (!path.toLower().endsWith(QLatin1String(".exe"))) co_return false;
    if (!updatesDir.isEmpty() && !inFolder(path, updatesDir)) co_return false;
    if (!startProcess) co_return false;
    QString program = path;
    program.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Copies: the installer may be gone when the start completes.
    const StartProcess start = startProcess;
    const std::function<void()> leave = quit;
    const std::chrono::milliseconds delay = quitDelay;
    bool started = false;
    try {
        auto task = start(program, arguments());
        started = co_await task;
    } catch (...) {
        started = false;
    }
    if (!started) co_return false;
    Clock::current().schedule(delay, [leave] {
        if (leave) leave();
    });
    co_return true;
}

QCoro::Task<bool> WindowsUpdateInstaller::_startDetached(QString program, QStringList arguments) {
#ifndef Q_OS_WIN
    program.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The download is written as plain data; this host starts only files marked executable.
    QFile file(program);
    if (file.exists() && !(file.permissions() & QFileDevice::ExeOwner))
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
#endif
    co_return sys::startDetached(program, arguments);
}

void WindowsUpdateInstaller::_quitApp() {
    sys::runExitHooks();
    std::fflush(nullptr);
    std::_Exit(0);
}

QCoro::Task<bool> AndroidUpdateInstaller::canInstall() const { co_return co_await _call(QStringLiteral("canInstall"), QVariant()); }

QCoro::Task<bool> AndroidUpdateInstaller::install(QString path) const {
    const QVariant args = QVariantMap{{QStringLiteral("path"), path}};
    co_return co_await _call(QStringLiteral("install"), args);
}

QCoro::Task<bool> AndroidUpdateInstaller::openInstallSettings() const {
    co_return co_await _call(QStringLiteral("openInstallSettings"), QVariant());
}

QCoro::Task<bool> AndroidUpdateInstaller::_call(QString method, QVariant arguments) {
    try {
        const android_channel::MethodChannel ch(channel);
        auto task = ch.invokeMethod(method, arguments);
        const QVariant answer = co_await task;
        co_return answer.metaType().id() == QMetaType::Bool && answer.toBool();
    } catch (...) {
        co_return false;
    }
}

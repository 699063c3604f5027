#pragma once
// Installers of a downloaded, verified update file. The update prompt only sees the
// UpdateInstaller interface; the application root picks WindowsUpdateInstaller for the
// "windows" app type (the desktop) and AndroidUpdateInstaller for every other one. No
// operation fails: every problem is the answer false.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Whether installing is allowed now.
    virtual QCoro::Task<bool> canInstall() const = 0;
    // True when the installation of the file was started.
    virtual QCoro::Task<bool> install(QString path) const = 0;
    // True when the system page for the install permission was opened.
    virtual QCoro::Task<bool> openInstallSettings() const = 0;
};

// Starts the downloaded setup program silently and detached, then ends this program 800 ms
// later (the prompt shows its restart message meanwhile).
class WindowsUpdateInstaller final : public UpdateInstaller {
public:
    // Starts a program with an argument vector; true once it runs.
    using StartProcess = std::function<QCoro::Task<bool>(QString program, QStringList arguments)>;

    StartProcess startProcess = &WindowsUpdateInstaller::_startDetached;
    std::function<void()> quit = &WindowsUpdateInstaller::_quitApp;
    std::chrono::milliseconds quitDelay{800};
    // The folder the update download keeps its verified files in; when set, a file elsewhere
    // is never started.
    QString updatesDir;

    // The setup program's arguments, in this order.
    static const QStringList& arguments();

    QCoro::Task<bool> canInstall() const override;
    QCoro::Task<bool> install(QString path) const override;
    QCoro::Task<bool> openInstallSettings() const override;

    // Starts the program detached: no shell, no standard streams, this program's environment
    // and working folder; nothing waits for it. On a host whose separator is "/", the
    // backslashes of the Windows path form are turned back and the file is marked executable
    // for its owner (the download writes plain data).
    static QCoro::Task<bool> _startDetached(QString program, QStringList arguments);
    // Flushes what the exit hooks flush (preferences, the log), then ends the process with
    // code 0 whatever else is running.
    static void _quitApp();
};

// Forwards each operation to the Android host over the channel "korvane/update"; false when
// nothing handles the channel, the answer is not true, or the call fails.
class AndroidUpdateInstaller final : public UpdateInstaller {
public:
    static inline const QString channel = QStringLiteral("korvane/update");

    QCoro::Task<bool> canInstall() const override;
    QCoro::Task<bool> install(QString path) const override;
    QCoro::Task<bool> openInstallSettings() const override;

    static QCoro::Task<bool> _call(QString method, QVariant arguments);
};

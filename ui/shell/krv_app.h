#pragma once
// The application root: the session scope, the key bindings, the page environment and the
// design canvas around the root navigator, whose first page shows the screen of the
// session's phase. Every text follows a change of Strings::lang at once: the whole tree is
// rebuilt, pages stay open.
#include "app/app_session.h"
#include "platform/ui/view.h"
#include "ui/update/update_installer.h"

#include <memory>


struct KrvApp {
    std::shared_ptr<AppSession> session;
    bool tv = false;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace krv_app {
// The value key of a phase's screen ("boot", "issue-network", "entry", "issue-listIssue", "home").
QString phaseKey(Phase phase);
// The cross-fade between two phase screens.
inline constexpr std::chrono::milliseconds phaseFade{220};
// The update installer the root hands the prompt: the silent setup start for the "windows"
// app type (limited to the files of the updates folder), the channel installer otherwise.
// Replaceable (tests start their own setup program and record the quit).
using InstallerFactory = std::function<std::shared_ptr<const UpdateInstaller>(bool windows, const QString& updatesDir)>;
InstallerFactory& installerFactory();
}  // namespace krv_app

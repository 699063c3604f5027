#pragma once
// The program's start-up, in its strict order: the error hooks, the media engine, the
// platform's orientation and immersive mode, the preferences and platform facts, the list
// cache folder, the language, the image cache on a television, the remote keys, the one
// session and its synchroniser's idle hook, the application shown, the session started.
//
// Every step that the machine decides (the engine, the stores, the folder, the screen) is a
// replaceable function so that a test can run the real order with a failing engine or a
// missing folder; the module's entry (main.cpp) runs it with the real ones.
#include "app/app_session.h"
#include "core/panel/app_log.h"
#include "core/panel/device.h"
#include "platform/ui/view.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace app_start {

struct Steps {
    std::function<void()> initEngine;                                // throws when it cannot start
    std::function<QCoro::Task<std::shared_ptr<AppPrefs>>()> loadPrefs;
    std::function<QCoro::Task<PlatformInfo>()> loadPlatform;
    std::function<QString()> supportDir;                             // "" when it cannot be found
    std::function<void(ui::ViewPtr)> show;                           // the root view on screen
    std::function<void(std::shared_ptr<AppSession>)> startSession;  // without awaiting
    // The steps in the order they ran (tests read it).
    QStringList* trace = nullptr;

    // The real steps (the show function must still be given).
    static Steps real();
};

struct Started {
    std::shared_ptr<AppPrefs> prefs;
    std::shared_ptr<AppSession> session;
    QString cacheRoot;
    bool engineFailed = false;
};

// The start-up: completes when it has been carried out (the session's start is not part of
// it). When the engine cannot start, the error is logged, the window shows the engine
// failure page and nothing after the engine runs.
QCoro::Task<Started> start(AppLog& log, Steps steps);

// The list cache folder under a support folder: "<folder>/lists", "" without a folder.
QString cacheRootFor(const QString& supportDir);

// What the window shows when the media engine cannot start: one fixed line in both
// languages and a way to close the program (OK, Back or a click on the button).
ui::ViewPtr engineFailurePage();

}  // namespace app_start

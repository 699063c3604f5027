#pragma once
// The update prompt. When the session publishes an update offer, UpdateHost (around the phase
// screen) shows a modal prompt as soon as no video screen is open. The prompt offers the
// update, downloads it with a progress bar, hands the verified file to the platform's
// installer and lets the user postpone an optional update; a required one offers "Continue"
// only after two attempts. Back never closes it: it postpones an optional update and asks
// whether to leave the program for a required one.
#include "core/panel/app_update.h"
#include "platform/ui/listenable.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"
#include "ui/update/update_installer.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ui {
class Route;
}

// What the prompt can do for one offer (the application root builds it).
struct UpdateActions {
    // Downloads the offer's file, reporting the fraction done (0..1); the verified file's
    // path, or none.
    std::function<QCoro::Task<std::optional<QString>>(std::function<void(double)> progress)> downloadFile;
    std::shared_ptr<const UpdateInstaller> installer;
    // Postpones this version.
    std::function<QCoro::Task<void>()> onLater;
    // Drops the offer without postponing it (the next completed check publishes it again).
    std::function<void()> onContinue;
    // The install permission can only be granted by hand in the system settings.
    bool manualPermission = false;
    // Installing closes and restarts the program.
    bool restartsApp = false;
    // Hashes the held file again just before the installer starts it: the file on disk may
    // have changed since its download. False drops the file, and the next start downloads it
    // again. Unset: no check.
    std::function<QCoro::Task<bool>(QString path)> checkFile;
};

struct UpdateHost {
    ui::Key key;
    ui::ValueNotifier<std::shared_ptr<const AppUpdate>>* offer = nullptr;
    ui::ValueNotifier<int>* videoScreens = nullptr;  // null: kit::videoScreens()
    std::function<UpdateActions(const AppUpdate&)> actionsFor;
    ui::ViewPtr child;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace update {

// Opens the prompt as a dialog 960 wide that a tap outside does not close; completes when it
// closes.
QCoro::Task<void> showUpdatePrompt(ui::BuildContext& context, AppUpdate update, UpdateActions actions);

// The route of the prompt on screen, or null.
const ui::Route* shownPrompt();

namespace detail {
inline constexpr double kPromptWidth = 960;
inline constexpr double kNotesMaxHeight = 320;
inline constexpr double kButtonMinWidth = 220;
// The prompt's states, in order.
enum class PromptState { offer, downloading, failed, permission, permissionManual, installing, installFailed };
const char* name(PromptState s);
}  // namespace detail

}  // namespace update

#pragma once
// The scenes the screenshot tool can render: a page and what to do on it before the picture
// (open a dialog, move the focus). Each is rendered in the application's surroundings: the
// page environment, the design canvas, the key bindings and a navigator.
#include "platform/ui/tester.h"
#include "core/catalog/catalog.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>
#include <vector>

class AppSession;
namespace sample_provider {
class Server;
}

namespace shots {

struct Scene {
    QString name;
    std::function<ui::ViewPtr()> page;
    // Runs after the first frame; the context is the page's.
    std::function<void(ui::Tester&, ui::BuildContext& page)> act;
    // The session above the navigator, as the application root has it, for the pages the
    // scene opens from its own (the player over the guide); none: the page's own scope only.
    std::function<std::shared_ptr<AppSession>()> session = {};
};

const std::vector<Scene>& scenes();
// The cards, the meta line and the update prompt's states (kit_scenes.cpp).
std::vector<Scene> kitScenes();
// The settings page's panels and questions (settings_scenes.cpp).
std::vector<Scene> settingsScenes();
// The films page and the search page (browse_scenes.cpp).
std::vector<Scene> browseScenes();
// The film and series details pages (details_scenes.cpp).
std::vector<Scene> detailsScenes();
// The home page's small catalogue: live channels, films (none while "vod" is pending) and
// series, with the artwork of the given server ("" for none).
std::shared_ptr<Catalog> homeCatalog(const QString& imageBase, bool pending);
// The home page's rows, hero and messages, and the programme guide (home_scenes.cpp).
std::vector<Scene> homeScenes();
// The sample provider of the scenes that need one, and a session signed in to it; real time
// for the peers and the players, with the page's frames running and then settling
// (home_scenes.cpp).
sample_provider::Server& provider();
std::shared_ptr<AppSession> homeSession();
void wait(ui::Tester& t, int ms);
// The film player's opening and toast, the live page's full-screen display (playback_scenes.cpp).
std::vector<Scene> playbackScenes();

}  // namespace shots

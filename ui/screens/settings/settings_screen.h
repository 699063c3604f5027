#pragma once
// SettingsScreen: the settings page of the home phase. A menu of setting items at the left
// and the panel of the selected item at the right; below 1200 wide only one of the two shows.
// Every choice is written the moment it is made and the session then notifies, so every page
// that watches the session shows the new value.
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class AppSession;

struct SettingsScreen {
    ui::Key key;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace settings_screen::detail {

// The menu items in menu order; video is never listed.
enum class Item { language, parental, hideLive, hideMovies, hideSeries, live, video, history, refresh, lists, account };
// The stable name of an item ("hideLive"); menu rows are keyed "settings-item-" and the name.
QString itemName(Item item);
// The items the menu lists for the session's panel answer.
std::vector<Item> visibleItems(const AppSession& session);

// The page's geometry for a window width and an available size (design-canvas units).
struct Layout {
    bool compact = false, tall = false;
    double margin = 0, menuWidth = 0, top = 0;
    double panelLeft = 0, panelBottom = 0, panelPadding = 0;
    static Layout of(double windowWidth, QSizeF available);
};

// The value text of a hide item from the stored ids of the kind.
QString hiddenLabel(const AppSession& session, const QString& kind);
// "2.0.9 · Windows".
QString versionText(const AppSession& session);
// The label of an app type ("windows" gives "Windows").
QString platformLabel(const QString& appType);
// The text the copy action puts on the clipboard.
QString copyText(const AppSession& session);

}  // namespace settings_screen::detail

#include "tools/screenshots/scenes.h"

#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "ui/app_start.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/strings.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_item.h"
#include "ui/screens/placeholder/phase_screens.h"

namespace shots {

namespace {
ui::ViewPtr sheetRows(ui::BuildContext&, const kit::DialogClose&) {
    ui::Views rows;
    for (const char* key : {"audio", "subtitles", "quality"})
        rows.push_back(V2Item{.label = kit::tr(QString::fromLatin1(key)), .autofocus = rows.empty()});
    return ui::Column{.gap = 8, .children = rows};
}
std::vector<Scene> withKit(std::vector<Scene> scenes) {
    for (Scene& s : kitScenes()) scenes.push_back(std::move(s));
    return scenes;
}
}  // namespace

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = withKit({
        {QStringLiteral("boot"), [] { return ui::ViewPtr(BootScreen{}); }, {}},
        {QStringLiteral("entry"), [] { return ui::ViewPtr(EntryScreen{}); }, {}},
        {QStringLiteral("home"), [] { return ui::ViewPtr(HomeScreen{}); }, {}},
        {QStringLiteral("exit-question"), [] { return ui::ViewPtr(HomeScreen{}); },
         [](ui::Tester&, ui::BuildContext& page) { async::start(kit::askExitApp(page), QStringLiteral("shot")); }},
        {QStringLiteral("sheet"), [] { return ui::ViewPtr(HomeScreen{}); },
         [](ui::Tester&, ui::BuildContext& page) { kit::showV2Sheet(page, sheetRows); }},
        {QStringLiteral("toast"), [] { return ui::ViewPtr(HomeScreen{}); },
         [](ui::Tester&, ui::BuildContext& page) { kit::showToast(page, kit::tr(QStringLiteral("loading_short"))); }},
        {QStringLiteral("engine-failure"), [] { return app_start::engineFailurePage(); }, {}},
    });
    return all;
}

}  // namespace shots

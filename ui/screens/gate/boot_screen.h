#pragma once
// BootScreen: the screen of the boot phase. The opening logo, the checklist of the loading
// steps that ticks as the session reports each stage (AppSession::steps), a progress bar, the
// "all set" line and the program version. Nothing on it is focusable; Back asks whether to
// leave the program. It keeps no state: it is rebuilt on every notice of the session.
#include "app/app_session.h"
#include "platform/ui/view.h"

#include <QString>
#include <map>

struct BootScreen {
    ui::Key key;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

namespace boot_screen::detail {

// The rows' step keys, in order; "ready" marks the end.
inline const QStringList kRows = {QStringLiteral("server"), QStringLiteral("live"), QStringLiteral("movies"),
                                  QStringLiteral("series"), QStringLiteral("cats")};

// The checklist of the session's steps.
struct Steps {
    ui::Key key;
    std::map<QString, QString> steps;
    ui::ViewPtr build(ui::BuildContext& context) const;

    // A count's display form: a whole number (an optional sign and ASCII digits) grouped in
    // threes with "," in English and "." otherwise; any other text unchanged.
    static QString count(const QString& value);
};

// The layout of the screen on a canvas of the given size (design units).
struct Layout {
    double s = 1;             // H / 1080 within 0.62..1
    double areaTop = 0;       // the upper area's top
    double areaBottom = 0;    // its distance from the bottom
    double logoHeight = 0;
    double gap = 0;           // between the logo and the block
    double versionBottom = 0; // the version line's distance from the bottom
    static Layout of(QSizeF canvas);
};

}  // namespace boot_screen::detail

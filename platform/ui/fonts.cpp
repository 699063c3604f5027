/*
 * Registers the bundled font faces and builds fonts from them. The first call to ensureLoaded(),
 * hasTabular() or font() loads the faces and notes which of the two families Qt found in them;
 * later calls read that record.
 */
#include "platform/ui/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QResource>

Q_GUI_EXPORT int qt_defaultDpiY();

// Outside any namespace: the resource's initialiser is named after it.
static void initFontResource() { Q_INIT_RESOURCE(korvane_fonts); }

namespace ui::fonts {

namespace {
struct Registry {
    bool family = false;
    bool tabular = false;
};

const Registry& registry() {
    // The static runs its initialiser once, so a family missing on the first call stays reported
    // as missing.
    static const Registry r = [] {
        initFontResource();
        Registry out;
        const QDir dir(QStringLiteral(":/korvane/fonts"));
        for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
            if (id < 0) continue;
            for (const QString& fam : QFontDatabase::applicationFontFamilies(id)) {
                if (fam == kFamily) out.family = true;
                if (fam == kTabularFamily) out.tabular = true;
            }
        }
        return out;
    }();
    return r;
}
}  // namespace

bool ensureLoaded() { return registry().family; }

bool hasTabular() { return registry().tabular; }

QFont font(double pixelSize, int weight, bool tabular, const QString& family, bool italic) {
    ensureLoaded();
    QString fam = family.isEmpty() ? kFamily : family;
    // Without the tabular faces, or with another family, the request for tabular figures is
    // dropped and the family stays as chosen.
    if (tabular && fam == kFamily && hasTabular()) fam = kTabularFamily;
    QFont f(fam);
    f.setFamilies({fam});
    // Point sizes keep the fraction that pixel sizes would lose.
    f.setPointSizeF(std::max(0.01, pixelSize) * 72.0 / fontDpi());
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferOutline));
    f.setKerning(true);
    return f;
}

// At 96 dpi a 15 pixel font becomes 15 * 72 / 96 = 11.25 points. The floor of 1 keeps that
// division from meeting zero.
int fontDpi() { return std::max(1, qt_defaultDpiY()); }

}  // namespace ui::fonts

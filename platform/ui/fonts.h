#pragma once
// The bundled font family: Manrope at weights 500 to 800, compiled into the engine, and its
// tabular-figure twin "Manrope Tabular" (made at build time). Fonts are unhinted and sized in
// fractional logical pixels, so a text measures the same at every window scale and on every
// machine.
#include <QFont>
#include <QString>

namespace ui::fonts {

inline const QString kFamily = QStringLiteral("Manrope");
inline const QString kTabularFamily = QStringLiteral("Manrope Tabular");

// Registers the bundled faces with Qt once; true when the family is available. Safe to call
// often (UI thread).
bool ensureLoaded();
// True when the tabular faces were bundled.
bool hasTabular();

// A font of the family (the bundled one when empty) at a fractional pixel size and weight
// (100..900), unhinted; tabular picks the tabular twin of the bundled family.
QFont font(double pixelSize, int weight, bool tabular = false, const QString& family = {}, bool italic = false);

// The dots per inch fonts are resolved at (Qt's default resolution); font() converts pixels
// to points with it.
int fontDpi();

}  // namespace ui::fonts

#pragma once
// What every focusable face of the kit shares: a highlighted face is white with dark content
// and lifted by a soft shadow below it; the change between the two looks takes 120 ms.
#include "platform/ui/decoration.h"
#include "platform/ui/view.h"

#include <QColor>
#include <chrono>
#include <functional>

namespace kit {

inline constexpr std::chrono::milliseconds kFaceChange{120};

// Black at 50 %, 6 down, blur 14; amount 0..1 fades it.
ui::BoxShadow liftShadow(double amount = 1);

// Builds a face from its highlight amount, which runs to 1 (highlighted) or 0 over 120 ms (or
// the given time); colours are mixed with mix().
ui::ViewPtr animatedFace(bool highlighted, std::function<ui::ViewPtr(double amount)> build,
                         std::chrono::milliseconds duration = kFaceChange);

// from at amount 0, to at amount 1.
QColor mix(const QColor& from, const QColor& to, double amount);

}  // namespace kit

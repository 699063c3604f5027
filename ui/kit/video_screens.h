#pragma once
// The number of open video screens: the live and player screens add 1 when they open and
// subtract 1 when they close. The update prompt and the list synchroniser's idle hook wait
// while it is above 0.
#include "platform/ui/listenable.h"

namespace kit {

ui::ValueNotifier<int>& videoScreens();

}  // namespace kit

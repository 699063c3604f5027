#pragma once
// Remote-control mode as the kit reads it: on while the program is driven by a remote or the
// arrow keys, off after a touch. The kit draws focus from it; the key handling above the kit
// (TvKeys) owns when it changes, so the kit never reaches up for it.
#include "platform/ui/listenable.h"

namespace kit {

ui::ValueNotifier<bool>& remoteMode();

}  // namespace kit

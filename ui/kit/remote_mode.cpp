#include "ui/kit/remote_mode.h"

namespace kit {

ui::ValueNotifier<bool>& remoteMode() {
    static ui::ValueNotifier<bool> mode(false);
    return mode;
}

}  // namespace kit

#include "ui/kit/video_screens.h"

namespace kit {

ui::ValueNotifier<int>& videoScreens() {
    static ui::ValueNotifier<int> count(0);
    return count;
}

}  // namespace kit

#include "platform/ui/padding.h"

namespace ui {

void RenderPadding::performLayout() {
    const BoxConstraints& c = constraints();
    RenderBox* k = child();
    if (!k) {
        setSize({_padding.horizontal(), _padding.vertical()});
        return;
    }
    k->layout(c.deflate(_padding));
    k->setOffset({_padding.left, _padding.top});
    setSize({k->size().width() + _padding.horizontal(), k->size().height() + _padding.vertical()});
}

}  // namespace ui

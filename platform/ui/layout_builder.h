#pragma once
// Building from the constraints a view gets: the builder runs during layout, whenever the
// constraints change, the view is updated or a scope it subscribed to changes.
#include "platform/ui/element.h"

#include <functional>

namespace ui {

class RenderLayoutBuilder : public RenderBox {
public:
    void setCallback(std::function<void(const BoxConstraints&)> fn) { _callback = std::move(fn); }
    void markNeedsBuild() {
        _buildNeeded = true;
        markNeedsLayout();
    }

protected:
    void performLayout() override;

private:
    std::function<void(const BoxConstraints&)> _callback;
    std::optional<BoxConstraints> _builtFor;
    bool _buildNeeded = true;
};

struct LayoutBuilder {
    Key key;
    std::function<ViewPtr(BuildContext&, const BoxConstraints&)> builder;
    using Box = RenderLayoutBuilder;
    void update(RenderLayoutBuilder& b) const { b.markNeedsBuild(); }
    static Element* makeElement();
};

}  // namespace ui

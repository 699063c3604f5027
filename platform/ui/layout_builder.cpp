#include "platform/ui/layout_builder.h"

namespace ui {

namespace {
class LayoutBuilderElement final : public RenderElement {
protected:
    void onMount() override {
        RenderElement::onMount();
        box().setCallback([this](const BoxConstraints& c) { buildFor(c); });
    }
    void onUpdate(const ViewPtr&) override { static_cast<const RenderView&>(*view()).updateRenderBox(box(), *this); }
    void performRebuild() override { box().markNeedsBuild(); }

private:
    RenderLayoutBuilder& box() const { return static_cast<RenderLayoutBuilder&>(*renderBox()); }
    void buildFor(const BoxConstraints& c) {
        if (!mounted()) return;
        const auto* props = propsOf<LayoutBuilder>(view().get());
        ViewPtr next = props && props->builder ? props->builder(*this, c) : ViewPtr();
        countBuild();
        _updatingChildren = true;
        const ViewPtr views[] = {next};
        updateChildren(_children, next ? std::span<const ViewPtr>(views, 1) : std::span<const ViewPtr>());
        _updatingChildren = false;
        collectChildBoxes();
    }
};
}  // namespace

Element* LayoutBuilder::makeElement() { return new LayoutBuilderElement(); }

void RenderLayoutBuilder::performLayout() {
    if (_buildNeeded || !_builtFor || !(*_builtFor == constraints())) {
        _buildNeeded = false;
        _builtFor = constraints();
        if (_callback) _callback(constraints());
    }
    RenderBox::performLayout();
}

}  // namespace ui

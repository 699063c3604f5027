#pragma once
// Stacks: children painted over each other; positioned children are placed by their edges.
#include "platform/ui/view.h"

namespace ui {

// loose: children may be smaller than the stack; expand: children fill it; passthrough:
// children get the stack's own constraints.
enum class StackFit { loose, expand, passthrough };

class RenderStack : public RenderBox {
public:
    void setAlignment(Alignment v) { setLayoutValue(_alignment, v); }
    void setFit(StackFit v) { setLayoutValue(_fit, v); }
    std::optional<double> baseline() const override { return highestChildBaseline(); }

protected:
    void performLayout() override;

private:
    Alignment _alignment = Alignment::topLeft();
    StackFit _fit = StackFit::loose;
};

struct EdgeValues {
    std::optional<double> left, top, right, bottom, width, height;
    bool operator==(const EdgeValues&) const = default;
};

class RenderPositioned : public RenderBox {
public:
    void setEdges(const EdgeValues& v) { setLayoutValue(_edges, v); }
    const EdgeValues& edges() const { return _edges; }
    RenderPositioned* asPositioned() override { return this; }

private:
    EdgeValues _edges;
};

struct Stack {
    Key key;
    Alignment alignment = Alignment::topLeft();
    StackFit fit = StackFit::loose;
    Views children;
    using Box = RenderStack;
    // A directional alignment is resolved with the enclosing Directionality.
    void update(RenderStack& b, BuildContext& context) const;
};

// A stack child placed by its edges; with two opposite edges its size on that axis follows.
struct Positioned {
    Key key;
    std::optional<double> left, top, right, bottom, width, height;
    ViewPtr child;
    using Box = RenderPositioned;
    void update(RenderPositioned& b) const { b.setEdges({left, top, right, bottom, width, height}); }
    // Fills the stack, at the given distance from every edge.
    static Positioned fill(ViewPtr child, double inset = 0) {
        return Positioned{.key = {}, .left = inset, .top = inset, .right = inset, .bottom = inset,
                          .width = {}, .height = {}, .child = std::move(child)};
    }
};

}  // namespace ui

/*
 * Separates the description of a decorated box from the object that paints it. DecoratedBox
 * carries the values, and its update hands them to the RenderDecorated it names as Box. Container
 * has no such box and is built out of other views.
 */
#pragma once
// A decoration painted behind (or in front of) a child, and Container, the usual bundle of
// margin, decoration, size, padding and alignment.
#include "platform/ui/decoration.h"
#include "platform/ui/view.h"

namespace ui {

class RenderDecorated : public RenderBox {
public:
    void setDecoration(const BoxDecoration& v) { setPaintValue(_decoration, v); }
    void setForeground(bool v) { setPaintValue(_foreground, v); }
    const BoxDecoration& decoration() const { return _decoration; }
    void paint(PaintContext& context, QPointF offset) override;
    bool hitTestSelf(QPointF position) const override;
    // Shadows paint outside size(): one reaching 12 with a vertical offset of 4 needs 8 above and
    // 16 below.
    Insets paintOverflow() const override { return _decoration.overflow(); }
    bool paintsOpaque() const override;

private:
    BoxDecoration _decoration;
    bool _foreground = false;
};

struct DecoratedBox {
    Key key;
    BoxDecoration decoration;
    bool foreground = false;
    ViewPtr child;
    using Box = RenderDecorated;
    void update(RenderDecorated& b) const {
        b.setDecoration(decoration);
        b.setForeground(foreground);
    }
};

struct Container {
    Key key;
    // Lies outside the decoration, whereas padding lies between it and the child.
    Insets margin;
    std::optional<BoxDecoration> decoration;
    std::optional<double> width, height;
    std::optional<BoxConstraints> constraints;
    Insets padding;
    std::optional<Alignment> alignment;
    ViewPtr child;
    ViewPtr build(BuildContext& context) const;
};

}  // namespace ui

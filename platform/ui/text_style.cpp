/*
 * Layers partly filled text styles and turns the result into a concrete font. Styles pass down
 * through DefaultTextStyle scopes, are combined by merge(), and get their remaining values in
 * resolve(), whose result builds the QFont.
 */
#include "platform/ui/text_style.h"

#include "platform/ui/element.h"
#include "platform/ui/fonts.h"

namespace ui {

QFont ResolvedTextStyle::font() const {
    QFont f = fonts::font(size, weight, tabular, family, italic);
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setUnderline(underline);
    return f;
}

TextStyle TextStyle::merge(const TextStyle& o) const {
    TextStyle r = *this;
    // Tests whether a value is present, not whether it is non-zero, so an explicit false or 0
    // overrides: size 20 merged with weight 700 keeps both.
    if (o.size) r.size = o.size;
    if (o.weight) r.weight = o.weight;
    if (o.color) r.color = o.color;
    if (o.letterSpacing) r.letterSpacing = o.letterSpacing;
    if (o.height) r.height = o.height;
    if (o.tabular) r.tabular = o.tabular;
    if (o.family) r.family = o.family;
    if (o.italic) r.italic = o.italic;
    if (o.underline) r.underline = o.underline;
    return r;
}

ResolvedTextStyle TextStyle::resolve() const {
    ResolvedTextStyle r;
    if (family) r.family = *family;
    if (size) r.size = *size;
    if (weight) r.weight = *weight;
    if (color) r.color = *color;
    if (letterSpacing) r.letterSpacing = *letterSpacing;
    // Copied as an optional, since an unset height must stay distinguishable from a set one.
    r.height = height;
    if (tabular) r.tabular = *tabular;
    if (italic) r.italic = *italic;
    if (underline) r.underline = *underline;
    return r;
}

TextStyle DefaultTextStyle::of(BuildContext& context) {
    const DefaultTextStyle* s = context.dependOnScope<DefaultTextStyle>();
    return s ? s->style : TextStyle{};
}

ViewPtr DefaultTextStyle::merged(BuildContext& context, const TextStyle& style, ViewPtr child) {
    return DefaultTextStyle{.key = {}, .style = of(context).merge(style), .child = std::move(child)};
}

}  // namespace ui

#include "platform/ui/text.h"

#include <QPainter>

namespace ui {

void RenderParagraph::setRuns(std::vector<TextRun> runs) {
    if (runs == _runs) return;
    _runs = std::move(runs);
    _text.clear();
    for (const TextRun& r : _runs) _text += r.text;
    _paragraph.reset();
    markNeedsLayout();
}

void RenderParagraph::performLayout() {
    ParagraphSpec spec;
    spec.runs = _runs;
    spec.maxWidth = (_softWrap || _overflow != TextOverflow::visible) ? constraints().maxWidth : kInfinity;
    spec.maxLines = _maxLines;
    spec.overflow = _overflow;
    spec.softWrap = _softWrap;
    if (!_paragraph || !(_paragraph->spec() == spec)) _paragraph = Paragraph::layout(spec);
    setSize(_paragraph->size());
}

std::optional<double> RenderParagraph::baseline() const {
    if (!_paragraph) return std::nullopt;
    return _paragraph->firstBaseline();
}

void RenderParagraph::paint(PaintContext& context, QPointF offset) {
    if (!_paragraph) return;
    QPainter& p = context.painter();
    const QSizeF need = _paragraph->size();
    const bool clip = _overflow != TextOverflow::visible &&
                      (need.width() > size().width() + 0.5 || need.height() > size().height() + 0.5);
    if (clip) {
        p.save();
        p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
    }
    _paragraph->paint(p, offset, size().width(), _align);
    if (clip) p.restore();
}

void RawParagraph::update(RenderParagraph& b) const {
    b.setRuns(runs);
    b.setAlign(align);
    b.setMaxLines(maxLines);
    b.setOverflow(overflow);
    b.setSoftWrap(softWrap);
}

ViewPtr Text::build(BuildContext& context) const {
    const ResolvedTextStyle s = DefaultTextStyle::of(context).merge(style).resolve();
    return RawParagraph{.key = {}, .runs = {TextRun{text, s}}, .align = align, .maxLines = maxLines, .overflow = overflow,
                        .softWrap = softWrap};
}

ViewPtr RichText::build(BuildContext& context) const {
    const TextStyle base = DefaultTextStyle::of(context).merge(style);
    std::vector<TextRun> runs;
    runs.reserve(spans.size());
    for (const TextSpan& s : spans) runs.push_back({s.text, base.merge(s.style).resolve()});
    return RawParagraph{.key = {}, .runs = std::move(runs), .align = align, .maxLines = maxLines, .overflow = overflow,
                        .softWrap = softWrap};
}

}  // namespace ui

/*
 * Lays out and paints text through one render box that both text views share. Plain text resolves
 * its style and direction straight into the box, while rich text first builds a raw paragraph of
 * resolved runs. The setters collect a request, layout turns it into a paragraph, and paint and
 * baseline read that paragraph, so they have nothing to give before the first layout.
 */
#include "platform/ui/text.h"

#include "platform/ui/directionality.h"

#include <QPainter>
#include <algorithm>

namespace ui {

void RenderParagraph::setRuns(std::vector<TextRun> runs) {
    if (runs == _spec.runs) return;
    _spec.runs = std::move(runs);
    runsChanged();
}

void RenderParagraph::setRun(const QString& text, const ResolvedTextStyle& style) {
    // A single run is compared and changed in place, so an update with the same text and style
    // costs no layout.
    if (_spec.runs.size() == 1) {
        TextRun& run = _spec.runs.front();
        if (run.text == text && run.style == style) return;
        run.text = text;
        run.style = style;
    } else {
        _spec.runs.assign(1, TextRun{text, style});
    }
    runsChanged();
}

void RenderParagraph::runsChanged() {
    if (_spec.runs.size() == 1) {
        _text = _spec.runs.front().text;
    } else {
        _text.clear();
        for (const TextRun& r : _spec.runs) _text += r.text;
    }
    // The old paragraph no longer matches the runs; until the next layout, paint draws nothing and
    // baseline has no value.
    _paragraph.reset();
    markNeedsLayout();
}

void RenderParagraph::performLayout() {
    // The request is kept between layouts: only what changed is set again.
    _spec.maxWidth = (_softWrap || _overflow != TextOverflow::visible) ? constraints().maxWidth : kInfinity;
    _spec.maxLines = _maxLines;
    _spec.overflow = _overflow;
    _spec.softWrap = _softWrap;
    _spec.direction = _direction;
    _spec.justify = _align == TextAlign::justify;
    // A layout that ends in an equal request, such as one with the same width, keeps the
    // paragraph.
    if (!_paragraph || !(_paragraph->request() == _spec)) _paragraph = Paragraph::layout(_spec);
    setSize(_paragraph->size());
}

std::optional<double> RenderParagraph::baseline() const {
    if (!_paragraph) return std::nullopt;
    return _paragraph->firstBaseline();
}

Insets RenderParagraph::paintOverflow() const {
    // Glyphs reach beyond their line boxes: by half of what the font's own height (about 1.4
    // of the size) exceeds the line height, and by their overhangs.
    double reach = 0;
    for (const TextRun& r : _spec.runs) {
        const double height = r.style.height && *r.style.height > 0 ? *r.style.height : 1.4;
        // At size 20, a line height of 1 gives 20 * (0.4 / 2 + 0.15) = 7, and one of 1.4 or more
        // gives 3. The largest reach among the runs counts.
        reach = std::max(reach, r.style.size * (std::max(0.0, 1.4 - height) / 2 + 0.15));
    }
    return Insets::all(reach);
}

void RenderParagraph::paint(PaintContext& context, QPointF offset) {
    if (!_paragraph) return;
    QPainter& p = context.painter();
    const QSizeF need = _paragraph->size();
    // Half a unit of tolerance keeps rounding differences from causing a clip.
    const bool clip = _overflow != TextOverflow::visible &&
                      (need.width() > size().width() + 0.5 || need.height() > size().height() + 0.5);
    if (clip) {
        p.save();
        p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
    }
    // Alignment is applied here against the box's width, so switching between start and end needs
    // a repaint but no new layout.
    _paragraph->paint(p, offset, size().width(), _align, &context);
    if (clip) p.restore();
}

void RawParagraph::update(RenderParagraph& b) const {
    b.setRuns(runs);
    b.setAlign(align);
    b.setMaxLines(maxLines);
    b.setOverflow(overflow);
    b.setSoftWrap(softWrap);
    b.setTextDirection(direction);
}

namespace {
TextDirection resolveDirection(BuildContext& context, std::optional<TextDirection> own, const QString& text) {
    // The view's own direction wins, then the enclosing scope; the text is looked at last.
    if (own) return *own;
    if (auto scope = Directionality::maybeOf(context)) return *scope;
    return directionOf(text);
}
}  // namespace

void Text::update(RenderParagraph& b, BuildContext& context) const {
    b.setRun(text, DefaultTextStyle::of(context).merge(style).resolve());
    b.setAlign(align);
    b.setMaxLines(maxLines);
    b.setOverflow(overflow);
    b.setSoftWrap(softWrap);
    b.setTextDirection(resolveDirection(context, textDirection, text));
}

ViewPtr RichText::build(BuildContext& context) const {
    const TextStyle base = DefaultTextStyle::of(context).merge(style);
    std::vector<TextRun> runs;
    runs.reserve(spans.size());
    QString all;
    for (const TextSpan& s : spans) {
        runs.push_back({s.text, base.merge(s.style).resolve()});
        // The spans are joined because the first may hold no strong character: "12 " followed by
        // Arabic text has to read right to left as a whole.
        if (!textDirection) all += s.text;
    }
    const TextDirection direction = resolveDirection(context, textDirection, all);
    return RawParagraph{.key = {}, .runs = std::move(runs), .align = align, .maxLines = maxLines, .overflow = overflow,
                        .softWrap = softWrap, .direction = direction};
}

}  // namespace ui

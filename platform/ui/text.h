#pragma once
// Text views. Text shows one plain string in a style (merged over the enclosing
// DefaultTextStyle); RichText shows spans of differently styled plain text. Strings are never
// read as markup. Both lay out through the paragraph cache.
//
//   ui::Text{.text = title, .style = {.size = 22, .weight = 700, .height = 1.2}, .maxLines = 1,
//            .overflow = ui::TextOverflow::ellipsis}
//
// Alignment start and end follow the text's direction: its own textDirection, else the
// enclosing Directionality, else its first strong character (an Arabic title starts at the
// right).
#include "platform/ui/paragraph.h"
#include "platform/ui/view.h"

namespace ui {

struct TextSpan {
    QString text;
    TextStyle style;  // over the view's style
    bool operator==(const TextSpan&) const = default;
};

class RenderParagraph : public RenderBox {
public:
    void setRuns(std::vector<TextRun> runs);
    // One run: the same as setRuns({{text, style}}) without making a list when nothing changed.
    void setRun(const QString& text, const ResolvedTextStyle& style);
    void setAlign(TextAlign v) {
        if (v == _align) return;
        // Justification changes the lines' widths: a layout matter.
        if ((v == TextAlign::justify) != (_align == TextAlign::justify)) markNeedsLayout();
        else markNeedsPaint();
        _align = v;
    }
    void setTextDirection(TextDirection v) { setLayoutValue(_direction, v); }
    void setMaxLines(int v) { setLayoutValue(_maxLines, v); }
    void setOverflow(TextOverflow v) { setLayoutValue(_overflow, v); }
    void setSoftWrap(bool v) { setLayoutValue(_softWrap, v); }
    const Paragraph* paragraph() const { return _paragraph.get(); }
    int lineCount() const { return _paragraph ? _paragraph->lineCount() : 0; }
    bool didExceedMaxLines() const { return _paragraph && _paragraph->didExceedMaxLines(); }
    QColor color() const { return _spec.runs.empty() ? QColor() : _spec.runs.front().style.color; }

    void paint(PaintContext& context, QPointF offset) override;
    Insets paintOverflow() const override;
    std::optional<double> baseline() const override;
    QString text() const override { return _text; }
    bool hitTestSelf(QPointF) const override { return true; }

protected:
    void performLayout() override;

private:
    void runsChanged();
    QString _text;
    TextAlign _align = TextAlign::start;
    int _maxLines = 0;
    TextOverflow _overflow = TextOverflow::clip;
    bool _softWrap = true;
    TextDirection _direction = TextDirection::ltr;
    ParagraphRequest _spec;  // its runs are the box's runs
    std::shared_ptr<const Paragraph> _paragraph;
};

// The render view under RichText: resolved runs and direction.
struct RawParagraph {
    Key key;
    std::vector<TextRun> runs;
    TextAlign align = TextAlign::start;
    int maxLines = 0;
    TextOverflow overflow = TextOverflow::clip;
    bool softWrap = true;
    TextDirection direction = TextDirection::ltr;
    using Box = RenderParagraph;
    void update(RenderParagraph& b) const;
};

// A render view of its own (pages show thousands): it reads the enclosing DefaultTextStyle
// and Directionality when its box is made or updated, and again when they change.
struct Text {
    Key key;
    QString text;
    TextStyle style;
    TextAlign align = TextAlign::start;
    int maxLines = 0;  // 0 = no limit
    TextOverflow overflow = TextOverflow::clip;
    bool softWrap = true;
    // Unset: the enclosing Directionality, else the direction of the text's first strong
    // character.
    std::optional<TextDirection> textDirection;
    using Box = RenderParagraph;
    void update(RenderParagraph& b, BuildContext& context) const;
};

struct RichText {
    Key key;
    std::vector<TextSpan> spans;
    TextStyle style;  // under every span
    TextAlign align = TextAlign::start;
    int maxLines = 0;
    TextOverflow overflow = TextOverflow::clip;
    bool softWrap = true;
    // Unset: the enclosing Directionality, else the direction of the text's first strong
    // character.
    std::optional<TextDirection> textDirection;
    ViewPtr build(BuildContext& context) const;
};

}  // namespace ui

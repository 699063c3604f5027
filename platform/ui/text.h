#pragma once
// Text views. Text shows one plain string in a style (merged over the enclosing
// DefaultTextStyle); RichText shows spans of differently styled plain text. Strings are never
// read as markup. Both lay out through the paragraph cache.
//
//   ui::Text{.text = title, .style = {.size = 22, .weight = 700, .height = 1.2}, .maxLines = 1,
//            .overflow = ui::TextOverflow::ellipsis}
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
    void setAlign(TextAlign v) { setPaintValue(_align, v); }
    void setMaxLines(int v) { setLayoutValue(_maxLines, v); }
    void setOverflow(TextOverflow v) { setLayoutValue(_overflow, v); }
    void setSoftWrap(bool v) { setLayoutValue(_softWrap, v); }
    const Paragraph* paragraph() const { return _paragraph.get(); }
    int lineCount() const { return _paragraph ? _paragraph->lineCount() : 0; }
    bool didExceedMaxLines() const { return _paragraph && _paragraph->didExceedMaxLines(); }
    QColor color() const { return _runs.empty() ? QColor() : _runs.front().style.color; }

    void paint(PaintContext& context, QPointF offset) override;
    std::optional<double> baseline() const override;
    QString text() const override { return _text; }
    bool hitTestSelf(QPointF) const override { return true; }

protected:
    void performLayout() override;

private:
    std::vector<TextRun> _runs;
    QString _text;
    TextAlign _align = TextAlign::start;
    int _maxLines = 0;
    TextOverflow _overflow = TextOverflow::clip;
    bool _softWrap = true;
    std::shared_ptr<const Paragraph> _paragraph;
};

// The render view under Text and RichText: resolved runs.
struct RawParagraph {
    Key key;
    std::vector<TextRun> runs;
    TextAlign align = TextAlign::start;
    int maxLines = 0;
    TextOverflow overflow = TextOverflow::clip;
    bool softWrap = true;
    using Box = RenderParagraph;
    void update(RenderParagraph& b) const;
};

struct Text {
    Key key;
    QString text;
    TextStyle style;
    TextAlign align = TextAlign::start;
    int maxLines = 0;  // 0 = no limit
    TextOverflow overflow = TextOverflow::clip;
    bool softWrap = true;
    ViewPtr build(BuildContext& context) const;
};

struct RichText {
    Key key;
    std::vector<TextSpan> spans;
    TextStyle style;  // under every span
    TextAlign align = TextAlign::start;
    int maxLines = 0;
    TextOverflow overflow = TextOverflow::clip;
    bool softWrap = true;
    ViewPtr build(BuildContext& context) const;
};

}  // namespace ui

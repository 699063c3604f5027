#pragma once
// A laid-out paragraph: runs of text in resolved styles, broken into lines for a width with
// QTextLayout, at most maxLines lines with the last one cut by an ellipsis (or faded), each
// line a box of size * height with its glyphs centred in it. Paragraphs are immutable and
// cached (Paragraph::layout), so building a page again costs no new text shaping.
#include "platform/ui/geometry.h"
#include "platform/ui/text_style.h"

#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;
class QTextLine;

namespace ui {

class PaintContext;

enum class TextOverflow { clip, ellipsis, fade, visible };

struct TextRun {
    QString text;
    ResolvedTextStyle style;
    bool operator==(const TextRun&) const = default;
};

struct ParagraphRequest {
    std::vector<TextRun> runs;
    double maxWidth = kInfinity;
    int maxLines = 0;  // 0 = no limit
    TextOverflow overflow = TextOverflow::clip;
    bool softWrap = true;
    // The base direction: the order of mixed runs, the side an ellipsis or fade cuts, and
    // where start and end alignment put the lines.
    TextDirection direction = TextDirection::ltr;
    // Wrapped lines are stretched to the full width (a justified paragraph that wraps is as
    // wide as maxWidth).
    bool justify = false;
    bool operator==(const ParagraphRequest&) const = default;
};

struct ParagraphLine {
    int start = 0, length = 0;  // in the paragraph's text
    double top = 0, height = 0;
    double baseline = 0;  // from the paragraph's top
    double width = 0;     // natural width of the glyphs
};

class Paragraph {
public:
    // The paragraph of request, from the cache when it was laid out before.
    static std::shared_ptr<const Paragraph> layout(const ParagraphRequest& request);
    // Lays out without the cache.
    static std::shared_ptr<const Paragraph> build(const ParagraphRequest& request);
    ~Paragraph();
    Paragraph(const Paragraph&) = delete;
    Paragraph& operator=(const Paragraph&) = delete;

    const QString& text() const { return _text; }
    // Width of the longest line and the total height of the lines.
    QSizeF size() const { return _size; }
    double longestLine() const { return _size.width(); }
    int lineCount() const { return int(_lines.size()); }
    const std::vector<ParagraphLine>& lines() const { return _lines; }
    // The text needed more lines than allowed (or, unwrapped, more width): it was cut.
    bool didExceedMaxLines() const { return _exceeded; }
    // The first line's alphabetic baseline from the top.
    double firstBaseline() const { return _lines.empty() ? 0 : _lines.front().baseline; }
    const ParagraphRequest& request() const { return _spec; }

    // Paints with the top left at origin; lines are aligned within boxWidth (start and end
    // after the paragraph's direction; justify keeps unjustified lines at the start). Given a
    // frame's paint context, new line images are made within its budget of fresh memory.
    void paint(QPainter& painter, QPointF origin, double boxWidth, TextAlign align, PaintContext* frame = nullptr) const;
    // Where line i sits horizontally in a box of boxWidth: its left edge and visible width.
    std::pair<double, double> lineExtent(std::size_t i, double boxWidth, TextAlign align) const;
    // Lines stretched to the full width by justification.
    bool isJustified(std::size_t line) const;

    // Paragraphs kept by the cache, and its limit (least recently used go first).
    static int cachedCount();
    static void setCacheLimit(int paragraphs);
    static void clearCache();
    // Painted lines kept as images (a line painted the same way twice), within one byte budget
    // for all paragraphs (MemoryBudget::lineImages, which setLineImageLimit sets).
    static qint64 lineImageBytes();
    static void setLineImageLimit(qint64 bytes);

private:
    Paragraph() = default;
    void paintLine(QPainter& painter, std::size_t index, QPointF at, PaintContext* frame) const;
    bool paintCachedLine(QPainter& painter, const QTextLine& line, std::size_t index, QPointF at, PaintContext* frame) const;
    double alignFactor(TextAlign align) const;
    struct Impl;
    class Builder;
    friend class Builder;
    std::unique_ptr<Impl> _impl;
    ParagraphRequest _spec;
    QString _text;
    QSizeF _size;
    std::vector<ParagraphLine> _lines;
    bool _exceeded = false;
};

// Measuring without a view: lines and size of a plain text in a style for a width.
struct TextMetrics {
    QSizeF size;
    int lines = 0;
    bool exceeded = false;
    double baseline = 0;
};
TextMetrics measureText(const QString& text, const TextStyle& style, double maxWidth = kInfinity, int maxLines = 0,
                        TextOverflow overflow = TextOverflow::ellipsis);

}  // namespace ui

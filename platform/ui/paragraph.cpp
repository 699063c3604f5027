#include "platform/ui/paragraph.h"

#include "platform/ui/device_pixels.h"
#include "platform/ui/fade_mask.h"
#include "platform/ui/fonts.h"
#include "platform/ui/image_pool.h"
#include "platform/ui/memory_budget.h"
#include "platform/ui/render_box.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

namespace ui {

namespace {

constexpr double kUnbounded = 1e6;  // a line width that never wraps (QFixed stays in range)
const QChar kEllipsis(0x2026);

struct RunMetrics {
    QFont font;
    double above = 0;  // baseline distance from the line box's top
    double below = 0;  // from the baseline to the line box's bottom
};

RunMetrics metricsOf(const ResolvedTextStyle& s) {
    RunMetrics m;
    m.font = s.font();
    const QFontMetricsF fm(m.font);
    const double a = fm.ascent(), d = fm.descent();
    if (s.height && *s.height > 0) {
        // The line box is size * height; the glyphs (ascent + descent) are centred in it.
        const double box = s.size * *s.height;
        const double half = (box - (a + d)) / 2;
        m.above = a + half;
        m.below = box - m.above;
    } else {
        m.above = a;
        m.below = d;
    }
    return m;
}

// Runs cut to [from, from + length) of the whole text, positions relative to from.
std::vector<TextRun> sliceRuns(const std::vector<TextRun>& runs, int from, int length) {
    std::vector<TextRun> out;
    int at = 0;
    for (const TextRun& r : runs) {
        const int s = std::max(at, from), e = std::min(at + int(r.text.size()), from + length);
        if (e > s) out.push_back({r.text.mid(s - at, e - s), r.style});
        at += int(r.text.size());
    }
    return out;
}

QString displayText(const QString& text) {
    QString d = text;
    for (QChar& c : d)
        if (c == u'\n' || c == u'\r') c = QChar::LineSeparator;
    return d;
}

std::unique_ptr<QTextLayout> makeLayout(const std::vector<TextRun>& runs, const std::vector<RunMetrics>& metrics,
                                        bool wrap, TextDirection direction) {
    QString text;
    for (const TextRun& r : runs) text += r.text;
    auto layout = std::make_unique<QTextLayout>(displayText(text), metrics.empty() ? fonts::font(16, 500) : metrics.front().font,
                                                nullptr);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    // Lines start at x = 0 whatever the direction; the paragraph aligns them itself.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(direction == TextDirection::rtl ? Qt::RightToLeft : Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (runs.size() > 1 || (!runs.empty() && (runs.front().style.underline || runs.front().style.letterSpacing != 0))) {
        QList<QTextLayout::FormatRange> formats;
        int at = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            QTextLayout::FormatRange f;
            f.start = at;
            f.length = int(runs[i].text.size());
            f.format.setFont(metrics[i].font);
            f.format.setForeground(runs[i].style.color);
            formats.push_back(f);
            at += f.length;
        }
        layout->setFormats(formats);
    }
    return layout;
}

std::size_t hashRequest(const ParagraphRequest& s) {
    std::size_t h = qHash(s.maxWidth) ^ (std::size_t(s.maxLines) * 0x9e3779b97f4a7c15ull) ^ (std::size_t(s.overflow) << 3) ^
                    (std::size_t(s.softWrap) << 7) ^ (std::size_t(s.direction) << 9) ^ (std::size_t(s.justify) << 11);
    for (const TextRun& r : s.runs) {
        h = h * 1099511628211ull ^ qHash(r.text);
        h = h * 1099511628211ull ^ qHash(r.style.size) ^ (std::size_t(r.style.weight) << 16) ^ r.style.color.rgba();
        h = h * 1099511628211ull ^ qHash(r.style.letterSpacing) ^ qHash(r.style.height.value_or(-1)) ^
            (std::size_t(r.style.tabular) << 1) ^ qHash(r.style.family);
    }
    return h;
}

struct RequestHash {
    std::size_t operator()(const ParagraphRequest& s) const { return hashRequest(s); }
};

class Cache {
public:
    std::shared_ptr<const Paragraph> find(const ParagraphRequest& request) {
        auto it = _map.find(request);
        if (it == _map.end()) return nullptr;
        _order.splice(_order.begin(), _order, it->second.second);
        return it->second.first;
    }
    void put(const ParagraphRequest& request, std::shared_ptr<const Paragraph> p) {
        auto it = _map.find(request);
        if (it != _map.end()) {
            it->second.first = std::move(p);
            _order.splice(_order.begin(), _order, it->second.second);
            return;
        }
        _order.push_front(request);
        _map.emplace(request, std::make_pair(std::move(p), _order.begin()));
        trim();
    }
    void trim() {
        while (int(_map.size()) > _limit && !_order.empty()) {
            _map.erase(_order.back());
            _order.pop_back();
        }
    }
    int count() const { return int(_map.size()); }
    void setLimit(int n) {
        _limit = std::max(0, n);
        trim();
    }
    void clear() {
        _map.clear();
        _order.clear();
    }

private:
    int _limit = 4096;
    std::list<ParagraphRequest> _order;
    std::unordered_map<ParagraphRequest, std::pair<std::shared_ptr<const Paragraph>, std::list<ParagraphRequest>::iterator>,
                       RequestHash>
        _map;
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

struct Paragraph::Impl {
    // A line kept as the pixels it painted at a scale, colour and subpixel place. Glyphs too
    // large for Qt's glyph cache (it fills their outlines each time) are kept at once; smaller
    // ones when the line is painted the same way a second time (image null until then).
    struct CachedLine {
        std::size_t line;
        double scale;
        QRgb pen;
        QPointF phase;   // the line's origin within its device pixel
        QPoint origin;   // the image's top left relative to that pixel
        QImage image;
    };
    std::vector<CachedLine> lines;  // the most recent last, a few at most
    // The line images of all paragraphs share one byte budget: past it, the paragraph painted
    // longest ago gives its images up.
    struct Budget {
        std::list<Impl*> order;  // most recently painted first
        qint64 bytes = 0;
        memory_budget::Account account{&MemoryBudget::lineImages, [this] { return bytes; }, [this] { trim(); }};
        qint64 limit() const { return account.limit(); }
        void trim() {
            while (bytes > limit() && !order.empty()) order.back()->dropImages();
        }
    };
    static Budget& lineImageBudget() {
        // Never destroyed: the paragraphs of the (static) layout cache give their images back
        // at exit, after function statics made later than that cache are gone.
        static Budget* b = new Budget();
        return *b;
    }
    qint64 imageBytes = 0;
    std::optional<std::list<Impl*>::iterator> inBudget;
    std::unique_ptr<QTextLayout> main;
    std::unique_ptr<QTextLayout> tail;  // the last line when it was cut
    int mainLines = 0;
    bool fadeLast = false;
    bool rtl = false;
    std::vector<bool> justified;  // per main line
    bool rich = false;
    QColor color;

    ~Impl() { dropImages(); }
    void touch() {
        Budget& b = lineImageBudget();
        if (inBudget)
            b.order.splice(b.order.begin(), b.order, *inBudget);
        else
            inBudget = b.order.insert(b.order.begin(), this);
    }
    void addBytes(qint64 n) {
        Budget& b = lineImageBudget();
        imageBytes += n;
        b.bytes += n;
        while (b.bytes > b.limit() && b.order.size() > 1 && b.order.back() != this) b.order.back()->dropImages();
    }
    void dropImages() {
        if (!inBudget && imageBytes == 0) return;  // never painted from images
        Budget& b = lineImageBudget();
        b.bytes -= imageBytes;
        imageBytes = 0;
        lines.clear();
        if (inBudget) b.order.erase(*inBudget);
        inBudget.reset();
    }
};

Paragraph::~Paragraph() = default;

std::shared_ptr<const Paragraph> Paragraph::layout(const ParagraphRequest& request) {
    Cache& c = cache();
    if (auto hit = c.find(request)) return hit;
    // A text that fits the width unwrapped lays out the same at every larger width: share it.
    if (request.maxWidth < kInfinity) {
        ParagraphRequest open = request;
        open.maxWidth = kInfinity;
        auto free = c.find(open);
        if (!free) {
            free = build(open);
            c.put(open, free);
        }
        if (free->longestLine() <= request.maxWidth && !free->didExceedMaxLines()) {
            c.put(request, free);
            return free;
        }
    }
    auto p = build(request);
    c.put(request, p);
    return p;
}

int Paragraph::cachedCount() { return cache().count(); }
void Paragraph::setCacheLimit(int n) { cache().setLimit(n); }
void Paragraph::clearCache() { cache().clear(); }
qint64 Paragraph::lineImageBytes() { return Impl::lineImageBudget().bytes; }
void Paragraph::setLineImageLimit(qint64 bytes) { memory_budget::set(&MemoryBudget::lineImages, bytes); }

// Makes one paragraph in phases: the runs measured, the text broken into lines up to the
// limit, the lines shown whole placed (and justified), then the last line cut to the width.
class Paragraph::Builder {
public:
    Builder(Paragraph& p, const ParagraphRequest& requestIn) : _p(p), _im(*(p._impl = std::make_unique<Impl>())), _request(p._spec) {
        _request = requestIn;
        if (_request.runs.empty()) _request.runs.push_back({QString(), ResolvedTextStyle{}});
        for (const TextRun& r : _request.runs) _p._text += r.text;
        _metrics = metricsFor(_request.runs);
        _im.rich = _request.runs.size() > 1 || _request.runs.front().style.underline || _request.runs.front().style.letterSpacing != 0;
        _im.rtl = _request.direction == TextDirection::rtl;
        _im.color = _request.runs.front().style.color;
        _bounded = _request.maxWidth < kInfinity;
    }

    // The main layout, wrapped to the width, one line past the limit at most.
    void breakLines() {
        const double lineWidth = _bounded ? std::max(0.0, _request.maxWidth) : kUnbounded;
        const int limit = _request.maxLines > 0 ? _request.maxLines : std::numeric_limits<int>::max();
        _im.main = makeLayout(_request.runs, _metrics, _request.softWrap, _request.direction);
        _im.main->beginLayout();
        for (;;) {
            QTextLine l = _im.main->createLine();
            if (!l.isValid()) break;
            l.setLineWidth(_request.softWrap ? lineWidth : kUnbounded);
            _lines.push_back(l);
            if (int(_lines.size()) > limit) break;
        }
        _im.main->endLayout();

        const bool exceeded = int(_lines.size()) > limit;
        if (exceeded) _lines.resize(std::size_t(limit));
        // Unwrapped text wider than the box is cut on its last line as well.
        const bool tooWide = _bounded && !_lines.empty() && _lines.back().naturalTextWidth() > _request.maxWidth + 0.01;
        _cut = (exceeded || tooWide) && (_request.overflow == TextOverflow::ellipsis || _request.overflow == TextOverflow::fade);
        if (exceeded || (tooWide && !_request.softWrap)) _p._exceeded = true;
        _im.mainLines = int(_lines.size()) - (_cut ? 1 : 0);
    }

    void placeWholeLines() {
        for (int i = 0; i < _im.mainLines; ++i) {
            QTextLine& l = _lines[std::size_t(i)];
            place(l, l.textStart(), l.textLength(), l.textLength(), l.naturalTextWidth());
        }
    }

    // Every shown line that wrapped (not the text's last line, not one ended by a break) is
    // stretched to the width; Qt does it when the lines are drawn.
    void justify() {
        if (!_request.justify || !_bounded || !_request.softWrap) return;
        const QString shown = displayText(_p._text);
        bool any = false;
        for (int i = 0; i < _im.mainLines; ++i) {
            const QTextLine& l = _lines[std::size_t(i)];
            const int end = l.textStart() + l.textLength();
            const bool wrapped = end < int(shown.size()) && (l.textLength() == 0 || shown.at(end - 1) != QChar::LineSeparator);
            _im.justified.push_back(wrapped);
            any = any || wrapped;
        }
        if (!any) {
            _im.justified.clear();
            return;
        }
        QTextOption option = _im.main->textOption();
        option.setAlignment(Qt::AlignJustify);
        _im.main->setTextOption(option);
        for (int i = 0; i < _im.mainLines; ++i) _p._lines[std::size_t(i)].width = std::max(0.0, _request.maxWidth);
        _longest = std::max(_longest, _request.maxWidth);
    }

    // The last line, when the text goes on past it: the rest of the text on one line, ending in
    // an ellipsis within the width, or faded out.
    void cutLastLine() {
        if (!_cut) return;
        const int start = _lines.back().textStart();
        const std::vector<TextRun> tailRuns = sliceRuns(_request.runs, start, int(_p._text.size()) - start);
        QTextLine first;
        auto unwrapped = singleLine(tailRuns, &first);
        int keep = first.isValid() ? first.textLength() : 0;
        const QString tailText = _p._text.mid(start);
        // Without the line's own break, the kept text ends where the line does.
        while (keep > 0 && (tailText.at(keep - 1) == u'\n' || tailText.at(keep - 1) == u'\r')) --keep;
        int lineLength = keep;
        if (_request.overflow == TextOverflow::ellipsis) {
            lineLength = ellipsize(tailRuns, tailText, first, keep);
        } else {
            _im.tail = std::move(unwrapped);
            _im.fadeLast = true;
        }
        QTextLine l = _im.tail->lineAt(0);
        const double width = _request.overflow == TextOverflow::fade ? std::min(l.naturalTextWidth(), _request.maxWidth) : l.naturalTextWidth();
        place(l, start, lineLength, std::max(1, lineLength), width);
    }

    void finish() {
        if (_bounded && _request.overflow != TextOverflow::visible) _longest = std::min(_longest, _request.maxWidth);
        _p._size = QSizeF(_longest, _y);
    }

private:
    static std::vector<RunMetrics> metricsFor(const std::vector<TextRun>& runs) {
        std::vector<RunMetrics> m;
        m.reserve(runs.size());
        for (const TextRun& r : runs) m.push_back(metricsOf(r.style));
        return m;
    }

    // The tallest box above and below the baseline among the runs in the text's part.
    std::pair<double, double> boxOf(int start, int length) const {
        double above = 0, below = 0;
        int at = 0;
        bool any = false;
        for (std::size_t i = 0; i < _request.runs.size(); ++i) {
            const int len = int(_request.runs[i].text.size());
            const bool inLine = length > 0 ? (at < start + length && at + len > start) : (start >= at && start <= at + len);
            if (inLine) {
                above = std::max(above, _metrics[i].above);
                below = std::max(below, _metrics[i].below);
                any = true;
                if (length == 0) break;
            }
            at += len;
        }
        if (!any) return {_metrics.back().above, _metrics.back().below};
        return {above, below};
    }

    // Places a line below the ones placed; its box is that of the runs in boxLength characters.
    void place(QTextLine& l, int start, int length, int boxLength, double width) {
        auto [above, below] = boxOf(start, boxLength);
        ParagraphLine pl;
        pl.start = start;
        pl.length = length;
        pl.top = _y;
        pl.height = above + below;
        pl.baseline = _y + above;
        pl.width = width;
        l.setPosition(QPointF(0, pl.baseline - l.ascent()));
        _y += pl.height;
        _longest = std::max(_longest, pl.width);
        _p._lines.push_back(pl);
    }

    std::unique_ptr<QTextLayout> singleLine(const std::vector<TextRun>& runs, QTextLine* out) const {
        auto layout = makeLayout(runs, metricsFor(runs), false, _request.direction);
        layout->beginLayout();
        QTextLine l = layout->createLine();
        if (l.isValid()) l.setLineWidth(kUnbounded);
        layout->endLayout();
        if (out) *out = l;
        return layout;
    }

    // Keeps as much of the tail (first laid out unwrapped) as fits with the ellipsis after it,
    // trailing spaces dropped; the length kept.
    int ellipsize(const std::vector<TextRun>& tailRuns, const QString& tailText, const QTextLine& first, int keep) {
        const TextRun& last = tailRuns.empty() ? _request.runs.back() : tailRuns.back();
        const QFont ef = metricsOf(last.style).font;
        const double ellipsisWidth = QFontMetricsF(ef).horizontalAdvance(kEllipsis) + last.style.letterSpacing;
        if (first.isValid() && first.naturalTextWidth() > _request.maxWidth - ellipsisWidth) {
            // The kept text starts at the left of a left-to-right line, at the right of a
            // right-to-left one.
            const double room = std::max(0.0, _request.maxWidth - ellipsisWidth);
            const double x = _im.rtl ? first.naturalTextWidth() - room : room;
            keep = std::min(keep, first.xToCursor(x, QTextLine::CursorOnCharacter));
        }
        for (;;) {
            int k = keep;
            while (k > 0 && tailText.at(k - 1).isSpace()) --k;
            std::vector<TextRun> cutRuns = sliceRuns(tailRuns, 0, k);
            const ResolvedTextStyle es = cutRuns.empty() ? (tailRuns.empty() ? last.style : tailRuns.front().style) : cutRuns.back().style;
            cutRuns.push_back({QString(kEllipsis), es});
            QTextLine l;
            auto layout = singleLine(cutRuns, &l);
            const double w = l.isValid() ? l.naturalTextWidth() : 0;
            if (w <= _request.maxWidth + 0.5 || keep <= 0) {
                _im.tail = std::move(layout);
                return k;
            }
            --keep;
            if (keep > 0 && tailText.at(keep).isLowSurrogate()) --keep;
        }
    }

    Paragraph& _p;
    Impl& _im;
    ParagraphRequest& _request;  // the paragraph's own copy, with one run at least
    std::vector<RunMetrics> _metrics;
    bool _bounded = false;
    bool _cut = false;
    std::vector<QTextLine> _lines;  // the main layout's lines up to the limit
    double _y = 0, _longest = 0;
};

std::shared_ptr<const Paragraph> Paragraph::build(const ParagraphRequest& request) {
    std::shared_ptr<Paragraph> p(new Paragraph());
    Builder builder(*p, request);
    builder.breakLines();
    builder.placeWholeLines();
    builder.justify();
    builder.cutLastLine();
    builder.finish();
    return p;
}

void Paragraph::paintLine(QPainter& painter, std::size_t i, QPointF at, PaintContext* frame) const {
    Impl& im = *_impl;
    QTextLine line = int(i) < im.mainLines ? im.main->lineAt(int(i)) : im.tail->lineAt(0);
    if (!im.rich && paintCachedLine(painter, line, i, at, frame)) return;
    line.draw(&painter, at);
}

bool Paragraph::paintCachedLine(QPainter& painter, const QTextLine& line, std::size_t i, QPointF at, PaintContext* frame) const {
    // Qt keeps glyphs up to 64 device pixels in its cache and fills the outlines of larger
    // ones for every draw: a page's headline costs more than a row of cards. Smaller glyphs
    // are blended one by one from that cache, where copying a line's image is one blend.
    constexpr double kCachedGlyphs = 64;
    constexpr std::size_t kKept = 4;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || !device_pixels::uniform(painter)) return false;
    const QTransform t = painter.worldTransform();
    const double dpr = painter.device()->devicePixelRatioF();
    const double scale = t.m11() * dpr;
    const double size = _spec.runs.front().style.size;
    const bool large = size * scale >= kCachedGlyphs;
    const QPointF device = t.map(at) * dpr;
    const QPoint pixel(int(std::floor(device.x())), int(std::floor(device.y())));
    const QPointF phase = device - QPointF(pixel);
    const QRgb pen = painter.pen().color().rgba();
    Impl& im = *_impl;
    auto it = std::find_if(im.lines.begin(), im.lines.end(), [&](const Impl::CachedLine& l) {
        return l.line == i && l.scale == scale && l.pen == pen && l.phase == phase;
    });
    if (it == im.lines.end() && !large) {
        // First time painted so: noted, and drawn as glyphs.
        if (im.lines.size() >= kKept) im.lines.erase(im.lines.begin());
        im.lines.push_back({.line = i, .scale = scale, .pen = pen, .phase = phase, .origin = {}, .image = {}});
        return false;
    }
    if (it == im.lines.end() || it->image.isNull()) {
        // The glyphs may reach beyond the line box (a tight line height): a margin of most of
        // the size on every side.
        const QRectF box = line.naturalTextRect().adjusted(-0.6 * size, -0.6 * size, 0.6 * size, 0.6 * size).translated(at);
        const QRectF deviceBox(t.map(box.topLeft()) * dpr, box.size() * scale);
        const QPoint topLeft(int(std::floor(deviceBox.left())), int(std::floor(deviceBox.top())));
        const QSize pixels(int(std::ceil(deviceBox.right())) - topLeft.x(), int(std::ceil(deviceBox.bottom())) - topLeft.y());
        if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > 4 * 1024 * 1024) return false;
        // A line's image is fresh memory, paid in page faults as a new layer is: a row coming
        // to rest before its cards have layers would make the images of all its lines in one
        // frame. Past the frame's budget the line is drawn as glyphs and made when painted so
        // again. Large glyphs, whose outlines Qt fills at every draw, are made regardless.
        const qint64 area = qint64(pixels.width()) * pixels.height();
        if (frame && !frame->takeFreshPixels(area) && !large) return false;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter ip(&image);
            ip.setRenderHints(painter.renderHints());
            ip.setPen(painter.pen());
            ip.setWorldTransform(QTransform(scale, 0, 0, scale, t.dx() * dpr - topLeft.x(), t.dy() * dpr - topLeft.y()));
            line.draw(&ip, at);
        }
        image.setDevicePixelRatio(dpr);
        if (it != im.lines.end()) im.lines.erase(it);
        if (im.lines.size() >= kKept) {
            im.addBytes(-im.lines.front().image.sizeInBytes());
            im.lines.erase(im.lines.begin());
        }
        const qint64 bytes = image.sizeInBytes();
        im.lines.push_back({.line = i, .scale = scale, .pen = pen, .phase = phase, .origin = topLeft - pixel, .image = std::move(image)});
        im.touch();
        im.addBytes(bytes);
        it = im.lines.end() - 1;
    } else {
        im.touch();
        if (it + 1 != im.lines.end()) {
            std::rotate(it, it + 1, im.lines.end());
            it = im.lines.end() - 1;
        }
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(pixel + it->origin) / dpr, it->image);
    painter.restore();
    return true;
}

double Paragraph::alignFactor(TextAlign align) const {
    const bool rtl = _impl->rtl;
    switch (align) {
    case TextAlign::left: return 0;
    case TextAlign::right: return 1;
    case TextAlign::center: return 0.5;
    case TextAlign::end: return rtl ? 0 : 1;
    case TextAlign::start:
    case TextAlign::justify: break;
    }
    return rtl ? 1 : 0;
}

bool Paragraph::isJustified(std::size_t line) const {
    return line < _impl->justified.size() && _impl->justified[line];
}

std::pair<double, double> Paragraph::lineExtent(std::size_t i, double boxWidth, TextAlign align) const {
    const ParagraphLine& l = _lines.at(i);
    const Impl& im = *_impl;
    const bool faded = im.fadeLast && i + 1 == _lines.size();
    if (faded) return {0, std::min(l.width, boxWidth)};
    if (int(i) < im.mainLines && !im.justified.empty()) {
        // Qt placed the lines of a justified paragraph within its width: wrapped ones fill
        // it, the others keep to the start.
        if (isJustified(i)) return {0, boxWidth};
        QTextLine line = im.main->lineAt(int(i));
        const double natural = line.naturalTextWidth();
        return {im.rtl ? std::max(0.0, l.width - natural) : 0.0, natural};
    }
    return {std::max(0.0, boxWidth - l.width) * alignFactor(align), l.width};
}

void Paragraph::paint(QPainter& painter, QPointF origin, double boxWidth, TextAlign align, PaintContext* frame) const {
    const Impl& im = *_impl;
    const double factor = alignFactor(align);
    painter.save();
    if (!im.rich) painter.setPen(im.color);
    for (std::size_t i = 0; i < _lines.size(); ++i) {
        const ParagraphLine& l = _lines[i];
        const bool faded = im.fadeLast && i + 1 == _lines.size();
        if (!faded) {
            // Justified paragraphs are as wide as their lines were laid out (Qt aligns them).
            const double shift = int(i) < im.mainLines && !im.justified.empty() ? 0 : std::max(0.0, boxWidth - l.width) * factor;
            paintLine(painter, i, QPointF(origin.x() + shift, origin.y()), frame);
            continue;
        }
        // The cut line fades out over its last line-height of width (its first, right to
        // left), through a cached mask.
        const QTransform t = painter.worldTransform();
        const double scale = std::max(1e-3, std::hypot(t.m11(), t.m12()) * painter.device()->devicePixelRatioF());
        const QRectF area(origin.x(), origin.y() + l.top, boxWidth, l.height);
        const QSize px = QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale))).expandedTo({1, 1});
        QImage layer = image_pool::takeClear(px);
        {
            QPainter lp(&layer);
            lp.setRenderHints(painter.renderHints());
            lp.scale(scale, scale);
            lp.translate(-area.topLeft());
            lp.setPen(painter.pen());
            // A right-to-left line starts at the right edge and is cut on the left.
            const double natural = im.tail->lineAt(0).naturalTextWidth();
            const double x = im.rtl ? origin.x() + boxWidth - natural : origin.x();
            paintLine(lp, i, QPointF(x, origin.y()), frame);
            lp.resetTransform();
            const double edge = std::clamp(l.height * scale / double(px.width()), 0.0, 1.0);
            const std::vector<fade_mask::Stop> stops =
                im.rtl ? std::vector<fade_mask::Stop>{{0, 0}, {edge, 1}} : std::vector<fade_mask::Stop>{{1 - edge, 1}, {1, 0}};
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.drawImage(0, 0, fade_mask::mask(px, Alignment::centerLeft(), Alignment::centerRight(), stops));
        }
        painter.drawImage(QRectF(area.topLeft(), QSizeF(px.width() / scale, px.height() / scale)), layer);
        image_pool::give(std::move(layer));
    }
    painter.restore();
}

TextMetrics measureText(const QString& text, const TextStyle& style, double maxWidth, int maxLines, TextOverflow overflow) {
    ParagraphRequest request;
    request.runs.push_back({text, style.resolve()});
    request.maxWidth = maxWidth;
    request.maxLines = maxLines;
    request.overflow = overflow;
    auto p = Paragraph::layout(request);
    return {p->size(), p->lineCount(), p->didExceedMaxLines(), p->firstBaseline()};
}

}  // namespace ui

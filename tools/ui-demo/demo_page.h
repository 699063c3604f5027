#pragma once
// The demo page of the view toolkit (also the home-like page of the UI benchmark): a hero
// with a gradient, title and meta text, and rows of poster cards with images, shadows,
// gradients, icons and text. Rows and the page are culling lists: only what is inside them
// paints, as the lazy lists of the app do.
#include "platform/ui/ui.h"

#include <QPainter>

namespace demo {

inline const QByteArray kStar =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='currentColor' stroke-width='2.2' "
    "stroke-linecap='round' stroke-linejoin='round'><path fill='#FFC53D' stroke='none' d='M12 2.5l2.9 6 6.6.9-4.8 4.6 "
    "1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5-4.8-4.6 6.6-.9z'/></svg>";
inline const QByteArray kHeart =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='currentColor' stroke-width='2.2' "
    "stroke-linecap='round' stroke-linejoin='round'><path fill='#FF3B47' stroke='#FF3B47' d='M12 20.5s-7.5-4.6-9.3-9.2"
    "C1.5 8 3.4 4.5 7 4.5c2 0 3.4 1.1 5 3 1.6-1.9 3-3 5-3 3.6 0 5.5 3.5 4.3 6.8-1.8 4.6-9.3 9.2-9.3 9.2z'/></svg>";
inline const QByteArray kPlay =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='currentColor' stroke-width='2.2' "
    "stroke-linecap='round' stroke-linejoin='round'><path fill='currentColor' stroke='none' d='M7 4.5v15l14-7.5z'/></svg>";

// A list that lays its children out along an axis with a gap and paints (and hits) only
// those inside its own box.
class RenderCullList : public ui::RenderBox {
public:
    void setAxis(ui::Axis v) { setLayoutValue(_axis, v); }
    void setGap(double v) { setLayoutValue(_gap, v); }
    void paint(ui::PaintContext& context, QPointF offset) override {
        QPainter& p = context.painter();
        p.save();
        p.setClipRect(QRectF(offset, size()).adjusted(-40, -40, 40, 40), Qt::IntersectClip);
        const QRectF box(QPointF(), size());
        for (ui::RenderBox* c : children()) {
            const QRectF r = c->paintOverflow().inflate(QRectF(c->offset(), c->size()));
            if (r.intersects(box)) context.paintChild(*c, offset + c->offset());
        }
        p.restore();
    }

protected:
    void performLayout() override {
        const bool h = _axis == ui::Axis::horizontal;
        double at = 0, cross = 0;
        const ui::BoxConstraints inner = h ? ui::BoxConstraints{0, ui::kInfinity, 0, constraints().maxHeight}
                                           : ui::BoxConstraints{0, constraints().maxWidth, 0, ui::kInfinity};
        for (ui::RenderBox* c : children()) {
            c->layout(inner);
            c->setOffset(h ? QPointF(at, 0) : QPointF(0, at));
            at += (h ? c->size().width() : c->size().height()) + _gap;
            cross = std::max(cross, h ? c->size().height() : c->size().width());
        }
        setSize(h ? QSizeF(constraints().maxWidth, cross) : QSizeF(cross, constraints().maxHeight));
    }

private:
    ui::Axis _axis = ui::Axis::horizontal;
    double _gap = 0;
};

struct CullList {
    ui::Key key;
    ui::Axis axis = ui::Axis::horizontal;
    double gap = 0;
    ui::Views children;
    using Box = RenderCullList;
    void update(RenderCullList& b) const {
        b.setAxis(axis);
        b.setGap(gap);
    }
};

// Artwork standing in for a poster: a diagonal gradient with a circle, at a given width.
// Opaque, as a decoded JPEG poster is.
inline QImage artwork(int index, int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor::fromHsv((index * 37) % 360, 170, 210));
    g.setColorAt(1, QColor::fromHsv((index * 37 + 80) % 360, 200, 90));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 255, 255, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(width * 0.7, height * 0.3), width * 0.35, width * 0.35);
    return img;
}

inline QString posterUrl(int row, int col) {
    return QStringLiteral("http://127.0.0.1/art/") + QString::number(row) + u'-' + QString::number(col) + QStringLiteral(".jpg");
}

// Puts every poster of the page into the image cache, as loads would.
inline void preloadArtwork(int rows, int cols) {
    ui::ImageCache::shared().setMaxCount(std::max(ui::ImageCache::shared().maxCount(), rows * cols));
    ui::ImageCache::shared().setMaxBytes(qint64(rows) * cols * 360 * 540 * 4 + (1 << 20));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) ui::ImageCache::shared().put({posterUrl(r, c), 360}, artwork(r * cols + c, 360, 540));
}

struct PosterCardView {
    ui::Key key;
    QString title;
    QString meta;
    QString rating;
    QString image;
    bool focused = false;
    bool favourite = false;
    ui::ViewPtr build(ui::BuildContext&) const {
        // The two shadow lists (and how far they reach) are the same for every card.
        static const std::vector<ui::BoxShadow> kRest{{.color = QColor(0, 0, 0, 153), .offset = {0, 8}, .blur = 16}};
        static const std::vector<ui::BoxShadow> kFocused{{.color = QColor(0, 0, 0, 153), .offset = {0, 8}, .blur = 16},
                                                         {.color = Qt::white, .spread = 8},
                                                         {.color = QColor(0xFF0A0C10), .spread = 4}};
        static const ui::Insets kRestOverflow = ui::BoxDecoration{.shadows = kRest}.overflow();
        static const ui::Insets kFocusedOverflow = ui::BoxDecoration{.shadows = kFocused}.overflow();
        const std::vector<ui::BoxShadow>& shadows = focused ? kFocused : kRest;
        ui::Views layers{
            ui::NetworkImage{.url = image, .cacheWidth = 360, .fit = ui::BoxFit::cover,
                             .placeholder = ui::Center{.child = ui::Text{.text = title.left(2).toUpper(),
                                                                         .style = {.size = 40, .weight = 800, .height = 1.2}}}},
            ui::Positioned{.left = 0, .right = 0, .bottom = 0, .height = 110,
                           .child = ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{
                                                                        .begin = ui::Alignment::topCenter(),
                                                                        .end = ui::Alignment::bottomCenter(),
                                                                        .colors = {QColor(0, 0, 0, 0), QColor(0, 0, 0, 199)}}}}},
            ui::Positioned{.left = 14, .right = 14, .bottom = 14, .height = 6,
                           .child = ui::DecoratedBox{.decoration = {.color = QColor(255, 255, 255, 77), .radius = ui::BorderRadius::all(3)},
                                                     .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = {
                                                         ui::Expanded{.flex = 4, .child = ui::DecoratedBox{.decoration = {.color = QColor(0xFF2E7BFF), .radius = ui::BorderRadius::all(3)}}},
                                                         ui::Expanded{.flex = 6, .child = ui::SizedBox{}}}}}},
        };
        if (favourite)
            layers.push_back(ui::Positioned{.top = 12, .right = 12, .width = 40, .height = 40,
                                            .child = ui::DecoratedBox{.decoration = {.color = QColor(10, 12, 16, 184), .shape = ui::BoxShape::circle},
                                                                      .child = ui::Center{.child = ui::SvgPicture{.markup = kHeart, .size = {22, 22}}}}});
        const ui::Insets& overflow = focused ? kFocusedOverflow : kRestOverflow;
        return ui::RepaintBoundary{.overflow = overflow, .child = ui::Column{
            .mainAxisSize = ui::MainAxisSize::min,
            .crossAxisAlignment = ui::CrossAxisAlignment::start,
            .children = {
                ui::SizedBox{.width = 200, .height = 300,
                             .child = ui::DecoratedBox{.decoration = {.color = QColor(0xFF1A1E27), .radius = ui::BorderRadius::all(14), .shadows = shadows},
                                                       .child = ui::ClipRRect{.radius = ui::BorderRadius::all(14),
                                                                              .child = ui::Stack{.fit = ui::StackFit::expand, .children = layers}}}},
                ui::SizedBox{.height = 16},
                ui::SizedBox{.width = 200, .child = ui::Text{.text = title, .style = {.size = 22, .weight = 700, .height = 1.2},
                                                             .maxLines = 1, .overflow = ui::TextOverflow::ellipsis}},
                ui::SizedBox{.height = 10},
                ui::Row{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::center, .gap = 4,
                        .children = {ui::Text{.text = meta + QStringLiteral(" · "), .style = {.size = 20, .color = QColor(0xFFC4C8D0), .height = 1.2, .tabular = true}},
                                     ui::SvgPicture{.markup = kStar, .size = {20, 20}},
                                     ui::Text{.text = rating, .style = {.size = 20, .color = QColor(0xFFC4C8D0), .height = 1.2, .tabular = true}}}},
            }}};
    }
};

// A card with its own state (the focus ring), as a focusable card of the app keeps.
struct CardSlot {
    ui::Key key;
    PosterCardView card;
    std::unique_ptr<ui::StateBase> createState() const;
};
class CardSlotState final : public ui::State<CardSlot> {
public:
    bool focused = false;
    ui::ViewPtr build(ui::BuildContext&) override {
        PosterCardView c = view().card;
        c.focused = c.focused || focused;
        return c;
    }
};
inline std::unique_ptr<ui::StateBase> CardSlot::createState() const { return std::make_unique<CardSlotState>(); }

struct HomeRows {
    ui::Key key;
    int rows = 10;
    int cols = 40;
    int focusedRow = -1, focusedCol = -1;
    int version = 0;
    ui::ViewPtr build(ui::BuildContext&) const;
};

inline const char* kTitles[] = {"The Long Night", "Harbour Lights", "Northern Line", "A Quiet Orbit", "Paper Moons",
                                "Glass Cities", "The Last Ferry", "Wild Meridian", "Copperfield Road", "Silent Tide"};

// What a card shows, as a catalogue would hand it over (made once, not per build).
struct CardData {
    ui::Key key;
    QString title, meta, rating, image;
};

inline const CardData& cardData(int r, int c) {
    static std::vector<std::vector<CardData>> table;
    while (int(table.size()) <= r) table.emplace_back();
    auto& row = table[std::size_t(r)];
    while (int(row.size()) <= c) {
        const int k = int(row.size());
        row.push_back({.key = ui::Key(QStringLiteral("card-") + QString::number(r) + u'-' + QString::number(k)),
                       .title = QString::fromUtf8(kTitles[(r + k) % 10]) + u' ' + QString::number(k + 1),
                       .meta = QString::number(1990 + (r * 7 + k) % 35) + QStringLiteral(" · Drama"),
                       .rating = QString::number(5 + (k % 5)) + u',' + QString::number((r + k) % 10),
                       .image = posterUrl(r, k)});
    }
    return row[std::size_t(c)];
}

inline ui::ViewPtr HomeRows::build(ui::BuildContext&) const {
    ui::Views rowViews;
    rowViews.reserve(std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
        ui::Views cards;
        cards.reserve(std::size_t(cols));
        for (int c = 0; c < cols; ++c) {
            const CardData& d = cardData(r, c);
            cards.push_back(CardSlot{.key = d.key,
                                     .card = PosterCardView{.title = d.title, .meta = d.meta, .rating = d.rating, .image = d.image,
                                                            .focused = r == focusedRow && c == focusedCol, .favourite = c % 7 == 3}});
        }
        rowViews.push_back(ui::Column{
            .key = ui::Key(r),
            .mainAxisSize = ui::MainAxisSize::min,
            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .gap = 20,
            .children = {ui::Padding{.padding = {96, 0, 0, 0},
                                     .child = ui::Text{.text = QStringLiteral("Row %1 · Because you watched %2").arg(r + 1).arg(QString::fromUtf8(kTitles[r % 10])),
                                                       .style = {.size = 30, .weight = 800, .height = 1.2}}},
                         ui::SizedBox{.height = 400,
                                      .child = ui::Padding{.padding = {96, 12, 0, 0}, .child = CullList{.axis = ui::Axis::horizontal, .gap = 24, .children = std::move(cards)}}}}});
    }
    ui::ViewPtr hero = ui::RepaintBoundary{.child = ui::SizedBox{
        .height = 420,
        .child = ui::DecoratedBox{
            .decoration = {.gradient = ui::LinearGradient{.begin = ui::Alignment::topLeft(), .end = ui::Alignment::bottomRight(),
                                                          .colors = {QColor(0xFF2E7BFF), QColor(0xFF6A2EFF), QColor(0xFF0A0C10)},
                                                          .stops = {0, 0.45, 1}}},
            .child = ui::Stack{.children = {
                ui::Positioned{.top = -160, .right = -120, .width = 640, .height = 640,
                               .child = ui::DecoratedBox{.decoration = {.gradient = ui::RadialGradient{.colors = {QColor(255, 255, 255, 70), QColor(255, 255, 255, 0)}},
                                                                        .shape = ui::BoxShape::circle}}},
                ui::Positioned{.left = 96, .top = 96, .right = 700,
                               .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .gap = 18, .children = {
                                   ui::DecoratedBox{.decoration = {.color = QColor(0xFFE0212F), .radius = ui::BorderRadius::all(8)},
                                                    .child = ui::Padding{.padding = ui::Insets::symmetric(14, 6),
                                                                         .child = ui::Text{.text = "LIVE", .style = {.size = 20, .weight = 800, .letterSpacing = 1.5}}}},
                                   ui::Text{.text = "Harbour Lights", .style = {.size = 72, .weight = 800, .height = 1.0}},
                                   ui::Text{.text = "A lighthouse keeper finds a signal nobody else can hear, and follows it across three winters, "
                                                    "two oceans and one very stubborn cat. Long synopses are cut after two lines with an ellipsis.",
                                            .style = {.size = 24, .weight = 500, .color = QColor(0xFFC4C8D0), .height = 1.35},
                                            .maxLines = 2, .overflow = ui::TextOverflow::ellipsis},
                                   ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 16, .children = {
                                       ui::DecoratedBox{.decoration = {.color = Qt::white, .radius = ui::BorderRadius::all(38),
                                                                       .shadows = {{.color = QColor(0, 0, 0, 128), .offset = {0, 6}, .blur = 14}}},
                                                        .child = ui::Padding{.padding = ui::Insets::symmetric(34, 20),
                                                                             .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::center, .gap = 12, .children = {
                                                                                 ui::SvgPicture{.markup = kPlay, .size = {30, 30}, .color = QColor(0xFF0A0C10)},
                                                                                 ui::Text{.text = "Play", .style = {.size = 25, .weight = 700, .color = QColor(0xFF0A0C10), .height = 1.0}}}}}},
                                       ui::Text{.text = "2024 · 1 h 52 min · 00:00 / 11:11", .style = {.size = 24, .weight = 600, .height = 1.0, .tabular = true}}}}}}}}}}}};
    ui::Views all{hero};
    for (auto& v : rowViews) all.push_back(v);
    return ui::DecoratedBox{.decoration = {.color = QColor(0xFF0A0C10)},
                            .child = CullList{.axis = ui::Axis::vertical, .gap = 28, .children = std::move(all)}};
}

}  // namespace demo

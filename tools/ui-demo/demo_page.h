#pragma once
// The demo page of the view toolkit, built the way a screen is built (also the page of the UI
// benchmarks): a top bar with tabs and a clock over a vertical scroll view that holds a hero
// (a backdrop under its fades, title, synopsis and buttons) and rows of lazy horizontal lists
// of focusable poster cards with images, shadows, a shade, a progress bar and text. Nothing
// on it is placed for speed: boundaries, culling and caching come from the toolkit.
#include "platform/ui/animated_views.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/lazy_list.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"

#include <QPainter>
#include <chrono>

namespace demo {

using namespace std::chrono_literals;

inline const QByteArray kStar =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='#FFC53D' d='M12 2.5l2.9 6 6.6.9-4.8 4.6 "
    "1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5-4.8-4.6 6.6-.9z'/></svg>";
inline const QByteArray kPlay =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='currentColor' d='M7 4.5v15l14-7.5z'/></svg>";

inline const QColor kPage(0xFF0A0C10);
inline const QColor kCard(0xFF1A1E27);
inline const QColor kMuted(0xFFC4C8D0);
inline const QColor kAccent(0xFF2E7BFF);

// Artwork standing in for a decoded JPEG: a diagonal gradient with a circle. Opaque.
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
inline QString backdropUrl() { return QStringLiteral("http://127.0.0.1/art/backdrop.jpg"); }

constexpr int kPosterWidth = 200, kPosterHeight = 300;

// Puts every poster and the backdrop into the image cache at the widths the cards ask for, as
// the loads of a running program would have.
inline void preloadArtwork(int rows, int cols) {
    ui::ImageCache& cache = ui::ImageCache::shared();
    cache.setMaxCount(std::max(cache.maxCount(), rows * cols + 8));
    cache.setMaxBytes(qint64(rows) * cols * kPosterWidth * kPosterHeight * 4 + 1920 * 1080 * 4 + (4 << 20));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) cache.put({posterUrl(r, c), kPosterWidth}, artwork(r * cols + c, kPosterWidth, kPosterHeight));
    cache.put({backdropUrl(), 1920}, artwork(7, 1920, 1080));
}

inline const char* kTitles[] = {"The Long Night", "Harbour Lights", "Northern Line", "A Quiet Orbit", "Paper Moons",
                                "Glass Cities", "The Last Ferry", "Wild Meridian", "Copperfield Road", "Silent Tide"};

// What a card shows, as a catalogue hands it over.
struct CardData {
    QString title, meta, rating, image;
    double progress = 0;
    bool operator==(const CardData&) const = default;
};

inline CardData cardData(int r, int c) {
    return {.title = QString::fromUtf8(kTitles[(r + c) % 10]) + u' ' + QString::number(c + 1),
            .meta = QString::number(1990 + (r * 7 + c) % 35) + QStringLiteral(" · Drama"),
            .rating = QString::number(5 + (c % 5)) + u',' + QString::number((r + c) % 10),
            .image = posterUrl(r, c),
            .progress = c % 3 == 0 ? 0.4 : 0};
}

// A focusable poster card: the highlight (ring and shadow) fades in over 120 ms and the card
// grows a little, while the row reveals it.
struct PosterCard {
    ui::Key key;
    CardData data;
    std::unique_ptr<ui::StateBase> createState() const;
};

class PosterCardState final : public ui::State<PosterCard> {
public:
    bool focused = false;
    ui::ViewPtr build(ui::BuildContext&) override {
        const CardData& d = view().data;
        static const std::vector<ui::BoxShadow> kRest{{.color = QColor(0, 0, 0, 153), .offset = {0, 8}, .blur = 16}};
        static const std::vector<ui::BoxShadow> kFocused{{.color = QColor(0, 0, 0, 153), .offset = {0, 8}, .blur = 16},
                                                         {.color = Qt::white, .spread = 6}};
        ui::Views layers{
            ui::NetworkImage{.url = d.image, .cacheWidth = kPosterWidth, .fit = ui::BoxFit::cover,
                             .placeholder = ui::Center{.child = ui::Text{.text = d.title.left(2).toUpper(), .style = {.size = 40, .weight = 800}}}},
            ui::Positioned{.left = 0, .right = 0, .bottom = 0, .height = 110,
                           .child = ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{
                                                         .begin = ui::Alignment::topCenter(), .end = ui::Alignment::bottomCenter(),
                                                         .colors = {QColor(0, 0, 0, 0), QColor(0, 0, 0, 199)}}}}},
        };
        if (d.progress > 0)
            layers.push_back(ui::Positioned{
                .left = 14, .right = 14, .bottom = 14, .height = 6,
                .child = ui::DecoratedBox{.decoration = {.color = QColor(255, 255, 255, 77), .radius = ui::BorderRadius::all(3)},
                                          .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = {
                                              ui::Expanded{.flex = int(d.progress * 10), .child = ui::DecoratedBox{.decoration = {.color = kAccent, .radius = ui::BorderRadius::all(3)}}},
                                              ui::Expanded{.flex = 10 - int(d.progress * 10), .child = ui::SizedBox{}}}}}});
        return ui::Focus{
            .debugLabel = d.title,
            .onFocusChange = [this](bool f) { setState([&] { focused = f; }); },
            .reveal = ui::RevealPolicy{.scrollOnFocus = true, .ifHidden = true, .alignment = 0},
            .child = ui::Column{
                .mainAxisSize = ui::MainAxisSize::min,
                .crossAxisAlignment = ui::CrossAxisAlignment::start,
                .children = {
                    ui::AnimatedScale{.scale = focused ? 1.04 : 1.0, .duration = 120ms, .curve = ui::Curve::easeOutCubic(),
                                      .child = ui::AnimatedDecoratedBox{
                                          .decoration = {.color = kCard, .radius = ui::BorderRadius::all(14), .shadows = focused ? kFocused : kRest},
                                          .duration = 120ms, .curve = ui::Curve::easeOutCubic(),
                                          .child = ui::SizedBox{.width = kPosterWidth, .height = kPosterHeight,
                                                                .child = ui::ClipRRect{.radius = ui::BorderRadius::all(14),
                                                                                       .child = ui::Stack{.fit = ui::StackFit::expand, .children = layers}}}}},
                    ui::SizedBox{.height = 16},
                    ui::SizedBox{.width = kPosterWidth, .child = ui::Text{.text = d.title, .style = {.size = 22, .weight = 700, .height = 1.2},
                                                                          .maxLines = 1, .overflow = ui::TextOverflow::ellipsis}},
                    ui::SizedBox{.height = 8},
                    ui::Row{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::center, .gap = 4,
                            .children = {ui::Text{.text = d.meta + QStringLiteral(" · "), .style = {.size = 20, .color = kMuted, .height = 1.2, .tabular = true}},
                                         ui::SvgPicture{.markup = kStar, .size = {20, 20}},
                                         ui::Text{.text = d.rating, .style = {.size = 20, .color = kMuted, .height = 1.2, .tabular = true}}}},
                }}};
    }
};
inline std::unique_ptr<ui::StateBase> PosterCard::createState() const { return std::make_unique<PosterCardState>(); }

inline QString cardKey(int row, int col) { return QStringLiteral("card-") + QString::number(row) + u'-' + QString::number(col); }

// A row: its title over a lazy horizontal list of cards.
inline ui::ViewPtr cardRow(int r, int cols, int version) {
    return ui::Column{
        .key = ui::Key(r),
        .mainAxisSize = ui::MainAxisSize::min,
        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
        .gap = 8,
        .children = {ui::Padding{.padding = {96, 0, 0, 0},
                                 .child = ui::Text{.text = QStringLiteral("Because you watched ") + QString::fromUtf8(kTitles[r % 10]),
                                                   .style = {.size = 30, .weight = 800, .height = 1.2}}},
                     ui::SizedBox{.height = 420,
                                  .child = ui::ListView{.key = ui::Key(QStringLiteral("row-") + QString::number(r)),
                                                        .axis = ui::Axis::horizontal,
                                                        .itemCount = cols,
                                                        .itemBuilder = [r, version](ui::BuildContext&, int c) -> ui::ViewPtr {
                                                            CardData d = cardData(r, c);
                                                            if (version % 2) d.meta += u' ';
                                                            return PosterCard{.key = cardKey(r, c), .data = d};
                                                        },
                                                        .itemExtent = kPosterWidth,
                                                        .spacing = 24,
                                                        .padding = {96, 24, 96, 24}}}}};
}

// The hero: the backdrop under its fades (to the left for the text, to the page at the foot),
// the title, meta line, synopsis and buttons.
inline ui::ViewPtr hero() {
    return ui::SizedBox{
        .height = 760,
        .child = ui::Stack{.fit = ui::StackFit::expand, .children = {
            ui::AnimatedSwitcher{.duration = 300ms,
                                 .child = ui::NetworkImage{.key = ui::Key(backdropUrl()), .url = backdropUrl(), .cacheWidth = 1920, .fit = ui::BoxFit::cover}},
            ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{.begin = ui::Alignment::centerLeft(), .end = ui::Alignment::centerRight(),
                                                                         .colors = {QColor(10, 12, 16, 240), QColor(10, 12, 16, 150), QColor(10, 12, 16, 0)},
                                                                         .stops = {0, 0.4, 0.75}}}},
            ui::Positioned{.left = 0, .right = 0, .bottom = 0, .height = 320,
                           .child = ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{.begin = ui::Alignment::topCenter(), .end = ui::Alignment::bottomCenter(),
                                                                                                 .colors = {QColor(10, 12, 16, 0), kPage}}}}},
            ui::Positioned{.left = 96, .top = 200, .width = 900,
                           .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .gap = 18, .children = {
                               ui::Text{.text = "Harbour Lights", .style = {.size = 72, .weight = 800, .height = 1.0}},
                               ui::Text{.text = "2024 · Drama · 1 h 52 min", .style = {.size = 24, .weight = 600, .color = kMuted, .height = 1.2, .tabular = true}},
                               ui::Text{.text = "A lighthouse keeper finds a signal nobody else can hear, and follows it across three winters, "
                                                "two oceans and one very stubborn cat. Long synopses are cut after two lines with an ellipsis.",
                                        .style = {.size = 24, .weight = 500, .color = kMuted, .height = 1.35}, .maxLines = 2, .overflow = ui::TextOverflow::ellipsis},
                               ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 16, .children = {
                                   ui::DecoratedBox{.decoration = {.color = Qt::white, .radius = ui::BorderRadius::all(38),
                                                                   .shadows = {{.color = QColor(0, 0, 0, 128), .offset = {0, 6}, .blur = 14}}},
                                                    .child = ui::Padding{.padding = ui::Insets::symmetric(34, 18), .child = ui::Row{
                                                        .mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::center, .gap = 12, .children = {
                                                            ui::SvgPicture{.markup = kPlay, .size = {28, 28}, .color = kPage},
                                                            ui::Text{.text = "Play", .style = {.size = 25, .weight = 700, .color = kPage, .height = 1.0}}}}}},
                                   ui::DecoratedBox{.decoration = {.color = QColor(255, 255, 255, 40), .radius = ui::BorderRadius::all(38)},
                                                    .child = ui::Padding{.padding = ui::Insets::symmetric(34, 18),
                                                                         .child = ui::Text{.text = "Details", .style = {.size = 25, .weight = 700, .height = 1.0}}}}}}}}}}}};
}

// The top bar: the logo, tabs and a clock over a shade.
inline ui::ViewPtr topBar() {
    ui::Views tabs;
    for (const char* name : {"Home", "Live", "Films", "Series", "Search"})
        tabs.push_back(ui::Padding{.padding = ui::Insets::symmetric(20, 10),
                                   .child = ui::Text{.text = QString::fromUtf8(name), .style = {.size = 24, .weight = 700, .height = 1.2}}});
    return ui::SizedBox{
        .height = 120,
        .child = ui::DecoratedBox{
            .decoration = {.gradient = ui::LinearGradient{.begin = ui::Alignment::topCenter(), .end = ui::Alignment::bottomCenter(),
                                                          .colors = {QColor(10, 12, 16, 220), QColor(10, 12, 16, 0)}}},
            .child = ui::Padding{.padding = {96, 30, 96, 0}, .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::start, .children = {
                ui::Text{.text = "KORVANE", .style = {.size = 30, .weight = 800, .letterSpacing = 2, .height = 1.2}},
                ui::SizedBox{.width = 60},
                ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = tabs},
                ui::Spacer{},
                ui::Text{.text = "21:45", .style = {.size = 26, .weight = 700, .height = 1.2, .tabular = true}}}}}}};
}

// The home page; version changes every card's data (a refreshed catalogue).
struct HomePage {
    ui::Key key;
    int rows = 10;
    int cols = 40;
    ui::ScrollController* controller = nullptr;
    int version = 0;
    ui::ViewPtr build(ui::BuildContext&) const {
        ui::Views sections{hero()};
        for (int r = 0; r < rows; ++r) sections.push_back(cardRow(r, cols, version));
        return ui::DecoratedBox{
            .decoration = {.color = kPage},
            .child = ui::Stack{.fit = ui::StackFit::expand, .children = {
                ui::ScrollView{.controller = controller, .padding = {0, 0, 0, 96},
                               .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                   .gap = 28, .children = std::move(sections)}},
                ui::Positioned{.left = 0, .top = 0, .right = 0, .child = topBar()}}}};
    }
};

}  // namespace demo

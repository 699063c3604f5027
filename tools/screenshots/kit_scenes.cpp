// Scenes of the cards, the meta line and every state of the update prompt. Artwork is drawn
// into the image cache under addresses nothing serves, so the pictures need no network.
#include "platform/async/async.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/ui.h"
#include "tools/screenshots/scenes.h"
#include "ui/kit/meta_line.h"
#include "ui/kit/poster_card.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_badge.h"
#include "ui/kit/wide_card.h"
#include "ui/update/update.h"

#include <QPainter>

using namespace std::chrono_literals;

namespace shots {

namespace {

// Two groups of scenes are built here: one page of cards in fixed variations, and the update
// prompt in each of its states. For the cards, art and logo paint pictures and store them in the
// shared image cache, and cardsPage then refers to them by address. For the prompt, promptScene
// turns a PromptSetup into the actions the prompt calls, opens it over a backdrop and presses
// Enter as often as asked. shotDownload and ShotInstaller give the prepared answers that lead it
// into the wanted state, and no file is downloaded or installed.
QString art(const QString& name, int w, int h, int hue) {
    const QString url = QStringLiteral("http://art.invalid/%1.jpg").arg(name);
    // A new QImage has undefined pixels. That is harmless here because the gradient fills the
    // whole rectangle before anything else is drawn.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor::fromHsv(hue, 150, 210));
    // The lower colour is 40 degrees further round the colour wheel. The remainder keeps it in the
    // range fromHsv accepts: a hue of 330 becomes 10, not 370.
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 190, 90));
    QPainter p(&img);
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    // Both radii come from the width, so the shape stays a circle on a tall poster. At 360 by 540
    // it is centred at 252, 162 with a radius of about 79.
    p.drawEllipse(QPointF(w * 0.7, h * 0.3), w * 0.22, w * 0.22);
    // Painting has to end before the image is handed on, as the painter still holds it until then.
    p.end();
    // The width is part of the cache key, so a picture is found only under the width it was stored
    // with: 360 for posters and 640 for wide cards.
    ui::ImageCache::shared().put({url, w}, img);
    return url;
}

// Unlike art, this leaves most of the picture transparent, as channel logos often are, so the
// card's own background shows around the white plate.
QString logo(const QString& name) {
    const QString url = QStringLiteral("http://art.invalid/%1.png").arg(name);
    QImage img(240, 135, QImage::Format_ARGB32_Premultiplied);
    // The fill is needed because the drawing covers only part of the image. Without it the rest
    // would show undefined pixels.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(30, 30, 180, 75), 18, 18);
    p.setBrush(QColor(0xE0, 0x21, 0x2F));
    p.drawEllipse(QPointF(72, 67), 22, 22);
    p.end();
    // The key's width is the image's own 240, so the two must change together.
    ui::ImageCache::shared().put({url, 240}, img);
    return url;
}

ui::ViewPtr label(const QString& text) {
    return ui::Text{.text = text, .style = kit::t(18, {.color = C::muted, .w = 600})};
}

// The pictures are stored before the cards that name them are made, so they are ready at the first
// build. Each call paints them again under the same keys.
ui::ViewPtr cardsPage() {
    // Posters are two by three and wide pictures sixteen by nine. The last number is the hue,
    // which tells the pictures apart.
    const QString p1 = art("p1", 360, 540, 210), p2 = art("p2", 360, 540, 20), p3 = art("p3", 360, 540, 280),
                  w1 = art("w1", 640, 360, 160), w2 = art("w2", 640, 360, 330);
    const QString l1 = logo("l1");
    // Between them the cards carry the awkward values: a blank part in the meta list, a rating of
    // 0, no rating, no image address, an ftp address, and a progress of 0.0 beside cards that set
    // none. The first is wrapped in a key so that focusUnder can find it.
    ui::Views posters = {
        ui::keyed("poster-focused", PosterCard{.image = p1, .title = "Duna: Parte Dois", .meta = {"2024", "Ficção"}, .rating = "8.46"}),
        PosterCard{.image = p2, .title = "O Último Voo do Inverno Longo", .meta = {"2019", "", "Drama"}, .rating = "0"},
        PosterCard{.image = "", .title = "Cidade de Vidro", .meta = {"2021"}, .rating = "6.9"},
        PosterCard{.image = p3, .title = "Maré Silenciosa", .meta = {}, .rating = "", .progress = 0.62},
        PosterCard{.image = p2, .title = "Linha Norte", .meta = {"2018"}, .rating = "7", .progress = 0.0, .favourite = true},
        PosterCard{.image = "ftp://art.invalid/x.jpg", .title = "Papel e Lua", .meta = {"2015", "Comédia"}, .favourite = true},
    };
    // The third card is a logo card with no picture and no subtitle, and the last has a title too
    // long for its width. The key on the first serves the second cards scene.
    ui::Views wides = {
        ui::keyed("wide-focused", WideCard{.image = w1, .title = "T1 E3 · O Porto", .subtitle = "42 min", .progress = 0.35}),
        WideCard{.image = l1, .title = "Canal Norte HD", .subtitle = "Agora: Jornal da Noite", .logo = true,
                 .badge = V2Badge{.text = "AO VIVO", .kind = BadgeKind::live}},
        WideCard{.image = "", .title = "Esporte Total 2", .subtitle = "", .logo = true, .badge = V2Badge{.text = "FHD", .kind = BadgeKind::glass}},
        WideCard{.image = w2, .title = "Um título bem comprido que não cabe na largura do cartão", .subtitle = "Continuar assistindo"},
    };
    // The lines cover a blank part in the middle, a rating of 0, a rating with no parts before it,
    // and a size other than the default.
    ui::Views metas = {
        MetaLine{.parts = {"2019", "", "Drama", "2h 05min"}, .rating = "7.46"},
        MetaLine{.parts = {"2023"}, .rating = "0"},
        MetaLine{.parts = {}, .rating = "9"},
        MetaLine{.parts = {"2024", "Ação"}, .rating = "8.1", .size = 24},
    };
    return ui::DecoratedBox{
        .decoration = {.color = C::bg},
        .child = ui::Padding{.padding = ui::Insets{72, 48, 72, 0},
                             .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                 .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                 .children = {
                                                     label("PosterCard"), ui::SizedBox{.height = 16},
                                                     ui::Row{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                             .gap = 24, .children = std::move(posters)},
                                                     ui::SizedBox{.height = 36}, label("WideCard"), ui::SizedBox{.height = 16},
                                                     ui::Row{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                             .gap = 24, .children = std::move(wides)},
                                                     ui::SizedBox{.height = 36}, label("MetaLine"), ui::SizedBox{.height = 12},
                                                     ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 48, .children = std::move(metas)},
                                                 }}}};
}

// The key sits on a wrapper, while the focus belongs to an element somewhere below it, so the
// descendants are searched for one with a focus node. If the key is not on the page, the focus
// stays where it was.
void focusUnder(ui::Tester& t, const char* key) {
    if (ui::Element* e = t.element(ui::Finder::byKey(QString::fromLatin1(key))))
        e->visitDescendants([](ui::Element& d) {
            if (d.focusNode()) {
                d.focusNode()->requestFocus();
                return false;
            }
            return true;
        });
}

// A backdrop under the prompt, as a phase screen would be.
ui::ViewPtr backdrop() {
    return ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{.begin = ui::Alignment::topLeft(),
                                                                          .end = ui::Alignment::bottomRight(),
                                                                          .colors = {QColor(0x1A, 0x22, 0x38), C::bg}}},
                            .child = ui::SizedBox{}};
}

// The prompt's world in one scene: answers of the download and the installer.
struct PromptSetup {
    // kitScenes sets these fields by name, and C++ requires such initializers to follow the order
    // of declaration, so moving a field can break the build there. The defaults describe an
    // optional update whose download and installation both succeed.
    bool required = false;
    bool manual = false;
    bool restarts = true;
    bool downloadOk = true;
    // This wins over downloadOk, because shotDownload tests it first and then never gets as far as
    // a result.
    bool hangDownload = false;
    bool can = true;
    bool installs = true;
    int presses = 1;  // OK presses on the first button
};

// The answers are plain fields that promptScene sets before it hands the installer over. Each task
// finishes without waiting for anything, so the prompt moves on as soon as it asks.
struct ShotInstaller final : UpdateInstaller {
    bool can = true, installs = true;
    QCoro::Task<bool> canInstall() const override { co_return can; }
    // The path is ignored and nothing is run. The answer alone decides between the installing and
    // failed states.
    QCoro::Task<bool> install(QString) const override { co_return installs; }
    // The answer is false in every scene, so no system settings are opened.
    QCoro::Task<bool> openInstallSettings() const override { co_return false; }
};

// The setup is taken by value because a coroutine can outlive its caller, and a reference might
// then point to nothing.
QCoro::Task<std::optional<QString>> shotDownload(PromptSetup s, std::function<void(double)> progress) {
    // One report of 37.9 percent is made before any result. In the hanging download it is also the
    // last, so the picture shows that figure.
    if (progress) progress(0.379);
    if (s.hangDownload) {
        // Nothing ever fulfils this promise, so the coroutine stays suspended here and the prompt
        // remains in its downloading state while the picture is taken.
        async::Promise<std::optional<QString>> never;
        co_return co_await never;
    }
    // An empty result stands for a failed download. The path is only text for the installer, which
    // does not read it.
    co_return s.downloadOk ? std::optional<QString>(QStringLiteral("/updates/2.1.0-any.exe")) : std::nullopt;
}

// The setup is copied into the act, since the act runs once for each language and size, long after
// this call has returned.
Scene promptScene(const QString& name, PromptSetup s) {
    return Scene{name, [] { return backdrop(); }, [s](ui::Tester& t, ui::BuildContext& page) {
                     AppUpdate u;
                     u.version = QStringLiteral("2.1.0");
                     u.required = s.required;
                     u.notes = QStringLiteral("• Guia de programação mais rápido\n• Busca por pessoas\n• Correções de reprodução");
                     // Each run gets its own installer, so the answers of one scene cannot reach
                     // another.
                     auto installer = std::make_shared<ShotInstaller>();
                     installer->can = s.can;
                     installer->installs = s.installs;
                     UpdateActions actions{
                         .downloadFile = [s](std::function<void(double)> p) { return shotDownload(s, std::move(p)); },
                         .installer = installer,
                         .onLater = []() -> QCoro::Task<void> { co_return; },
                         .onContinue = [] {},
                         .manualPermission = s.manual,
                         .restartsApp = s.restarts,
                     };
                     // The prompt is started and not awaited, as the act itself must go on to
                     // press its buttons.
                     async::start(update::showUpdatePrompt(page, u, actions), QStringLiteral("shot"));
                     t.pumpAndSettle(3s);
                     // Each press acts on the state the last one led to. In
                     // update-required-continue the first starts the download, which fails, and
                     // the second presses the first button of the failure state. With no presses
                     // the offer itself is pictured.
                     for (int i = 0; i < s.presses; ++i) {
                         // The first button of each state has the focus.
                         t.press(ui::LogicalKey::enter);
                         t.pumpAndSettle(3s);
                         // The extra time is for changes that begin only after the prompt has
                         // first come to rest.
                         t.pump(400ms);
                     }
                 }};
}

}  // namespace

// Most prompt scenes keep the default single press, which starts the download, and change one or
// two answers to steer what follows. Refusing can leads to the permission state, while restarts
// separates the installing picture from the restarting one. The two cards scenes draw the same
// page and differ only in focus.
std::vector<Scene> kitScenes() {
    return {
        {QStringLiteral("cards"), [] { return cardsPage(); }, [](ui::Tester& t, ui::BuildContext&) { focusUnder(t, "poster-focused"); }},
        {QStringLiteral("cards-wide-focus"), [] { return cardsPage(); }, [](ui::Tester& t, ui::BuildContext&) { focusUnder(t, "wide-focused"); }},
        promptScene(QStringLiteral("update-offer"), {.presses = 0}),
        promptScene(QStringLiteral("update-required"), {.required = true, .presses = 0}),
        promptScene(QStringLiteral("update-downloading"), {.hangDownload = true}),
        promptScene(QStringLiteral("update-failed"), {.downloadOk = false}),
        promptScene(QStringLiteral("update-required-continue"), {.required = true, .downloadOk = false, .presses = 2}),
        promptScene(QStringLiteral("update-permission"), {.restarts = false, .can = false}),
        promptScene(QStringLiteral("update-permission-manual"), {.manual = true, .restarts = false, .can = false}),
        promptScene(QStringLiteral("update-installing"), {.restarts = false}),
        promptScene(QStringLiteral("update-restarting"), {}),
        promptScene(QStringLiteral("update-install-failed"), {.installs = false}),
    };
}

}  // namespace shots

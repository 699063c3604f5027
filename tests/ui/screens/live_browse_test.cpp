// The live page's browsing face and full screen over a real session: the geometry of both
// layouts, the categories listed and the initial one, recents and favourites, the channel
// search with its cap and hidden categories, zapping with its debounce and wrap-round, typed
// channel numbers, the display's timer, Back in full screen, quality families remembered by
// base name, the picture fit, and the short guide's queue.
#include "live_fixture.h"

#include "core/catalog/titles.h"
#include "ui/kit/content.h"
#include "ui/kit/video_screens.h"
#include "ui/screens/home/home_screen.h"

using namespace live_testing;
using live::detail::GuideBook;
using live::detail::LiveGeometry;
using ui::LogicalKey;

namespace {

class LiveBrowse : public LiveFixture {};

TEST(LiveGeometryRules, BothLayoutsFollowTheirFormulas) {
    struct Case {
        double W, H;
        bool compact;
        QRectF video;
        double catLeft, catWidth, channelLeft, channelWidth, top;
    };
    const std::vector<Case> cases{
        {1920, 1080, false, {1200, 140, 648, 364}, 72, 399.36, 503.36, 664.64, 140},
        {1600, 900, false, {1600 - 72 - 540, 120, 540, 364 * 540 / 648.0}, 72, 332.8, 72 + 332.8 + 32, 1600 - 72 - 540 - 32 - (72 + 332.8 + 32), 120},
        {1000, 1080, true, {36, 112, 928, 522}, 36, 250, 306, 658, 112 + 522 + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        const LiveGeometry g = LiveGeometry::of(c.W, c.H);
        EXPECT_EQ(g.compact, c.compact);
        EXPECT_NEAR(g.videoLeft, c.video.x(), 0.01);
        EXPECT_NEAR(g.videoTop, c.video.y(), 0.01);
        EXPECT_NEAR(g.videoWidth, c.video.width(), 0.01);
        EXPECT_NEAR(g.videoHeight, c.video.height(), 0.01);
        EXPECT_NEAR(g.margin, c.catLeft, 0.01);
        EXPECT_NEAR(g.categoryWidth, c.catWidth, 0.01);
        EXPECT_NEAR(g.channelLeft, c.channelLeft, 0.01);
        EXPECT_NEAR(g.channelWidth, c.channelWidth, 0.01);
        EXPECT_NEAR(g.listTop, c.top, 0.01);
    }
}

TEST(LiveGuideQueue, BoundedDeduplicatedPreviewFirstWithBackOff) {
    GuideBook b;
    const qint64 now = 1'000'000;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(b.want(QString::number(i), now));
    ASSERT_EQ(b.queue.size(), 30u);
    EXPECT_EQ(b.queue.front(), QStringLiteral("20"));  // the first scrolled past are dropped
    EXPECT_FALSE(b.want(QStringLiteral("45"), now));    // already queued
    // The preview's id first, then the newest; at most three at once.
    EXPECT_EQ(b.take(QStringLiteral("25")), QStringLiteral("25"));
    EXPECT_EQ(b.take(std::nullopt), QStringLiteral("49"));
    EXPECT_EQ(b.take(QStringLiteral("nope")), QStringLiteral("48"));
    EXPECT_FALSE(b.take(std::nullopt));
    EXPECT_FALSE(b.want(QStringLiteral("49"), now));  // running
    // Fresh for 600 s.
    b.inFlight.erase(QStringLiteral("49"));
    b.cache[QStringLiteral("49")] = {now, {}};
    EXPECT_FALSE(b.want(QStringLiteral("49"), now + 599'999));
    EXPECT_TRUE(b.want(QStringLiteral("49"), now + 600'000));
    // Back-off after 1, 2, 3 and 4 failures in a row.
    const std::vector<std::pair<int, qint64>> backoff{{1, 60'000}, {2, 300'000}, {3, 600'000}, {4, 600'000}};
    for (const auto& [n, wait] : backoff) {
        SCOPED_TRACE(n);
        GuideBook f;
        f.failures[QStringLiteral("x")] = {now, n};
        EXPECT_FALSE(f.want(QStringLiteral("x"), now + wait - 1));
        EXPECT_TRUE(f.want(QStringLiteral("x"), now + wait));
    }
    EXPECT_FALSE(b.want(QString(), now));
}

TEST_F(LiveBrowse, OkOnHomesFirstLiveCardOpensLiveTvAndBackReturnsHome) {
    t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
    TvKeys::install(false);
    TvKeys::resetForTests();
    auto& fm = t->host().focusManager();
    fm.setDefaultShortcuts(TvKeys::shortcutsFor());
    fm.defaultActions().merge(TvKeys::actions());
    t->setRoot(SessionScope{.session = session,
                            .child = AfterFrameScope{.child = KrvEnv{.tv = false,
                                                                     .child = KrvCanvas{.child = ui::Navigator{
                                                                                            .key = TvKeys::rootNavigator(),
                                                                                            .initialRoute = [] { return nav::fadeRoute(HomeScreen{}); },
                                                                                            .observers = {&nav::pageRoutes()}}}}}});
    t->pump(300ms);
    t->pump(300ms);
    auto live = [&] {
        return t->element(ui::Finder([](const ui::Element& e) { return dynamic_cast<LiveScreenState*>(e.state()) != nullptr; }));
    };
    EXPECT_EQ(live(), nullptr);
    // The panel's message comes first; once it is closed the home page's first live card has
    // the focus, and OK opens live television there.
    ASSERT_NE(t->element(ui::Finder::byKey(ui::Key("home-message-ok"))), nullptr);
    t->press(LogicalKey::enter);
    ASSERT_TRUE(until([&] { return !t->element(ui::Finder::byKey(ui::Key("home-message-ok"))); }));
    EXPECT_EQ(live(), nullptr);
    t->press(LogicalKey::enter);
    ASSERT_TRUE(until([&] { return live() != nullptr; }));
    EXPECT_EQ(kit::videoScreens().value(), 1);
    t->pump(400ms);
    t->press(LogicalKey::escape);
    t->pump(400ms);
    EXPECT_EQ(live(), nullptr);
    EXPECT_EQ(kit::videoScreens().value(), 0);
}

TEST_F(LiveBrowse, CategoriesStartAtTheFirstNonAdultOneAndAdultOnesAreLocked) {
    open();
    ASSERT_TRUE(s().category);
    const QString initial = *s().category;
    ASSERT_NE(initial, QStringLiteral("#recent"));  // nothing played yet on this list
    bool sawAdult = false;
    for (const Category& c : session->catalog->liveCats) {
        if (!content::isAdultName(c.categoryName)) continue;
        sawAdult = true;
        EXPECT_NE(c.categoryId, initial);
        // The adult item carries the lock; focusing it selects nothing.
        s()._focusCat(c.categoryId, true);
        EXPECT_FALSE(s().catFocusDebounce.active());
    }
    EXPECT_TRUE(sawAdult);
    EXPECT_GE(t->count(ui::Finder::byKey("cat-#recent")), 1);
    EXPECT_GE(t->count(ui::Finder::byKey("cat-#fav")), 1);
    // The channel column shows the category's name and count.
    EXPECT_TRUE(texts().contains(kit::tr(QStringLiteral("channels_count"), {{QStringLiteral("n"), int(s().shownChannels.size())}})));
}

TEST_F(LiveBrowse, RecentsKeepTheirOrderDuringAVisitAndFavouritesListAChannelOnce) {
    open();
    ASSERT_TRUE(startedPlaying());
    const LiveGroup a = s().shownChannels.at(0), b = s().shownChannels.at(1);
    s()._play(b);
    s()._runSearch(QString());
    testing_support::await(s()._selectCat(QStringLiteral("#recent")));  // the choice of a category
    t->pump(20ms);
    ASSERT_EQ(s().shownChannels.size(), 2u);
    EXPECT_EQ(s().shownChannels[0].key, a.key);  // played meanwhile: at the end
    EXPECT_EQ(s().shownChannels[1].key, b.key);
    EXPECT_EQ(prefs->recentsLive().value(0), b.first().streamId);
    // Two favourite streams of one channel give one row.
    const std::optional<LiveGroup> multi = channelWithVariants(2);
    ASSERT_TRUE(multi);
    for (const LiveVariant& v : multi->variants) prefs->toggleFavorite(QStringLiteral("live"), v.stream.streamId);
    session->notifyListeners();
    testing_support::await(s()._selectCat(QStringLiteral("#fav")));  // the choice of a category
    t->pump(20ms);
    ASSERT_EQ(s().shownChannels.size(), 1u);
    EXPECT_EQ(s().shownChannels[0].key, multi->key);
}

// Hiding a category takes it out of the category column and the search; the recents and the
// favourites are the user's own picks and keep its channels.
TEST_F(LiveBrowse, AHiddenCategoryLeavesTheSearchButItsChannelsStayInTheRecentsAndFavourites) {
    open();
    ASSERT_TRUE(startedPlaying());
    // A played and favourite channel in each of two categories.
    std::vector<LiveGroup> picked;
    for (const auto& [cat, groups] : build().byCategory)
        if (picked.size() < 2 && !groups.empty() && !content::isAdultCategory(session->catalog->liveCats, cat)) picked.push_back(groups.front());
    ASSERT_EQ(picked.size(), 2u);
    const LiveGroup& hidden = picked[0];
    const LiveGroup& kept = picked[1];
    for (const LiveGroup& g : picked) {
        s()._play(g);
        prefs->toggleFavorite(QStringLiteral("live"), g.first().streamId);
    }
    auto listed = [&](const QString& key) {
        QStringList keys;
        for (const LiveGroup& g : s()._channels(*session, *session->catalog, build(), key)) keys << g.key;
        return keys;
    };
    s().query = hidden.name;
    EXPECT_TRUE(listed(QStringLiteral("#search")).contains(hidden.key));
    prefs->setHiddenCategories(QStringLiteral("live"), {hidden.first().categoryId});
    session->notifyListeners();
    t->pump(20ms);
    for (const QString& key : {QStringLiteral("#recent"), QStringLiteral("#fav")}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(listed(key).contains(hidden.key));
        EXPECT_TRUE(listed(key).contains(kept.key));
    }
    for (const LiveGroup& g : s()._channels(*session, *session->catalog, build(), QStringLiteral("#search")))
        EXPECT_NE(g.first().categoryId, hidden.first().categoryId) << g.name.toStdString();
}

TEST_F(LiveBrowse, TheSearchFoldsStopsAtTheCapSkipsHiddenCategoriesAndClearsToRecents) {
    open();
    ASSERT_TRUE(startedPlaying());
    // Every channel name has a vowel: "a" finds everything that is allowed.
    const LiveGroup first = s().shownChannels.front();
    s()._runSearch(QStringLiteral("  ") + first.name.toUpper() + QStringLiteral(" "));
    t->pump(20ms);
    EXPECT_EQ(*s().category, QStringLiteral("#search"));
    ASSERT_FALSE(s().shownChannels.empty());
    for (const LiveGroup& g : s().shownChannels) EXPECT_TRUE(titles::foldText(g.name).contains(titles::foldText(first.name)));
    // Hidden categories never contribute.
    prefs->setHiddenCategories(QStringLiteral("live"), {first.first().categoryId});
    s()._runSearch(first.name);
    t->pump(20ms);
    for (const LiveGroup& g : s().shownChannels) EXPECT_NE(g.first().categoryId, first.first().categoryId);
    // Only spaces clears the search, back to the recents.
    s()._runSearch(QStringLiteral("   "));
    t->pump(20ms);
    EXPECT_EQ(*s().category, QStringLiteral("#recent"));
    EXPECT_TRUE(s().query.isEmpty());
}

TEST_F(LiveBrowse, ZappingPlaysOnceAfterTheLastStepAndWrapsRound) {
    open();
    ASSERT_TRUE(startedPlaying());
    const std::vector<LiveGroup> list = s().shownChannels.copies();
    ASSERT_GE(list.size(), 3u);
    s()._enterFull();
    t->pump(20ms);
    EXPECT_TRUE(s().osdVisible);
    const int opens = s().opens;
    // Down on the first goes to the last.
    t->press(LogicalKey::arrowDown);
    ASSERT_TRUE(s().zapTarget);
    EXPECT_EQ(s().zapTarget->key, list.back().key);
    // Up five times within 400 ms of each other: the target moves, nothing plays.
    for (int i = 0; i < 5; ++i) {
        t->pump(300ms);
        t->press(LogicalKey::arrowUp);
    }
    EXPECT_EQ(s().zapTarget->key, list[std::size_t(4 % list.size())].key);
    EXPECT_EQ(s().opens, opens);
    t->pump(399ms);
    EXPECT_TRUE(s().zapTarget);
    t->pump(2ms);
    EXPECT_FALSE(s().zapTarget);
    ASSERT_TRUE(until([&] { return s().opens == opens + 1; }, 1s));
    EXPECT_EQ(s().current->key, list[std::size_t(4 % list.size())].key);
    // The display hides 5 s after the last step.
    t->pump(5100ms);
    EXPECT_FALSE(s().osdVisible);
}

TEST_F(LiveBrowse, TypedNumbersPlayAShownChannelOrSayNotFound) {
    open();
    ASSERT_TRUE(startedPlaying());
    s()._enterFull();
    t->pump(20ms);
    const LiveGroup target = s().shownChannels.back();
    const QString num = target.first().num;
    ASSERT_FALSE(num.isEmpty());
    t->press(LogicalKey::digit0);  // a leading 0 is ignored
    EXPECT_TRUE(s().typedDigits.isEmpty());
    for (QChar c : num) t->press(LogicalKey(int(LogicalKey::digit0) + c.digitValue()));
    t->pump(20ms);
    EXPECT_EQ(s().typedDigits, num);
    EXPECT_GE(t->count(ui::Finder::byKey("live-digits")), 1);
    t->pump(1500ms);
    EXPECT_TRUE(s().typedDigits.isEmpty());
    ASSERT_TRUE(s().current);
    EXPECT_EQ(s().current->key, target.key);
    // A number no shown channel carries.
    for (int i = 0; i < 4; ++i) t->press(LogicalKey::digit9);
    t->pump(1500ms);
    t->pump(20ms);
    EXPECT_EQ(s().current->key, target.key);
    EXPECT_GE(t->count(ui::Finder::byText(QStringLiteral("Channel not found"))), 1);
}

TEST_F(LiveBrowse, BackInFullScreenClearsTheSelectionThenLeavesToTheCurrentRow) {
    open();
    ASSERT_TRUE(startedPlaying());
    const LiveGroup playing = *s().current;
    s()._activateChannel(playing);  // the second activation of the playing row
    t->pump(20ms);
    ASSERT_TRUE(s().fullScreen);
    t->press(LogicalKey::arrowRight);
    EXPECT_GE(s().barIndex, 0);
    t->press(LogicalKey::escape);
    t->pump(400ms);
    EXPECT_TRUE(s().fullScreen);
    EXPECT_EQ(s().barIndex, -1);
    t->press(LogicalKey::escape);
    t->pump(100ms);
    t->pump(100ms);
    EXPECT_FALSE(s().fullScreen);
    ui::FocusNode* focused = t->host().focusManager().primaryFocus();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->debugLabel(), QStringLiteral("ch-") + playing.key);
    // In the browsing face the guard lets the page close.
    EXPECT_TRUE(s()._backGuard());
}

TEST_F(LiveBrowse, AnotherFamilyIsPlayedAndRememberedForEveryChannelOfTheBaseName) {
    std::optional<LiveGroup> g;
    for (const auto& [cat, groups] : build().byCategory)
        for (const LiveGroup& c : groups)
            if (!g && LiveGroups::families(build().setOf(c).variants).size() >= 2) g = c;
    ASSERT_TRUE(g);
    open(g->key);
    ASSERT_TRUE(startedPlaying());
    s()._enterFull();
    t->pump(20ms);
    EXPECT_GE(t->count(ui::Finder::byKey("quality-row")), 1);
    const std::vector<LiveFamily> fams = s()._families();
    const int playing = LiveGroups::familyOf(fams, s().currentVariant->stream.streamId);
    const int k = playing == 0 ? 1 : 0;
    s()._pickFamily(k);
    EXPECT_EQ(s().barIndex, k);
    const LiveVariant picked = s().candidateVariants.front();
    EXPECT_EQ(LiveGroups::familyOf(fams, picked.stream.streamId), k);
    const QString key = LiveGroups::rememberKey(g->baseName);
    EXPECT_EQ(prefs->qualityChoices().value(key), picked.label);
    // A later play of the channel starts with the remembered source.
    s()._play(*g);
    EXPECT_EQ(s().candidateVariants.front().stream.streamId, picked.stream.streamId);
    // OK on the playing family with one source keeps it.
    ASSERT_TRUE(startedPlaying());
    const int now = LiveGroups::familyOf(fams, s().currentVariant->stream.streamId);
    if (fams[std::size_t(now)].variants.size() == 1) {
        s()._pickFamily(now);
        EXPECT_EQ(s().candidateVariants.front().stream.streamId, picked.stream.streamId);
    }
}

TEST_F(LiveBrowse, TheFitCyclesAndIsStored) {
    open();
    ASSERT_TRUE(startedPlaying());
    s()._enterFull();
    const std::vector<VideoFit> order{VideoFit::zoom, VideoFit::stretch, VideoFit::original};
    for (VideoFit fit : order) {
        s()._runBarAction(QStringLiteral("fit"));
        EXPECT_EQ(s()._fit(), fit);
        EXPECT_EQ(prefs->videoFit(), fit);
    }
}

// Over the brightest picture, in every fit, the channel's number and quality badge stand on
// the dark the display's other texts stand on.
TEST_F(LiveBrowse, TheChannelNumberAndQualityStandOnTheSameShadeAsTheOsdsOtherTexts) {
    std::optional<LiveGroup> g;
    for (const auto& [cat, groups] : build().byCategory)
        for (const LiveGroup& c : groups)
            if (!g && !c.first().num.isEmpty() && LiveGroups::families(build().setOf(c).variants).size() >= 2) g = c;
    ASSERT_TRUE(g);
    for (const QSizeF size : {QSizeF(1920, 1080), QSizeF(1280, 720)}) {
        SCOPED_TRACE(size.width());
        open(g->key, size);
        ASSERT_TRUE(startedPlaying());
        s()._enterFull();
        auto output = s()._vcMemo;
        ASSERT_TRUE(output);
        const quint64 frames = output->frameCount();
        testing_support::await(s()._p->open(MediaSource{QStringLiteral("av://lavfi:color=c=white:size=320x240:rate=25"), {}, {}}));
        ASSERT_TRUE(waitReal([&] { return output->frameCount() > frames + 2 && qGray(output->frame().pixel(8, 8)) > 240; }));
        for (VideoFit fit : {VideoFit::zoom, VideoFit::stretch, VideoFit::original}) {
            SCOPED_TRACE(int(fit));
            s()._runBarAction(QStringLiteral("fit"));
            ASSERT_EQ(s()._fit(), fit);
            s()._showOsd();
            t->pump(400ms);
            ASSERT_TRUE(s().osdVisible);
            const QRectF num = t->rect(ui::Finder::byKey("osd-num")), quality = t->rect(ui::Finder::byKey("osd-quality"));
            ASSERT_FALSE(num.isEmpty());
            ASSERT_FALSE(quality.isEmpty());
            // The picture is white in the middle; beside the number and inside the badge's
            // corner only the dark under them (and the badge's light fill) is seen, as dark
            // as under the programme's texts lower down.
            EXPECT_GT(qGray(t->colorAt({size.width() / 2, size.height() / 2}).rgb()), 200) << "the picture is not under the display";
            const QPointF beside(num.right() + 4, num.center().y());
            EXPECT_LT(qGray(t->colorAt(beside).rgb()), 40) << "beside the number";
            EXPECT_LT(qGray(t->colorAt({quality.left() + 6, quality.top() + 3}).rgb()), 70) << "inside the quality badge";
            // The backing keeps the line where it was: the number starts where the name does.
            EXPECT_NEAR(num.left(), t->rect(ui::Finder::byKey("osd-name")).left(), 1.0);
        }
    }
}

TEST_F(LiveBrowse, TheGuideOfTheShownRowsIsFetchedAndShownInThePreview) {
    open();
    ASSERT_TRUE(until([&] { return !s().guide.cache.empty() && s().guide.inFlight.empty(); }, 10s));
    ASSERT_TRUE(s().previewStreamId);
    EXPECT_TRUE(s().guide.cache.contains(*s().previewStreamId) || s().guide.failures.contains(*s().previewStreamId));
    EXPECT_LE(s().guide.queue.size(), 30u);
    t->pump(20ms);
    EXPECT_GE(t->count(ui::Finder::byKey("info-now")) + t->count(ui::Finder::byKey("info-empty")), 1);
    // Toggling the favourite pill twice leaves the favourites as they were.
    const QStringList favs = prefs->favorites(QStringLiteral("live"));
    t->tap(ui::Finder::byKey("pill-fav"));
    t->pump(20ms);
    EXPECT_NE(prefs->favorites(QStringLiteral("live")), favs);
    t->tap(ui::Finder::byKey("pill-fav"));
    t->pump(20ms);
    EXPECT_EQ(prefs->favorites(QStringLiteral("live")), favs);
}

}  // namespace

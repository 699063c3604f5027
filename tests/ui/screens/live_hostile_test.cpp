// The live page over a provider whose texts are hostile: names and category names with
// markup, control characters and right-to-left text, 10,000-character names, guide titles in
// plain text where base64 belongs. Every text is shown as received (less what would steer its
// drawing), as plain text, and cut to the width its place on the page gives it.
#include "live_fixture.h"

using namespace live_testing;

namespace {

class LiveHostile : public LiveFixture {
public:
    sample_provider::Options providerOptions() override {
        sample_provider::Options o = LiveFixture::providerOptions();
        o.shape.live = 30;
        o.shape.oneLiveCategory = true;
        o.shape.hostileNames = true;
        o.shape.plainGuide = true;
        return o;
    }
};

}  // namespace

TEST_F(LiveHostile, NamesAndGuideTitlesShowAsSentAndStayInsideTheirPlaces) {
    open();
    ASSERT_TRUE(until([&] { return s().previewStreamId && !s()._guide(s().shownChannels.front()).empty(); }));
    const QStringList shown = texts();

    // Markup, control characters and right-to-left text: the names as the provider sent them.
    for (const LiveGroup& g : std::vector<LiveGroup>(s().shownChannels.begin(), s().shownChannels.begin() + 4))
        EXPECT_TRUE(shown.contains(g.name)) << "not shown as sent: " << g.name.toStdString();
    // The guide's plain-text title, markup and all, is the programme's title.
    const auto& guide = s()._guide(s().shownChannels.front());
    EXPECT_TRUE(std::any_of(guide.begin(), guide.end(), [](const EpgItem& e) { return e.title.startsWith("Programme <b>"); }));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& x) { return x.startsWith("Programme <b>"); }))
        << "the current programme's plain title is not shown";

    // The tenth channel's name of 10,000 bytes as sent (its controls and overrides taken out):
    // one row of the list, no wider than it.
    const LiveGroup& longest = s().shownChannels.at(9);
    ASSERT_GE(longest.name.size(), 8000);
    const QRectF row = t->rect(ui::Finder::byText(longest.name));
    ASSERT_FALSE(row.isEmpty()) << "the long name is not laid out";
    EXPECT_LT(row.height(), 80) << "the long name wraps";
    EXPECT_LE(row.right(), 1920 / 2 + 300) << "the long name runs out of the list";
}

/*
 * Checks which URLs are tried for a live stream and in what order. The format setting limits the
 * allowed URL forms, and the form remembered for a server moves to the front if it is allowed. A
 * plan spreads these candidates over several variants of a channel. The memory behind it is keyed
 * by normalized server address and is read back from JSON only under the same setting.
 */
#include "core/catalog/live_url.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
QStringList forms(const std::vector<LiveCandidate>& cs) {
    QStringList out;
    for (const auto& c : cs) out << c.form;
    return out;
}
// Without a form the memory stays empty and only the setting steers the candidates.
LiveUrlMemory memory(StreamFormat f, const QString& server = {}, const QString& form = {}) {
    LiveUrlMemory m;
    m.pref = f;
    if (!form.isEmpty()) m.remember(server, form);
    return m;
}
// Mixed case and a trailing slash are deliberate here, so lookups pass only if the server key is
// normalized.
const QString kServer = QStringLiteral("http://Provider.example:8080/");
}  // namespace

// Case is ignored but blanks are not trimmed, so " ts" is unknown and, like a missing value, falls
// back to auto.
TEST(StreamFormatX, ParsesStoredNamesInAnyCase) {
    struct Case {
        std::optional<QString> stored;
        StreamFormat expected;
    };
    const Case cases[] = {{std::nullopt, StreamFormat::auto_}, {"", StreamFormat::auto_},   {"auto", StreamFormat::auto_},
                          {"HLS", StreamFormat::hls},          {"hls", StreamFormat::hls},  {"Ts", StreamFormat::ts},
                          {" ts", StreamFormat::auto_},        {"mpegts", StreamFormat::auto_}};
    for (const auto& c : cases) EXPECT_EQ(StreamFormatX::parse(c.stored), c.expected) << c.stored.value_or("<none>").toStdString();
    EXPECT_EQ(name(StreamFormat::auto_), "auto");
}

TEST(LiveUrl, CandidatesFollowTheSettingAndTheRememberedForm) {
    const auto all = LiveUrl::candidates(memory(StreamFormat::auto_), "42", kServer, "p@ss", "http://route:80//", "u%20");
    // Under auto the order is HLS, then TS, then no extension, with the "live" path before the
    // root path in each pair.
    EXPECT_EQ(forms(all), (QStringList{"live_m3u8", "root_m3u8", "live_ts", "root_ts", "live_none", "root_none"}));
    EXPECT_EQ(all[0].url, "http://route:80/live/u%20/p@ss/42.m3u8");  // no doubled slash, credentials as they are
    EXPECT_TRUE(all[0].hls);
    EXPECT_EQ(all[1].url, "http://route:80/u%20/p@ss/42.m3u8");
    EXPECT_EQ(all[2].url, "http://route:80/live/u%20/p@ss/42.ts");
    EXPECT_FALSE(all[2].hls);
    EXPECT_EQ(all[4].url, "http://route:80/live/u%20/p@ss/42");
    EXPECT_EQ(all[5].url, "http://route:80/u%20/p@ss/42");

    // The remembered form first when allowed, ignored when not.
    EXPECT_EQ(forms(LiveUrl::candidates(memory(StreamFormat::auto_, kServer, "root_none"), "1", kServer, "p", "http://b", "u")),
              (QStringList{"root_none", "live_m3u8", "root_m3u8", "live_ts", "root_ts", "live_none"}));
    // The HLS setting admits only the two m3u8 forms, so a remembered TS form is not added. The TS
    // setting below also admits the forms without an extension.
    EXPECT_EQ(forms(LiveUrl::candidates(memory(StreamFormat::hls, kServer, "root_ts"), "1", kServer, "p", "http://b", "u")),
              (QStringList{"live_m3u8", "root_m3u8"}));
    EXPECT_EQ(forms(LiveUrl::candidates(memory(StreamFormat::ts, kServer, "root_none"), "1", kServer, "p", "http://b", "u")),
              (QStringList{"root_none", "live_ts", "root_ts", "live_none"}));
    // Server keys ignore case and trailing slashes; without a server the base is the key.
    EXPECT_EQ(forms(LiveUrl::candidates(memory(StreamFormat::auto_, kServer, "root_ts"), "1",
                                        "HTTP://provider.EXAMPLE:8080///", "p", "http://b", "u"))
                  .front(),
              "root_ts");
    EXPECT_EQ(forms(LiveUrl::candidates(memory(StreamFormat::auto_, "http://b/", "live_ts"), "1", "", "p", "http://b", "u"))
                  .front(),
              "live_ts");
}

// A variant that fails may be replaced by another before more forms are tried: the first candidate
// of A and B comes first, then the remaining five of A, then those of B.
TEST(LiveUrl, PlanTriesTheChosenFormOfEveryVariantFirst) {
    const auto plan = LiveUrl::plan(memory(StreamFormat::auto_), {"A", "B"}, kServer, "p", "http://b", "u");
    QStringList steps;
    for (const auto& s : plan) steps << (QString::number(s.variant) + u':' + s.c.form);
    EXPECT_EQ(steps, (QStringList{"0:live_m3u8", "1:live_m3u8", "0:root_m3u8", "0:live_ts", "0:root_ts", "0:live_none",
                                  "0:root_none", "1:root_m3u8", "1:live_ts", "1:root_ts", "1:live_none", "1:root_none"}));
    EXPECT_EQ(plan[1].c.url, "http://b/live/u/p/B.m3u8");

    const auto remembered = LiveUrl::plan(memory(StreamFormat::ts, kServer, "live_none"), {"A", "B"}, kServer, "p", "http://b", "u");
    EXPECT_EQ(remembered[0].c.form, "live_none");
    EXPECT_EQ(remembered[1].c.form, "live_none");
    EXPECT_EQ(remembered[1].variant, 1);
    // The TS setting leaves four forms, so two variants give 8 steps.
    EXPECT_EQ(remembered.size(), 8u);
    EXPECT_TRUE(LiveUrl::plan(memory(StreamFormat::auto_), {}, kServer, "p", "http://b", "u").empty());
}

TEST(LiveUrlMemory, StoredFormAndRemember) {
    LiveUrlMemory m = memory(StreamFormat::auto_);
    // The result tells whether the memory changed, so repeating a known pair or passing an unknown
    // form gives false.
    EXPECT_TRUE(m.remember(kServer, "root_ts"));
    EXPECT_FALSE(m.remember("http://provider.example:8080", "root_ts"));  // same server key, same form
    EXPECT_FALSE(m.remember(kServer, "bogus"));
    EXPECT_TRUE(m.remember(kServer, "live_ts"));
    EXPECT_TRUE(m.remember("http://other", "root_m3u8"));
    EXPECT_EQ(json::dump(m.toJson()),
              R"({"pref":"auto","servers":{"http://provider.example:8080":"live_ts","http://other":"root_m3u8"}})");
    // A server holds one form, so the later "live_ts" has replaced "root_ts".
    EXPECT_EQ(m.remembered("HTTP://PROVIDER.example:8080//"), "live_ts");
    EXPECT_EQ(m.remembered("http://nowhere"), "");

    // Read back under the same setting; everything unreadable reads as an empty memory.
    const auto back = LiveUrlMemory::fromJson(m.toJson(), StreamFormat::auto_);
    EXPECT_EQ(back.servers, m.servers);
    struct Case {
        const char* stored;
        StreamFormat format;
        std::size_t entries;
    };
    // A different setting discards all entries, while a bad entry is dropped alone: of "a", "b",
    // "c" and "d" only "a" holds a known form. A wrong shape gives no entries and no failure.
    const Case cases[] = {
        {R"({"pref":"ts","servers":{"a":"live_ts"}})", StreamFormat::auto_, 0},  // the setting changed
        {R"({"pref":"ts","servers":{"a":"live_ts"}})", StreamFormat::ts, 1},
        {R"({"pref":"auto","servers":{"a":"live_ts","b":"nope","c":3,"d":null}})", StreamFormat::auto_, 1},
        {R"({"pref":"auto","servers":["live_ts"]})", StreamFormat::auto_, 0},
        {R"({"pref":"auto"})", StreamFormat::auto_, 0},
        {R"(["auto"])", StreamFormat::auto_, 0},
        {R"("text")", StreamFormat::auto_, 0},
    };
    for (const auto& c : cases) {
        // The stored texts are all well-formed JSON, which the dereference needs; the cases vary
        // only in content and shape.
        const auto read = LiveUrlMemory::fromJson(*json::parse(std::string_view(c.stored)), c.format);
        EXPECT_EQ(read.servers.size(), c.entries) << c.stored;
        // The setting passed in always ends up in the result, whatever was stored.
        EXPECT_EQ(read.pref, c.format) << c.stored;
    }
}
